#!/usr/bin/env bash
# Alignment accuracy against the truth, VORLYN (doalign=3, the example's settings) beside
# progressiveMauve (Debian progressivemauve) on the same simulated sets, in one sitting: six
# genomes of about 0.5 Mbp (bench/make_genome_set.py --truth) at several levels of divergence,
# collinear (small indels only) and rearranged (inversions, translocations, duplications, gains
# and losses too). Each XMFA is scored by sum of pairs (bench/score_alignment.py); the wall times
# are single runs on one thread each, the peer first, then VORLYN.
# Usage: bench/accuracy.sh [BUILD_DIR]   (from the repository root)
#   LEVELS="0.001 0.004 0.01 0.025"   substitutions per site per branch (a far pair of the six
#                                     leaves is about six branches apart: 0.5 % to 15 %)
#   SEED=N                            the sets' seed (default 1; tune on one, check on another)
#   LENGTH=BASES                      root length (default 500000)
#   SKIP_MAUVE=1                      leave out progressiveMauve
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build-bench}
levels=${LEVELS:-0.001 0.004 0.01 0.025}
seed=${SEED:-1}
length=${LENGTH:-500000}
source bench/common.sh
bash scripts/install-deps.sh python3-numpy progressivemauve
build_target "$build" vorlyn
vorlyn=$(realpath "$build/vorlyn")
results=$root/bench/results/accuracy
mkdir -p "$results"
python=/usr/bin/python3  # Debian's, with python3-numpy

for level in $levels; do
  for kind in collinear rearranged; do
    events=0
    [[ $kind == rearranged ]] && events=0.3
    dir=$results/$kind-$level-seed$seed
    if [[ ! -s $dir/set.ini ]]; then
      $python bench/make_genome_set.py --leaves 6 --root-length "$length" --seed "$seed" \
        --substitutions "$level" --indels "$(awk -v s="$level" 'BEGIN {print s / 4}')" \
        --events "$events" --truth --out "$dir" >/dev/null
      sed -i 's/^doalign=0/doalign=3/' "$dir/set.ini"
      printf '\n[Export]\nxmfa=1\n' >>"$dir/set.ini"
    fi
    label="$kind, $level/branch"
    if [[ -z ${SKIP_MAUVE:-} ]]; then
      (cd "$dir" && /usr/bin/time -v progressiveMauve --output=mauve.xmfa leaf1.fa leaf2.fa \
        leaf3.fa leaf4.fa leaf5.fa leaf6.fa >mauve.log 2>mauve.time)
      printf '%s  %6.1f s\n' "$($python bench/score_alignment.py "$dir" "$dir/mauve.xmfa" \
        --label "progressiveMauve $label")" "$(wall "$dir/mauve.time")"
    fi
    (cd "$dir" && rm -rf output && /usr/bin/time -v "$vorlyn" --threads 1 set.ini >vorlyn.log \
      2>vorlyn.time)
    printf '%s  %6.1f s\n' "$($python bench/score_alignment.py "$dir" "$dir/output/vorlyn.xmfa" \
      --label "VORLYN $label")" "$(wall "$dir/vorlyn.time")"
  done
done
