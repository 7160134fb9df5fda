#!/usr/bin/env bash
# Scan-file load in no-parse mode of 1,000,000 lines and a lookup of every key, against an awk
# hash join of the same two lists. Prints lines per second, peak memory and the ratio.
set -euo pipefail
BENCH="${VELLA_BUILD:-build}/bench"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
LINES="${VELLA_BENCH_SCANLINES:-1000000}"

awk -v n="$LINES" 'BEGIN { print "# generated scan file"; for (i = 0; i < n; i++) printf "VOL%07d\n", i }' >"$WORK/scan.txt"
awk -v n="$LINES" 'BEGIN { for (i = 0; i < n; i++) printf "VOL%07d\n", (i * 7919) % n }' >"$WORK/keys.txt"

# Best of three: "seconds peak-kb" of a command (GNU time), output checked by the caller.
best() {
  local best="" line
  for _ in 1 2 3; do
    line=$(/usr/bin/time -f "%e %M" bash -c "$1" 2>&1 >"$WORK/out" | tail -1)
    if [ -z "$best" ] || (( $(echo "${line% *} < ${best% *}" | bc -l) )); then best=$line; fi
  done
  echo "$best"
}

ours=$(best "'$BENCH/BenchScanFile' --scanfile '$WORK/scan.txt' --lookup '$WORK/keys.txt'")
grep -q "found $LINES " "$WORK/out" || { echo "BenchScanFile: wrong result: $(cat "$WORK/out")"; exit 1; }
peer=$(best "awk 'NR == FNR { if (\$0 !~ /^#/) seen[substr(\$0, 1, 10)]++; next } (\$0 in seen) { found++ } END { print found }' '$WORK/scan.txt' '$WORK/keys.txt'")
[ "$(cat "$WORK/out")" = "$LINES" ] || { echo "awk: wrong result"; exit 1; }

read -r ours_s ours_kb <<<"$ours"
read -r peer_s peer_kb <<<"$peer"
rate() { echo "$LINES / ($1 + 0.0001)" | bc -l; }
printf '%-22s ours %6.2fs %10.0f lines/s peak %6.1f MB | awk %6.2fs %10.0f lines/s peak %6.1f MB | ratio %5.2fx faster (target 2x)\n' \
  "ScanFile load+lookup" "$ours_s" "$(rate "$ours_s")" "$(echo "$ours_kb / 1024" | bc -l)" \
  "$peer_s" "$(rate "$peer_s")" "$(echo "$peer_kb / 1024" | bc -l)" \
  "$(echo "$peer_s / ($ours_s + 0.0001)" | bc -l)"
