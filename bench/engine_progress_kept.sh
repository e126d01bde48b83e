#!/usr/bin/env bash
# How much download survives a kill and a quit the client's way, with two of our engines on loopback
# (127.0.0.2 seeds, 127.0.0.3 downloads) and a local opentracker.
# - Kill at any moment: a 64 MiB download at 4 MiB/s, SIGKILLed at random moments; the leecher restarts
#   with the seeder gone, and what it reports against what it reported just before the kill is the loss,
#   given in seconds of download. Goal: at most 5 s.
# - Quit the client's way: 20 busy transfers, SIGTERM and SIGKILL 120 ms later, 20 times; progress after
#   the restart against progress just before the SIGTERM. Goal: nothing lost.
# Usage: bench/engine_progress_kept.sh [path/to/rqbit] [path/to/fernwake_free_port]
set -euo pipefail
BUILD=$(dirname "$0")/../build/release
RQBIT=$(realpath "${1:-$BUILD/Fernwake.app/helpers/rqbit}")
FREE_PORT=$(realpath "${2:-$BUILD/tests/fernwake_free_port}")
DIR=$(mktemp -d /tmp/engine_progress_kept.XXXXXX)
TRACKER_PID=
cleanup() {
  [ -n "$TRACKER_PID" ] && kill "$TRACKER_PID" 2>/dev/null && wait "$TRACKER_PID" 2>/dev/null
  rm -rf "$DIR"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP PIPE

TRACKER_PORT=$("$FREE_PORT")
mkdir -p "$DIR/tracker" "$DIR/seed/data"
rand() { openssl enc -aes-128-ctr -pass pass:"$2" -nosalt -pbkdf2 </dev/zero 2>/dev/null | head -c "$1" || true; }
rand $((64 << 20)) big >"$DIR/seed/data/big.bin"
transmission-create -o "$DIR/big.torrent" -t "http://127.0.0.1:$TRACKER_PORT/announce" -s 256 \
  "$DIR/seed/data/big.bin" >/dev/null
for i in $(seq -w 1 20); do
  rand $((6 << 20)) "small$i" >"$DIR/seed/data/small$i.bin"
  transmission-create -o "$DIR/small$i.torrent" -t "http://127.0.0.1:$TRACKER_PORT/announce" -s 64 \
    "$DIR/seed/data/small$i.bin" >/dev/null
done
for t in "$DIR"/*.torrent; do transmission-show "$t" | awk '/Hash:/{print $2; exit}'; done >"$DIR/tracker/whitelist.txt"
chmod 755 "$DIR" "$DIR/tracker"; chmod 644 "$DIR/tracker/whitelist.txt"
(cd "$DIR/tracker" && exec opentracker -i 127.0.0.1 -p "$TRACKER_PORT" -P "$TRACKER_PORT" -d "$DIR/tracker" \
  -w whitelist.txt >"$DIR/tracker/log" 2>&1) &
TRACKER_PID=$!

python3 -u - "$RQBIT" "$FREE_PORT" "$DIR" <<'PY'
import json, os, random, signal, subprocess, sys, time, urllib.request
rqbit, free_port, root = sys.argv[1:4]
random.seed(7)

def port():
    return int(subprocess.check_output([free_port]).decode())

class Engine:
    def __init__(self, name, ip, extra=()):
        self.name, self.ip, self.extra, self.proc = name, ip, list(extra), None
        self.api = port()
    def start(self):
        d = f"{root}/{name_dir(self.name)}"
        self.proc = subprocess.Popen([rqbit, "-v", "error", "--disable-dht", "--disable-lsd",
            "--disable-upnp-port-forward", "--disable-dht-persistence", "--http-api-listen-addr",
            f"127.0.0.1:{self.api}", "--listen-port", "0", "--listen-ip", self.ip, "--ipv4-only", *self.extra,
            "server", "start", "--persistence-location", d + "/session", "--fastresume", d + "/dl"],
            stderr=open(d + ".log", "ab"))
        for _ in range(200):
            try:
                self.get("/stats"); return
            except OSError:
                time.sleep(0.02)
        raise SystemExit(f"{self.name} did not start")
    def req(self, method, path, body=None):
        r = urllib.request.Request(f"http://127.0.0.1:{self.api}{path}", data=body, method=method)
        with urllib.request.urlopen(r, timeout=30) as f:
            return json.loads(f.read() or b"{}")
    def get(self, path): return self.req("GET", path)
    def add(self, torrent, out):
        with open(torrent, "rb") as f:
            return self.req("POST", f"/torrents?overwrite=true&output_folder={out}", f.read())["id"]
    def progress(self, ids):
        return sum(self.get(f"/torrents/{i}/stats/v1")["progress_bytes"] for i in ids)
    def ready(self, ids):
        return all(self.get(f"/torrents/{i}/stats/v1")["state"] != "initializing" for i in ids)
    def stop(self, sig=signal.SIGTERM, kill_after=None):
        self.proc.send_signal(sig)
        if kill_after is not None:
            time.sleep(kill_after)
            if self.proc.poll() is None:
                self.proc.kill()
        self.proc.wait()

def name_dir(n): return n
def wait(cond, limit=120):
    end = time.time() + limit
    while time.time() < end:
        if cond(): return True
        time.sleep(0.05)
    raise SystemExit("timed out")

rate = 4 << 20
seeder = Engine("seed", "127.0.0.2", ["--ratelimit-upload", str(rate)])
seeder.start()
big = seeder.add(f"{root}/big.torrent", f"{root}/seed/data")
small = [seeder.add(f"{root}/small{i:02d}.torrent", f"{root}/seed/data") for i in range(1, 21)]
wait(lambda: all(seeder.get(f"/torrents/{i}/stats/v1")["finished"] for i in [big, *small]))

def restart_seeder():
    seeder.start()
    wait(lambda: seeder.ready([big, *small]))

def connected(e, ids):
    return all(e.get(f"/torrents/{i}/stats/v1")["live"] and e.get(f"/torrents/{i}/stats/v1")["live"]["snapshot"]["peer_stats"]["live"] > 0 for i in ids)

def restart_both(leecher, ids):
    # The leecher restarts with nobody to fetch from; the seeder, back after the reading, finds the leecher
    # through the tracker and the download goes on.
    restart_seeder()
    # A pause and a start make the leecher announce again, and hear of the seeder at once.
    for i in ids:
        leecher.req("POST", f"/torrents/{i}/pause", b"")
        leecher.req("POST", f"/torrents/{i}/start", b"")
    wait(lambda: connected(leecher, ids), 60)

# --- kill at any moment -------------------------------------------------------------------------------
leecher = Engine("leech", "127.0.0.3")
leecher.start()
lb = leecher.add(f"{root}/big.torrent", f"{root}/leech/out")
wait(lambda: connected(leecher, [lb]), 60)
total = 64 << 20
worst = 0.0
kills = 0
while True:
    time.sleep(random.uniform(0.5, 3.0))
    before = leecher.progress([lb])
    if before >= total:
        break
    leecher.stop(signal.SIGKILL)
    seeder.stop()
    leecher.start()
    wait(lambda: leecher.ready([lb]))
    after = leecher.progress([lb])
    lost = max(0, before - after) / rate
    worst = max(worst, lost)
    kills += 1
    print(f"kill {kills}: {before / 1048576:.1f} MiB before, {after / 1048576:.1f} MiB after: {lost:.2f} s of download lost")
    restart_both(leecher, [lb])
print(f"kill at any moment: worst loss {worst:.2f} s of download over {kills} kills (goal: at most 5 s)")
leecher.stop()

# --- quit the client's way ----------------------------------------------------------------------------
leecher = Engine("quit", "127.0.0.3")
leecher.start()
ls = [leecher.add(f"{root}/small{i:02d}.torrent", f"{root}/quit/out") for i in range(1, 21)]
wait(lambda: connected(leecher, ls), 60)
small_total = 20 * (6 << 20)
lost_rounds, lost_bytes, rounds = 0, 0, 0
while rounds < 20:
    time.sleep(0.7)
    before = leecher.progress(ls)
    if before >= small_total:
        break
    leecher.stop(signal.SIGTERM, kill_after=0.12)
    seeder.stop()
    leecher.start()
    wait(lambda: leecher.ready(ls))
    after = leecher.progress(ls)
    rounds += 1
    if after < before:
        lost_rounds += 1
        lost_bytes += before - after
    print(f"quit {rounds}: {before / 1048576:.1f} MiB before, {after / 1048576:.1f} MiB after")
    restart_both(leecher, ls)
print(f"quit the client's way: {lost_rounds} of {rounds} quits lost progress ({lost_bytes / 1048576:.1f} MiB in all)")
leecher.stop()
seeder.stop()
PY
