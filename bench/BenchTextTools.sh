#!/usr/bin/env bash
# The text tools on 200 MB inputs against the classic peers, paired, printing each ratio
# (ours / peer) with its target.
set -euo pipefail
BIN="${VELLA_BUILD:-build}/bin"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
SIZE_MB="${VELLA_BENCH_MB:-200}"

# shellcheck source=paired.bash
source "$(dirname "$0")/paired.bash"
PAIRS="${VELLA_BENCH_PAIRS:-3}"

compare() {  # name, ours, peer, target ratio ours/peer
  paired "$1" "$4" "$2" "$3"
}

lines=$((SIZE_MB * 1024 * 1024 / 80))
awk -v n="$lines" 'BEGIN { for (i = 0; i < n; i++) printf "VOL%06d    LTO8   VAULT-%02d      slot  %05d        %s\n", i, i % 40, i % 99999, (i % 3 ? "ACTIVE   " : "SCRATCH  ") }' >"$WORK/report.txt"
awk -v n="$lines" 'BEGIN { for (i = 0; i < n; i++) printf "VOL%06d,LTO8,VAULT-%02d,%05d,%s,2021-03-%02d,note %d\n", i, i % 40, i % 99999, (i % 3 ? "ACTIVE" : "SCRATCH"), i % 28 + 1, i }' >"$WORK/data.csv"
awk -v n="$lines" 'BEGIN { for (i = 0; i < n; i++) printf "mount %%HOME/vault and %%USER on line %d of the %%SHELL plan ok\n", i }' >"$WORK/template.txt"
sed 's/%\([A-Z]*\)/$\1/g' "$WORK/template.txt" >"$WORK/template.env"

export KRVOSTDERRDIR="$WORK"
compare "KRVO10SingleSpace" "'$BIN/KRVO10SingleSpace' <'$WORK/report.txt'" "tr -s ' ' <'$WORK/report.txt'" 1.5
compare "KRVO10CSV2Fixed" "'$BIN/KRVO10CSV2Fixed' 0 9 10 4 15 8 24 5 30 7 38 10 49 12 <'$WORK/data.csv'" \
  "awk -F, '{ printf \"%-9.9s %-4.4s %-8.8s %-5.5s %-7.7s %-10.10s %-12.12s\\n\", \$1, \$2, \$3, \$4, \$5, \$6, \$7 }' '$WORK/data.csv'" 1
compare "KRVO10Resolve" "'$BIN/KRVO10Resolve' <'$WORK/template.txt'" "envsubst <'$WORK/template.env'" 1.5

cat >"$WORK/crc.c" <<'C'
#include <stdio.h>
#include <zlib.h>
int main(void) {
  static unsigned char buf[1 << 16];
  uLong crc = crc32(0L, Z_NULL, 0);
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, stdin)) > 0) crc = crc32(crc, buf, (uInt)n);
  printf("%lx\n", crc);
  return 0;
}
C
cc -O2 -o "$WORK/crc" "$WORK/crc.c" -lz
unset KRVOSTDERRDIR
compare "KRVO10CRC" "'$BIN/KRVO10CRC' <'$WORK/report.txt'" "'$WORK/crc' <'$WORK/report.txt'" 2
