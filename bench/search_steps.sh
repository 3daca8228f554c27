#!/usr/bin/env bash
# Steps 2-4 on the four Klebsiella chromosomes (p above the longest chromosome, then p = 1000000),
# and for comparison the Debian mummer on the first pair, in the same run on the same machine.
# Usage: bench/search_steps.sh [BUILD_DIR]     (run from the repository root)
set -euo pipefail
build=${1:-build}
data=bench/data
bash ../shared/data/get-klebsiella-chromosomes.sh "$data" >/dev/null 2>&1 ||
  { [[ -d /work/data-full ]] && data=/work/data-full; }
ninja -C "$build" search_steps >/dev/null
mkdir -p bench/results

run() {  # label, command...
  local label=$1; shift
  /usr/bin/time -v "$@" 2> "bench/results/$label.time" >/dev/null || true
  grep -v -E '^\s' "bench/results/$label.time" | grep -v '^Command' || true
  awk -F': ' '/Elapsed \(wall/ {print "  wall " $2} /Maximum resident/ {print "  max RSS " $2 " kB"}' \
    "bench/results/$label.time"
}

echo "== search, 4 genomes, p = 6000000 (one window per search)"
run p6m "$build/search_steps" "$data" 6000000 4
echo "== search, 4 genomes, p = 1000000"
run p1m "$build/search_steps" "$data" 1000000 4
echo "== search, 2 genomes (HS11286, Kp1084 reversed), p = 6000000"
run pair "$build/search_steps" "$data" 6000000 2
echo "== mummer -mum -b -c -l 20, HS11286 vs Kp1084"
run mummer mummer -mum -b -c -l 20 "$data/Klebs_HS11286.fa" "$data/Klebs_Kp1084.fa"

wall() {  # seconds of the "Elapsed (wall clock)" line
  awk -F': ' '/Elapsed \(wall/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s}' \
    "bench/results/$1.time"
}
m=$(wall mummer)
for label in p6m p1m pair; do
  awk -v a="$(wall $label)" -v b="$m" -v l="$label" \
    'BEGIN { printf "%s / mummer wall time: %.2f\n", l, a / b }'
done
