#!/usr/bin/env bash
# The vault programs at scale: the demo vault grown to 300,000 volumes (written here, never
# kept), served by the stand-in. Inventory, MoveList and Reconcile each against the floor of
# their own link traffic (bench/loopback_floor.c: the same requests and bytes over a raw
# loopback connection), paired, unpinned and with both ends on one CPU; ZoneList -f 3 in
# seconds; the peak memory of a 300,000-row Inventory as PDF and as Excel.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BIN="${VELLA_BUILD:-$ROOT/build}/bin"
# shellcheck source=paired.bash
source "$ROOT/bench/paired.bash"
PAIRS="${VELLA_BENCH_SCALE_PAIRS:-3}"
VOLUMES="${VELLA_BENCH_VOLUMES:-300000}"
WORK="$(mktemp -d)"
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill -TERM "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

python3 "$ROOT/scripts/make-demo-vault" --volumes "$VOLUMES" --out "$WORK"
cc -O2 -o "$WORK/floor" "$ROOT/bench/loopback_floor.c"
CPU=$(($(nproc) - 1))  # the CPU both ends share in the pinned runs

export TZ=UTC KRVOREPORTFORMAT=text
unset KRVOSTDERRDIR KRVOCMDSTRING KRVOAPILOGDIR KRVOLINKKEY KRVOLINKKEYFILE || true
mkfifo "$WORK/port"
"$BIN/vellamorn-standin" --fixture "$WORK/demo-vault.cfg" --port 0 --quiet >"$WORK/port" &
SERVER_PID=$!
read -r PORT <"$WORK/port"
LOGON="batch:-demo-only-password@127.0.0.1:$PORT"

stat_of() {  # the figure of a session statistics line in the program's log
  sed 's/\x1b\[[0-9;]*m//g' "$WORK/err" | awk -v what="$1" '$0 ~ what { gsub(",", "", $NF); print $NF }' | tail -1
}

# One pair: the program (pinned or not), then the floor of the traffic it just had.
pair() {  # pin (empty or a CPU), program and arguments
  local pin=$1
  shift
  local run=("$@")
  if [ -n "$pin" ]; then run=(taskset -c "$pin" "$@"); fi
  local a
  a=$(OUT="$WORK/out" ERR="$WORK/err" RC="$WORK/rc" seconds_of "${run[@]}")
  if [ "$(cat "$WORK/rc")" != 0 ] || [ -z "$(stat_of 'Queries Completed:')" ]; then
    echo "$1 failed:" >&2
    tail -5 "$WORK/err" >&2
    exit 1
  fi
  local floor=("$WORK/floor" "$(stat_of 'Queries Completed:')" "$(stat_of 'Bytes Sent:')" "$(stat_of 'Bytes Received:')")
  if [ -n "$pin" ]; then floor=(taskset -c "$pin" "${floor[@]}"); fi
  echo "$a $("${floor[@]}")"
}

compare_link() {  # name, program and arguments
  local name=$1 i
  shift
  for ((i = 0; i < PAIRS; i++)); do pair "" "$@"; done | report_pairs "$name" 1.5 "unpinned"
  taskset -a -p -c "$CPU" "$SERVER_PID" >/dev/null
  for ((i = 0; i < PAIRS; i++)); do pair "$CPU" "$@"; done | report_pairs "$name" 2 "one CPU"
  taskset -a -p -c "0-$CPU" "$SERVER_PID" >/dev/null
}

echo "$VOLUMES volumes; ratios are program / floor of the same requests and bytes"
compare_link "KRVO10Inventory" "$BIN/KRVO10Inventory" -S "$LOGON"
compare_link "KRVO10MoveList" "$BIN/KRVO10MoveList" -S "$LOGON"
compare_link "KRVO10Reconcile" "$BIN/KRVO10Reconcile" -S "$LOGON" -R LIB1 -l "$WORK/demo-scan.txt"

for ((i = 0; i < PAIRS; i++)); do
  OUT="$WORK/out" ERR="$WORK/err" seconds_of "$BIN/KRVO10ZoneList" -S "$LOGON" -f 3
done | median_min_max | {
  read -r median low high
  printf '%-34s %-9s %5.2f s (runs %s, %.2f-%.2f)  target 5 s: %s\n' "KRVO10ZoneList -f 3" "unpinned" \
    "$median" "$PAIRS" "$low" "$high" "$(awk -v m="$median" 'BEGIN { print (m < 5 ? "meets" : "MISSES") }')"
}

peak() {  # format, then variables: the peak resident memory of a whole Inventory in MB
  local format=$1
  shift
  env KRVOREPORTFORMAT="$format" "$@" /usr/bin/time -f "%M" -o "$WORK/peak" \
    "$BIN/KRVO10Inventory" -S "$LOGON" >/dev/null 2>"$WORK/err" || true
  local kb
  kb=$(tail -1 "$WORK/peak")
  printf '%-34s %-9s peak %6.1f MB  target 150 MB: %s\n' "KRVO10Inventory as $format" "" \
    "$(echo "$kb / 1024" | bc -l)" "$(awk -v k="$kb" 'BEGIN { print (k / 1024 < 150 ? "meets" : "MISSES") }')"
}
peak pdf KRVOPDFOUTPUTPATH="$WORK/inventory.pdf"
peak excel KRVOEXCELOUTPUTPATH="$WORK/inventory.xlsx"
