#!/usr/bin/env bash
# README's Slurm job-array recipe ("Running at scale"), run for real on a one-node Slurm of its
# own: munged, slurmctld and slurmd on 127.0.0.1, configured in a temporary folder. A corpus of
# FILES short WAVs goes through the recipe's array (10 tasks, --shard K/10, one shared output
# folder); one array task is cancelled with scancel in the middle of a file, then the whole array
# is submitted again, as README says. The script checks that every input was converted exactly
# once (no duplicate, no "_1" name, no hidden temporary file left, every output decodes and lasts
# as long as its input) and prints the figures.
#
# The job script is README's own, taken from README.md with /shared moved into the temporary
# folder. For the first run one line is added before its exec: the victim task's tool holds
# its fifth file at its first packet (a hook of test builds) and says so on a FIFO, and only
# then is that task cancelled, so the cancel lands mid-file whatever the machine's speed.
#
# Usage: bench/slurm_array.sh [FILES]          (default 100)
#        BUILD=build/test bench/slurm_array.sh (an existing test build instead of build/bench)
# Needs root: slurmd starts each job as its user. Installs slurm-wlm and munge with apt-get when
# they are missing. Not part of ./test.sh.
set -euo pipefail
files=${1:-100}
script_start=$(date +%s.%N)
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "slurm_array.sh needs root (or sudo)" >&2; exit 1; }
  exec sudo -E BUILD="${BUILD:-}" "$0" "$@"
