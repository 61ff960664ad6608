#!/usr/bin/env bash
# What one reading costs a headless instance that writes jrt1.txt and jrt1.csv:
# CPU time and system calls per reading, beside the floor (a bare POSIX poller
# doing the same exchange and the same two appends, bench_headless_floor).
# Each runs against its own qvt-sim on a pseudo-terminal, side by side; beside
# them, the floor's two wake-ups a second with no work, what waking alone costs.
#
#   bench/headless/bench_reading.sh [--seconds S] [--warmup W] [--trace-seconds T] [--bin DIR]
set -u

seconds=60
warmup=8
trace_seconds=20
here=$(cd "$(dirname "$0")" && pwd)
bindir=$here/../../build/bin

usage() {
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
    echo
    echo "  --seconds S        CPU window (default 60)"
    echo "  --warmup W         seconds from start to the first sample (default 8)"
    echo "  --trace-seconds T  system-call window under strace, after the CPU window (default 20)"
    echo "  --bin DIR          folder holding QVT10, qvt-sim and bench_headless_floor (default build/bin)"
}

posint() { [[ $2 =~ ^[1-9][0-9]*$ ]] || { echo "bench_reading: $1 needs a positive whole number, not '$2'" >&2; exit 2; }; }

while [[ $# -gt 0 ]]; do
    case $1 in
    --seconds) posint "$1" "${2-}"; seconds=$2; shift 2 ;;
    --warmup) posint "$1" "${2-}"; warmup=$2; shift 2 ;;
    --trace-seconds) posint "$1" "${2-}"; trace_seconds=$2; shift 2 ;;
    --bin) bindir=${2-}; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "bench_reading: unknown option $1" >&2; usage >&2; exit 2 ;;
    esac
done

for b in QVT10 qvt-sim bench_headless_floor; do
    [[ -x $bindir/$b ]] || { echo "bench_reading: $bindir/$b not found; build the QVT10, qvt-sim and bench_headless_floor targets or give --bin" >&2; exit 2; }
done
command -v strace >/dev/null || { echo "bench_reading: strace not installed (Debian package strace)" >&2; exit 2; }

tmp=$(mktemp -d /tmp/bench_reading.XXXXXX)
# Names of their own: someone else's `pkill QVT10` must not end these.
ln -s "$(realpath "$bindir/QVT10")" "$tmp/bench-instance"
ln -s "$(realpath "$bindir/qvt-sim")" "$tmp/bench-emulator"
ln -s "$(realpath "$bindir/bench_headless_floor")" "$tmp/bench-floor"
pids=()
sleep_pid=

