#!/usr/bin/env bash
# Scan-file load in no-parse mode of 1,000,000 lines and a lookup of every key, against an awk
# hash join of the same two lists. Prints the peak memory and the paired ratio ours / awk.
set -euo pipefail
BENCH="${VELLA_BUILD:-build}/bench"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
LINES="${VELLA_BENCH_SCANLINES:-1000000}"

awk -v n="$LINES" 'BEGIN { print "# generated scan file"; for (i = 0; i < n; i++) printf "VOL%07d\n", i }' >"$WORK/scan.txt"
awk -v n="$LINES" 'BEGIN { for (i = 0; i < n; i++) printf "VOL%07d\n", (i * 7919) % n }' >"$WORK/keys.txt"

# The results are checked once; then ours and awk alternate, paired.
"$BENCH/BenchScanFile" --scanfile "$WORK/scan.txt" --lookup "$WORK/keys.txt" >"$WORK/out"
grep -q "found $LINES " "$WORK/out" || { echo "BenchScanFile: wrong result: $(cat "$WORK/out")"; exit 1; }
JOIN="awk 'NR == FNR { if (\$0 !~ /^#/) seen[substr(\$0, 1, 10)]++; next } (\$0 in seen) { found++ } END { print found }' '$WORK/scan.txt' '$WORK/keys.txt'"
[ "$(bash -c "$JOIN")" = "$LINES" ] || { echo "awk: wrong result"; exit 1; }
peak=$(/usr/bin/time -f "%M" "$BENCH/BenchScanFile" --scanfile "$WORK/scan.txt" --lookup "$WORK/keys.txt" 2>&1 >/dev/null | tail -1)
printf '%-34s %-9s peak %6.1f MB\n' "ScanFile load+lookup" "" "$(echo "$peak / 1024" | bc -l)"
# shellcheck source=paired.bash
source "$(dirname "$0")/paired.bash"
PAIRS="${VELLA_BENCH_PAIRS:-5}"
# Target: twice as fast as awk, a ratio of 0.5.
paired "ScanFile load+lookup / awk join" 0.5 \
  "'$BENCH/BenchScanFile' --scanfile '$WORK/scan.txt' --lookup '$WORK/keys.txt' >/dev/null" "$JOIN >/dev/null"
