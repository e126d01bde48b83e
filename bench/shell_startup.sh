#!/usr/bin/env bash
# Start of the real program to its first painted window, with 1,000 transfers in the engine's session
# (the engine starts in the background; the window does not wait for it), and the program's own
# resident memory once the 1,000 transfers are listed. Runs under a private Xvfb display and HOME.
# Usage: bench/shell_startup.sh [build folder] [runs]
set -euo pipefail
BUILD=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/release}
RUNS=${2:-5}
APP="$BUILD/Fernwake.app/bin/fernwake"
RQBIT="$BUILD/Fernwake.app/helpers/rqbit"
DIR=$(mktemp -d)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$DIR"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }

export HOME="$DIR/home" XDG_CONFIG_HOME="$DIR/home/.config" XDG_DATA_HOME="$DIR/home/.local/share"
export XDG_CACHE_HOME="$DIR/home/.cache" XDG_RUNTIME_DIR="$DIR/run"
mkdir -p "$XDG_CONFIG_HOME/Fernwake" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
SESSION="$XDG_DATA_HOME/Fernwake/rqbit-session"

# The engine's session: 1,000 paused magnet transfers, made by the engine itself.
PORT=$(free_port)
"$RQBIT" -v error --disable-dht --disable-lsd --disable-upnp-port-forward --listen-ip 127.0.0.1 --ipv4-only \
  --http-api-listen-addr 127.0.0.1:$PORT --listen-port 0 server start --persistence-location "$SESSION" \
  --fastresume "$DIR/downloads" 2>"$DIR/engine.log" &
ENGINE=$!
for _ in $(seq 100); do curl -sf "127.0.0.1:$PORT/stats" >/dev/null && break; sleep 0.1; done
python3 - "$PORT" <<'PY'
import hashlib, http.client, sys
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]))
for i in range(1000):
    h = hashlib.sha1(f"fernwake-bench-{i}".encode()).hexdigest()
    c.request("POST", "/torrents?overwrite=true", body=f"magnet:?xt=urn:btih:{h}&dn=Show.S01E{i:04d}.1080p.mkv")
    r = c.getresponse(); r.read()
    c.request("POST", f"/torrents/{i}/pause", body=b""); c.getresponse().read()
PY
kill -TERM $ENGINE; wait $ENGINE 2>/dev/null || true

# Settings that keep everything on this machine.
python3 - "$XDG_CONFIG_HOME/Fernwake/defaults.json" "$DIR/downloads" "$(free_port)" <<'PY'
import base64, json, sys
config = {"defaultDownloadFolder": sys.argv[2], "enableDHT": False, "enableUPnP": False, "listenPort": int(sys.argv[3])}
value = base64.b64encode(json.dumps(config).encode()).decode()
json.dump({"fernwake.engineConfig.v1": {"kind": "data", "value": value}}, open(sys.argv[1], "w"))
PY

# A display of our own.
for n in $(seq $((100 + $$ % 400)) 999); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { DISPLAY_NUMBER=$n; break; }
done
Xvfb ":$DISPLAY_NUMBER" -screen 0 1600x1000x24 -nolisten tcp -noreset 2>"$DIR/xvfb.log" &
PIDS+=($!)
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$DISPLAY_NUMBER ] && break; sleep 0.05; done
export DISPLAY=":$DISPLAY_NUMBER" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

probe_field() { python3 -c 'import json,sys
try: d=json.load(open(sys.argv[1]))
except Exception: sys.exit(1)
print(eval(sys.argv[2]))' "$DIR/probe.json" "$1" 2>/dev/null || true; }

times=()
for run in $(seq "$RUNS"); do
  rm -f "$DIR/probe.json"
  start=$(date +%s%N)
  FERNWAKE_SHELL_PROBE="$DIR/probe.json" "$APP" >"$DIR/app.log" 2>&1 &
  APP_PID=$!
  for _ in $(seq 400); do
    paint=$(probe_field 'd["firstPaintNs"]')
    [ -n "$paint" ] && [ "$paint" != "0" ] && break
    sleep 0.025
  done
  times+=($(( (paint - start) / 1000000 )))
  if [ "$run" -eq "$RUNS" ]; then
    # The last run also waits until the 1,000 transfers are listed, then reads the program's memory.
    for _ in $(seq 600); do
      [ "$(probe_field 'len(d["transfers"])')" = "1000" ] && break
      sleep 0.1
    done
    listed=$(probe_field 'len(d["transfers"])')
    sleep 2
    rss=$(awk '/VmRSS/{printf "%.1f", $2/1024}' /proc/$APP_PID/status)
  fi
  kill -TERM $APP_PID; wait $APP_PID 2>/dev/null || true
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n | tr '\n' ' ')
echo "start to first painted window, 1000 transfers in the session: ${sorted}ms (runs sorted)"
echo "resident memory of the application with ${listed:-?} transfers listed: ${rss:-?} MB"
