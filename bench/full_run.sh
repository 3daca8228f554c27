#!/usr/bin/env bash
# A whole run of vorlyn (no alignment) on the four Klebsiella chromosomes, with every step's time
# and the peak resident memory, beside progressiveMauve on the same four chromosomes, in the same
# run on the same machine.
# Usage: bench/full_run.sh [BUILD_DIR]   (from the repository root)
#   VORLYN_BENCH_DATA=DIR  chromosomes already fetched into DIR (default bench/data, fetched
#                          there when missing)
#   SKIP_MAUVE=1           leave out progressiveMauve (it takes many minutes)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build-bench}
data=$(realpath -m "${VORLYN_BENCH_DATA:-bench/data}")
names=(Klebs_HS11286 NTUH-K2044 MGH78578 Klebs_Kp1084)
source bench/common.sh
klebsiella_chromosomes "$data"
build_target "$build" vorlyn
vorlyn=$(realpath "$build/vorlyn")

results=$root/bench/results/full_run
rm -rf "$results" && mkdir -p "$results"
bases=0
for name in "${names[@]}"; do
  bases=$((bases + $(tail -n +2 "$data/$name.fa" | tr -cd 'ACGTacgt' | wc -c)))
done

peak() { awk '/Maximum resident set size/ {print $NF}' "$1"; }

run_vorlyn() {  # label, p
  local dir=$results/$1
  mkdir -p "$dir"
  cat > "$dir/run.ini" <<INI
[ClusterParams]
p=$2
q=10
d=500
c=100
[MumParams]
anchors=L(s)*1.5
mums=L(s)
factor=3
filter=15
[Reference]
file=$data/Klebs_HS11286.fa
[Query]
file1=$data/NTUH-K2044.fa
reverse1=0
file2=$data/MGH78578.fa
reverse2=0
file3=$data/Klebs_Kp1084.fa
reverse3=1
INI
  (cd "$dir" && /usr/bin/time -v -o time.txt "$vorlyn" run.ini > console.txt)
  echo "== vorlyn, four chromosomes ($bases bases), p = $2"
  grep -E 'elapsed time|Total processing' "$dir/console.txt" | sed 's/^ */  /'
  grep -E 'elapsed time:|Total running time|clusters created|MUM anchors found|Total MUMs' \
    "$dir/output/vorlyn.log" | sed 's/^ */  log: /'
  printf '  wall %.2f s, peak resident %d kB (%.1f bytes per input base)\n' \
    "$(wall "$dir/time.txt")" "$(peak "$dir/time.txt")" \
    "$(echo "$(peak "$dir/time.txt") * 1024 / $bases" | bc -l)"
}

run_vorlyn one-window 6000000
run_vorlyn windows-1M 1000000

if [[ ${SKIP_MAUVE:-0} != 1 ]]; then
  command -v progressiveMauve >/dev/null || { echo "progressiveMauve missing (Debian package mauve-aligner)" >&2; exit 1; }
  dir=$results/mauve
  mkdir -p "$dir"
  files=()
  for name in "${names[@]}"; do files+=("$data/$name.fa"); done
  (cd "$dir" && /usr/bin/time -v -o time.txt progressiveMauve --output=four.xmfa "${files[@]}" > console.txt 2>&1)
  printf '== progressiveMauve, same four chromosomes\n  wall %.2f s, peak resident %d kB\n' \
    "$(wall "$dir/time.txt")" "$(peak "$dir/time.txt")"
  for label in one-window windows-1M; do
    printf '  progressiveMauve / vorlyn (%s) wall time: %.1f\n' "$label" \
      "$(echo "$(wall "$dir/time.txt") / $(wall "$results/$label/time.txt")" | bc -l)"
  done
fi
