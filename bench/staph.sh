#!/usr/bin/env bash
# The eight S. aureus chromosomes end to end: VORLYN with doalign=3 and every export, beside
# progressiveMauve (Debian progressivemauve) on the same files, then both XMFA files compared
# base pair by base pair (bench/compare_alignments.py): the share of bases each puts in blocks of
# two or more genomes, and how many of each one's aligned pairs the other aligns alike.
# progressiveMauve takes minutes: its alignment is kept in bench/results/staph/ and reused by
# the next run (delete mauve.xmfa there to redo it). Both wall times come from /usr/bin/time -v.
# Usage: bench/staph.sh [BUILD_DIR]   (from the repository root)
#   STAPH_DIR=DIR   the chromosomes (default ../shared/data/staphylococcus, fetched there by
#                   ../shared/data/get-staphylococcus.sh when missing)
#   THREADS=N       VORLYN's threads (default 1)
#   WHERE=1         also say where the bases lie that only progressiveMauve puts in blocks of
#                   two or more genomes
# The comparison also says how alike VORLYN's rows are around the pairs progressiveMauve does
# not align alike, and where progressiveMauve puts those bases (--identity).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build-bench}
staph=${STAPH_DIR:-../shared/data/staphylococcus}
threads=${THREADS:-1}
python=/usr/bin/python3  # Debian's, with python3-numpy
source bench/common.sh
build_target "$build" vorlyn
vorlyn=$(realpath "$build/vorlyn")
results=$root/bench/results/staph
names=(COL JH1 JKD6008 MSSA476 N315 RF122 TW20 USA300_FPR3757)
for name in "${names[@]}"; do
  [[ -s $staph/$name.fa ]] || { bash ../shared/data/get-staphylococcus.sh "$staph"; break; }
done
staph=$(realpath "$staph")

# Both tools read the genomes through links in one folder, so progressiveMauve's sorted-mer
# files land there and not beside the data.
mkdir -p "$results/genomes"
files=()
longest=0
for name in "${names[@]}"; do
  ln -sfn "$staph/$name.fa" "$results/genomes/$name.fa"
  files+=("genomes/$name.fa")
  length=$(grep -v '^>' "$staph/$name.fa" | tr -d '\n\r' | wc -c)
  ((length > longest)) && longest=$length
done

{
  echo "[ClusterParams]"; echo "p=$((longest + 1))"; echo "q=10"; echo "d=500"; echo "c=100"
  echo "doalign=3"; echo "[MumParams]"; echo "anchors=L(s)*1.5"; echo "mums=L(s)"
  echo "factor=3"; echo "filter=15"; echo "[Reference]"; echo "file=${files[0]}"
  echo "reverse=0"; echo "[Query]"
  for k in $(seq 1 $((${#names[@]} - 1))); do echo "file$k=${files[$k]}"; echo "reverse$k=0"; done
  echo "[Export]"; echo "xmfa=1"; echo "maf=1"; echo "core=1"; echo "vcf=1"; echo "picture=1"
} >"$results/set.ini"

if [[ ! -s $results/mauve.xmfa ]]; then
  echo "running progressiveMauve (several minutes) ..."
  (cd "$results" && rm -f mauve.xmfa.partial* &&
    /usr/bin/time -v progressiveMauve --output=mauve.xmfa.partial \
      --output-guide-tree=mauve.guide_tree "${files[@]}" >mauve.log 2>mauve.time)
  for f in "$results"/mauve.xmfa.partial*; do mv "$f" "${f/mauve.xmfa.partial/mauve.xmfa}"; done
else
  echo "progressiveMauve: reusing $results/mauve.xmfa (time from its first run)"
fi

(cd "$results" && rm -rf output && /usr/bin/time -v "$vorlyn" --threads "$threads" set.ini \
  >vorlyn.log 2>vorlyn.time)
ls "$results/output"/vorlyn.{xmfa,maf,core.fa,vcf,svg} >/dev/null

echo
printf '%-18s %9s %10s\n' tool wall_s peak_MB
for tool in mauve vorlyn; do
  awk -v tool="$tool" -v s="$(wall "$results/$tool.time")" '
    /Maximum resident set size/ { mb = $NF / 1024 }
    END { printf "%-18s %9.1f %10.0f\n", tool == "mauve" ? "progressiveMauve" : "VORLYN", s, mb }' \
    "$results/$tool.time"
done
echo "(one run each; times taken while other work shares the machine are not figures)"
echo
where=()
[[ -n ${WHERE:-} ]] && where=(--where)
$python bench/compare_alignments.py "$results/output/vorlyn.xmfa" "$results/mauve.xmfa" \
  --labels VORLYN progressiveMauve --genomes "$results/genomes" --identity "${where[@]}"