fi
for tool in munged slurmctld slurmd sbatch scancel squeue scontrol; do
  if ! command -v "$tool" >/dev/null && ! [[ -x /usr/sbin/$tool ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends slurm-wlm munge
    break
  fi
done
export PATH=$PATH:/usr/sbin

# The hold hook is in test builds only.
if [[ -n ${BUILD:-} ]]; then
  build=$(cd "$root" && realpath "$BUILD")
else
  build=$root/build/bench
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALWYN_BUILD_TESTS=ON \
    >/dev/null
fi
cmake --build "$build" -j2 --target talwynwav-cli talwyn-make-corpus >/dev/null
cli=$build/talwynwav-cli
make_corpus=$build/tests/talwyn-make-corpus

work=$(mktemp -d "${TMPDIR:-/tmp}/talwyn-slurm.XXXXXX")
chmod 755 "$work"
pids=()
cleanup() {
  local status=$?
  set +e
  if [[ -f $work/slurm.conf ]]; then
    SLURM_CONF=$work/slurm.conf scancel --quiet --user="$(id -un)" 2>/dev/null
  fi
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/slurmctld.log "$work"/slurmd.log "$work"/logs/*; do
    [[ -f $log ]] && { echo "--- $log"; tail -n 20 "$log"; } >&2
  done
  exit 1
}
step() { echo "== $*"; }
now() { date +%s.%N; }
seconds_since() { printf '%.1f' "$(echo "$(now) - $1" | bc)"; }

shared=$work/shared
corpus=$shared/music
list=$shared/job/list.txt
reports=$shared/job/reports
out=$shared/wav
mkdir -p "$shared/job" "$reports" "$work/logs"

step "a corpus of $files WAV files"
"$make_corpus" "$corpus" "$files" 1
find "$corpus" -type f -name '*.wav' | sort >"$list"
(($(wc -l <"$list") == files)) || fail "the corpus has $(wc -l <"$list") files"

# --- The recipe, as README gives it ---------------------------------------------------------------
recipe=$work/to-wav.sh
awk '/^\*\*A Slurm job array\.\*\*/ { found = 1 }
     found && /^```/ { if (inside) exit; inside = 1; next }
     inside { print }' "$root/README.md" | sed "s|/shared/|$shared/|g" >"$recipe"
grep -q '^exec talwynwav-cli convert' "$recipe" || fail "no job script found in README.md"
tasks=$(sed -n 's/^#SBATCH --array=0-\([0-9]*\)$/\1/p' "$recipe")
[[ -n $tasks ]] || fail "the recipe has no --array=0-N line"
tasks=$((tasks + 1))
cpus=$(sed -n 's/^#SBATCH --cpus-per-task=\([0-9]*\)$/\1/p' "$recipe")
node_cpus=$(nproc)
((node_cpus >= ${cpus:-1})) || fail "the recipe asks $cpus CPUs a task; this machine has $node_cpus"

# The victim: the task of the largest shard, held at its fifth file (task 4 of the tool's run),
# when the files before it are done or under way (--jobs 2: the other file under way is held
# and stopped with it).
hold=4
read -r -a sizes <<<"$(python3 "$root/tests/cluster/check_cluster.py" shard-sizes "$list" "$tasks")"
victim=0
for ((k = 1; k < tasks; k++)); do
  ((sizes[k] > sizes[victim])) && victim=$k
done
((sizes[victim] > hold + 1)) || fail "no shard has $((hold + 2)) files to cancel one in the middle"
held=$work/held
mkfifo "$held"
held_recipe=$work/to-wav-held.sh
awk -v victim="$victim" -v hold="$hold" -v held="$held" '
  /^exec talwynwav-cli/ {
    printf "[ \"$SLURM_ARRAY_TASK_ID\" = %s ] && export TALWYN_TEST_HOLD_AT=%s:%s\n", victim, hold, held
  }
  { print }' "$recipe" >"$held_recipe"
echo "   $tasks array tasks, shard sizes ${sizes[*]}; task $victim is cancelled in file $((hold + 1))"

# --- A one-node Slurm on 127.0.0.1 ------------------------------------------------------------------
step "munged, slurmctld and slurmd in $work"
mkdir -p "$work/munge" "$work/state" "$work/spool"
chmod 700 "$work/munge"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/munge.key"
socket=$work/munge/munge.socket
munged -F -f --socket="$socket" --key-file="$work/munge/munge.key" \
  --log-file="$work/munge/munged.log" --pid-file="$work/munge/munged.pid" \
  --seed-file="$work/munge/munged.seed" >"$work/logs/munged.out" 2>&1 &
pids+=($!)
for ((try = 0; try < 100; try++)); do
  [[ -S $socket ]] && break
  sleep 0.1
done
[[ -S $socket ]] || fail "munged made no socket: $(cat "$work/munge/munged.log")"

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
cat >"$work/slurm.conf" <<EOF
ClusterName=talwyn
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=$(id -un)
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
MinJobAge=3600
KillWait=30
NodeName=talwyn1 NodeHostname=localhost NodeAddr=127.0.0.1 CPUs=$node_cpus State=UNKNOWN
PartitionName=local Nodes=talwyn1 Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$work/slurm.conf
slurmctld -D -i -f "$SLURM_CONF" >"$work/logs/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -N talwyn1 -f "$SLURM_CONF" >"$work/logs/slurmd.out" 2>&1 &
pids+=($!)
for ((try = 0; try < 300; try++)); do
  [[ $(sinfo -h -n talwyn1 -o %T 2>/dev/null) == idle ]] && break
  sleep 0.1
done
[[ $(sinfo -h -n talwyn1 -o %T 2>/dev/null) == idle ]] || fail "the node is not idle: $(sinfo 2>&1)"
echo "   node talwyn1 idle with $node_cpus CPUs"

# The jobs find the tool as README's script names it.
PATH=$(dirname "$cli"):$PATH
export PATH
# States of the array's tasks: "TASK STATE EXIT" lines.
task_states() {
  scontrol -o show job "$1" | sed -n 's/.*ArrayTaskId=\([0-9]*\) .*JobState=\([A-Z_]*\) .* ExitCode=\([0-9:]*\) .*/\1 \2 \3/p' |
    sort -n
}
wait_for_array() {
  while [[ -n $(squeue -h -j "$1" 2>/dev/null) ]]; do
    sleep 0.2
  done
}

# --- Run 1: the array, one task cancelled mid-file ----------------------------------------------
step "run 1: sbatch the recipe's array; scancel task $victim once it holds file $((hold + 1))"
start=$(now)
job1=$(cd "$work" && sbatch --parsable -o "$work/logs/run1-%a.out" "$held_recipe")
# Opened read-write, the FIFO does not wait for its writer; the line comes when the task holds.
exec 3<>"$held"
read -r -t 900 _ <&3 || fail "task $victim never held file $((hold + 1))"
exec 3<&-
scancel "${job1}_$victim"
wait_for_array "$job1"
run1_seconds=$(seconds_since "$start")
cp -r "$reports" "$work/reports-run1"
task_states "$job1" >"$work/states-run1"
echo "   job $job1 in $run1_seconds s; task states:"
sed 's/^/     /' "$work/states-run1"
grep -q "^$victim CANCELLED " "$work/states-run1" || fail "task $victim was not cancelled"
(($(grep -c ' COMPLETED 0:0$' "$work/states-run1") == tasks - 1)) ||
  fail "the tasks other than $victim did not all complete with 0"
hidden=$(find "$out" -name '.talwyn-*' | wc -l)
echo "   hidden files left after run 1: $hidden"

# --- Run 2: the whole array again, README's script unchanged -------------------------------------
step "run 2: sbatch the recipe's array again (--skip-existing is in it)"
start=$(now)
job2=$(cd "$work" && sbatch --parsable -o "$work/logs/run2-%a.out" "$recipe")
wait_for_array "$job2"
run2_seconds=$(seconds_since "$start")
task_states "$job2" >"$work/states-run2"
(($(grep -c ' COMPLETED 0:0$' "$work/states-run2") == tasks)) ||
  fail "run 2: not every task completed with 0: $(cat "$work/states-run2")"
echo "   job $job2 in $run2_seconds s; every task completed with 0"

# --- What the two runs left ---------------------------------------------------------------------
step "checking outputs and reports"
python3 - "$cli" "$list" "$corpus" "$out" "$work/reports-run1" "$reports" "$tasks" "$victim" \
  "$run1_seconds" "$run2_seconds" <<'EOF'
import json, os, subprocess, sys, wave

cli, list_file, corpus, out, reports1, reports, tasks, victim, t1, t2 = sys.argv[1:]
tasks, victim = int(tasks), int(victim)
inputs = [l for l in open(list_file, "rb").read().decode().split("\n") if l]
expected = {os.path.join(out, os.path.relpath(p, corpus)): p for p in inputs}
problems = []

def records(folder):
    found = {}
    for k in range(tasks):
        path = os.path.join(folder, f"{k}.jsonl")
        found[k] = [json.loads(l) for l in open(path, "rb")] if os.path.exists(path) else []
    return found

first, both = records(reports1), records(reports)
second = {k: both[k][len(first[k]):] for k in range(tasks)}
if any(both[k][:len(first[k])] != first[k] for k in range(tasks)):
    problems.append("run 2 changed the records of run 1")

# The output tree: one file per input at its place, nothing else, nothing hidden.
found = set()
for folder, dirs, names in os.walk(out):
    for name in dirs + names:
        if name.startswith("."):
            problems.append(f"hidden file left: {os.path.join(folder, name)}")
    found |= {os.path.join(folder, n) for n in names if not n.startswith(".")}
problems += [f"an output no input asked for: {p}" for p in sorted(found - set(expected))]
problems += [f"no output for {expected[p]}" for p in sorted(set(expected) - found)]

# Every output decodes whole and lasts as long as its input.
def durations(paths):
    result = {}
    for start in range(0, len(paths), 50):
        chunk = paths[start:start + 50]
        run = subprocess.run([cli, "probe", "--json", *chunk], capture_output=True)
        for line in run.stdout.splitlines():
            o = json.loads(line)
            result[o["file"]] = None if "error" in o else o["format"]["duration"]
    return result
outputs = sorted(found & set(expected))
source, made = durations(inputs), durations(outputs)
for path in outputs:
    try:
        with wave.open(path, "rb") as w:
            frames = len(w.readframes(w.getnframes())) // (w.getsampwidth() * w.getnchannels())
            if frames != w.getnframes() or frames == 0:
                problems.append(f"{path}: {frames} of {w.getnframes()} frames decode")
    except Exception as e:
        problems.append(f"{path}: does not decode: {e}")
    a, b = source.get(expected[path]), made.get(path)
    if a is None or b is None or abs(a - b) > 0.05:
        problems.append(f"{path}: lasts {b} s, its input {a} s")

# Each input converted exactly once over both runs, its last record converted or skipped.
converted, last, stopped = {}, {}, []
for run in (first, second):
    for k in range(tasks):
        for r in run[k]:
            converted[r["input"]] = converted.get(r["input"], 0) + (r["status"] == "converted")
            last[r["input"]] = r["status"]
            if r["status"] == "stopped":
                stopped.append((k, r["input"]))
            if r["shard"] != f"{k}/{tasks}":
                problems.append(f"{r['input']}: shard {r['shard']} in report {k}")
for p in inputs:
    if converted.get(p, 0) != 1:
        problems.append(f"{p}: converted {converted.get(p, 0)} times")
    if last.get(p) not in ("converted", "skipped"):
        problems.append(f"{p}: ends {last.get(p)}")
if not stopped or any(k != victim for k, _ in stopped):
    problems.append(f"the stopped records are {stopped}, not of task {victim} alone")
if any(r["status"] != "converted" for k in range(tasks) if k != victim for r in first[k]):
    problems.append("run 1: a task other than the cancelled one did not convert all")

count = lambda run, status: sum(r["status"] == status for k in range(tasks) for r in run[k])
v = {s: sum(r["status"] == s for r in first[victim]) for s in ("converted", "stopped")}
size_victim = len({r["input"] for r in both[victim]})
print(f"   files {len(inputs)}, shards {tasks}, outputs {len(found)}")
print(f"   cancelled task {victim} ({size_victim} files): run 1 reported {v['converted']} converted, "
      f"{v['stopped']} stopped, {size_victim - v['converted'] - v['stopped']} never started")
print(f"   run 1: {count(first, 'converted')} converted, {count(first, 'stopped')} stopped "
      f"in {float(t1):.1f} s")
print(f"   run 2: {count(second, 'converted')} converted, {count(second, 'skipped')} skipped, "
      f"{count(second, 'stopped') + count(second, 'failed') + count(second, 'refused')} other "
      f"in {float(t2):.1f} s")
for p in problems[:20]:
    print("   FAIL", p)
sys.exit(1 if problems else 0)
EOF
echo "   wall time of the whole script: $(seconds_since "$script_start") s"
echo "slurm array run passed"
