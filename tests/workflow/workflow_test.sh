#!/usr/bin/env bash
# The workflow of workflow/ against the one-process run: on the example with several windows,
# the output folder of every workflow run must hold the same bytes as `vorlyn INI -o DIR` (the
# log's times aside), with the local executor and on a SLURM cluster of this machine, also when a
# job was killed or cancelled midway. A damaged intermediate file ends the run with its name,
# and a second workflow on the same output folder is kept out by the lock. An output folder
# that holds what the run reads, or the work folder, is refused before the first job.
#
#   bash workflow_test.sh VORLYN_BINARY
#
# Exit status 77 (skipped) when snakemake is missing; after the local cases, when SLURM is
# missing or cannot run here (its daemons run as root).
set -euo pipefail
vorlyn=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
snakefile=$source/workflow/Snakefile
profile=$source/workflow/profiles/slurm

installed() {
  local command missing=()
  for command in "$@"; do
    command -v "$command" >/dev/null || missing+=("$command")
  done
  if ((${#missing[@]})); then
    echo "SKIP: not installed: ${missing[*]} (Debian packages snakemake, slurm-wlm, munge;" \
      "scripts/test.sh installs them as root)"
    return 1
  fi
}
installed snakemake || exit 77

tmp=$(mktemp -d)
background_pid=""
source "$here/cluster.sh"
cleanup() {
  # A workflow running in the background must not outlive a failed test.
  if [[ -n $background_pid ]]; then
    kill "$background_pid" 2>/dev/null || true
    wait "$background_pid" 2>/dev/null || true
  fi
  cluster_stop
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The example, cut into windows of 40 kb so the scans are several jobs; a second settings file
# aligns the clusters (with the built-in aligner: MAFFT takes minutes here) and writes every
# export.
example=$tmp/example
cp -r "$source/examples/klebsiella" "$example"
cd "$example"
sed 's/^p=.*/p=40000/' klebsiella.ini > windows.ini
sed 's/^p=.*/p=40000/; s/^doalign=.*/doalign=3/' klebsiella-align.ini > exports.ini
printf '\n[Export]\nxmfa=1\nmaf=1\ncore=1\nvcf=1\npicture=1\n' >> exports.ini
# One window over the whole reference: the anchors job merges its scans itself.
cp klebsiella.ini whole.ini
for ini in windows exports whole; do
  "$vorlyn" "$ini.ini" -o "one-$ini" > "one-$ini.console"
done

# The log's elapsed times are the only bytes that may differ between two runs.
same_files() {
  local expected=$1 actual=$2 file
  [[ -d $actual ]] || fail "$actual was not written"
  diff <(cd "$expected" && find . -type f | sort) <(cd "$actual" && find . -type f | sort) ||
    fail "$actual holds other files than $expected"
  while read -r file; do
    if [[ $file == *.log ]]; then
      cmp -s <(sed -E 's/(elapsed time|running time):.*/\1/' "$expected/$file") \
        <(sed -E 's/(elapsed time|running time):.*/\1/' "$actual/$file") ||
        fail "$actual/$file differs from $expected/$file beyond its times"
    else
      cmp "$expected/$file" "$actual/$file" || fail "$actual/$file differs from $expected/$file"
    fi
  done < <(cd "$expected" && find . -type f)
}

# A stand-in for the program that does ACTION on the first job whose command line matches the
# regular expression PATTERN (the marker folder is made atomically, so of jobs running at once
# only one does it), then runs the program.
fault_program() {
  local path=$1 pattern=$2 action=$3
  cat > "$path" <<PROGRAM
#!/usr/bin/env bash
pattern='$pattern'
if [[ "\$*" =~ \$pattern ]] && mkdir "$path.done" 2>/dev/null; then
  $action
fi
exec "$vorlyn" "\$@"
PROGRAM
  chmod +x "$path"
}

# A workflow that hangs (a lost job waited for forever) fails the test instead of stalling it.
workflow() {
  timeout 600 snakemake -s "$snakefile" --latency-wait 5 "$@"
}

echo "output and work folders refused before the first job"
# The finish replaces OUT whole, with all it holds: an OUT that holds the INI file, a genome or
# the working directory, and a work folder in OUT or in its place, are refused at once, in the
# finish's words, and no job writes a work file. The INI file and the folders at the Snakefile's
# start; the genomes the INI file names by the plan job, before it reads them.
mkdir notes genomes
cp klebsiella.ini notes/run.ini
cp HS11286.fa genomes/
sed 's#^file=HS11286.fa#file=genomes/HS11286.fa#' klebsiella.ini > genomes.ini
ln -s genomes linked
whole_set="; a run replaces"
while read -r ini out work says; do
  out_path=$(realpath -m -s "$out")
  work_path=$out_path.work
  work_option=()
  if [[ $work != - ]]; then
    work_path=$(realpath -m -s "$work")
    work_option=(work="$work")
  fi
  log=$tmp/refused${out_path//\//-}.txt
  if workflow --cores 1 --config ini="$ini" out="$out" "${work_option[@]}" vorlyn="$vorlyn" \
    > "$log" 2>&1; then
    fail "the workflow ran with out=$out ${work_option[*]}"
  fi
  grep -qF -- "$says" "$log" || fail "out=$out ${work_option[*]}: no \"$says\": $(tail -n 30 "$log")"
  for file in plan genomes step2 step3 console.txt; do
    [[ ! -e $work_path/$file ]] || fail "out=$out ${work_option[*]}: a job wrote $work_path/$file"
  done
  [[ ! -e $out_path.workflow-lock ]] || fail "$out_path.workflow-lock outlived its refused workflow"
done <<CASES
notes/run.ini notes/ - $example/notes holds $example/notes/run.ini, which this run reads$whole_set $example/notes whole, with all it holds
genomes.ini genomes - $example/genomes holds genomes/HS11286.fa, which this run reads$whole_set $example/genomes whole
genomes.ini linked - $example/linked is a link to $(realpath genomes), which holds genomes/HS11286.fa, which this run reads
windows.ini . - $example holds the working directory$whole_set $example whole
windows.ini $tmp/outer $tmp/outer/work $tmp/outer holds the work folder $tmp/outer/work$whole_set $tmp/outer whole
windows.ini $tmp/same/. $tmp/same the work folder $tmp/same is the output folder $tmp/same$whole_set $tmp/same whole
windows.ini $tmp/set $tmp/set.partial the work folder $tmp/set.partial is $tmp/set.partial, the new set while the finish writes it
windows.ini $tmp/inner/plan $tmp/inner the output folder $tmp/inner/plan would take the place of plan in the work folder $tmp/inner
CASES
[[ -f notes/run.ini && -f genomes/HS11286.fa ]] || fail "a refused workflow removed its inputs"
# An output folder inside the work folder, in a folder not made yet, is fine; so is a MUM file
# of the output set it replaces, read before the finish replaces it.
out=$tmp/nested/out
log=$tmp/nested.txt
workflow --cores 2 --config ini=whole.ini out="$out" work="$tmp/nested" batch=2 parts=0 \
  vorlyn="$vorlyn" > "$log" 2>&1 || fail "the workflow into $out failed: $(tail -n 30 "$log")"
same_files one-whole "$out"
sed "s#^filter=.*#&\nmumfile=$out/vorlyn.mums#" whole.ini > mums.ini
workflow --cores 2 --config ini=mums.ini out="$out" work="$tmp/nested-mums" vorlyn="$vorlyn" \
  > "$log" 2>&1 || fail "the workflow that reads $out/vorlyn.mums failed: $(tail -n 30 "$log")"

echo "local executor, killed and restarted jobs"
# One scan job per genome, and two; four region jobs, and none (the finish searches every
# region); the first merge job is killed with SIGKILL soon after it
# starts, as a node's out-of-memory killer would, and runs again.
fault_program "$tmp/killing" '^job merge ' '"'"$vorlyn"'" "$@" & sleep 0.1; kill -KILL $! $$'
while read -r ini batch program parts; do
  out=$tmp/local-$ini-$batch-$parts
  rm -rf "$program.done"
  workflow --cores 2 --restart-times 1 \
    --config ini="$ini.ini" out="$out" batch="$batch" parts="$parts" vorlyn="$program" > "$out.txt" 2>&1 ||
    fail "the workflow ($ini.ini, batch=$batch) failed: $(tail -n 30 "$out.txt")"
  same_files "one-$ini" "$out"
  [[ ! -e $out.workflow-lock ]] || fail "$out.workflow-lock outlived its workflow"
  if [[ $program == "$tmp/killing" ]]; then
    [[ -d $program.done ]] || fail "no merge job was killed"
  fi
done <<CASES
windows 1 $vorlyn 4
windows 2 $tmp/killing 4
exports 2 $vorlyn 4
whole 2 $vorlyn 0
CASES

echo "reruns when the settings or a genome change"
# WORK/inputs holds the settings as the program reads them and every genome's path, size and
# modification time: an edit that changes what the run reads runs the plan and every job after
# it again, and the output folder becomes the one-process run's of the edited INI; an edit
# that changes nothing read (a comment), or none, leaves the run done.
three_lines() {
  # The INI without its last query (file3, reverse3): three genomes instead of four.
  grep -v -e '^file3=' -e '^reverse3=' "$1"
}
out=$tmp/edited
cp windows.ini edited.ini
three_lines windows.ini > three.ini
"$vorlyn" three.ini -o one-three > /dev/null
rerun() {
  workflow --cores 2 --config ini=edited.ini out="$out" batch=2 vorlyn="$vorlyn" > "$out.txt" 2>&1 ||
    fail "the workflow on the edited INI failed: $(tail -n 30 "$out.txt")"
}
rerun
same_files one-windows "$out"
while read -r edit expected; do
  case $edit in
    nothing) ;;
    comment) echo '; a note' >> edited.ini ;;
    drop-genome) three_lines windows.ini > edited.ini ;;
    touch-genome) touch Kp1084.fa ;;
    restore-genome) cp windows.ini edited.ini ;;
  esac
  rerun
  if [[ $expected == done ]]; then
    grep -qF "Nothing to be done" "$out.txt" || fail "$edit: the workflow ran jobs: $(tail -n 30 "$out.txt")"
  else
    grep -qE "^(rule|checkpoint) plan:" "$out.txt" || fail "$edit: the plan did not run again"
    same_files "one-$expected" "$out"
  fi
