#!/usr/bin/env bash
# Steps 2-4 on the four Klebsiella chromosomes (p above the longest chromosome, then p = 1000000),
# and for comparison the Debian mummer on the first pair, in the same run on the same machine.
# The machine is shared and its speed drifts by tens of percent within minutes, so the
# one-window search and mummer run in alternation, ROUNDS times (default 3), and every round
# gives a ratio of its own.
# Usage: bench/search_steps.sh [BUILD_DIR]     (run from the repository root)
#   VORLYN_BENCH_DATA=DIR  chromosomes already fetched into DIR (default bench/data, fetched
#                          there when missing)
#   ROUNDS=N               rounds of the alternation
set -euo pipefail
build=${1:-build}
rounds=${ROUNDS:-3}
data=${VORLYN_BENCH_DATA:-bench/data}
source bench/common.sh
klebsiella_chromosomes "$data"
build_target "$build" search_steps
mkdir -p bench/results

run() {  # label, command...
  local label=$1; shift
  /usr/bin/time -v "$@" 2> "bench/results/$label.time" >/dev/null || true
  grep -v -E '^\s' "bench/results/$label.time" | grep -v -E '^(Command|#)' || true
  awk -F': ' '/Elapsed \(wall/ {print "  wall " $2} /Maximum resident/ {print "  max RSS " $2 " kB"}' \
    "bench/results/$label.time"
}
wall() {  # seconds of the "Elapsed (wall clock)" line
  awk -F': ' '/Elapsed \(wall/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s}' \
    "bench/results/$1.time"
}

ratios=()
for round in $(seq 1 "$rounds"); do
  echo "== round $round: search, 4 genomes, p = 6000000 (one window per search)"
  run "p6m-$round" "$build/search_steps" "$data" 6000000 4
  echo "== round $round: mummer -mum -b -c -l 20, HS11286 vs Kp1084"
  run "mummer-$round" mummer -mum -b -c -l 20 "$data/Klebs_HS11286.fa" "$data/Klebs_Kp1084.fa"
  ratios+=("$(awk -v a="$(wall "p6m-$round")" -v b="$(wall "mummer-$round")" \
    'BEGIN { printf "%.2f", a / b }')")
done
echo "== search, 4 genomes, p = 1000000"
run p1m "$build/search_steps" "$data" 1000000 4
echo "== search, 2 genomes (HS11286, Kp1084 reversed), p = 6000000"
run pair "$build/search_steps" "$data" 6000000 2

echo "== p6m / mummer wall time, round by round: ${ratios[*]} (target below 1)"
m=$(wall "mummer-$rounds")
for label in p1m pair; do
  awk -v a="$(wall $label)" -v b="$m" -v l="$label" \
    'BEGIN { printf "%s / mummer (last round) wall time: %.2f\n", l, a / b }'
done
