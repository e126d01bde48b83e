#!/usr/bin/env bash
# Our engine beside qbittorrent-nox and transmission-daemon in one run, twice: once with 1,000 magnet
# links, once with 1,000 small .torrent files. Each round times the adds one by one (each answered before
# the next is sent, over one keep-alive connection) and reads the resident memory with those 1,000
# transfers paused. Our engine applies the pause of a magnet only once its metadata is there (until then
# it stays in libtorrent's session, fetching it), so the .torrent round is the one where all three hold
# truly paused transfers. Nothing leaves the machine: nothing names a tracker, and DHT, local discovery and
# port mapping are off in all three.
# Usage: bench/engine_vs_peers.sh [path/to/rqbit] [path/to/fernwake_free_port]
# FERNWAKE_BENCH_KINDS="magnets torrents" picks the rounds, FERNWAKE_BENCH_ADDS their size.
set -euo pipefail
BUILD=$(dirname "$0")/../build/release
RQBIT=$(realpath "${1:-$BUILD/Fernwake.app/helpers/rqbit}")
FREE_PORT=$(realpath "${2:-$BUILD/tests/fernwake_free_port}")
N=${FERNWAKE_BENCH_ADDS:-1000}
KINDS=${FERNWAKE_BENCH_KINDS:-magnets torrents}
DIR=$(mktemp -d /tmp/engine_vs_peers.XXXXXX)
PIDS=()
stop_all() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  PIDS=()
}
cleanup() {
  stop_all
  rm -rf "$DIR"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP PIPE

rss() { awk '/VmRSS/{printf "%.1f MiB", $2/1024}' "/proc/$1/status"; }

wait_http() { # url
  for _ in $(seq 100); do curl -s -o /dev/null "$1" && return 0; sleep 0.1; done
  echo "no answer from $1" >&2; return 1
}

drive() { # peer port items
  python3 - "$1" "$2" "$N" "$3" <<'PY'
import base64, hashlib, http.client, json, sys, time, urllib.parse, uuid
peer, port, n, items = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
c = http.client.HTTPConnection("127.0.0.1", port)

def bencode(x):
    if isinstance(x, int): return b"i%de" % x
    if isinstance(x, str): x = x.encode()
    if isinstance(x, bytes): return b"%d:" % len(x) + x
    if isinstance(x, list): return b"l" + b"".join(bencode(i) for i in x) + b"e"
    return b"d" + b"".join(bencode(k) + bencode(v) for k, v in sorted(x.items())) + b"e"

def torrent(i):  # one 1 MiB file in 16 pieces; its data exists nowhere
    pieces = b"".join(hashlib.sha1(f"{peer}{i}-{k}".encode()).digest() for k in range(16))
    return bencode({"info": {"name": f"Transfer {i}.mkv", "length": 1 << 20, "piece length": 1 << 16, "pieces": pieces}})

def magnet(i):
    return f"magnet:?xt=urn:btih:{hashlib.sha1(f'{peer}{i}'.encode()).hexdigest()}&dn=Transfer+{i}"

session = ""
def rpc(body):
    global session
    for _ in range(2):
        c.request("POST", "/transmission/rpc", body=json.dumps(body), headers={"X-Transmission-Session-Id": session})
        r = c.getresponse(); data = r.read()
        if r.status == 409:
            session = r.getheader("X-Transmission-Session-Id"); continue
        assert r.status == 200, (r.status, data)
        reply = json.loads(data)
        assert reply.get("result") == "success", reply
        return reply

def multipart(fields, files):
    boundary = uuid.uuid4().hex
    out = b""
    for k, v in fields.items():
        out += f'--{boundary}\r\nContent-Disposition: form-data; name="{k}"\r\n\r\n{v}\r\n'.encode()
    for k, (name, data) in files.items():
        out += (f'--{boundary}\r\nContent-Disposition: form-data; name="{k}"; filename="{name}"\r\n'
                f'Content-Type: application/x-bittorrent\r\n\r\n').encode() + data + b"\r\n"
    return out + f"--{boundary}--\r\n".encode(), f"multipart/form-data; boundary={boundary}"

def post(path, body, ctype):
    c.request("POST", path, body=body, headers={"Content-Type": ctype})
    r = c.getresponse(); data = r.read(); assert r.status == 200, (r.status, data)

bodies = [magnet(i) if items == "magnets" else torrent(i) for i in range(n)]
if peer == "transmission":
    rpc({"method": "session-get"})
start = time.perf_counter()
for body in bodies:
    if peer == "ours":
        post("/torrents?overwrite=true", body.encode() if items == "magnets" else body, "text/plain")
    elif peer == "qbittorrent":
        if items == "magnets":
            post("/api/v2/torrents/add", urllib.parse.urlencode({"urls": body, "paused": "true"}),
                 "application/x-www-form-urlencoded")
        else:
            post("/api/v2/torrents/add", *multipart({"paused": "true"}, {"torrents": ("t.torrent", body)}))
    else:
        args = {"filename": body} if items == "magnets" else {"metainfo": base64.b64encode(body).decode()}
        rpc({"method": "torrent-add", "arguments": {**args, "paused": True}})
took = time.perf_counter() - start
if peer == "ours":
    for i in range(n):
        c.request("POST", f"/torrents/{i}/pause", body=b""); c.getresponse().read()
    # A .torrent transfer checks its (missing) data before the pause takes; wait for all of them.
    want = "initializing" if items == "magnets" else "paused"
    for _ in range(600):
        c.request("GET", "/torrents?with_stats=true"); r = c.getresponse()
        states = [t["stats"]["state"] for t in json.loads(r.read())["torrents"]]
        if len(states) == n and all(s == want for s in states):
            break
        time.sleep(0.1)
    else:
        sys.exit(f"ours: not all {n} transfers {want}")
print(f"{peer}: {n} {items} added one by one in {took:.3f} s ({took / n * 1000:.2f} ms each)")
PY
}

for ITEMS in $KINDS; do
  echo "== $N $ITEMS"
  R="$DIR/$ITEMS"

  PORT=$("$FREE_PORT")
  "$RQBIT" -v error --disable-dht --disable-lsd --disable-upnp-port-forward --listen-ip 127.0.0.1 --ipv4-only \
    --http-api-listen-addr "127.0.0.1:$PORT" --listen-port 0 server start --persistence-location "$R/ours/p" \
    --fastresume "$R/ours/dl" 2>"$R.ours.log" &
  OURS=$!; PIDS+=($OURS)
  wait_http "http://127.0.0.1:$PORT/stats"
  drive ours "$PORT" "$ITEMS"

  QPORT=$("$FREE_PORT"); QPEER=$("$FREE_PORT")
  mkdir -p "$R/qb/qBittorrent/config"
  cat >"$R/qb/qBittorrent/config/qBittorrent.conf" <<CONF
[LegalNotice]
Accepted=true
[BitTorrent]
Session\DHTEnabled=false
Session\LSDEnabled=false
Session\PeXEnabled=false
Session\Port=$QPEER
Session\DefaultSavePath=$R/qb/dl
Session\QueueingSystemEnabled=false
[Preferences]
Connection\UPnP=false
WebUI\Address=127.0.0.1
WebUI\Port=$QPORT
WebUI\LocalHostAuth=false
WebUI\CSRFProtection=false
WebUI\HostHeaderValidation=false
CONF
  qbittorrent-nox --profile="$R/qb" --webui-port="$QPORT" >"$R.qb.log" 2>&1 &
  QB=$!; PIDS+=($QB)
  wait_http "http://127.0.0.1:$QPORT/api/v2/app/version"
  drive qbittorrent "$QPORT" "$ITEMS"

  TPORT=$("$FREE_PORT"); TPEER=$("$FREE_PORT")
  mkdir -p "$R/tr/dl"
  transmission-daemon -f -g "$R/tr" -w "$R/tr/dl" -p "$TPORT" -T -r 127.0.0.1 -O -Y --no-utp -M -P "$TPEER" \
    -i 127.0.0.1 >"$R.tr.log" 2>&1 &
  TR=$!; PIDS+=($TR)
  wait_http "http://127.0.0.1:$TPORT/transmission/rpc"
  drive transmission "$TPORT" "$ITEMS"

  sleep 3 # let each settle after its burst
  echo "resident memory with $N paused $ITEMS: ours $(rss $OURS), qbittorrent-nox $(rss $QB)," \
    "transmission-daemon $(rss $TR)"
  stop_all
done
