#!/bin/bash
# Three room servers behind one Redis, all on this machine: a redis-server on 127.0.0.1
# (started here, stopped by its pid), and three bench_net_load runs at once, each its own
# `partyrace server --directory` pinned to a core of its own with its players on others.
#
#   bench/net/three_processes.sh [ROOMS_PER_PROCESS] [BUILD_DIR]
#
# Cores: SERVER_CORES (default 6,7,8), REDIS_CORE (9) and CLIENT_CORES, three lists split
# by ';' (default "0,1,2,3,10;4,5,11,12;13,14"). SECONDS_MEASURED (default 8).
set -u
ROOMS=${1:-400}
BUILD=${2:-build}
BENCH=$BUILD/bench/net/bench_net_load
IFS=',' read -r -a SERVERS <<< "${SERVER_CORES:-6,7,8}"
IFS=';' read -r -a CLIENTS <<< "${CLIENT_CORES:-0,1,2,3,10;4,5,11,12;13,14}"
REDIS_CORE=${REDIS_CORE:-9}
WINDOW=${SECONDS_MEASURED:-8}
[ -x "$BENCH" ] || { echo "no $BENCH (build with -DPR_BENCH=ON)" >&2; exit 2; }
command -v redis-server > /dev/null || { echo "redis-server is not installed" >&2; exit 2; }
OUT=$(mktemp -d)
REDIS_PID=
stop_redis() { [ -n "$REDIS_PID" ] && kill "$REDIS_PID" 2> /dev/null && wait "$REDIS_PID" 2> /dev/null; }
trap stop_redis EXIT
for try in 1 2 3 4 5; do
  PORT=$((20000 + RANDOM % 30000))
  taskset -c "$REDIS_CORE" redis-server --port "$PORT" --bind 127.0.0.1 --save '' --appendonly no > "$OUT/redis.log" 2>&1 &
  REDIS_PID=$!
  for i in $(seq 50); do redis-cli -p "$PORT" ping > /dev/null 2>&1 && break 2; sleep 0.1; done
  stop_redis
  REDIS_PID=
done
[ -n "$REDIS_PID" ] || { echo "redis-server did not start: $(tail -3 "$OUT/redis.log")" >&2; exit 1; }
echo "# redis-server on 127.0.0.1:$PORT (core $REDIS_CORE); $ROOMS rooms on each of ${#SERVERS[@]} servers"
PIDS=()
for i in "${!SERVERS[@]}"; do
  cores=${CLIENTS[$i]}
  threads=$(tr ',' '\n' <<< "$cores" | wc -l)
  "$BENCH" --rooms "$ROOMS" --server room --memory-rooms '' --server-core "${SERVERS[$i]}" --client-cores "$cores" \
    --threads "$threads" --seconds "$WINDOW" --nice -10 --directory "redis://127.0.0.1:$PORT" > "$OUT/run$i.log" 2>&1 &
  PIDS+=($!)
done
status=0
for p in "${PIDS[@]}"; do wait "$p" || status=1; done
for i in "${!SERVERS[@]}"; do
  echo "# process $((i + 1)) (server core ${SERVERS[$i]}, players on ${CLIENTS[$i]}):"
  grep -E '^room|^#   room' "$OUT/run$i.log"
done
echo "# Redis over the whole run: $(redis-cli -p "$PORT" info stats | grep -E '^total_commands_processed' | tr -d '\r'), $(redis-cli -p "$PORT" info cpu | grep -E '^used_cpu_(sys|user):' | tr -d '\r' | tr '\n' ' ')"
rm -rf "$OUT"
exit $status
