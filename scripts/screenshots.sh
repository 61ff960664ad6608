#!/bin/bash
# Screenshots of every page of the window against the emulator, under Xvfb:
# 1280x1024, 1024x768, twice the scale and a dark palette, each in Polish and
# in English, with the chart at a minute, an hour, a day and a week of
# readings (files made by chart-span-file.py, loaded with "Wczytaj wykres"),
# the live chart with the relative humidity on its right-hand axis, the chart
# in its own window filling the screen, the settings confirmation, a field's
# input error, the logger's records table, the help, the events and the
# question asked when the window is closed while measuring.
#
#   scripts/screenshots.sh [OUTPUT-FOLDER]      (default: screenshots/)
#   QVT_SCREENSHOT_RUNS="1280x1024-pl dark-en"  only these runs
#
# Needs the built QVT10 and qvt-sim (build/bin), Xvfb, xdotool and ImageMagick's import.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bin=${QVT_BIN:-$here/build/bin}
out=$(realpath -m "${1:-$here/screenshots}")
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install -y xvfb xdotool imagemagick" >&2; exit 1; }
done
for program in QVT10 qvt-sim; do
    [ -x "$bin/$program" ] || { echo "missing $bin/$program: build it first" >&2; exit 1; }
done
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

display=:${QVT_SCREENSHOT_DISPLAY:-97}

# The chart's spans: name, seconds, seconds between readings.
spans=("1min 60 1" "1h 3600 5" "1day 86400 60" "1week 604800 300")
for span in "${spans[@]}"; do
    set -- $span
    python3 "$here/scripts/chart-span-file.py" "$2" "$3" "$work/span-$1.csv"
done
page=2 # the Hygrometer page is in front at start

shot() {
    sleep "${2:-1}"
    import -display "$display" -window root "$out/$prefix-$1.png"
    echo "$out/$prefix-$1.png"
}

# Without a window manager nothing gives the focus back when a box closes:
# every key goes to a window named outright (the main one by default).
key() {
    DISPLAY=$display xdotool windowfocus --sync "${target:-$main}" 2>/dev/null || true
    DISPLAY=$display xdotool key --clearmodifiers "$@"
    sleep 0.4
}

# The newest window other than the main one (a box or a dialog), by its title.
window_named() { DISPLAY=$display xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -v "^$main\$" | tail -n 1; }

# Pages in tab order: 0 Wykres, 1 Ustawienia, 2 Higrometr, 3 Rejestrator, 4 Wilgotność, 5 Kalibracja, 6 Alarmy.
to_page() {
    while [ "$page" -ne "$1" ]; do
        key ctrl+Tab
        page=$(( (page + 1) % 7 ))
    done
    sleep 0.5
}

# Closes every box and dialog in front of the main window.
dismiss() {
    local id
    for id in $(DISPLAY=$display xdotool search --onlyvisible --name '.' 2>/dev/null); do
        [ "$id" = "$main" ] && continue
        target=$id key Escape
    done
    sleep 0.3
}

run() {
    prefix=$1-$5 size=$2 scale=$3 theme=$4 lang=$5
    if [ -n "${QVT_SCREENSHOT_RUNS:-}" ] && [[ " $QVT_SCREENSHOT_RUNS " != *" $prefix "* ]]; then return; fi
    local data=$work/$prefix
    mkdir -p "$data/home"
    local records='Rekordy rejestratora'
    [ "$lang" = en ] && records='Logger records'

    Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    local xvfb=$!
    sleep 1.5
    "$bin/qvt-sim" --link "$data/port" --settle-after 60 >"$data/sim.out" 2>&1 &
    pids+=($!)
    local sim=$!
    for _ in $(seq 50); do [ -e "$data/port" ] && break; sleep 0.1; done
    [ -n "${logged:-}" ] && cp "$logged" "$data/logged.txt"
    # A home of its own: the language and the folder are remembered there.
    HOME=$data/home DISPLAY=$display QT_SCALE_FACTOR=$scale GTK_THEME=$theme "$bin/QVT10" --port "$data/port" \
        --data-dir "$data" --language "$lang" >"$data/window.out" 2>&1 &
    pids+=($!)
    local window=$!
    main=$(DISPLAY=$display xdotool search --sync --onlyvisible --name '^QVT Series ' | head -n 1)
    page=2
    shot hygrometer-start 2
    key alt+p
    sleep 5
    shot hygrometer-connected 0 # the identity box
    dismiss
    sleep 8
    shot hygrometer-measuring 0
    sleep 12
    to_page 0; shot chart-live-rh
    # Each span from a file, shown as loaded until Live.
    for span in "${spans[@]}"; do
        set -- $span
        to_page 2
        key alt+w
        sleep 1.5
        target=$(window_named '.') key ctrl+a
        DISPLAY=$display xdotool type --delay 20 "$work/span-$1.csv"
        target=$(window_named '.') key Return
        sleep 2
        dismiss
        to_page 0; shot "chart-$1"
    done
    # The chart in its own window, as large as the screen.
    key F11
    sleep 1.5
    local own
    own=$(window_named '.')
    if [ -n "$own" ]; then
        DISPLAY=$display xdotool windowmove "$own" 0 0 windowsize "$own" 100% 100%
        shot chart-window 1.5
        target=$own key F11
    fi
    key Home
    to_page 1; shot settings
    # The confirmation: a pressure of 99 bar (the fourth field) and a save.
    key Tab Tab Tab ctrl+a
    DISPLAY=$display xdotool type --delay 50 "99"
    key alt+z
    shot settings-confirmation
    dismiss
    # A value that is no number: the error names the field. Round the pages
    # once, so the focus starts at the page's first field again.
    to_page 2; to_page 1
    key Tab Tab Tab ctrl+a
    DISPLAY=$display xdotool type --delay 50 "abc"
    key alt+z
    shot settings-field-error
    dismiss
    to_page 3; shot logger
    if [ -z "${logged:-}" ]; then
        key alt+z # the dump: a minute or so, then the records table opens by itself
        for _ in $(seq 120); do [ -n "$(window_named "$records")" ] && break; sleep 1; done
    else
        key alt+t
    fi
    shot logger-records 2
    if [ -z "${logged:-}" ] && [ -s "$data/logged.txt" ]; then logged=$work/logged.txt; cp "$data/logged.txt" "$logged"; fi
    dismiss
    to_page 4; shot humidity
    to_page 5; shot calibration
    to_page 6; shot alarms
    key F1; shot help
    dismiss
    to_page 2
    key alt+d; shot events
    dismiss
    # Closing while measuring asks first; Escape is Cancel.
    python3 "$here/scripts/wm-close.py" "$display" "$main"
    shot close-prompt 1.5
    dismiss
    kill "$window" "$sim" "$xvfb" 2>/dev/null || true
    wait "$window" "$sim" "$xvfb" 2>/dev/null || true
    sleep 1
}

logged=
for lang in pl en; do
    run 1280x1024 1280x1024 1 "" $lang
    run 1024x768 1024x768 1 "" $lang
    run scale2 1920x1280 2 "" $lang
    run dark 1280x1024 1 Adwaita:dark $lang
done
echo "Screenshots in $out"
