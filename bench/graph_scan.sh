#!/usr/bin/env bash
# Times the suffix graph build and both query scans on two whole Klebsiella chromosomes and
# compares wall time and peak memory with `mummer -mum -b -c -l 20` on the same pair. The scans
# run once one after the other (one scan array and one query position array) and once in turns,
# as the window search runs them (an array pair each).
# Usage (from anywhere): bench/graph_scan.sh
#   VORLYN_BENCH_DATA=DIR  use chromosomes already fetched into DIR (default bench/data,
#                          fetched there when missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
data=${VORLYN_BENCH_DATA:-bench/data}
reference=$data/Klebs_HS11286.fa
query=$data/Klebs_Kp1084.fa
if [[ ! -s $reference || ! -s $query ]]; then
  bash ../shared/data/get-klebsiella-chromosomes.sh "$data"
fi
for tool in /usr/bin/time mummer; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLYN_TESTS=OFF >/dev/null
ninja -C build-bench -j2 graph_scan >/dev/null

mkdir -p bench/results
ours=bench/results/graph_scan.time
turns=bench/results/graph_scan_turns.time
theirs=bench/results/mummer.time
echo "== graph_scan $reference $query"
/usr/bin/time -v -o "$ours" build-bench/graph_scan "$reference" "$query" 3
echo "== graph_scan $reference $query, scans in turns"
/usr/bin/time -v -o "$turns" build-bench/graph_scan "$reference" "$query" 3 turns
echo "== mummer -mum -b -c -l 20"
/usr/bin/time -v -o "$theirs" mummer -mum -b -c -l 20 "$reference" "$query" > bench/results/mummer.out 2>/dev/null

# Wall clock in seconds from "h:mm:ss" or "m:ss.ss"; peak resident memory in kB.
wall() { grep 'Elapsed (wall clock)' "$1" | awk -F': ' '{ n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }'; }
peak() { grep 'Maximum resident set size' "$1" | awk '{ print $NF }'; }
cpu() { grep -E 'User time|System time' "$1" | awk '{ s += $NF } END { print s }'; }
bases=$(tail -n +2 "$reference" | tr -cd 'ACGTacgt' | wc -c)
theirWall=$(wall "$theirs"); theirPeak=$(peak "$theirs")
for run in "$ours" "$turns"; do
  ourWall=$(wall "$run"); ourPeak=$(peak "$run")
  echo "== comparison: $(basename "$run" .time)"
  printf 'wall time      graph_scan %.2f s, mummer %.2f s, ratio %.3f (target at most 0.333)\n' \
    "$ourWall" "$theirWall" "$(echo "$ourWall / $theirWall" | bc -l)"
  printf 'cpu time       graph_scan %.2f s, mummer %.2f s, ratio %.3f\n' \
    "$(cpu "$run")" "$(cpu "$theirs")" "$(echo "$(cpu "$run") / $(cpu "$theirs")" | bc -l)"
  printf 'peak memory    graph_scan %d kB, mummer %d kB, ratio %.3f\n' \
    "$ourPeak" "$theirPeak" "$(echo "$ourPeak / $theirPeak" | bc -l)"
  printf 'bytes per base graph_scan %.1f (target at most 48), mummer %.1f\n' \
    "$(echo "$ourPeak * 1024 / $bases" | bc -l)" "$(echo "$theirPeak * 1024 / $bases" | bc -l)"
done
