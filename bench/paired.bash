# Paired measurement for the whole-program benchmarks (sourced by bench/*.sh).
# A program and its floor alternate in the same run, pair by pair; the median of the pair
# ratios counts, so a drift of the shared machine's speed hits both sides of each pair.

PAIRS="${VELLA_BENCH_PAIRS:-5}"

# Seconds of wall time a command takes; its output goes to the files given by OUT and ERR,
# its exit status to the file given by RC.
seconds_of() {
  local start end rc=0
  start=$(date +%s.%N)
  "$@" >"${OUT:-/dev/null}" 2>"${ERR:-/dev/null}" || rc=$?
  end=$(date +%s.%N)
  echo "$rc" >"${RC:-/dev/null}"
  echo "$end - $start" | bc -l
}

# The median, smallest and largest of the numbers on standard input.
median_min_max() {
  sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f %.2f %.2f\n", m, v[1], v[NR] }'
}

# name, target ratio (empty: none), how ("unpinned" or "one CPU"), then one "a b" pair of seconds per line
# on standard input: prints the median ratio a/b with its spread and the target.
report_pairs() {
  local ratios median low high verdict
  ratios=$(awk '{ printf "%.6f\n", $1 / $2 }')
  read -r median low high < <(echo "$ratios" | median_min_max)
  verdict="no target"
  if [ -n "$2" ]; then
    verdict="target $2: $(awk -v m="$median" -v t="$2" 'BEGIN { print (m <= t ? "meets" : "MISSES") }')"
  fi
  printf '%-34s %-9s ratio %5.2f (pairs %s, %.2f-%.2f)  %s\n' "$1" "$3" "$median" \
    "$(echo "$ratios" | wc -l)" "$low" "$high" "$verdict"
}

# name, target ratio, command A, command B (shell strings): PAIRS pairs A, B unpinned.
paired() {
  local i a b
  for ((i = 0; i < PAIRS; i++)); do
    a=$(seconds_of bash -c "$3")
    b=$(seconds_of bash -c "$4")
    echo "$a $b"
  done | report_pairs "$1" "$2" "unpinned"
}
