#!/usr/bin/env bash
# Prints running, success or failed for a SLURM job of the workflow (Snakemake's cluster-status
# command). sbatch --parsable gives "id" or "id;cluster".
id=${1%%;*}
if reply=$(scontrol show job "$id" 2>&1); then
  state=$(grep -o 'JobState=[A-Z_]*' <<<"$reply" | head -n 1 | cut -d= -f2)
elif grep -q 'Invalid job id' <<<"$reply"; then
  # Gone from the controller's memory (MinJobAge); the accounting database, if any, still knows.
  state=$(sacct -n -X -P -j "$id" -o State 2>/dev/null | head -n 1 | cut -d' ' -f1)
else
  # The controller did not answer: ask again later.
  echo running
  exit 0
fi
case $state in
  COMPLETED) echo success ;;
  PENDING | CONFIGURING | RUNNING | COMPLETING | SUSPENDED | REQUEUED | REQUEUE_FED | \
  RESIZING | SIGNALING | STAGE_OUT | STOPPED) echo running ;;
  *) echo failed ;;
esac
