#!/usr/bin/env bash
# Step 7's alignment on the four Klebsiella chromosomes, whole runs timed in pairs, rounds
# alternating which run of a pair goes first:
#   built-in aligner (doalign=3) against no alignment (doalign=0), both with THREADS threads;
#   MUSCLE (doalign=2) with THREADS threads against one thread, whose files must be the same.
# Optionally MAFFT (doalign=1) the same way on the bundled example (on the chromosomes it would
# take hours). Every ratio is printed per round.
# Usage: bench/align_run.sh [BUILD_DIR]   (from the repository root)
#   VORLYN_BENCH_DATA=DIR  the chromosomes (default bench/data, fetched there when missing)
#   ROUNDS=N               rounds of each pair (default 2)
#   THREADS=N              threads of the parallel runs (default 2)
#   MAFFT=1                also the MAFFT pair on examples/klebsiella (many minutes)
#   SKIP_MUSCLE=1          leave out the MUSCLE pair
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build-bench}
data=$(realpath -m "${VORLYN_BENCH_DATA:-bench/data}")
rounds=${ROUNDS:-2}
threads=${THREADS:-2}
names=(Klebs_HS11286 NTUH-K2044 MGH78578 Klebs_Kp1084)
source bench/common.sh
klebsiella_chromosomes "$data"
command -v muscle >/dev/null || { echo "muscle missing (Debian package muscle)" >&2; exit 1; }
build_target "$build" vorlyn
vorlyn=$(realpath "$build/vorlyn")

results=$root/bench/results/align_run
rm -rf "$results" && mkdir -p "$results"
longest=0
for name in "${names[@]}"; do
  bases=$(tail -n +2 "$data/$name.fa" | tr -d '\n\r' | wc -c)
  ((bases > longest)) && longest=$bases
done

settings() {  # doalign, reference, query 1, query 2, query 3 (reversed), window length
  cat <<INI
[ClusterParams]
p=$6
q=10
d=500
c=100
doalign=$1
[MumParams]
anchors=L(s)*1.5
mums=L(s)
factor=3
filter=15
[Reference]
file=$2
[Query]
file1=$3
reverse1=0
file2=$4
reverse2=0
file3=$5
reverse3=1
INI
}


run() {  # directory, threads, settings file; prints the wall time
  local dir=$1
  rm -rf "$dir" && mkdir -p "$dir"
  cp "$3" "$dir/run.ini"
  ln -s "$(command -v muscle)" "$dir/muscle"
  command -v mafft >/dev/null && ln -s "$(command -v mafft)" "$dir/mafft"
  (cd "$dir" && /usr/bin/time -v -o time.txt "$vorlyn" --threads "$2" run.ini > console.txt 2> errors.txt)
  wall "$dir/time.txt"
}

# Every output file the same bytes (the log without its times).
same_files() {
  local a=$1/output b=$2/output
  for file in "$a"/*; do
    local name=${file##*/}
    if [[ $name == *.log ]]; then
      cmp -s <(grep -v -i 'time' "$file") <(grep -v -i 'time' "$b/$name") || { echo "differ: $name"; return 1; }
    else
      cmp -s "$file" "$b/$name" || { echo "differ: $name"; return 1; }
    fi
  done
  [[ $(ls "$a" | wc -l) == $(ls "$b" | wc -l) ]] || { echo "differ: file count"; return 1; }
  echo "all $(ls "$a" | wc -l) files the same"
}

pair() {  # label, settings A, threads A, settings B, threads B: rounds of A and B alternating
  local label=$1
  echo "== $label"
  for ((round = 1; round <= rounds; round++)); do
    local ta tb
    if ((round % 2)); then
      ta=$(run "$results/$label/a" "$3" "$2"); tb=$(run "$results/$label/b" "$5" "$4")
    else
      tb=$(run "$results/$label/b" "$5" "$4"); ta=$(run "$results/$label/a" "$3" "$2")
    fi
    printf '  round %d: A %.2f s, B %.2f s, A/B %.3f\n' "$round" "$ta" "$tb" "$(echo "$ta / $tb" | bc -l)"
  done
}

chromosomes=("$data/Klebs_HS11286.fa" "$data/NTUH-K2044.fa" "$data/MGH78578.fa" "$data/Klebs_Kp1084.fa")
for doalign in 0 1 2 3; do
  settings "$doalign" "${chromosomes[@]}" $((longest + 1)) > "$results/full-$doalign.ini"
done
example=$root/examples/klebsiella
settings 1 "$example/HS11286.fa" "$example/NTUH-K2044.fa" "$example/MGH78578.fa" \
  "$example/Kp1084.fa" 300000 > "$results/example-1.ini"

echo "four chromosomes, longest $longest bases, p = $((longest + 1)); machine: $(nproc) cores"
pair "builtin-vs-none" "$results/full-3.ini" "$threads" "$results/full-0.ini" "$threads"
echo "  (A: doalign=3, B: doalign=0, both $threads threads; target A/B <= 1.5)"
if [[ ${SKIP_MUSCLE:-0} != 1 ]]; then
  pair "muscle-threads" "$results/full-2.ini" "$threads" "$results/full-2.ini" 1
  echo "  (A: doalign=2 with $threads threads, B: the same with 1; target A/B <= 0.55)"
  same_files "$results/muscle-threads/a" "$results/muscle-threads/b"
fi
if [[ ${MAFFT:-0} == 1 ]]; then
  pair "mafft-example" "$results/example-1.ini" "$threads" "$results/example-1.ini" 1
  echo "  (examples/klebsiella, A: doalign=1 with $threads threads, B: the same with 1)"
  same_files "$results/mafft-example/a" "$results/mafft-example/b"
fi
