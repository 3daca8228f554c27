#!/usr/bin/env bash
# A run split into jobs against the same run in one process: the 64 simulated genomes of 1 Mbp
# of bench/scaling.sh through workflow/Snakefile with the local executor and 2 cores, against
# `vorlyn --threads 2`, in alternating rounds. Prints each round's wall times and their ratio,
# the peak memory of every kind of job (the largest first), and the bytes of work files per
# input base; checks that the workflow wrote the one-process run's files.
# The workflow is cut as on a workstation (README): one scan job per core, no region jobs, the
# finish doing Steps 2 to 7 from the scans; BATCH=16 PARTS=4 gives a cluster's cut instead.
# Usage: bench/workflow.sh [BUILD_DIR]   (from the repository root; Debian snakemake on PATH)
#   ROUNDS=3 SIZE=64 BATCH=(queries / cores, rounded up) PARTS=0 THREADS=1 (threads per job)
#   CORES=2
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build-bench}
rounds=${ROUNDS:-3}
size=${SIZE:-64}
cores=${CORES:-2}
batch=${BATCH:-$(((size - 1 + cores - 1) / cores))}
parts=${PARTS:-0}
job_threads=${THREADS:-1}
source bench/common.sh
build_target "$build" vorlyn
vorlyn=$(realpath "$build/vorlyn")
results=$root/bench/results/workflow
set_dir=$root/bench/results/scaling/sim$size
mkdir -p "$results"
[[ -s $set_dir/set.ini ]] ||
  /usr/bin/python3 bench/make_genome_set.py --leaves "$size" --seed 1 --out "$set_dir"
bases=$(cat "$set_dir"/leaf*.fa | grep -v '^>' | tr -cd 'ACGTacgt' | wc -c)

# Every job through /usr/bin/time, one line per job: peak kB, seconds, the job's name.
wrapper=$results/timed-vorlyn
cat > "$wrapper" <<WRAP
#!/usr/bin/env bash
exec /usr/bin/time -a -o "$results/jobs.txt" -f "%M %e \$2" "$vorlyn" "\$@"
WRAP
chmod +x "$wrapper"

one_round() {
  rm -rf "$results/one" "$results/one.lock"
  (cd "$set_dir" && /usr/bin/time -f "%e %M" -o "$results/one.time" \
    "$vorlyn" --threads "$cores" -o "$results/one" set.ini >/dev/null 2>&1)
}
split_round() {
  rm -rf "$results/split" "$results/split.work" "$results/split.lock" "$results/jobs.txt"
  (cd "$set_dir" && /usr/bin/time -f "%e %M" -o "$results/split.time" \
    snakemake -s "$root/workflow/Snakefile" --cores "$cores" --quiet \
      --config ini="$set_dir/set.ini" out="$results/split" work="$results/split.work" \
      vorlyn="$wrapper" batch="$batch" parts="$parts" threads="$job_threads" \
      >"$results/snakemake.log" 2>&1) || { tail -20 "$results/snakemake.log" >&2; exit 1; }
}

# One round of each first, not counted: the first seconds after the machine was idle run
# faster than the rest, which would favour whichever went first.
one_round
split_round
printf '%-6s %9s %9s %7s\n' round one_s split_s ratio
for r in $(seq 1 "$rounds"); do
  # Alternate which goes first, so that neither always meets a warm or a cold cache.
  if ((r % 2)); then one_round; split_round; else split_round; one_round; fi
  one=$(cut -d' ' -f1 "$results/one.time")
  split=$(cut -d' ' -f1 "$results/split.time")
  awk -v r="$r" -v a="$one" -v b="$split" 'BEGIN { printf "%-6s %9.1f %9.1f %7.2f\n", r, a, b, b / a }'
done

diff -r -I time "$results/one" "$results/split" >/dev/null ||
  { echo "the workflow wrote other files than the one-process run (times aside)" >&2; exit 1; }
echo "one process: peak $(cut -d' ' -f2 "$results/one.time") kB"
echo "jobs, by kind: count, peak kB (largest), seconds (sum)"
awk '{ n[$3]++; s[$3] += $2; if ($1 > m[$3]) m[$3] = $1 }
     END { for (k in n) printf "  %-8s %5d %10d %9.1f\n", k, n[k], m[k], s[k] }' \
  "$results/jobs.txt" | sort -k3 -n -r
work_bytes=$(du -sb --exclude=slurm "$results/split.work" | cut -f1)
awk -v w="$work_bytes" -v b="$bases" 'BEGIN {
  printf "work files: %.0f MB, %.2f bytes per input base (%d bases)\n", w / 1e6, w / b, b }'
