#!/usr/bin/env bash
# Many headless instances on one box: N qvt-sim emulators, N `QVT10 --headless`
# publishing to one local mosquitto, one subscriber counting what arrives.
# Prints CPU and memory per instance, the broker's load and message rate, and
# any reading that is in a log but never reached the subscriber.
# Loopback only; everything runs in a temp dir that is removed at the end.
#
#   bench/headless/bench_headless.sh [--instances N] [--seconds S] [--warmup W] [--stop-at MS] [--bin DIR]
set -u

instances=20
seconds=120
warmup=10
stop_ms=800
here=$(cd "$(dirname "$0")" && pwd)
bindir=$here/../../build/bin

usage() {
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
    echo
    echo "  --instances N  instruments, emulators and program instances (default 20)"
    echo "  --seconds S    measured window after the warm-up (default 120)"
    echo "  --warmup W     seconds from start to the first sample (default 10)"
    echo "  --stop-at MS   send SIGTERM MS ms after a whole second, when the instances poll"
    echo "                 (default 800: between two cycles; below about 500 the stop falls inside a cycle)"
    echo "  --bin DIR      folder holding QVT10 and qvt-sim (default build/bin)"
}

posint() { [[ $2 =~ ^[1-9][0-9]*$ ]] || { echo "bench_headless: $1 needs a positive whole number, not '$2'" >&2; exit 2; }; }

