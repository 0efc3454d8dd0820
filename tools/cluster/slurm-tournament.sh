#!/usr/bin/env bash
# One shard of a tournament plan as one task of a Slurm array job. Submit it
# from the shared folder that holds the plan and the robots:
#
#   wyrmeld tournament --plan season.plan robots/*.kvo
#   sbatch --wait --array=1-8 --cpus-per-task=16 tools/cluster/slurm-tournament.sh season.plan results
#   wyrmeld tournament --merge --json season.json results/*.results
#
# Task K of an array of N runs shard K/N with one worker per CPU it was given
# and writes results/shard-K-of-N.results. WYRMELD names the tool when it is
# not on the path of the nodes.
#SBATCH --job-name=wyrmeld-tournament
#SBATCH --output=wyrmeld-tournament-%A_%a.log
set -euo pipefail

if [ $# -ne 2 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "usage: sbatch --array=1-N $0 PLAN RESULTS_FOLDER" >&2
  exit 2
fi
plan=$1
results=$2
wyrmeld=${WYRMELD:-wyrmeld}

# Array ids need not start at 1 (--array=0-3): the shard counts from the lowest.
first=${SLURM_ARRAY_TASK_MIN:-1}
count=${SLURM_ARRAY_TASK_COUNT:-$((${SLURM_ARRAY_TASK_MAX:-$SLURM_ARRAY_TASK_ID} - first + 1))}
shard=$((SLURM_ARRAY_TASK_ID - first + 1))
workers=${SLURM_CPUS_PER_TASK:-$(nproc)}

mkdir -p "$results"
exec "$wyrmeld" tournament --run "$plan" --shard "$shard/$count" --jobs "$workers" --quiet \
  --out "$results/shard-$shard-of-$count.results"
