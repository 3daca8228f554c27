#!/usr/bin/env bash
# Times the suffix graph build and both query scans on two whole Klebsiella chromosomes and
# compares wall time and peak memory with `mummer -mum -b -c -l 20` on the same pair. The scans
# run once one after the other (one scan array and one query position array) and once in turns,
# as the window search runs them (an array pair each). The machine is shared and its speed drifts
# by tens of percent within minutes, so each of the two runs alternates with mummer, ROUNDS
# times (default 3), and every round gives a ratio of its own.
# Usage (from anywhere): bench/graph_scan.sh
#   VORLYN_BENCH_DATA=DIR  use chromosomes already fetched into DIR (default bench/data,
#                          fetched there when missing)
#   ROUNDS=N               rounds of each alternation
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
data=${VORLYN_BENCH_DATA:-bench/data}
reference=$data/Klebs_HS11286.fa
query=$data/Klebs_Kp1084.fa
source bench/common.sh
klebsiella_chromosomes "$data"
for tool in /usr/bin/time mummer; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

build_target build-bench graph_scan

mkdir -p bench/results
rounds=${ROUNDS:-3}
bases=$(tail -n +2 "$reference" | tr -cd 'ACGTacgt' | wc -c)

# Wall clock in seconds from "h:mm:ss" or "m:ss.ss"; peak resident memory in kB.
wall() { grep 'Elapsed (wall clock)' "$1" | awk -F': ' '{ n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }'; }
peak() { grep 'Maximum resident set size' "$1" | awk '{ print $NF }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

summary=()
for mode in one-by-one turns; do
  arguments=("$reference" "$query" 3)
  [[ $mode == turns ]] && arguments+=(turns)
  ratios=()
  for round in $(seq 1 "$rounds"); do
    ours=bench/results/graph_scan-$mode-$round.time
    theirs=bench/results/mummer-$mode-$round.time
    echo "== round $round: graph_scan, scans $mode"
    /usr/bin/time -v -o "$ours" build-bench/graph_scan "${arguments[@]}"
    /usr/bin/time -v -o "$theirs" mummer -mum -b -c -l 20 "$reference" "$query" \
      > bench/results/mummer.out 2>/dev/null
    printf 'wall time                    graph_scan %.2f s, mummer %.2f s\n' "$(wall "$ours")" \
      "$(wall "$theirs")"
    ratios+=("$(ratio "$(wall "$ours")" "$(wall "$theirs")")")
  done
  summary+=("scans $mode: wall time / mummer round by round ${ratios[*]} (target at most 0.333);\
 peak $(peak "$ours") kB, $(ratio "$(($(peak "$ours") * 1024))" "$bases") bytes per reference base\
 (target at most 48); mummer $(peak "$theirs") kB, $(ratio "$(($(peak "$theirs") * 1024))" "$bases")")
done
echo "== comparison"
printf '%s\n' "${summary[@]}"