done <<CASES
nothing done
comment done
drop-genome three
nothing done
restore-genome windows
touch-genome windows
CASES

echo "threads and memory of each job"
# A dry run once the plan is there: the jobs that run alone take the cores given, every job
# its memory from the plan's genomes, a rule's mem_mb_<rule> in its place.
rm "$out.work/console.txt"
job_line() {
  awk -v rule="$1" '$0 ~ "^(rule|checkpoint) " rule ":" { found = 1 } found && /'"$2"'/ { print; exit }' "$3"
}
for cores in 1 3; do
  snakemake -s "$snakefile" -n --cores "$cores" --config ini=edited.ini out="$out" batch=2 \
    vorlyn="$vorlyn" mem_mb_regions=777 > "$out.dry.txt" 2>&1 || fail "the dry run failed: $(tail -n 30 "$out.dry.txt")"
  [[ $(job_line finish threads: "$out.dry.txt") == *"threads: $cores" ]] || [[ $cores == 1 ]] ||
    fail "the finish does not take the $cores cores given: $(cat "$out.dry.txt")"
  finish_mb=$(job_line finish resources: "$out.dry.txt" | grep -o 'mem_mb=[0-9]*' | cut -d= -f2)
  # Four genomes of about 0.25 Mbp: at least their bytes per base, far below the old 4000 MB.
  ((finish_mb > 256 && finish_mb < 1000)) || fail "the finish asks for $finish_mb MB"
