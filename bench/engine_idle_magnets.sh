#!/usr/bin/env bash
# The engine alone holding N paused magnet links that wait for their metadata, with the client's seven
# default trackers, in a private network namespace where only loopback exists: CPU over an idle window with
# no client, then over a window in which a client-like poll (the list, then each transfer's figures, every
# POLL_S seconds on one kept-alive connection) runs, and PSS after each. Also the time from the engine's
# start until its list holds all N.
# Usage: bench/engine_idle_magnets.sh [path/to/rqbit]
# Environment: COUNT (10000), WINDOW (30 s), POLL_S (8), TRACKERS (1: the defaults; 0: none),
# PERF (a file prefix: perf record the engine over each window into PREFIX.idle and PREFIX.poll),
# FREE_PORT (the tests' free-port helper; default beside the engine's build).
set -euo pipefail
RQBIT=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/release/Fernwake.app/helpers/rqbit}
COUNT=${COUNT:-10000}
WINDOW=${WINDOW:-30}
POLL_S=${POLL_S:-8}
TRACKERS=${TRACKERS:-1}
if [ -z "${FERNWAKE_BENCH_NETNS:-}" ] && [ "$(id -u)" = 0 ] && unshare --net true 2>/dev/null; then
  exec unshare --net env FERNWAKE_BENCH_NETNS=1 "$0" "$@"
fi
[ -n "${FERNWAKE_BENCH_NETNS:-}" ] && ip link set lo up
DIR=$(mktemp -d)
ENGINE=
trap '[ -n "$ENGINE" ] && kill $ENGINE 2>/dev/null; wait 2>/dev/null; rm -rf "$DIR"' EXIT
FREE_PORT=${FREE_PORT:-$(dirname "$RQBIT")/../../tests/fernwake_free_port}
free_port() { "$FREE_PORT"; }
ticks=$(getconf CLK_TCK)
mkdir -p "$DIR/p"
if [ "$TRACKERS" = 1 ]; then
  printf '%s\n' udp://tracker.opentrackr.org:1337/announce udp://open.stealth.si:80/announce \
    udp://tracker.torrent.eu.org:451/announce udp://exodus.desync.com:6969/announce \
    udp://open.demonii.com:1337/announce http://tracker.opentrackr.org:1337/announce \
    http://tracker.bt4g.com:2095/announce >"$DIR/p/default_trackers.txt"
else
  : >"$DIR/p/default_trackers.txt"
fi
start_engine() {
  PORT=$(free_port)
  T0=$(date +%s%N)
  "$RQBIT" -v error --worker-threads 3 --max-blocking-threads 3 --concurrent-init-limit 2 \
    --disable-dht-persistence --trackers-filename "$DIR/p/default_trackers.txt" --disable-dht --disable-lsd \
    --disable-upnp-port-forward --listen-ip 127.0.0.1 --ipv4-only --http-api-listen-addr 127.0.0.1:$PORT \
    --listen-port 0 server start --persistence-location "$DIR/p" --fastresume "$DIR/dl" 2>>"$DIR/log" &
  ENGINE=$!
  for _ in $(seq 200); do curl -sf "127.0.0.1:$PORT/stats" >/dev/null && break; sleep 0.05; done
}
stop_engine() { kill -TERM $ENGINE; wait $ENGINE 2>/dev/null || true; ENGINE=; }
cpu() { sed 's/.*) //' /proc/$ENGINE/stat | awk '{print $12+$13}'; }
pss() { awk '/^Pss:/{printf "%.1f", $2/1024}' /proc/$ENGINE/smaps_rollup; }

start_engine
python3 - "$PORT" "$COUNT" <<'PY'
import hashlib, http.client, sys
port, n = int(sys.argv[1]), int(sys.argv[2])
c = http.client.HTTPConnection("127.0.0.1", port)
for i in range(n):
    h = hashlib.sha1(f"fernwake-idle-{i}".encode()).hexdigest()
    c.request("POST", "/torrents?overwrite=true", body=f"magnet:?xt=urn:btih:{h}&dn=Show.S01E{i:05d}.1080p.mkv")
    c.getresponse().read()
    c.request("POST", f"/torrents/{i}/pause", body=b""); c.getresponse().read()
PY
stop_engine

start_engine
listed=$(python3 - "$PORT" "$COUNT" "$T0" <<'PY'
import http.client, json, sys, time
port, n, t0 = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
c = http.client.HTTPConnection("127.0.0.1", port)
while True:
    c.request("GET", "/torrents"); body = c.getresponse().read()
    if len(json.loads(body)["torrents"]) >= n: break
    time.sleep(0.02)
print((time.time_ns() - t0) // 1000000)
PY
)
echo "engine, $COUNT paused magnets, trackers=$TRACKERS: listed ${listed} ms after start"
sleep 10
b=$(cpu)
if [ -n "${PERF:-}" ]; then perf record -g -o "$PERF.idle" -p $ENGINE -- sleep "$WINDOW" >/dev/null 2>&1; else sleep "$WINDOW"; fi
a=$(cpu)
echo "no client:   $(awk -v d=$((a - b)) -v t=$ticks -v w=$WINDOW 'BEGIN{printf "%.2f CPU-s over %ds (%.2f %% of a core)", d/t, w, 100*d/t/w}'), PSS $(pss) MB"
b=$(cpu)
PERF_PID=
if [ -n "${PERF:-}" ]; then perf record -g -o "$PERF.poll" -p $ENGINE -- sleep "$WINDOW" >/dev/null 2>&1 & PERF_PID=$!; fi
python3 - "$PORT" "$WINDOW" "$POLL_S" <<'PY'
import http.client, json, sys, time
port, window, every = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
c = http.client.HTTPConnection("127.0.0.1", port)
end = time.time() + window
while time.time() < end:
    start = time.time()
    c.request("GET", "/stats"); c.getresponse().read()
    c.request("GET", "/torrents"); ids = [t["id"] for t in json.loads(c.getresponse().read())["torrents"]]
    for i in ids:
        c.request("GET", f"/torrents/{i}/stats/v1"); c.getresponse().read()
    time.sleep(max(0, min(every - (time.time() - start), end - time.time())))
PY
a=$(cpu)
[ -n "$PERF_PID" ] && wait $PERF_PID
echo "polled:      $(awk -v d=$((a - b)) -v t=$ticks -v w=$WINDOW 'BEGIN{printf "%.2f CPU-s over %ds (%.2f %% of a core)", d/t, w, 100*d/t/w}'), PSS $(pss) MB"
