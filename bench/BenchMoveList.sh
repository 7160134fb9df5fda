#!/usr/bin/env bash
# The move list over 100,000 volumes of which 20,000 move, and reconciliation of a 100,000-line
# scan file, against the stand-in. Prints wall time and requests per second of each beside the
# floor of the link: the requests sent times a raw loopback round trip, plus the reply bytes at
# raw loopback throughput. Target: within 2x of that floor.
set -euo pipefail
BIN="${VELLA_BUILD:-build}/bin"
WORK="$(mktemp -d)"
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill -TERM "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
VOLUMES="${VELLA_BENCH_VOLUMES:-100000}"
MOVING="${VELLA_BENCH_MOVING:-20000}"

# Two customers with two media types each; every volume in the library LIB1, the moving ones on
# their way to the vault VLT1 (half of them with a target slot), 1% of them missing from the
# scan, which also holds 1% barcodes the server does not know.
awk -v n="$VOLUMES" -v moving="$MOVING" -v scan="$WORK/scan.txt" 'BEGIN {
  print "server = { name = \"Bench\"; };"
  print "users = ( { id = \"batch\"; password = \"secret\"; } );"
  print "customers = ( { id = \"C1\"; }, { id = \"C2\"; } );"
  print "media = ( { customer = \"C1\"; id = \"M1\"; }, { customer = \"C1\"; id = \"M2\"; },"
  print "          { customer = \"C2\"; id = \"M1\"; }, { customer = \"C2\"; id = \"M2\"; } );"
  print "repositories = ( { id = \"LIB1\"; description = \"Library\"; slots = 200000; zones = [ 1 ]; },"
  print "                 { id = \"VLT1\"; description = \"Vault\"; slots = 200000; offsite = true; } );"
  print "zones = ( { id = 1; name = \"FRAME\"; firstSlot = 1; lastSlot = 200000; slotsPerLevel = 100; } );"
  print "volumes = ("
  every = int(n / moving); lines = 0
  print "#" > scan
  for (i = 0; i < n; i++) {
    c = (i % 4 < 2) ? "C1" : "C2"; m = (i % 2) ? "M2" : "M1"; v = sprintf("V%07d", i)
    line = sprintf("  { customer = \"%s\"; media = \"%s\"; volume = \"%s\"; currentRepository = \"LIB1\"; currentSlot = %d;", c, m, v, i + 1)
    if (i % every == 0) {
      line = line sprintf(" flags = \"M\"; targetRepository = \"VLT1\"; moveTime = 1749900000;")
      if (i % (2 * every) == 0) line = line sprintf(" targetSlot = %d;", i + 1)
    } else {
      line = line " targetRepository = \"LIB1\";"
    }
    printf "%s }%s\n", line, (i + 1 < n ? "," : "")
    if (i % 100 != 51) { printf "%s,%s,%s\n", c, m, v > scan; lines++ }
  }
  print ");"
  for (i = 0; lines < n; i++) { printf "C1,M1,X%07d\n", i > scan; lines++ }
}' >"$WORK/vault.cfg"

# The floor: a raw TCP loopback round trip of a small request and reply, and the loopback
# throughput of a large reply, with the same socket options as the link.
cat >"$WORK/floor.c" <<'C'
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
static double now(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec + t.tv_nsec / 1e9; }
static void full(int fd, char *b, size_t n, int writing) {
  while (n) { ssize_t k = writing ? write(fd, b, n) : read(fd, b, n); if (k <= 0) exit(1); b += k; n -= (size_t)k; }
}
int main(void) {
  enum { REQ = 46, REP = 344, TRIPS = 2000, BULK = 64 << 20 };
  static char buf[1 << 20];
  int l = socket(AF_INET, SOCK_STREAM, 0), one = 1;
  struct sockaddr_in a = {0}; socklen_t al = sizeof a;
  a.sin_family = AF_INET; a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(l, (struct sockaddr *)&a, sizeof a); listen(l, 1); getsockname(l, (struct sockaddr *)&a, &al);
  if (fork() == 0) {
    int s = accept(l, 0, 0);
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    for (int i = 0; i < 5 * TRIPS; i++) { full(s, buf, REQ, 0); full(s, buf, REP, 1); }
    for (size_t left = BULK; left; left -= sizeof buf) full(s, buf, sizeof buf, 1);
    _exit(0);
  }
  int s = socket(AF_INET, SOCK_STREAM, 0);
  connect(s, (struct sockaddr *)&a, sizeof a);
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  double best = 1e9;
  for (int batch = 0; batch < 5; batch++) {
    double t = now();
    for (int i = 0; i < TRIPS; i++) { full(s, buf, REQ, 1); full(s, buf, REP, 0); }
    t = (now() - t) / TRIPS; if (t < best) best = t;
  }
  double t = now();
  for (size_t left = BULK; left; left -= sizeof buf) full(s, buf, sizeof buf, 0);
  t = now() - t;
  wait(0);
  printf("%.9f %.1f\n", best, BULK / t);
  return 0;
}
C
cc -O2 -o "$WORK/floor" "$WORK/floor.c"
# Best of three: the smallest round trip and the largest throughput.
RTT=1; BYTES_PER_S=0
for _ in 1 2 3; do
  read -r rtt bps < <("$WORK/floor")
  if (( $(echo "$rtt < $RTT" | bc -l) )); then RTT=$rtt; fi
  if (( $(echo "$bps > $BYTES_PER_S" | bc -l) )); then BYTES_PER_S=$bps; fi
