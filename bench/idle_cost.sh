#!/usr/bin/env bash
# What an idle client costs, side by side with qBittorrent's desktop client when it is installed: each
# program starts under a private Xvfb display and HOME with N paused transfers in its session (paused
# magnet links waiting for metadata, or paused .torrent transfers made here), and the script prints the
# time from start until all N are listed, then CPU seconds over a fixed idle window and memory (PSS) at its
# end, application and engine together. Fernwake runs with idle sleep on (the default) and off.
# The whole run happens in a private network namespace where only loopback exists (as root), so no
# tracker, DHT node or peer outside 127.0.0.1 is ever reached.
#
# Usage: bench/idle_cost.sh [build folder]
# Environment: COUNTS ("1000 10000"), KINDS ("magnet torrent"), SLEEP_MODES ("on off"), WINDOW (60 s),
# SETTLE (20 s after all are listed, so that idle sleep has happened), QBT (qbittorrent binary; "none" skips),
# LONG_MINUTES (0: after the window, sample each further minute's CPU and the PSS at its end),
# PERF (a file prefix: perf record the application, without its engine, from its start to the window's end),
# FREE_PORT (the free-port helper; default <build folder>/tests/fernwake_free_port).
set -euo pipefail
BUILD=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/release}
COUNTS=${COUNTS:-"1000 10000"}
KINDS=${KINDS:-"magnet torrent"}
SLEEP_MODES=${SLEEP_MODES:-"on off"}
WINDOW=${WINDOW:-60}
SETTLE=${SETTLE:-20}
QBT=${QBT-$(command -v qbittorrent || true)}
[ "$QBT" = none ] && QBT=

if [ -z "${FERNWAKE_BENCH_NETNS:-}" ]; then
  if [ "$(id -u)" = 0 ] && unshare --net true 2>/dev/null; then
    exec unshare --net env FERNWAKE_BENCH_NETNS=1 "$0" "$@"
  fi
  echo "note: no private network namespace (needs root); DHT, LSD and UPnP are off and every transfer is paused"
else
  ip link set lo up
fi

APP="$BUILD/Fernwake.app/bin/fernwake"
RQBIT="$BUILD/Fernwake.app/helpers/rqbit"
DIR=$(mktemp -d)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$DIR"
}
trap cleanup EXIT
# Ports come from the tests' free-port helper, as in the other engine benchmarks.
FREE_PORT=${FREE_PORT:-$BUILD/tests/fernwake_free_port}
free_port() { "$FREE_PORT"; }
ticks=$(getconf CLK_TCK)

# A display of our own.
for n in $(seq $((100 + $$ % 400)) 999); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { DISPLAY_NUMBER=$n; break; }
done
Xvfb ":$DISPLAY_NUMBER" -screen 0 1600x1000x24 -nolisten tcp -noreset 2>"$DIR/xvfb.log" &
PIDS+=($!)
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$DISPLAY_NUMBER ] && break; sleep 0.05; done
export DISPLAY=":$DISPLAY_NUMBER" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# The transfers: N info-hashes (and, for torrents, N single-file .torrent files whose data is not on disk).
make_items() { # kind count folder
  python3 - "$@" <<'PY'
import hashlib, os, sys
kind, n, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3]
os.makedirs(folder, exist_ok=True)
def benc(v):
    if isinstance(v, int): return b"i%de" % v
    if isinstance(v, bytes): return b"%d:%s" % (len(v), v)
    if isinstance(v, str): return benc(v.encode())
    if isinstance(v, dict): return b"d" + b"".join(benc(k) + benc(v[k]) for k in sorted(v)) + b"e"
    return b"l" + b"".join(benc(x) for x in v) + b"e"
