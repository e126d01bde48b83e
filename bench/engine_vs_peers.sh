#!/usr/bin/env bash
# Our engine beside qbittorrent-nox and transmission-daemon in one run: the time to add 1,000 magnet
# links one by one (each add answered before the next is sent, over one keep-alive connection), and the
# resident memory with those 1,000 transfers paused. Nothing leaves the machine: the links name no
# tracker, and DHT, local discovery and port mapping are off in all three.
# Usage: bench/engine_vs_peers.sh [path/to/rqbit] [path/to/fernwake_free_port]
set -euo pipefail
BUILD=$(dirname "$0")/../build/release
RQBIT=$(realpath "${1:-$BUILD/Fernwake.app/helpers/rqbit}")
FREE_PORT=$(realpath "${2:-$BUILD/tests/fernwake_free_port}")
N=${FERNWAKE_BENCH_ADDS:-1000}
DIR=$(mktemp -d /tmp/engine_vs_peers.XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$DIR"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP PIPE

rss() { awk '/VmRSS/{printf "%.1f MiB", $2/1024}' "/proc/$1/status"; }

wait_http() { # url
  for _ in $(seq 100); do curl -s -o /dev/null "$1" && return 0; sleep 0.1; done
  echo "no answer from $1" >&2; return 1
}

drive() { # kind port
  python3 - "$1" "$2" "$N" <<'PY'
import hashlib, http.client, json, sys, time, urllib.parse
kind, port, n = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
c = http.client.HTTPConnection("127.0.0.1", port)
links = [f"magnet:?xt=urn:btih:{hashlib.sha1(f'{kind}{i}'.encode()).hexdigest()}&dn=Transfer+{i}" for i in range(n)]
session = ""
def rpc(body):
    global session
    for _ in range(2):
        c.request("POST", "/transmission/rpc", body=json.dumps(body), headers={"X-Transmission-Session-Id": session})
        r = c.getresponse(); data = r.read()
        if r.status == 409:
            session = r.getheader("X-Transmission-Session-Id"); continue
        assert r.status == 200, (r.status, data)
        return json.loads(data)
if kind == "transmission":
    rpc({"method": "session-get"})
start = time.perf_counter()
for i, link in enumerate(links):
    if kind == "ours":
        c.request("POST", "/torrents", body=link, headers={"Content-Type": "text/plain"})
        r = c.getresponse(); data = r.read(); assert r.status == 200, data
    elif kind == "qbittorrent":
        c.request("POST", "/api/v2/torrents/add", body=urllib.parse.urlencode({"urls": link, "paused": "true"}),
                  headers={"Content-Type": "application/x-www-form-urlencoded"})
        r = c.getresponse(); data = r.read(); assert r.status == 200, data
    else:
        rpc({"method": "torrent-add", "arguments": {"filename": link, "paused": True}})
took = time.perf_counter() - start
if kind == "ours":
    for i in range(n):
        c.request("POST", f"/torrents/{i}/pause", body=b""); c.getresponse().read()
print(f"{kind}: {n} adds one by one in {took:.3f} s ({took / n * 1000:.2f} ms each)")
PY
}

# --- ours ---------------------------------------------------------------------------------------------
PORT=$("$FREE_PORT")
"$RQBIT" -v error --disable-dht --disable-lsd --disable-upnp-port-forward --listen-ip 127.0.0.1 --ipv4-only \
  --http-api-listen-addr "127.0.0.1:$PORT" --listen-port 0 server start --persistence-location "$DIR/ours/p" \
  --fastresume "$DIR/ours/dl" 2>"$DIR/ours.log" &
OURS=$!; PIDS+=($OURS)
wait_http "http://127.0.0.1:$PORT/stats"
drive ours "$PORT"

# --- qbittorrent-nox ----------------------------------------------------------------------------------
QPORT=$("$FREE_PORT"); QPEER=$("$FREE_PORT")
mkdir -p "$DIR/qb/qBittorrent/config"
cat >"$DIR/qb/qBittorrent/config/qBittorrent.conf" <<CONF
[LegalNotice]
Accepted=true
[BitTorrent]
Session\DHTEnabled=false
Session\LSDEnabled=false
Session\PeXEnabled=false
Session\Port=$QPEER
Session\DefaultSavePath=$DIR/qb/dl
Session\QueueingSystemEnabled=false
[Preferences]
Connection\UPnP=false
WebUI\Address=127.0.0.1
WebUI\Port=$QPORT
WebUI\LocalHostAuth=false
WebUI\CSRFProtection=false
WebUI\HostHeaderValidation=false
CONF
qbittorrent-nox --profile="$DIR/qb" --webui-port="$QPORT" >"$DIR/qb.log" 2>&1 &
QB=$!; PIDS+=($QB)
wait_http "http://127.0.0.1:$QPORT/api/v2/app/version"
drive qbittorrent "$QPORT"

# --- transmission-daemon ------------------------------------------------------------------------------
TPORT=$("$FREE_PORT"); TPEER=$("$FREE_PORT")
mkdir -p "$DIR/tr/dl"
transmission-daemon -f -g "$DIR/tr" -w "$DIR/tr/dl" -p "$TPORT" -T -r 127.0.0.1 -O -Y --no-utp -M -P "$TPEER" \
  -i 127.0.0.1 >"$DIR/tr.log" 2>&1 &
TR=$!; PIDS+=($TR)
wait_http "http://127.0.0.1:$TPORT/transmission/rpc"
drive transmission "$TPORT"

sleep 3 # let each settle after its burst
echo "resident memory with $N paused transfers: ours $(rss $OURS), qbittorrent-nox $(rss $QB), transmission-daemon $(rss $TR)"
