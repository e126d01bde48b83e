#!/usr/bin/env bash
# A 1 GiB torrent from one local seeder (our engine), downloaded first by our engine and then by
# transmission-cli in the same run, each timed from the moment it is given the torrent until its last
# byte is written, and checked byte for byte. Transmission will not dial peers on 127.x, so the run
# happens in a private network namespace (root) with one TEST-NET address per peer.
# Ports come from the tests' free-port helper (fernwake_free_port).
# Usage: bench/engine_download.sh [path/to/rqbit] [size in MiB, default 1024] [path/to/fernwake_free_port]
set -euo pipefail
RQBIT=$(realpath "${1:-$(dirname "$0")/../build/release/Fernwake.app/helpers/rqbit}")
SIZE_MIB=${2:-1024}
FREE_PORT=$(realpath "${3:-$(dirname "$0")/../build/release/tests/fernwake_free_port}")
if [ -z "${FERNWAKE_BENCH_INSIDE:-}" ]; then
  exec env FERNWAKE_BENCH_INSIDE=1 unshare --net bash "$0" "$RQBIT" "$SIZE_MIB" "$FREE_PORT"
fi

ip link set lo up
TRACKER_PORT=$("$FREE_PORT")
TR_PEER_PORT=$("$FREE_PORT")
for i in 1 2 3 4; do ip addr add 192.0.2.$i/32 dev lo; done
DIR=$(mktemp -d /tmp/engine_download.XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$DIR"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP PIPE
now() { date +%s.%N; }

mkdir -p "$DIR/seed/data" "$DIR/tracker" "$DIR/tr/config" "$DIR/tr/data"
echo "writing $SIZE_MIB MiB of random data"
openssl enc -aes-128-ctr -pass pass:fernwake -nosalt -pbkdf2 </dev/zero 2>/dev/null \
  | head -c $((SIZE_MIB * 1048576)) >"$DIR/seed/data/big.bin" || true # openssl ends on SIGPIPE
[ "$(stat -c %s "$DIR/seed/data/big.bin")" -eq $((SIZE_MIB * 1048576)) ]
transmission-create -o "$DIR/big.torrent" -t http://192.0.2.1:$TRACKER_PORT/announce -s 1024 "$DIR/seed/data/big.bin" >/dev/null
HASH=$(transmission-show "$DIR/big.torrent" | awk '/Hash:/{print $2; exit}')

echo "$HASH" >"$DIR/tracker/whitelist.txt"
chmod 755 "$DIR" "$DIR/tracker"; chmod 644 "$DIR/tracker/whitelist.txt"
(cd "$DIR/tracker" && exec opentracker -i 192.0.2.1 -p $TRACKER_PORT -P $TRACKER_PORT -d "$DIR/tracker" -w whitelist.txt \
  >"$DIR/tracker/log" 2>&1) &
PIDS+=($!)

engine() { # name ip api-port
  "$RQBIT" -v warn --disable-dht --disable-lsd --disable-upnp-port-forward --disable-dht-persistence \
    --http-api-listen-addr 127.0.0.1:$3 --listen-port "$("$FREE_PORT")" --listen-ip "$2" --ipv4-only \
    server start --persistence-location "$DIR/$1/session" "$DIR/$1/dl" >"$DIR/$1.log" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 100); do curl -sf "127.0.0.1:$3/stats" >/dev/null && return; sleep 0.05; done
  echo "engine $1 did not start"; cat "$DIR/$1.log"; exit 1
}
finished() { curl -sf "127.0.0.1:$1/torrents/0/stats/v1" | python3 -c 'import json,sys; print(json.load(sys.stdin)["finished"])'; }

SEED_API=$("$FREE_PORT")
engine seed 192.0.2.2 "$SEED_API"
curl -sf --data-binary @"$DIR/big.torrent" "127.0.0.1:$SEED_API/torrents?overwrite=true&output_folder=$DIR/seed/data" >/dev/null
until [ "$(finished "$SEED_API")" = True ]; do sleep 0.2; done
echo "seeder ready"

report() { # who start end
  python3 -c "import sys; s=float(sys.argv[2])-float(sys.argv[1]); print(f'{sys.argv[3]}: {s:.2f} s, {int(sys.argv[4])/s/1048576:.1f} MiB/s')" \
    "$2" "$3" "$1" $((SIZE_MIB * 1048576))
}

# Our engine.
LEECH_API=$("$FREE_PORT")
engine leech 192.0.2.3 "$LEECH_API"
T0=$(now)
curl -sf --data-binary @"$DIR/big.torrent" "127.0.0.1:$LEECH_API/torrents?overwrite=true&output_folder=$DIR/leech/out" >/dev/null
until [ "$(finished "$LEECH_API")" = True ]; do sleep 0.05; done
T1=$(now)
cmp "$DIR/seed/data/big.bin" "$DIR/leech/out/big.bin"
OURS=$(report "our engine" "$T0" "$T1")
echo "$OURS"
rm -rf "$DIR/leech/out"

# transmission-cli, from the same seeder; its finish script marks the end.
cat >"$DIR/tr/config/settings.json" <<JSON
{"bind-address-ipv4": "192.0.2.4", "peer-port": $TR_PEER_PORT, "dht-enabled": false, "lpd-enabled": false,
 "pex-enabled": false, "utp-enabled": false, "port-forwarding-enabled": false, "ratio-limit-enabled": false,
 "speed-limit-down-enabled": false, "speed-limit-up-enabled": false, "message-level": 1}
JSON
printf '#!/bin/sh\ndate +%%s.%%N >"%s"\n' "$DIR/tr/done" >"$DIR/tr/finish.sh"
chmod +x "$DIR/tr/finish.sh"
T0=$(now)
transmission-cli -g "$DIR/tr/config" -w "$DIR/tr/data" -M -f "$DIR/tr/finish.sh" "$DIR/big.torrent" >"$DIR/tr/log" 2>&1 &
TPID=$!
PIDS+=($TPID)
until [ -s "$DIR/tr/done" ]; do
  kill -0 $TPID 2>/dev/null || { echo "transmission-cli exited"; tail -c 2000 "$DIR/tr/log"; exit 1; }
  sleep 0.05
done
T1=$(cat "$DIR/tr/done")
cmp "$DIR/seed/data/big.bin" "$DIR/tr/data/big.bin"
THEIRS=$(report "transmission-cli" "$T0" "$T1")
echo "$THEIRS"