with open(os.path.join(folder, "magnets.txt"), "w") as m:
    for i in range(n):
        name = f"Show.S01E{i:05d}.1080p.mkv"
        if kind == "magnet":
            h = hashlib.sha1(f"fernwake-idle-{i}".encode()).hexdigest()
            m.write(f"magnet:?xt=urn:btih:{h}&dn={name}\n")
        else:
            pieces = hashlib.sha1(f"piece-{i}-0".encode()).digest() + hashlib.sha1(f"piece-{i}-1".encode()).digest()
            info = {"name": name, "length": 2 * 262144, "piece length": 262144, "pieces": pieces}
            open(os.path.join(folder, f"{i:05d}.torrent"), "wb").write(benc({"info": info}))
PY
}

# Loads the items into our engine, one request each, paused; prints the time per add.
load_fernwake_session() { # kind count items session downloads
  local port engine
  port=$(free_port)
  "$RQBIT" -v error --disable-dht --disable-lsd --disable-upnp-port-forward --listen-ip 127.0.0.1 --ipv4-only \
    --http-api-listen-addr 127.0.0.1:$port --listen-port 0 server start --persistence-location "$4" \
    --fastresume "$5" 2>"$DIR/engine-load.log" &
  engine=$!
  for _ in $(seq 100); do curl -sf "127.0.0.1:$port/stats" >/dev/null && break; sleep 0.1; done
  python3 - "$port" "$1" "$2" "$3" <<'PY'
import http.client, os, sys, time
port, kind, n, folder = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4]
c = http.client.HTTPConnection("127.0.0.1", port)
magnets = open(os.path.join(folder, "magnets.txt")).read().split()
spent = 0.0
for i in range(n):
    body = magnets[i].encode() if kind == "magnet" else open(os.path.join(folder, f"{i:05d}.torrent"), "rb").read()
    t = time.perf_counter()
    c.request("POST", "/torrents?overwrite=true", body=body)
    r = c.getresponse(); r.read()
    spent += time.perf_counter() - t
    if r.status != 200: sys.exit(f"add {i} failed: {r.status}")
    c.request("POST", f"/torrents/{i}/pause", body=b""); c.getresponse().read()
print(f"{spent / n * 1000:.3f}")
PY
  kill -TERM $engine; wait $engine 2>/dev/null || true
}

