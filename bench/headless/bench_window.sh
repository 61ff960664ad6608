#!/bin/bash
# The window measuring against the headless program doing the same job, in
# one run: two emulators, `qvt10d` on one and the window (under Xvfb, Connect
# pressed, the Hygrometer page in front) on the other; after a warm-up, each
# process's CPU (the scheduler's count of every thread) and RSS over the same
# window, per reading.
#
#   bench/headless/bench_window.sh [--seconds 60] [--page N]   (N: the tab to show, 0 = Chart)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
bin=${QVT_BIN:-$here/build/bin}
seconds=60
page=
while [ $# -gt 0 ]; do
    case $1 in
        --seconds) seconds=$2; shift 2 ;;
        --page) page=$2; shift 2 ;;
        *) echo "usage: $0 [--seconds S] [--page N]" >&2; exit 2 ;;
    esac
done
for tool in Xvfb xdotool; do command -v $tool >/dev/null || { echo "missing $tool" >&2; exit 1; }; done
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
display=:${QVT_BENCH_DISPLAY:-93}
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
mkdir -p "$work/w" "$work/h" "$work/home"
"$bin/qvt-sim" --link "$work/pw" >/dev/null 2>&1 & pids+=($!)
"$bin/qvt-sim" --link "$work/ph" >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 50); do [ -e "$work/pw" ] && [ -e "$work/ph" ] && break; sleep 0.1; done
sleep 1
HOME=$work/home DISPLAY=$display "$bin/QVT10" --port "$work/pw" --data-dir "$work/w" >/dev/null 2>&1 & pids+=($!)
window=$!
"$bin/qvt10d" --port "$work/ph" --data-dir "$work/h" 2>/dev/null & pids+=($!)
headless=$!
main=$(DISPLAY=$display xdotool search --sync --onlyvisible --name '^QVT Series ' | head -n 1)
DISPLAY=$display xdotool windowfocus --sync "$main" key --clearmodifiers alt+p
if [ -n "$page" ]; then
    sleep 3
    DISPLAY=$display xdotool windowfocus --sync "$main" key --clearmodifiers Escape
    for _ in $(seq 6); do DISPLAY=$display xdotool key --clearmodifiers ctrl+shift+Tab; done
    for _ in $(seq "$page"); do DISPLAY=$display xdotool key --clearmodifiers ctrl+Tab; done
fi
sleep 20 # connected, identity box closed by itself or not: it does not matter to the CPU
DISPLAY=$display xdotool key --clearmodifiers Escape 2>/dev/null || true
sleep 5
cpu_ns() { local t=0; for f in /proc/$1/task/*/schedstat; do read -r a _ < "$f" && t=$((t + a)); done; echo $t; }
rss_kb() { awk '/VmRSS/ {print $2}' /proc/$1/status; }
lines() { wc -l < "$1/jrt1.txt"; }
[ -n "${QVT_BENCH_PERF:-}" ] && perf record -F 4000 --call-graph dwarf,16384 -o "$QVT_BENCH_PERF" -p $window -- sleep 10 >/dev/null 2>&1
w0=$(cpu_ns $window); h0=$(cpu_ns $headless); wl0=$(lines "$work/w"); hl0=$(lines "$work/h"); wr0=$(rss_kb $window)
sleep "$seconds"
w1=$(cpu_ns $window); h1=$(cpu_ns $headless); wl1=$(lines "$work/w"); hl1=$(lines "$work/h"); wr1=$(rss_kb $window)
wn=$((wl1 - wl0)); hn=$((hl1 - hl0))
[ "$wn" -gt 0 ] && [ "$hn" -gt 0 ] || { echo "no readings (window $wn, headless $hn)" >&2; exit 1; }
awk -v w=$((w1 - w0)) -v h=$((h1 - h0)) -v wn=$wn -v hn=$hn -v r0=$wr0 -v r1=$wr1 -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
    printf "load %s; %d readings each\n", load, wn
    printf "window:   %.3f ms CPU per reading (RSS %.1f -> %.1f MB)\n", w / wn / 1e6, r0 / 1024, r1 / 1024
    printf "headless: %.3f ms CPU per reading\n", h / hn / 1e6
    printf "window / headless: %.2f (goal <= 1.5)\n", (w / wn) / (h / hn) }'