while [[ $# -gt 0 ]]; do
    case $1 in
    --instances) posint "$1" "${2-}"; instances=$2; shift 2 ;;
    --seconds) posint "$1" "${2-}"; seconds=$2; shift 2 ;;
    --warmup) posint "$1" "${2-}"; warmup=$2; shift 2 ;;
    --stop-at) [[ ${2-} =~ ^[0-9]{1,3}$ ]] || { echo "bench_headless: --stop-at needs 0..999 ms" >&2; exit 2; }
        stop_ms=$((10#$2)); shift 2 ;;
    --bin) bindir=${2-}; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "bench_headless: unknown option $1" >&2; usage >&2; exit 2 ;;
    esac
done

qvt=$bindir/QVT10
sim=$bindir/qvt-sim
for b in "$qvt" "$sim"; do
    [[ -x $b ]] || { echo "bench_headless: $b not found; build the QVT10 and qvt-sim targets or give --bin" >&2; exit 2; }
done
for b in mosquitto mosquitto_sub; do
    command -v $b >/dev/null || { echo "bench_headless: $b not installed (Debian packages mosquitto, mosquitto-clients)" >&2; exit 2; }
done

tmp=$(mktemp -d /tmp/bench_headless.XXXXXX)
# The same binaries under names of their own: on a shared machine someone
# else's `pkill QVT10` must not end the benchmark's instances.
ln -s "$(realpath "$qvt")" "$tmp/bench-instance"
ln -s "$(realpath "$sim")" "$tmp/bench-emulator"
qvt=$tmp/bench-instance
sim=$tmp/bench-emulator
broker_pid=
sub_pid=
sleep_pid=
sim_pids=()
qvt_pids=()

# Every process we started, by its own id; then the temp dir. Runs once.
cleanup() {
    trap - EXIT INT TERM
    # The instances first, while the broker still takes their last messages.
    stop_all "${qvt_pids[@]}"
    stop_all $sub_pid "${sim_pids[@]}" $broker_pid $sleep_pid
    rm -rf "$tmp"
}
stop_all() { # TERM, up to 5 s, then KILL
    local p alive
    for p in "$@"; do kill -TERM "$p" 2>/dev/null; done
    for _ in $(seq 50); do
        alive=0
        for p in "$@"; do kill -0 "$p" 2>/dev/null && alive=1; done
        [[ $alive == 0 ]] && break
        sleep 0.1
    done
    for p in "$@"; do kill -KILL "$p" 2>/dev/null; done
    for p in "$@"; do wait "$p" 2>/dev/null; done
}
trap cleanup EXIT
trap 'echo "bench_headless: interrupted" >&2; exit 130' INT TERM

die() { echo "bench_headless: $*" >&2; exit 1; }

# Builtins only, so sampling many processes takes milliseconds, not seconds.
# Accumulated user+system CPU ticks of a process; the name field may hold spaces.
# Unique memory (private pages) is what one more instance costs; RSS also
# counts the shared libraries every instance maps.
proc_sample() { # $1 pid -> ticks, rss, uss (KiB)
    local s k v _
    ticks=0 rss=0 uss=0
    { read -r s <"/proc/$1/stat"; } 2>/dev/null || return 1
    s=${s##*) }
    local -a f
    read -r -a f <<<"$s"
    ticks=$((f[11] + f[12]))
    while read -r k v _; do
        [[ $k == VmRSS: ]] && { rss=$v; break; }
    done 2>/dev/null <"/proc/$1/status"
    while read -r k v _; do
        [[ $k == Private_Clean: || $k == Private_Dirty: ]] && uss=$((uss + v))
    done 2>/dev/null <"/proc/$1/smaps_rollup"
    return 0
}
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

hz=$(getconf CLK_TCK)

# --- broker: a free loopback port, no persistence, anonymous ------------------
port=
for _ in $(seq 10); do
    p=$((20000 + RANDOM % 40000))
    port_open $p && continue
    cat >"$tmp/mosquitto.conf" <<EOF
listener $p 127.0.0.1
allow_anonymous true
persistence false
user $(id -un)
max_queued_messages 100000
log_dest stderr
log_type error
log_type warning
EOF
    mosquitto -c "$tmp/mosquitto.conf" 2>"$tmp/mosquitto.log" &
    broker_pid=$!
    for _ in $(seq 50); do
        port_open $p && break
        kill -0 $broker_pid 2>/dev/null || break
        sleep 0.1
    done
    if port_open $p && kill -0 $broker_pid 2>/dev/null; then
        port=$p
        break
    fi
    kill $broker_pid 2>/dev/null
    wait $broker_pid 2>/dev/null
    broker_pid=
done
[[ -n $port ]] || die "mosquitto would not start on a loopback port: $(tail -3 "$tmp/mosquitto.log")"

# The subscriber at QoS 1, as a dashboard that must not miss a reading would.
mosquitto_sub -h 127.0.0.1 -p "$port" -q 1 -t 'qvt/+/reading' -v >"$tmp/messages" 2>"$tmp/sub.log" &
sub_pid=$!
sleep 0.5
kill -0 $sub_pid 2>/dev/null || die "mosquitto_sub failed: $(cat "$tmp/sub.log")"

# --- emulators ---------------------------------------------------------------
for ((i = 0; i < instances; i++)); do
    "$sim" --link "$tmp/tty$i" --serial $((1000 + i)) --seed $((i + 1)) >/dev/null 2>"$tmp/sim$i.log" &
    sim_pids+=($!)
done
for ((i = 0; i < instances; i++)); do
    for _ in $(seq 50); do
        [[ -L $tmp/tty$i ]] && break
        sleep 0.1
    done
    [[ -L $tmp/tty$i ]] || die "qvt-sim $i made no link: $(cat "$tmp/sim$i.log")"
done

# --- program instances -------------------------------------------------------
for ((i = 0; i < instances; i++)); do
    mkdir "$tmp/d$i"
    "$qvt" --headless --port "$tmp/tty$i" --data-dir "$tmp/d$i" --mqtt "mqtt://127.0.0.1:$port" \
        2>"$tmp/d$i/events.log" </dev/null &
    qvt_pids+=($!)
done

echo "instances $instances, broker 127.0.0.1:$port, warm-up ${warmup} s, window ${seconds} s"
# Sleeping in the background lets a TERM to this script act at once.
pause() {
    [[ $1 == -* ]] && return
    sleep "$1" &
    sleep_pid=$!
    wait $sleep_pid
    sleep_pid=
}
pause "$warmup"

for ((i = 0; i < instances; i++)); do
    kill -0 "${qvt_pids[$i]}" 2>/dev/null || die "instance $i ended during the warm-up: $(tail -3 "$tmp/d$i/events.log")"
done

# Samples: CPU ticks at both ends, memory at the end. A process gone (ended
# by itself or killed by someone else) is counted, not averaged in.
one() { # kind index pid
    if proc_sample "$3"; then echo "$1 $2 $ticks $rss $uss"; else echo "$1 $2 gone 0 0"; fi
}
sample() { # $1: output file
    local i
    {
        # Time and messages first: the processes follow in the same order each
        # time, so each one's interval is the window give or take a few ms.
        echo "time 0 $EPOCHREALTIME 0"
        local n=0 _
        while read -r _; do ((n++)); done <"$tmp/messages"
        echo "msgs 0 $n 0"
        for ((i = 0; i < instances; i++)); do
            one qvt $i "${qvt_pids[$i]}"
            one sim $i "${sim_pids[$i]}"
        done
        one broker 0 $broker_pid
        one sub 0 $sub_pid
        local -a st
        read -r -a st </proc/stat # the whole machine, other work included
        echo "host 0 $((st[1] + st[2] + st[3] + st[6] + st[7] + st[8])) $((st[1] + st[2] + st[3] + st[4] + st[5] + st[6] + st[7] + st[8]))"
    } >"$1"
}
# Every instance polls at the whole second of the wall clock, so sampling at
# the half second and measuring whole seconds gives exactly N readings each.
to_phase() { # $1: ms after the whole second
    local us=${EPOCHREALTIME#*.}
    us=$((10#$us))
    local wait=$(((2000000 + $1 * 1000 - us) % 1000000))
    pause "$(printf '0.%06d' "$wait")"
}
to_phase 500
sample "$tmp/start"
read -r _ _ t0 _ < <(grep '^time' "$tmp/start")
pause "$(awk -v t0="$t0" -v now="$EPOCHREALTIME" -v s="$seconds" 'BEGIN { printf "%.6f", t0 + s - now }')"
sample "$tmp/end"
load=$(cut -d' ' -f1-3 /proc/loadavg)

# --- stop the instances, let them write and publish what they hold ------------
to_phase "$stop_ms"
early=()
for ((i = 0; i < instances; i++)); do
    kill -0 "${qvt_pids[$i]}" 2>/dev/null && early+=(0) || early+=(1)
done
for p in "${qvt_pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
codes=()
for ((i = 0; i < instances; i++)); do
    p=${qvt_pids[$i]}
    for _ in $(seq 150); do
        kill -0 "$p" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$p" 2>/dev/null; then
        kill -KILL "$p" 2>/dev/null
        wait "$p" 2>/dev/null
        codes+=("hung")
    else
        wait "$p"
        codes+=($?)
    fi
done
qvt_pids=()
sleep 1 # the last acknowledged messages on their way to the subscriber

# --- figures -----------------------------------------------------------------
echo
read -r _ _ t1 _ < <(grep '^time' "$tmp/end")
awk -v hz="$hz" -v wall="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" -v n="$instances" '
    FNR == NR { t[$1, $2] = $3; next }
    {
        key = $1 SUBSEP $2
        d = $3 - t[key]
        if ($1 == "msgs") { msgs = d; next }
        if ($1 == "host" || $1 == "time") next
        if ($3 == "gone" || t[key] == "gone") { gone[$1]++; next }
        cpu = 100 * d / hz / wall
        k = $1; c[k] += cpu; r[k] += $4; u[k] += $5; cnt[k]++
        if (cpu > cmax[k]) cmax[k] = cpu
        if ($4 > rmax[k]) rmax[k] = $4
    }
    END {
        printf "window %.1f s\n", wall
        printf "%-22s %10s %10s %12s %12s %12s %12s\n", "", "CPU% mean", "CPU% max", "RSS MiB mean", "RSS MiB max",
            "USS MiB mean", "CPU% sum"
        split("qvt sim broker sub", order, " ")
        name["qvt"] = "QVT10 --headless"; name["sim"] = "qvt-sim"; name["broker"] = "mosquitto"; name["sub"] = "mosquitto_sub"
        for (j = 1; j <= 4; j++) {
            k = order[j]
            if (gone[k])
                printf "%-22s %d ended before the end of the window: left out below\n", name[k], gone[k]
        }
        for (j = 1; j <= 4; j++) {
            k = order[j]
            if (!cnt[k]) continue
            printf "%-22s %10.2f %10.2f %12.1f %12.1f %12.1f %12.1f\n", name[k] " (" cnt[k] ")", c[k] / cnt[k], cmax[k],
                r[k] / cnt[k] / 1024, rmax[k] / 1024, u[k] / cnt[k] / 1024, c[k]
        }
        printf "messages received      %d in %.1f s: %.2f /s (expected %d /s at 1 Hz each: %.1f%%)\n", msgs, wall, msgs / wall, n,
            100 * msgs / wall / n
        if (msgs > 0 && !gone["qvt"] && !gone["sim"])
            printf "CPU per reading        QVT10 %.2f ms, qvt-sim %.2f ms, mosquitto %.3f ms (one publish in, one out)\n",
                10 * c["qvt"] * wall / msgs, 10 * c["sim"] * wall / msgs, 10 * c["broker"] * wall / msgs
    }' "$tmp/start" "$tmp/end"
read -r _ _ hb0 ht0 < <(grep '^host' "$tmp/start")
read -r _ _ hb1 ht1 < <(grep '^host' "$tmp/end")
awk -v b=$((hb1 - hb0)) -v t=$((ht1 - ht0)) -v l="$load" 'BEGIN {
    printf "whole machine          %.0f%% of all cores busy (includes other work), load average %s\n", 100 * b / t, l }'

# Per instance: lines in its log vs distinct readings that reached the subscriber.
echo
missing_total=0
dup_total=0
bad=0
for ((i = 0; i < instances; i++)); do
    serial=$((1000 + i))
    lines=0
    [[ -f $tmp/d$i/jrt1.txt ]] && lines=$(wc -l <"$tmp/d$i/jrt1.txt")
    read -r got distinct maxline < <(awk -v topic="qvt/$serial/reading" '
        $1 == topic && match($0, /"line":[0-9]+/) {
            l = substr($0, RSTART + 7, RLENGTH - 7) + 0; n++
            if (!(l in seen)) { seen[l] = 1; d++ }
            if (l > m) m = l
        }
        END { print n + 0, d + 0, m + 0 }' "$tmp/messages")
    missing=$((lines - distinct))
    ((missing < 0)) && missing=0
    dup=$((got - distinct))
    missing_total=$((missing_total + missing))
    dup_total=$((dup_total + dup))
    code=${codes[$i]}
    if ((missing > 0 || dup > 0 || early[i])) || [[ $code != 0 ]] || ((maxline != lines)); then
        bad=1
        echo -n "instance $i serial $serial: $lines log lines, $distinct published ($got messages, highest line $maxline), exit $code"
        ((early[i])) && echo -n ", ENDED BEFORE OUR SIGTERM"
        echo
        grep -v -e ' searching' -e ' identified' -e ' version' -e ' settings' -e ' connected' "$tmp/d$i/events.log" | head -5 | sed 's/^/    /'
    fi
done
total_lines=$(cat "$tmp"/d*/jrt1.txt 2>/dev/null | wc -l)
# Sizes, for disk per day and network per instrument.
awk '{ b += length($0) - length($1) - 1; n++ } END { if (n) printf "message payload        %.0f bytes mean\n", b / n }' "$tmp/messages"
for f in jrt1.txt jrt1.csv; do
    cat "$tmp"/d*/$f 2>/dev/null | awk -v f=$f '{ b += length($0) + 1; n++ }
        END { if (n) printf "%-22s %.0f bytes a line: %.1f MB a day per instrument at 1 Hz\n", f, b / n, b / n * 86400 / 1e6 }'
done
echo "log lines $total_lines in all, readings missing at the subscriber: $missing_total, duplicates: $dup_total"
[[ $bad == 0 ]] && echo "every instance ran to the end, exited 0, and every log line arrived exactly once"
if grep -qv 'should not be run as root' "$tmp/mosquitto.log"; then
    echo "mosquitto said:"
    grep -v 'should not be run as root' "$tmp/mosquitto.log" | head -5 | sed 's/^/    /'
fi
exit $bad