cpu_ticks() { # pids...: user+system of each, with their reaped children
  local sum=0 pid
  for pid in "$@"; do
    [ -r /proc/$pid/stat ] || continue
    sum=$((sum + $(sed 's/.*) //' /proc/$pid/stat | awk '{print $12+$13+$14+$15}')))
  done
  echo $sum
}
pss_mb() { # pids...
  local sum=0 pid kb
  for pid in "$@"; do
    kb=$(awk '/^Pss:/{print $2}' /proc/$pid/smaps_rollup 2>/dev/null || echo 0)
    sum=$((sum + ${kb:-0}))
  done
  awk -v k=$sum 'BEGIN{printf "%.1f", k/1024}'
}
probe_count() { python3 -c 'import json,sys
try: print(len(json.load(open(sys.argv[1]))["transfers"]))
except Exception: print(0)' "$1"; }

# Idle window: CPU over WINDOW seconds of the given program and all its descendants, then their PSS.
idle_window() { # root pid
  local root=$1 before after pids
  pids() { echo "$root $(pgrep -P "$root" | tr '\n' ' ')"; }
  local children app_before app_after
  children=$(pgrep -P "$root" | tr '\n' ' ' || true)
  before=$(cpu_ticks $(pids))
  app_before=$(cpu_ticks $root)
  sleep "$WINDOW"
  after=$(cpu_ticks $(pids))
  app_after=$(cpu_ticks $root)
  # The engine's share goes to standard error: the table keeps its columns.
  echo "  application $(awk -v d=$((app_after - app_before)) -v t=$ticks 'BEGIN{printf "%.2f", d/t}') CPU-s" \
    "$(pss_mb $root) MB, engine $(awk -v d=$((after - before - app_after + app_before)) -v t=$ticks \
    'BEGIN{printf "%.2f", d/t}') CPU-s $(pss_mb $children) MB" >&2
  echo "$(awk -v d=$((after - before)) -v t=$ticks 'BEGIN{printf "%.2f", d/t}') $(pss_mb $(pids))"
}

run_fernwake() { # kind count sleep
  local home="$DIR/fw-$1-$2-$3" start listed=0 app t0 result
  export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
  export XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
  mkdir -p "$XDG_CONFIG_HOME/Fernwake" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  local add_ms
  add_ms=$(load_fernwake_session "$1" "$2" "$DIR/items-$1-$2" "$XDG_DATA_HOME/Fernwake/rqbit-session" "$home/dl")
  python3 - "$XDG_CONFIG_HOME/Fernwake/defaults.json" "$home/dl" "$(free_port)" "$3" <<'PY'
import base64, json, sys
config = {"defaultDownloadFolder": sys.argv[2], "enableDHT": False, "enableUPnP": False,
          "listenPort": int(sys.argv[3]), "sleepEngineWhenIdle": sys.argv[4] == "on"}
value = base64.b64encode(json.dumps(config).encode()).decode()
json.dump({"fernwake.engineConfig.v1": {"kind": "data", "value": value}}, open(sys.argv[1], "w"))
PY
  t0=$(date +%s%N)
  FERNWAKE_SHELL_PROBE="$home/probe.json" "$APP" >"$home/app.log" 2>&1 &
  app=$!
  PIDS+=($app)
  local perf_pid=
  if [ -n "${PERF:-}" ]; then
    perf record -g -o "$PERF.$1-$2-$3.app" -p $app >/dev/null 2>&1 &
    perf_pid=$!
  fi
  for _ in $(seq 1200); do
    [ "$(probe_count "$home/probe.json")" -ge "$2" ] && { listed=$(( ($(date +%s%N) - t0) / 1000000 )); break; }
    sleep 0.05
  done
  sleep "$SETTLE"
  result=$(idle_window $app)
  # Further minutes of polling, each one's CPU and the PSS at its end (application and engine), to show
  # whether they hold.
  local minute engine_pid c0 c1 a0 a1
  engine_pid=$(pgrep -P $app | head -1 || true)
  for minute in $(seq "${LONG_MINUTES:-0}"); do
    c0=$(cpu_ticks $app $engine_pid); a0=$(cpu_ticks $app)
    sleep 60
    c1=$(cpu_ticks $app $engine_pid); a1=$(cpu_ticks $app)
    echo "  minute $minute: application $(awk -v d=$((a1 - a0)) -v t=$ticks 'BEGIN{printf "%.2f", d/t}') CPU-s" \
      "$(pss_mb $app) MB, engine $(awk -v d=$((c1 - c0 - a1 + a0)) -v t=$ticks 'BEGIN{printf "%.2f", d/t}')" \
      "CPU-s $(pss_mb $engine_pid) MB" >&2
  done
  [ -n "$perf_pid" ] && { kill -INT $perf_pid; wait $perf_pid 2>/dev/null || true; }
  kill -TERM $app; wait $app 2>/dev/null || true
  printf '%-9s %-7s %6s  %-10s %10s ms %12s %10s MB %10s ms\n' Fernwake "$1" "$2" "sleep $3" "$listed" \
    "${result% *}" "${result#* }" "$add_ms"
}

run_qbittorrent() { # kind count
  local home="$DIR/qbt-$1-$2" port t0 qbt listed=0 result add_ms
  export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
  export XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
  mkdir -p "$XDG_CONFIG_HOME/qBittorrent" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  port=$(free_port)
  cat >"$XDG_CONFIG_HOME/qBittorrent/qBittorrent.conf" <<EOF
[LegalNotice]
Accepted=true

[BitTorrent]
Session\DHTEnabled=false
Session\LSDEnabled=false
Session\PeXEnabled=false
Session\Port=$(free_port)
Session\DefaultSavePath=$home/dl

[Preferences]
WebUI\Enabled=true
WebUI\Address=127.0.0.1
WebUI\Port=$port
WebUI\LocalHostAuth=false
WebUI\CSRFProtection=false
WebUI\HostHeaderValidation=false
General\ExitConfirm=false
Advanced\trackerPortForwarding=false
Connection\UPnP=false
EOF
  start_qbt() {
    t0=$(date +%s%N)
    "$QBT" >"$home/qbt.log" 2>&1 &
    qbt=$!
    PIDS+=($qbt)
    for _ in $(seq 600); do curl -sf "127.0.0.1:$port/api/v2/app/version" >/dev/null && break; sleep 0.05; done
  }
  stop_qbt() { curl -sf -X POST "127.0.0.1:$port/api/v2/app/shutdown" >/dev/null || kill -TERM $qbt; wait $qbt 2>/dev/null || true; }
  count() { curl -sf "127.0.0.1:$port/api/v2/torrents/info" | python3 -c 'import json,sys
try: print(len(json.load(sys.stdin)))
except Exception: print(0)'; }
  start_qbt
  add_ms=$(python3 - "$port" "$1" "$2" "$DIR/items-$1-$2" <<'PY'
import http.client, os, sys, time, urllib.parse
port, kind, n, folder = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4]
c = http.client.HTTPConnection("127.0.0.1", port)
magnets = open(os.path.join(folder, "magnets.txt")).read().split()
spent = 0.0
for i in range(n):
    if kind == "magnet":
        body = urllib.parse.urlencode({"urls": magnets[i], "paused": "true"}).encode()
        headers = {"Content-Type": "application/x-www-form-urlencoded"}
    else:
        data = open(os.path.join(folder, f"{i:05d}.torrent"), "rb").read()
        b = "----fernwake"
        body = (f"--{b}\r\nContent-Disposition: form-data; name=\"paused\"\r\n\r\ntrue\r\n"
                f"--{b}\r\nContent-Disposition: form-data; name=\"torrents\"; filename=\"{i}.torrent\"\r\n"
                f"Content-Type: application/x-bittorrent\r\n\r\n").encode() + data + f"\r\n--{b}--\r\n".encode()
        headers = {"Content-Type": f"multipart/form-data; boundary={b}"}
    t = time.perf_counter()
    c.request("POST", "/api/v2/torrents/add", body=body, headers=headers)
    r = c.getresponse(); r.read()
    spent += time.perf_counter() - t
print(f"{spent / n * 1000:.3f}")
PY
)
  for _ in $(seq 1200); do [ "$(count)" -ge "$2" ] && break; sleep 0.1; done
  sleep 3
  stop_qbt
  start_qbt
  for _ in $(seq 2400); do
    [ "$(count)" -ge "$2" ] && { listed=$(( ($(date +%s%N) - t0) / 1000000 )); break; }
    sleep 0.05
  done
  sleep "$SETTLE"
  result=$(idle_window $qbt)
  stop_qbt
  printf '%-9s %-7s %6s  %-10s %10s ms %12s %10s MB %10s ms\n' qBittorrent "$1" "$2" "-" "$listed" \
    "${result% *}" "${result#* }" "$add_ms"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); idle window ${WINDOW}s after ${SETTLE}s settling"
[ -n "$QBT" ] && echo "qBittorrent: $("$QBT" --version 2>/dev/null | head -1)" \
  || echo "qBittorrent's desktop client (qbittorrent) is not installed: its rows are skipped"
printf '%-9s %-7s %6s  %-10s %13s %12s %13s %13s\n' client kind count mode "until listed" "idle CPU-s" "PSS" "per add"
for count in $COUNTS; do
  for kind in $KINDS; do
    make_items "$kind" "$count" "$DIR/items-$kind-$count"
    for mode in $SLEEP_MODES; do run_fernwake "$kind" "$count" "$mode"; done
    [ -n "$QBT" ] && run_qbittorrent "$kind" "$count"
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
