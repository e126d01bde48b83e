#!/usr/bin/env bash
# Resident memory of the engine holding 1,000 paused transfers, and the latency of GET /torrents and
# GET /stats at that size. Usage: bench/engine_memory.sh [path/to/rqbit] [path/to/fernwake_free_port]
set -euo pipefail
RQBIT=${1:-$(dirname "$0")/../build/release/Fernwake.app/helpers/rqbit}
FREE_PORT=${2:-$(dirname "$0")/../build/release/tests/fernwake_free_port}
DIR=$(mktemp -d)
PORT=$("$FREE_PORT")
"$RQBIT" -v error --disable-dht --disable-lsd --disable-upnp-port-forward --listen-ip 127.0.0.1 --ipv4-only \
  --http-api-listen-addr 127.0.0.1:$PORT --listen-port 0 server start --persistence-location "$DIR/p" \
  --fastresume "$DIR/dl" 2>"$DIR/log" &
PID=$!
trap 'kill $PID 2>/dev/null; wait $PID 2>/dev/null; rm -rf "$DIR"' EXIT
for _ in $(seq 50); do curl -sf "127.0.0.1:$PORT/stats" >/dev/null && break; sleep 0.1; done
python3 - "$PORT" <<'PY'
import hashlib, http.client, sys, time
port = int(sys.argv[1])
c = http.client.HTTPConnection("127.0.0.1", port)
for i in range(1000):
    h = hashlib.sha1(str(i).encode()).hexdigest()
    c.request("POST", "/torrents", body=f"magnet:?xt=urn:btih:{h}&dn=Transfer+{i}")
    r = c.getresponse(); r.read()
    c.request("POST", f"/torrents/{i}/pause", body=b""); c.getresponse().read()
for path in ("/torrents", "/stats"):
    times = []
    for _ in range(50):
        t = time.perf_counter(); c.request("GET", path); c.getresponse().read(); times.append((time.perf_counter() - t) * 1000)
    times.sort()
    print(f"GET {path} with 1000 transfers: median {times[25]:.2f} ms, max {times[-1]:.2f} ms")
PY
sleep 2
echo "resident memory with 1000 paused transfers: $(awk '/VmRSS/{print $2/1024 " MB"}' /proc/$PID/status)"
