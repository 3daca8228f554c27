#!/usr/bin/env bash
# The answers of a run against the truth, and what they cost: on simulated collections
# (bench/make_genome_set.py --truth) VORLYN runs in the collection form with every file it
# writes by default (summary, SNP columns, distances, the tree by FastTree with IQ-TREE's
# lengths) and once more with --tree iqtree; bench/score_tree.py scores each tree against the
# generator's (Robinson-Foulds distance, tree length, branch length errors).
# Then the cost, at LARGE_LEAVES genomes of LARGE_LENGTH bases: ROUNDS alternating rounds of
# three runs on THREADS threads, each timed by /usr/bin/time -v: the exports of the build before
# the answers (--export xmfa,maf,core,vcf,picture), every default but the tree (--tree none)
# and every default; the time of the tree programs alone follows from the last two.
# Last the tree programs alone on TREE_LEAVES genomes (a set without indels or rearrangements,
# whose leaves are aligned base for base: its SNP columns and constant sites are counted here,
# without a run of VORLYN): FastTree and then IQ-TREE on FastTree's topology, each timed.
# Usage: bench/answers.sh [BUILD_DIR]   (from the repository root; default build-bench)
#   LEAVES=32 LENGTH=2000000 LEVELS="0.0005 0.005" SEED=11 THREADS=4
#   LARGE_LEAVES=100 LARGE_LENGTH=5000000 LARGE_LEVEL=0.0005 ROUNDS=2
#   TREE_LEAVES="100 1000" TREE_LENGTH=200000 TREE_LEVEL=0.0003
#   PARTS="quality cost trees"   which parts run
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build-bench}
leaves=${LEAVES:-32}
length=${LENGTH:-2000000}
levels=${LEVELS:-0.0005 0.005}
seed=${SEED:-11}
threads=${THREADS:-4}
parts=${PARTS:-quality cost trees}
# shellcheck source=bench/common.sh
source bench/common.sh
bash scripts/install-deps.sh python3-numpy python3-dendropy fasttree iqtree
build_target "$build" vorlyn
vorlyn=$(realpath "$build/vorlyn")
python=/usr/bin/python3
results=$root/bench/results/answers
mkdir -p "$results"

# Makes the set in $1 (leaves, length, level, further options) unless it is there.
make_set() {
  local dir=$1 count=$2 bases=$3 level=$4
  shift 4
  [[ -s $dir/set.ini ]] && return
  $python bench/make_genome_set.py --leaves "$count" --root-length "$bases" --seed "$seed" \
    --substitutions "$level" --out "$dir" "$@" >/dev/null
}

# Runs VORLYN on the set in $1 into $1/$2 with the further options; prints wall s and GiB.
run_vorlyn() {
  local dir=$1 out=$2 count
  shift 2
  count=$(ls "$dir"/leaf*.fa | wc -l)
  local genomes=()
  for ((k = 1; k <= count; k++)); do genomes+=("leaf$k.fa"); done
  (cd "$dir" && rm -rf "$out" && /usr/bin/time -v "$vorlyn" --threads "$threads" -o "$out" \
    --max-distance 1 -r "${genomes[@]}" "$@" >"$out.log" 2>"$out.err") || {
    echo "VORLYN failed on $dir ($out), see $dir/$out.err" >&2
    return 1
  }
  awk -F': ' '/Maximum resident set size/ {rss = $2 / 1048576} END {printf "%.2f GiB", rss}' \
    "$dir/$out.err" | { read -r rss; printf '%.1f s, %s' "$(wall "$dir/$out.err")" "$rss"; }
}

if [[ " $parts " == *" quality "* ]]; then
  for level in $levels; do
    dir=$results/$leaves-$length-$level-seed$seed
    make_set "$dir" "$leaves" "$length" "$level" --indels "$(awk -v s="$level" 'BEGIN {print s / 4}')"
    for tree in fasttree iqtree; do
      cost=$(run_vorlyn "$dir" "output-$tree" --tree "$tree")
      printf '%s | %s\n' "$($python bench/score_tree.py "$dir/tree.nwk" \
        "$dir/output-$tree/vorlyn.tree.nwk" --label "$leaves x $length, $level, $tree")" "$cost"
    done
  done
fi

if [[ " $parts " == *" cost "* ]]; then
  large=$results/large-${LARGE_LEAVES:-100}-${LARGE_LENGTH:-5000000}-${LARGE_LEVEL:-0.0005}-seed$seed
  make_set "$large" "${LARGE_LEAVES:-100}" "${LARGE_LENGTH:-5000000}" "${LARGE_LEVEL:-0.0005}"
  for ((round = 1; round <= ${ROUNDS:-2}; round++)); do
    echo "round $round: before $(run_vorlyn "$large" output-before --export xmfa,maf,core,vcf,picture)"
    echo "round $round: answers without the tree $(run_vorlyn "$large" output-notree --tree none)"
    echo "round $round: every default $(run_vorlyn "$large" output-all)"
  done
  grep -h 'Elapsed' "$large"/output-*.err >/dev/null
fi

if [[ " $parts " == *" trees "* ]]; then
  for count in ${TREE_LEAVES:-100 1000}; do
    dir=$results/trees-$count-${TREE_LENGTH:-200000}-${TREE_LEVEL:-0.0003}-seed$seed
    make_set "$dir" "$count" "${TREE_LENGTH:-200000}" "${TREE_LEVEL:-0.0003}" --indels 0 --events 0
    # The SNP columns of leaves aligned base for base, and the constant sites by base.
    [[ -s $dir/snps.fa ]] || $python - "$dir" "$count" <<'PY'
import sys
import numpy as np
folder, count = sys.argv[1], int(sys.argv[2])
rows = []
for k in range(1, count + 1):
    with open("%s/leaf%d.fa" % (folder, k), "rb") as fasta:
        rows.append(np.frombuffer(b"".join(l.strip() for l in fasta if not l.startswith(b">")),
                                  dtype=np.uint8))
matrix = np.stack(rows)
varies = (matrix != matrix[0]).any(axis=0)
constant = [int(((matrix[0] == ord(b)) & ~varies).sum()) for b in "ACGT"]
with open(folder + "/snps.fa", "w") as out:
    for k, row in enumerate(matrix[:, varies], 1):
        out.write(">leaf%d\n%s\n" % (k, row.tobytes().decode()))
with open(folder + "/constant-sites.txt", "w") as out:
    out.write(",".join(map(str, constant)) + "\n")
PY
    (cd "$dir" && /usr/bin/time -v FastTree -nt -gtr -quiet snps.fa >fasttree.nwk 2>fasttree.err)
    (cd "$dir" && /usr/bin/time -v iqtree2 -s snps.fa -fconst "$(cat constant-sites.txt)" -m GTR \
      -nt 1 -seed 1 -te fasttree.nwk -pre lengths -quiet -redo >iqtree.log 2>iqtree.err)
    columns=$(head -2 "$dir/snps.fa" | tail -1 | tr -d '\n' | wc -c)
    printf '%d genomes, %d SNP columns: FastTree %.1f s, %.2f GiB; IQ-TREE lengths %.1f s, %.2f GiB | %s\n' \
      "$count" "$columns" "$(wall "$dir/fasttree.err")" \
      "$(awk -F': ' '/Maximum resident/ {print $2 / 1048576}' "$dir/fasttree.err")" \
      "$(wall "$dir/iqtree.err")" "$(awk -F': ' '/Maximum resident/ {print $2 / 1048576}' "$dir/iqtree.err")" \
      "$($python bench/score_tree.py "$dir/tree.nwk" "$dir/lengths.treefile" --label tree)"
  done
fi
