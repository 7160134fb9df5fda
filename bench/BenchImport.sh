#!/usr/bin/env bash
# Records per second importing a 1,000,000-line fixed-width file (10 fields, 20 translations)
# with the import engine, against awk extracting, trimming and translating the same fields.
# Both write every record as "v1|...|v10"; the outputs must be identical. Paired: the ratio is
# the engine's time over awk's.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${VELLA_BUILD:-$ROOT/build}"
PROGRAM="$BUILD/bench/BenchImport"
LINES="${BENCH_IMPORT_LINES:-1000000}"
[ -x "$PROGRAM" ] || { echo "BenchImport not built ($PROGRAM)"; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

awk -v lines="$LINES" 'BEGIN {
  srand(1)
  for (n = 0; n < lines; n++) {
    line = ""
    for (i = 0; i < 10; i++)
      line = line sprintf("%c%-7d", 65 + int(rand() * 5), int(rand() * 1000000)) (i < 9 ? " " : "")
    print line
  }
}' > "$WORK/in.txt"
"$PROGRAM" --definition "$WORK/in.txt" > "$WORK/bench.vmidef"

cat > "$WORK/peer.awk" <<'EOF'
{
  out = ""
  for (i = 0; i < 10; i++) {
    v = substr($0, i * 9 + 1, 8)
    gsub(/^ +| +$/, "", v)
    if (v ~ /^A/) v = "ALPHA-" v
    else if (v ~ /^B.*5$/) v = "BETA"
    out = out (i ? "|" : "") v
  }
  print out
}
EOF

"$PROGRAM" --import "$WORK/bench.vmidef" > "$WORK/engine.out"
LC_ALL=C awk -f "$WORK/peer.awk" "$WORK/in.txt" > "$WORK/awk.out"
if ! cmp -s "$WORK/engine.out" "$WORK/awk.out"; then
  echo "outputs differ:"
  diff "$WORK/engine.out" "$WORK/awk.out" | head -5
  exit 1
fi

# shellcheck source=paired.bash
source "$(dirname "$0")/paired.bash"
PAIRS="${VELLA_BENCH_PAIRS:-5}"
paired "import engine $LINES records / awk" "" \
  "'$PROGRAM' --import '$WORK/bench.vmidef' >/dev/null" "LC_ALL=C awk -f '$WORK/peer.awk' '$WORK/in.txt' >/dev/null"