done

export KRVOREPORTFORMAT=text
export TZ=UTC
unset KRVOSTDERRDIR KRVOCMDSTRING KRVOAPILOGDIR || true

start_server() {
  rm -f "$WORK/port"
  mkfifo "$WORK/port"
  "$BIN/vellamorn-standin" --fixture "$WORK/vault.cfg" --port 0 --quiet >"$WORK/port" &
  SERVER_PID=$!
  read -r PORT <"$WORK/port"
}
stop_server() {
  kill -TERM "$SERVER_PID" 2>/dev/null || true
  wait "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=""
}

# Runs a program once: "seconds requests bytes-received" from its session statistics.
measure() {
  local start end
  start=$(date +%s.%N)
  "$@" >"$WORK/out" 2>"$WORK/log" || true
  end=$(date +%s.%N)
  local requests bytes
  requests=$(sed 's/\x1b\[[0-9;]*m//g' "$WORK/log" | awk '/Queries Completed:/ { gsub(",", "", $NF); print $NF }')
  bytes=$(sed 's/\x1b\[[0-9;]*m//g' "$WORK/log" | awk '/Bytes Received:/ { gsub(",", "", $NF); print $NF }')
  echo "$(echo "$end - $start" | bc -l) ${requests:-0} ${bytes:-0}"
}

report() {  # name, seconds, requests, bytes
  local floor
  floor=$(echo "$3 * $RTT + $4 / $BYTES_PER_S" | bc -l)
  printf '%-22s %6.2fs %8d requests %9.0f requests/s | floor %6.2fs (%d x %.1f us + %.1f MB at %.0f MB/s) | ratio %5.2f (target 2)\n' \
    "$1" "$2" "$3" "$(echo "$3 / $2" | bc -l)" "$floor" "$3" "$(echo "$RTT * 1000000" | bc -l)" \
    "$(echo "$4 / 1048576" | bc -l)" "$(echo "$BYTES_PER_S / 1048576" | bc -l)" "$(echo "$2 / $floor" | bc -l)"
}

# Best of three runs, each on a fresh server (reconciliation changes audit flags).
best_list="" best_reconcile=""
for _ in 1 2 3; do
  start_server
  read -r s r b < <(measure "$BIN/KRVO10MoveList" -S "batch:-secret@127.0.0.1:$PORT")
  grep -q "Movement Directions Report" "$WORK/out" || { echo "KRVO10MoveList: no report"; tail -5 "$WORK/log"; exit 1; }
  if [ -z "$best_list" ] || (( $(echo "$s < ${best_list%% *}" | bc -l) )); then best_list="$s $r $b"; fi
  read -r s r b < <(measure "$BIN/KRVO10Reconcile" -S "batch:-secret@127.0.0.1:$PORT" -R LIB1 -l "$WORK/scan.txt")
  grep -q "Phase 4: Reconciliation Statistics" "$WORK/out" || { echo "KRVO10Reconcile: no report"; tail -5 "$WORK/log"; exit 1; }
  if [ -z "$best_reconcile" ] || (( $(echo "$s < ${best_reconcile%% *}" | bc -l) )); then best_reconcile="$s $r $b"; fi
  stop_server
done
report "KRVO10MoveList" $best_list
report "KRVO10Reconcile" $best_reconcile
