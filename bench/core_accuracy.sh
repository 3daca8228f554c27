#!/usr/bin/env bash
# How right the core alignment, the VCF and the XMFA blocks of every genome are, against the
# truth: simulated collections (bench/make_genome_set.py --truth: LEAVES genomes from a root of
# LENGTH bases, substitutions per branch from LEVELS, small indels a quarter of that, the
# generator's rearrangements), each run in the collection form with OPTIONS (below) and the exports
# xmfa, core and vcf, on 4 threads, timed by /usr/bin/time -v, and scored by bench/score_core.py
# (with --misses: where the true core columns and SNPs that core.fa misses lie).
# With DRAFTS=1 every set is also cut into draft assemblies (bench/make_drafts.py: 50 to 150
# contigs per genome but the reference, shuffled, about half reverse-complemented) and scored
# the same way. One line per set: the scores, the wall time and the peak memory; each set's full
# report is score.txt in its folder under bench/results/core/.
# With MAUVE=1 and LEAVES at most 8, every set is also aligned by Debian's progressiveMauve
# (package progressivemauve; single-threaded, and slow on big sets, hence the limit), timed the same
# way, and its XMFA scored by the same XMFA measures (score_core.py --xmfa-only) to score-mauve.txt;
# its line follows VORLYN's. It names a genome file of several records (a draft's) as one
# sequence, the records joined in file order, which is how the truth counts them too.
# VORLYN is given --max-distance 1 unless OPTIONS says otherwise: at 0.005 substitutions per
# branch about half of the leaves lie beyond the default distance of 0.05 from the reference and
# would be left out, and the bench scores the core of every genome.
# Usage: bench/core_accuracy.sh [BUILD_DIR]   (from the repository root; default build-bench)
#   LEAVES=32 LENGTH=2000000 LEVELS="0.0005 0.005" SEED=5 THREADS=4   (the defaults)
#   DRAFTS=1                     the drafts of every set too
#   MAUVE=1                      progressiveMauve on every set too (LEAVES <= 8 only)
#   OPTIONS="--max-distance 1"   VORLYN's options (the default); other options write their files
#                                to output-<options> and the report to score-<options>.txt
#                                (OPTIONS= with nothing: VORLYN's own defaults, to output-none)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build-bench}
leaves=${LEAVES:-32}
length=${LENGTH:-2000000}
levels=${LEVELS:-0.0005 0.005}
seed=${SEED:-5}
threads=${THREADS:-4}
default_options="--max-distance 1"
options=${OPTIONS-$default_options}
# A run with options of its own writes its own files beside the default run's.
if [[ $options == "$default_options" ]]; then
  tag=
elif [[ -z $options ]]; then
  tag=-none
else
  tag=-$(tr -c 'A-Za-z0-9.\n' _ <<<"$options")
fi
# shellcheck source=bench/common.sh
source bench/common.sh
bash scripts/install-deps.sh python3-numpy
build_target "$build" vorlyn
vorlyn=$(realpath "$build/vorlyn")
results=$root/bench/results/core
mkdir -p "$results"
python=/usr/bin/python3  # Debian's, with python3-numpy
mauve=
if [[ -n ${MAUVE:-} ]]; then
  if ((leaves <= 8)); then
    bash scripts/install-deps.sh progressivemauve
    mauve=1
  else
    echo "MAUVE=1: progressiveMauve runs only for LEAVES <= 8; left out" >&2
  fi
fi

# Runs VORLYN on the set in $1 and prints its scores with the time and memory of the run.
run_set() {
  local dir=$1 label=$2 genomes=() k out=output$tag
  for ((k = 1; k <= leaves; k++)); do genomes+=("leaf$k.fa"); done
  # shellcheck disable=SC2086  # OPTIONS is a list of options
  (cd "$dir" && rm -rf "$out" && /usr/bin/time -v "$vorlyn" --threads "$threads" -o "$out" \
    -r "${genomes[@]}" --export xmfa,core,vcf $options >"vorlyn$tag.log" 2>"vorlyn$tag.err") || {
    echo "$label: VORLYN failed (exit $?), see $dir/vorlyn$tag.err"
    return
  }
  # Standard error without the report of /usr/bin/time (its lines start with a tab).
  grep -v $'^\t' "$dir/vorlyn$tag.err" >"$dir/vorlyn$tag.warnings" || true
  $python bench/score_core.py "$dir" "$dir/$out" --label "$label" --misses --summary \
    >"$dir/score$tag.txt"
  local rss
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.2f", $2 / 1048576}' "$dir/vorlyn$tag.err")
  printf '%s | %.1f s, %s GiB\n' "$(tail -n 1 "$dir/score$tag.txt")" "$(wall "$dir/vorlyn$tag.err")" \
    "$rss"
  # The rest of standard error, but the notes that a genome file holds several records (every
  # draft's) and the genomes left out (the line above counts them; score.txt names them).
  local shown=()
  mapfile -t shown < <(grep -v -e 'records; their bases are joined in file order' \
    -e 'is left out: it differs' "$dir/vorlyn$tag.warnings" || true)
  ((${#shown[@]} == 0)) || printf '    stderr: %s\n' "${shown[@]:0:5}"
  ((${#shown[@]} <= 5)) || echo "    stderr: ... $((${#shown[@]} - 5)) more lines"
}

# Runs progressiveMauve on the set in $1 and prints the scores of its XMFA the same way.
run_mauve() {
  local dir=$1 label="$2, progressiveMauve" genomes=() k
  for ((k = 1; k <= leaves; k++)); do genomes+=("leaf$k.fa"); done
  # Its sorted-mer caches (.sslist beside every genome file) go before and after: a run that
  # found them would skip work and its time would not be comparable.
  (cd "$dir" && rm -f mauve.xmfa mauve.xmfa.* ./*.sslist && /usr/bin/time -v progressiveMauve \
    --output=mauve.xmfa "${genomes[@]}" >mauve.log 2>mauve.err) || {
    echo "$label: failed (exit $?), see $dir/mauve.err"
    rm -f "$dir"/*.sslist
    return
  }
  rm -f "$dir"/*.sslist
  $python bench/score_core.py "$dir" --xmfa-only "$dir/mauve.xmfa" --label "$label" --summary \
    >"$dir/score-mauve.txt"
  local rss
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.2f", $2 / 1048576}' "$dir/mauve.err")
  printf '%s | %.1f s, %s GiB\n' "$(tail -n 1 "$dir/score-mauve.txt")" "$(wall "$dir/mauve.err")" \
    "$rss"
}

for level in $levels; do
  name=$leaves-$length-$level-seed$seed
  dir=$results/complete-$name
  if [[ ! -s $dir/set.ini ]]; then
    $python bench/make_genome_set.py --leaves "$leaves" --root-length "$length" --seed "$seed" \
      --substitutions "$level" --indels "$(awk -v s="$level" 'BEGIN {print s / 4}')" \
      --truth --out "$dir" >/dev/null
  fi
  run_set "$dir" "complete $level${mauve:+, VORLYN}"
  [[ -z $mauve ]] || run_mauve "$dir" "complete $level"
  if [[ -n ${DRAFTS:-} ]]; then
    drafts=$results/drafts-$name
    [[ -s $drafts/set.ini ]] || $python bench/make_drafts.py "$dir" "$drafts" --seed "$seed"
    run_set "$drafts" "drafts $level${mauve:+, VORLYN}"
    [[ -z $mauve ]] || run_mauve "$drafts" "drafts $level"
  fi
done
