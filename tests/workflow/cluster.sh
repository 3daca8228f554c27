#!/usr/bin/env bash
# A SLURM cluster of one node on this machine, for the workflow tests: munged, slurmctld and
# slurmd with their own key, configuration, state and logs in one folder, on free ports, as
# root and without accounting. Nothing of /etc is read or changed.
#
#   bash cluster.sh DIR COMMAND...   starts the cluster in DIR (made when missing), runs COMMAND
#                                    with SLURM_CONF set, stops the cluster; COMMAND's status
#   source cluster.sh                defines cluster_start DIR and cluster_stop for a script
#                                    that stops the cluster in its own exit trap
#
# cluster_start fails (status 1, the daemons' logs on standard error) when the node does not
# come up idle within a minute.

cluster_pids=()

cluster_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

cluster_start() {
  local dir
  dir=$(mkdir -p "$1" && cd "$1" && pwd) || return 1
  mkdir -p "$dir/state" "$dir/spool" "$dir/munge"
  chmod 700 "$dir/munge"
  dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
  chmod 600 "$dir/munge/munge.key"
  munged --foreground --force --key-file="$dir/munge/munge.key" --socket="$dir/munge/socket" \
    --pid-file="$dir/munge/munged.pid" --log-file="$dir/munge/munged.log" \
    --seed-file="$dir/munge/munged.seed" >"$dir/munge/munged.out" 2>&1 &
  cluster_pids+=($!)

  # The node gets what the machine has, so slurmd does not drain it for missing CPUs or memory.
  local cpus memory
  cpus=$(nproc)
  memory=$(awk '/^MemTotal:/ { print int($2 / 1024 * 0.9) }' /proc/meminfo)
  cat > "$dir/slurm.conf" <<CONF
ClusterName=vorlyntest
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$(cluster_free_port)
SlurmdPort=$(cluster_free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge/socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MinJobAge=600
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF=$dir/slurm.conf

  local waited
  for ((waited = 0; waited < 50; waited++)); do
    [[ -S $dir/munge/socket ]] && break
    sleep 0.2
  done
  slurmctld -D -i -f "$SLURM_CONF" >"$dir/slurmctld.out" 2>&1 &
  cluster_pids+=($!)
  slurmd -D -N localhost -f "$SLURM_CONF" >"$dir/slurmd.out" 2>&1 &
  cluster_pids+=($!)

  for ((waited = 0; waited < 120; waited++)); do
    [[ $(sinfo -h -n localhost -o %t 2>/dev/null) == idle ]] && return 0
    sleep 0.5
  done
  echo "the SLURM node did not come up idle; sinfo: $(sinfo 2>&1)" >&2
  tail -n 20 "$dir"/munge/munged.log "$dir"/slurmctld.log "$dir"/slurmd.log "$dir"/*.out >&2 2>/dev/null
  return 1
}

cluster_stop() {
  # Jobs still running are cancelled first: their processes belong to slurmstepd, not to us.
  # Every command may fail here (a daemon already gone) without failing a caller under set -e.
  local waited index pid
  if [[ -n ${SLURM_CONF:-} ]] && ((${#cluster_pids[@]} > 1)); then
    scancel --full --quiet --partition=test 2>/dev/null || true
    for ((waited = 0; waited < 20; waited++)); do
      [[ -z $(squeue -h -o %i 2>/dev/null) ]] && break
      sleep 0.5
    done
  fi
  for ((index = ${#cluster_pids[@]} - 1; index >= 0; index--)); do
    pid=${cluster_pids[index]}
    kill "$pid" 2>/dev/null || continue
    for ((waited = 0; waited < 50; waited++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  cluster_pids=()
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -uo pipefail
  (($# >= 2)) || { echo "usage: bash cluster.sh DIR COMMAND..." >&2; exit 2; }
  trap cluster_stop EXIT
  cluster_start "$1" || exit 1
  shift
  "$@"
fi
