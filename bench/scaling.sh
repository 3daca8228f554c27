#!/usr/bin/env bash
# How time and memory grow with the number of genomes: simulated sets of N = 8, 16, 32, 64
# related genomes of about 1 Mbp (bench/make_genome_set.py, seed 1), each run with 1 and 2
# threads, then the eight S. aureus chromosomes; one window over the whole reference.
# The thousand genomes of 5 Mbp: SIZES=1000 LENGTH=5000000 SUBSTITUTIONS=0.0003 THREADS=2
# STAPH_DIR= bench/scaling.sh (about 5 GB of FASTA, made in a few minutes); the same files at 1
# and 2 threads on its first hundred: SIZES=100 with the same LENGTH and THREADS="1 2". Prints per
# run the wall time, seconds per input Mbp, the peak resident memory and bytes per input base
# (from /usr/bin/time -v), and checks that every thread count wrote the same files.
# Usage: bench/scaling.sh [BUILD_DIR]   (from the repository root)
#   SIZES="8 16 32 64"   the simulated set sizes (SIZES= leaves them out)
#   THREADS="1 2"        the thread counts
#   LENGTH=1000000       the length of the simulated root genome
#   SUBSTITUTIONS=0.001  substitutions per base and branch of the simulated tree
#   STAPH_DIR=DIR        the S. aureus chromosomes (default ../shared/data/staphylococcus,
#                        fetched there by ../shared/data/get-staphylococcus.sh when missing);
#                        STAPH_DIR= (empty) leaves them out
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build-bench}
sizes=${SIZES-8 16 32 64}
threads=${THREADS:-1 2}
length=${LENGTH:-1000000}
substitutions=${SUBSTITUTIONS:-0.001}
# The simulator needs NumPy (Debian python3-numpy), which the system's Python has.
python=/usr/bin/python3
staph=${STAPH_DIR-../shared/data/staphylococcus}
source bench/common.sh
build_target "$build" vorlyn
vorlyn=$(realpath "$build/vorlyn")
results=$root/bench/results/scaling
mkdir -p "$results"

peak() { awk '/Maximum resident set size/ {print $NF * 1024}' "$1"; }
bases_of() { local sum=0; for f in "$@"; do sum=$((sum + $(grep -v '^>' "$f" | tr -cd 'ACGTacgt' | wc -c))); done; echo "$sum"; }

printf '%-14s %7s %9s %8s %10s %8s\n' set threads wall_s s/Mbp peak_MB B/base
run_set() {  # label, directory holding set.ini, input bases
  local label=$1 dir=$2 bases=$3 reference=""
  for t in $threads; do
    local work=$results/$label-t$t
    rm -rf "$work" && mkdir -p "$work"
    (cd "$dir" && /usr/bin/time -v "$vorlyn" --threads "$t" set.ini >"$work/console.txt" 2>"$work/time.txt")
    mv "$dir/output" "$work/output"
    local seconds bytes
    seconds=$(wall "$work/time.txt")
    bytes=$(peak "$work/time.txt")
    awk -v set="$label" -v t="$t" -v s="$seconds" -v b="$bytes" -v n="$bases" 'BEGIN {
      printf "%-14s %7d %9.1f %8.3f %10.0f %8.2f\n", set, t, s, s / (n / 1e6), b / 1e6, b / n }'
    if [[ -z $reference ]]; then
      reference=$work/output
    elif ! diff -r -I "time" "$reference" "$work/output" >/dev/null; then
      echo "  DIFFERENT OUTPUT with $t threads than with the first thread count (times aside)" >&2
      exit 1
    fi
  done
}

for n in $sizes; do
  label=sim$n
  ((length == 1000000)) || label=sim${n}x$((length / 1000000))M
  dir=$results/$label
  [[ -s $dir/set.ini ]] || $python bench/make_genome_set.py --leaves "$n" --seed 1 \
    --root-length "$length" --substitutions "$substitutions" --out "$dir"
  run_set "$label" "$dir" "$(bases_of "$dir"/leaf*.fa)"
done

if [[ -n $staph ]]; then
  names=(COL JH1 JKD6008 MSSA476 N315 RF122 TW20 USA300_FPR3757)
  [[ -s $staph/COL.fa ]] || bash ../shared/data/get-staphylococcus.sh "$staph"
  dir=$results/staph
  mkdir -p "$dir"
  longest=0
  for name in "${names[@]}"; do
    length=$(bases_of "$staph/$name.fa")
    ((length > longest)) && longest=$length
  done
  {
    echo "[ClusterParams]"; echo "p=$((longest + 1))"; echo "q=10"; echo "d=500"; echo "c=100"
    echo "doalign=0"; echo "[MumParams]"; echo "anchors=L(s)*1.5"; echo "mums=L(s)"
    echo "factor=3"; echo "filter=15"; echo "[Reference]"; echo "file=$(realpath "$staph/${names[0]}.fa")"
    echo "reverse=0"; echo "[Query]"
    for k in $(seq 1 $((${#names[@]} - 1))); do
      echo "file$k=$(realpath "$staph/${names[$k]}.fa")"; echo "reverse$k=0"
    done
  } > "$dir/set.ini"
  files=()
  for name in "${names[@]}"; do files+=("$staph/$name.fa"); done
  run_set staph "$dir" "$(bases_of "${files[@]}")"
fi