cleanup() {
    trap - EXIT INT TERM
    local p
    for p in "${pids[@]}" $sleep_pid; do kill -TERM "$p" 2>/dev/null; done
    for _ in $(seq 50); do
        local alive=0
        for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
        [[ $alive == 0 ]] && break
        sleep 0.1
    done
    for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
    for p in "${pids[@]}" $sleep_pid; do wait "$p" 2>/dev/null; done
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'echo "bench_reading: interrupted" >&2; exit 130' INT TERM
die() { echo "bench_reading: $*" >&2; exit 1; }

pause() { # seconds, in the background so a TERM acts at once
    sleep "$1" &
    sleep_pid=$!
    wait $sleep_pid
    sleep_pid=
}

# Both programs poll on the whole second and write ~520 ms later: samples at
# 800 ms past a second fall between two readings, so a window of S seconds
# holds exactly S readings.
to_phase() {
    local now=${EPOCHREALTIME/./}
    local us=$(((1800000 - now % 1000000) % 1000000))
    pause "$((us / 1000000)).$(printf %06d $((us % 1000000)))"
}

# CPU of a process in nanoseconds: the scheduler's own count for every thread
# (schedstat), exact; and user+system ticks of /proc/PID/stat, coarse.
cpu_ns() {
    local total=0 t run _
    for t in /proc/"$1"/task/*/schedstat; do
        read -r run _ <"$t" 2>/dev/null && total=$((total + run))
    done
    echo $total
}
cpu_ticks() {
    local s
    s=$(<"/proc/$1/stat") || return 1
    s=${s##*) }
    local -a f
    read -r -a f <<<"$s"
    echo $((f[11] + f[12]))
}
lines() { local n=0; [[ -f $1 ]] && n=$(wc -l <"$1"); echo "$n"; }

start_pair() { # name, program...; sets device
    local name=$1
    shift
    "$tmp/bench-emulator" --link "$tmp/tty-$name" --seed 1 >/dev/null 2>"$tmp/sim-$name.log" &
    pids+=($!)
    for _ in $(seq 50); do
        [[ -L $tmp/tty-$name ]] && break
        sleep 0.1
    done
    [[ -L $tmp/tty-$name ]] || die "qvt-sim made no link: $(cat "$tmp/sim-$name.log")"
    mkdir "$tmp/$name"
}

start_pair program
"$tmp/bench-instance" --headless --port "$tmp/tty-program" --data-dir "$tmp/program" 2>"$tmp/program.events" </dev/null &
program=$!
pids+=($program)
start_pair floor
"$tmp/bench-floor" "$tmp/tty-floor" "$tmp/floor" 2>"$tmp/floor.err" </dev/null &
floor=$!
pids+=($floor)
# Below the floor: the floor's two wake-ups a second with no work at all.
"$tmp/bench-floor" --wakes-only 2>"$tmp/wakes.err" </dev/null &
wakes=$!
pids+=($wakes)

echo "warm-up ${warmup} s, CPU window ${seconds} s, system-call window ${trace_seconds} s"
pause "$warmup"
for p in $program $floor; do
    kill -0 "$p" 2>/dev/null || die "a process ended during the warm-up: $(tail -3 "$tmp/program.events" "$tmp/floor.err")"
done

hz=$(getconf CLK_TCK)
to_phase
p_ns0=$(cpu_ns $program); p_t0=$(cpu_ticks $program); p_l0=$(lines "$tmp/program/jrt1.txt")
f_ns0=$(cpu_ns $floor); f_t0=$(cpu_ticks $floor); f_l0=$(lines "$tmp/floor/jrt1.txt")
w_ns0=$(cpu_ns $wakes)
pause "$seconds"
p_ns1=$(cpu_ns $program); p_t1=$(cpu_ticks $program); p_l1=$(lines "$tmp/program/jrt1.txt")
f_ns1=$(cpu_ns $floor); f_t1=$(cpu_ticks $floor); f_l1=$(lines "$tmp/floor/jrt1.txt")
w_ns1=$(cpu_ns $wakes)

p_n=$((p_l1 - p_l0))
f_n=$((f_l1 - f_l0))
((p_n > 0)) || die "the program logged no reading in the window: $(tail -3 "$tmp/program.events")"
((f_n > 0)) || die "the floor logged no reading in the window: $(cat "$tmp/floor.err")"

# System calls of every thread, counted by strace for a window of their own
# (tracing slows the process, so it stays out of the CPU figures).
to_phase
p_s0=$(lines "$tmp/program/jrt1.txt")
f_s0=$(lines "$tmp/floor/jrt1.txt")
timeout -s INT "$trace_seconds" strace -c -f -o "$tmp/program.strace" -p $program 2>"$tmp/strace-program.err" &
tp=$!
timeout -s INT "$trace_seconds" strace -c -f -o "$tmp/floor.strace" -p $floor 2>"$tmp/strace-floor.err" &
tf=$!
wait $tp $tf
p_sn=$(($(lines "$tmp/program/jrt1.txt") - p_s0))
f_sn=$(($(lines "$tmp/floor/jrt1.txt") - f_s0))
calls() { awk '$NF == "total" { print $4 }' "$1"; }
p_calls=$(calls "$tmp/program.strace")
f_calls=$(calls "$tmp/floor.strace")
[[ -n $p_calls && -n $f_calls ]] || die "strace gave no count: $(cat "$tmp/strace-program.err" "$tmp/strace-floor.err")"

kill -0 $program 2>/dev/null || die "the program ended: $(tail -3 "$tmp/program.events")"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'; }
ms() { awk -v ns="$1" -v n="$2" 'BEGIN { printf "%.3f", ns / n / 1e6 }'; }
per() { awk -v c="$1" -v n="$2" 'BEGIN { printf "%.1f", c / n }'; }

p_cpu=$(ms $((p_ns1 - p_ns0)) $p_n)
f_cpu=$(ms $((f_ns1 - f_ns0)) $f_n)
p_sys=$(per "$p_calls" "$p_sn")
f_sys=$(per "$f_calls" "$f_sn")
echo
echo "headless reading with jrt1.txt and jrt1.csv   program   floor   program/floor   goal"
printf "CPU per reading, ms (schedstat, %d readings)  %7s  %6s  %14s   <= 0.2\n" "$p_n" "$p_cpu" "$f_cpu" "$(ratio "$p_cpu" "$f_cpu")"
printf "system calls per reading (%d readings)        %7s  %6s  %14s   <= 12\n" "$p_sn" "$p_sys" "$f_sys" "$(ratio "$p_sys" "$f_sys")"
printf "CPU per reading, ms (/proc/PID/stat, %d Hz)   %7s  %6s\n" "$hz" \
    "$(awk -v t=$((p_t1 - p_t0)) -v n=$p_n -v hz="$hz" 'BEGIN { printf "%.2f", t * 1000 / hz / n }')" \
    "$(awk -v t=$((f_t1 - f_t0)) -v n=$f_n -v hz="$hz" 'BEGIN { printf "%.2f", t * 1000 / hz / n }')"
printf "two empty wake-ups a second, no work, ms     %7s\n" "$(ms $((w_ns1 - w_ns0)) "$seconds")"
echo
echo "program: system calls per reading, by call"
awk -v n="$p_sn" 'NR > 2 && $1 ~ /^[0-9.]+$/ && $NF != "total" { c = ($5 ~ /^[0-9]+$/ && NF == 6) ? $4 : $4; printf "  %-20s %6.2f\n", $NF, c / n }' "$tmp/program.strace" | sort -k2 -nr | head -12
