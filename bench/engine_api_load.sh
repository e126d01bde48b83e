#!/usr/bin/env bash
# The engine's HTTP interface under connection load and bursts:
# - GET /stats latency (the client's readiness ping, a new connection each time) while 100 idle keep-alive
#   connections, 100 slow clients (a header byte every 2 s) and 64 streams waiting for data are open;
# - 600 keep-alive clients at once;
# - resident memory over 1,000 GET /torrents on new connections with 1,000 paused transfers held;
# - resident memory after rounds of 1,000 adds and forgets from 64 parallel clients.
# Usage: bench/engine_api_load.sh [path/to/rqbit]
set -euo pipefail
RQBIT=${1:-$(dirname "$0")/../build/release/Fernwake.app/helpers/rqbit}
DIR=$(mktemp -d)
PORT=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
ulimit -n 4096 2>/dev/null || true
"$RQBIT" -v error --disable-dht --disable-lsd --disable-upnp-port-forward --listen-ip 127.0.0.1 --ipv4-only \
  --http-api-listen-addr 127.0.0.1:$PORT --listen-port 0 server start --persistence-location "$DIR/p" \
  --fastresume "$DIR/dl" 2>"$DIR/log" &
PID=$!
trap 'kill $PID 2>/dev/null; wait $PID 2>/dev/null; rm -rf "$DIR"' EXIT
for _ in $(seq 50); do curl -sf "127.0.0.1:$PORT/stats" >/dev/null && break; sleep 0.1; done
python3 - "$PORT" "$PID" "$DIR" <<'PY'
import hashlib, http.client, os, socket, statistics, sys, threading, time
port, pid, work = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]

def rss():
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS"):
                return int(line.split()[1]) / 1024
def threads():
    return len(os.listdir(f"/proc/{pid}/task"))

def b(s): return f"{len(s)}:".encode() + s
# A 64 MiB single-file torrent whose data nobody has: its streams wait for pieces for ever.
piece = 1 << 20
info = b"d6:lengthi" + str(64 * piece).encode() + b"e4:name" + b(b"wait.mkv") + b"12:piece lengthi" + \
    str(piece).encode() + b"e6:pieces" + b(b"".join(hashlib.sha1(bytes([i])).digest() for i in range(64))) + b"e"
torrent = b"d4:info" + info + b"e"
c = http.client.HTTPConnection("127.0.0.1", port)
c.request("POST", f"/torrents?overwrite=true&output_folder={work}/out", body=torrent)
r = c.getresponse(); r.read(); assert r.status == 200, r.status
c.close()

def ping(timeout=1.2):
    t = time.perf_counter()
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        s.sendall(f"GET /stats HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n\r\n".encode())
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        s.close()
        if not data.startswith(b"HTTP/1.1 200"):
            return None
    except OSError:
        return None
    return (time.perf_counter() - t) * 1000

def report(label, samples):
    ok = sorted(x for x in samples if x is not None)
    failed = len(samples) - len(ok)
    if not ok:
        print(f"{label}: all {failed} pings unanswered within 1.2 s")
        return
    p95 = ok[min(len(ok) - 1, int(len(ok) * 0.95))]
    print(f"{label}: median {statistics.median(ok):.2f} ms, p95 {p95:.2f} ms, max {ok[-1]:.2f} ms, "
          f"{failed} of {len(samples)} unanswered")

report("GET /stats, no load", [ping() for _ in range(50)])

held = []
for _ in range(100):  # idle keep-alive: one request answered, then silence
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(f"GET /stats HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode())
    held.append(s)
slow = []
for _ in range(100):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"G")
    slow.append(s)
streams = []
for _ in range(64):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(f"GET /torrents/0/stream/0 HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode())
    streams.append(s)
stop = False
def drip():
    text = f"ET /stats HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nX-Slow: " + "a" * 100000
    i = 0
    while not stop:
        for s in slow:
            try:
                s.send(text[i % len(text)].encode())
            except OSError:
                pass
        i += 1
        time.sleep(2)
threading.Thread(target=drip, daemon=True).start()
time.sleep(3)
samples = []
for _ in range(50):
    samples.append(ping())
    time.sleep(0.1)
report("GET /stats with 100 idle, 100 slow and 64 waiting streams open", samples)
print(f"engine threads under that load: {threads()}")
stop = True
for s in held + slow + streams:
    s.close()
time.sleep(1)

# 600 keep-alive clients at once, each asking three times on its own connection.
def keepalive_client(results):
    try:
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        for _ in range(3):
            c.request("GET", "/stats")
            r = c.getresponse(); r.read()
            results.append(r.status == 200)
        c.close()
    except OSError:
        results.append(False)
results = []
t = time.perf_counter()
ts = [threading.Thread(target=keepalive_client, args=(results,)) for _ in range(600)]
for x in ts: x.start()
for x in ts: x.join()
print(f"600 keep-alive clients x 3 requests: {sum(results)} of 1800 answered in {time.perf_counter() - t:.1f} s")

c = http.client.HTTPConnection("127.0.0.1", port)
for i in range(1000):
    h = hashlib.sha1(str(i).encode()).hexdigest()
    c.request("POST", "/torrents", body=f"magnet:?xt=urn:btih:{h}&dn=Transfer+{i}")
    r = c.getresponse(); r.read()
    c.request("POST", f"/torrents/{i + 1}/pause", body=b""); c.getresponse().read()
c.close()
time.sleep(2)
line = f"resident memory over rounds of 1000 GET /torrents (1000 transfers) on new connections: {rss():.1f}"
for _ in range(3):
    for _ in range(1000):
        c = http.client.HTTPConnection("127.0.0.1", port)
        c.request("GET", "/torrents")
        c.getresponse().read()
        c.close()
    time.sleep(2)
    line += f" -> {rss():.1f}"
print(line + " MiB")

def burst(offset):
    def worker(k):
        c = http.client.HTTPConnection("127.0.0.1", port)
        for i in range(k, 1000, 64):
            h = hashlib.sha1(f"{offset}-{i}".encode()).hexdigest()
            c.request("POST", "/torrents", body=f"magnet:?xt=urn:btih:{h}&dn=Burst+{i}")
            r = c.getresponse(); body = r.read()
            if r.status != 200:
                continue
            tid = int(body.split(b'"id":', 1)[1].split(b",", 1)[0])
            c.request("POST", f"/torrents/{tid}/forget", body=b"")
            c.getresponse().read()
        c.close()
    ts = [threading.Thread(target=worker, args=(k,)) for k in range(64)]
    for t in ts: t.start()
    for t in ts: t.join()
start = rss()
line = f"resident memory over rounds of 1000 parallel adds and forgets: {start:.1f}"
for r in range(3):
    t = time.perf_counter()
    burst(r)
    took = time.perf_counter() - t
    time.sleep(2)
    line += f" -> {rss():.1f} ({took:.1f} s)"
print(line + " MiB")
PY
