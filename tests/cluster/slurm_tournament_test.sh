#!/usr/bin/env bash
# A real single-node Slurm cluster on this machine runs a six-robot
# tournament as an array job of four shards through tools/cluster/; the
# merged standings must be the one-machine run's, byte for byte.
#
# The test starts munged, slurmctld and slurmd itself, as root, with a
# generated key and slurm.conf in a temporary folder, their traffic on the
# loopback address, and stops them by their process ids. Without root or
# without the packages (slurm-wlm, munge) it is skipped, saying why.
#
# usage: slurm_tournament_test.sh WYRMELD SOURCE_DIR
set -uo pipefail

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

wyrmeld=$(realpath "$1")
source_dir=$(realpath "$2")
[ "$(id -u)" -eq 0 ] || skip "the daemons of a Slurm cluster must be started as root"
for program in munged slurmctld slurmd sbatch sinfo scancel; do
  command -v "$program" >/dev/null || skip "'$program' is missing: install slurm-wlm and munge (tools/setup does)"
done

tmp=$(mktemp -d /tmp/wyrmeld-slurm-XXXXXX)
chmod 700 "$tmp"
pids=()

# Stops each daemon by its process id, politely, then firmly.
stop_daemons() {
  [ -n "${SLURM_CONF:-}" ] && timeout 10 scancel --quiet --full --user=root >/dev/null 2>&1
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  pids=()
}
cleanup() {
  local status=$?
  stop_daemons
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
    for log in "$tmp"/*.log "$tmp"/work/*.log; do
      [ -f "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
    done
  fi
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Two free ports on the loopback address for the controller and the node:
# ports nobody answers on.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}
controller_port=$(free_port)
node_port=$(free_port)
while [ "$node_port" = "$controller_port" ]; do node_port=$(free_port); done

host=$(hostname -s)
node=$(slurmd -C | head -n 1)  # NodeName=host CPUs=... RealMemory=...
cpus=$(sed -n 's/.*CPUs=\([0-9]*\).*/\1/p' <<<"$node")
memory=$(sed -n 's/.*RealMemory=\([0-9]*\).*/\1/p' <<<"$node")
mkdir -p "$tmp/state" "$tmp/spool" "$tmp/work/results"

# munge: a key of its own and a socket of its own, so that the machine's
# munge (if any) is neither used nor disturbed.
head -c 1024 /dev/urandom >"$tmp/munge.key"
chmod 400 "$tmp/munge.key"
munged --foreground --force --key-file="$tmp/munge.key" --socket="$tmp/munge.socket" \
  --pid-file="$tmp/munged.pid" --log-file="$tmp/munged.log" --seed-file="$tmp/munged.seed" \
  >"$tmp/munged.out" 2>&1 &
pids+=($!)

cat >"$tmp/slurm.conf" <<EOF
ClusterName=wyrmeldtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$tmp/munge.socket
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/slurmctld.log
SlurmdLogFile=$tmp/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
SlurmctldTimeout=30
SlurmdTimeout=30
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=10 State=UP
EOF
export SLURM_CONF=$tmp/slurm.conf

for _ in $(seq 100); do [ -S "$tmp/munge.socket" ] && break; sleep 0.1; done
[ -S "$tmp/munge.socket" ] || fail "munged did not start"
slurmctld -D -i -f "$SLURM_CONF" >"$tmp/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" >"$tmp/slurmd.out" 2>&1 &
pids+=($!)

state=""
for _ in $(seq 300); do
  state=$(timeout 5 sinfo --noheader --format=%T 2>/dev/null | head -n 1)
  [ "$state" = "idle" ] && break
  sleep 0.1
done
[ "$state" = "idle" ] || fail "the node did not become idle (state '$state')"

# Six robots: the samples and one of them twice, each given entry its own.
cd "$tmp/work" || fail "no work folder"
cp "$source_dir/data/World.Cfg" "$source_dir/data/Tavrin10.GOD" .
robots=()
for sample in chaser dodger sitter turret wallrunner; do
  cp "$source_dir/data/robots/$sample.dna" .
  "$wyrmeld" compile "$sample.dna" >/dev/null || fail "cannot compile $sample.dna"
  robots+=("$sample.kvo")
done
robots+=(chaser.kvo)

"$wyrmeld" tournament --quiet --jobs 4 --json here.json --csv here.csv "${robots[@]}" >here.txt ||
  fail "the one-machine tournament failed"
"$wyrmeld" tournament --plan season.plan "${robots[@]}" || fail "the plan was not written"

WYRMELD=$wyrmeld timeout 120 sbatch --wait --quiet --array=1-4 --cpus-per-task=2 \
  --output="$tmp/work/shard-%a.log" "$source_dir/tools/cluster/slurm-tournament.sh" season.plan results ||
  fail "the array job failed"
shards=(results/*.results)
[ "${#shards[@]}" -eq 4 ] || fail "expected 4 shard results, found ${#shards[@]}: ${shards[*]}"

"$wyrmeld" tournament --merge --json merged.json --csv merged.csv "${shards[@]}" >merged.txt ||
  fail "the merge failed"
cmp here.json merged.json || fail "the merged JSON differs from the one-machine run"
cmp here.csv merged.csv || fail "the merged standings differ from the one-machine run"
cmp here.txt merged.txt || fail "the merged table differs from the one-machine run"
grep -q '"name":"chaser#2"' merged.json || fail "the duplicate entry is not named apart"

stop_daemons
for pid_file in munged.pid slurmctld.pid slurmd.pid; do
  if [ -f "$tmp/$pid_file" ] && kill -0 "$(cat "$tmp/$pid_file")" 2>/dev/null; then
    fail "a daemon is still running ($pid_file)"
  fi
done
echo "PASSED: $(grep -c '^battle' season.plan) battles in four shards on Slurm match the one-machine run"