done
rm -f "$out.dry.txt"
snakemake -s "$snakefile" -n --cores 2 --forcerun regions --config ini=edited.ini out="$out" batch=2 \
  vorlyn="$vorlyn" mem_mb_regions=777 > "$out.dry.txt" 2>&1 || fail "the dry run failed"
[[ $(job_line regions resources: "$out.dry.txt") == *"mem_mb=777"* ]] ||
  fail "mem_mb_regions=777 is not the region jobs' memory: $(cat "$out.dry.txt")"

echo "damaged intermediate files"
# A file cut short or changed after its job wrote it and before the job that reads it.
while read -r job file damage; do
  out=$tmp/damaged-${file//\//-}
  fault_program "$tmp/damaging" "^job $job" "$damage $out.work/$file"
  rm -rf "$tmp/damaging.done"
  if workflow --cores 2 --config ini=windows.ini out="$out" batch=2 vorlyn="$tmp/damaging" \
    > "$out.txt" 2>&1; then
    fail "the workflow read a damaged $file"
  fi
  [[ -d $tmp/damaging.done ]] || fail "$file was not damaged before a job $job"
  grep -qF "$out.work/$file" "$out.txt" ||
    fail "the failed workflow does not name $file: $(tail -n 30 "$out.txt")"
  [[ ! -e $out ]] || fail "$out was written from a damaged $file"
  [[ ! -e $out.workflow-lock ]] || fail "$out.workflow-lock outlived its failed workflow"
done <<CASES
merge.*--window.1$ step2/window-1.batch-0.scan truncate -s 5
anchors step2/window-0.candidates python3 $here/flip_byte.py
regions step2.state truncate -s -1
finish step3/part-3-of-4.candidates python3 $here/flip_byte.py
CASES

echo "a second workflow on the same output folder"
# The first one waits inside its plan job until released; the second, from another folder,
# must give up naming the lock and leave it in place.
fault_program "$tmp/holding" '^job plan ' \
  "touch '$tmp/held'; while [[ ! -e '$tmp/release' ]]; do sleep 0.2; done"
out=$tmp/locked
workflow --cores 1 --config ini=windows.ini out="$out" vorlyn="$tmp/holding" > "$out.first.txt" 2>&1 &
background_pid=$!
for ((waited = 0; waited < 600; waited++)); do
  [[ -e $tmp/held ]] && break
  kill -0 "$background_pid" 2>/dev/null || fail "the first workflow ended early: $(tail -n 30 "$out.first.txt")"
  sleep 0.1
done
[[ -e $tmp/held ]] || fail "the first workflow never reached its plan job"
mkdir "$tmp/elsewhere"
if (cd "$tmp/elsewhere" && workflow --cores 1 --config ini="$example/windows.ini" out="$out" \
  vorlyn="$vorlyn") > "$out.second.txt" 2>&1; then
  fail "a second workflow ran on $out"
fi
grep -qF "$out.workflow-lock" "$out.second.txt" ||
  fail "the refused workflow does not name the lock: $(tail -n 30 "$out.second.txt")"
[[ -d $out.workflow-lock ]] || fail "the refused workflow removed the running one's lock"
touch "$tmp/release"
wait "$background_pid" || fail "the first workflow failed: $(tail -n 30 "$out.first.txt")"
background_pid=""
same_files one-windows "$out"
[[ ! -e $out.workflow-lock ]] || fail "$out.workflow-lock outlived its workflow"

installed sbatch slurmctld slurmd munged || exit 77
if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: the SLURM cases need root (the test cluster's daemons run as root)"
  exit 77
fi
echo "SLURM cluster, a cancelled job"
cluster_start "$tmp/cluster" || fail "the SLURM cluster did not start"
# The first merge job gives its id and waits, to be cancelled with scancel; the cluster-status
# command of the profile reports it failed, and the job is submitted again.
fault_program "$tmp/waiting" '^job merge ' \
  "echo \"\$SLURM_JOB_ID\" > '$tmp/waiting.id.partial' && mv '$tmp/waiting.id.partial' '$tmp/waiting.id'; sleep 300"
out=$tmp/slurm
workflow --profile "$profile" --max-status-checks-per-second 10 \
  --config ini=windows.ini out="$out" batch=1 vorlyn="$tmp/waiting" > "$out.txt" 2>&1 &
background_pid=$!
for ((waited = 0; waited < 1800; waited++)); do
  [[ -e $tmp/waiting.id ]] && break
  kill -0 "$background_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -e $tmp/waiting.id ]] || fail "no merge job started on SLURM: $(tail -n 30 "$out.txt")"
scancel "$(cat "$tmp/waiting.id")"
wait "$background_pid" || fail "the workflow on SLURM failed: $(tail -n 40 "$out.txt")"
background_pid=""
same_files one-windows "$out"
[[ -n $(find "$out.work/slurm" -name 'merge-*.log') ]] || fail "no job logs under $out.work/slurm"
echo "PASS"
