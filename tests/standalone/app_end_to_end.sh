#!/usr/bin/env bash
# End-to-end run of orvix-app on JACK's dummy back end under the test's X display, from a fresh home and
# without XDG_RUNTIME_DIR: the program opens the running JACK server, a second start hands over and exits
# without a second window, and SIGTERM ends it cleanly with the settings a first start writes.
# Usage: app_end_to_end.sh <orvix-app> <scratch folder>
set -uo pipefail
app="$1"
scratch="$2/app-e2e-$$"
rm -rf "$scratch"
mkdir -p "$scratch"
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config"
# The single-instance lock must work without a runtime folder too (it then lives under the cache).
unset XDG_RUNTIME_DIR XDG_CACHE_HOME
export JACK_DEFAULT_SERVER="orvix-test-$$"
export JACK_NO_AUDIO_RESERVATION=1

fail() {
    echo "FAIL: $*"
    for log in jackd app; do
        [ -s "$scratch/$log.log" ] && echo "--- last lines of $log.log:" && tail -n 15 "$scratch/$log.log"
    done
    cleanup
    exit 1
}
cleanup() {
    [ -n "${app_pid:-}" ] && kill -KILL "$app_pid" 2>/dev/null
    if [ -n "${jack_pid:-}" ] && kill -TERM "$jack_pid" 2>/dev/null; then
        # A server that does not end within seconds is ended: the run reports what it found, not a hang.
        for ((i = 0; i < 50; i++)); do
            kill -0 "$jack_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$jack_pid" 2>/dev/null && echo "note: the JACK server did not end on SIGTERM" && kill -KILL "$jack_pid"
        wait "$jack_pid" 2>/dev/null
    fi
    rm -rf "$scratch"
}

# Polls a command until it succeeds or the time-out (in tenths of a second) runs out. Each try of the
# command (a JACK or X client: either can block on a busy server) gets a few seconds.
wait_for() {
    local tenths="$1"; shift
    for ((i = 0; i < tenths; i++)); do
        timeout -k 1 5 "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# The number of windows with the program's title. xdotool's search ends with an X error when a window it is
# looking at goes meanwhile (another program's, on a shared display), and then counts none: asked again.
count_windows() {
    for ((i = 0; i < 20; i++)); do
        timeout -k 1 5 xdotool search --name '^KV Orvix$' >"$scratch/windows" 2>"$scratch/windows.err"
        grep -q "X Error" "$scratch/windows.err" || break
        sleep 0.1
    done
    wc -l <"$scratch/windows"
}

jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 512 >"$scratch/jackd.log" 2>&1 &
jack_pid=$!
wait_for 100 jack_lsp || fail "the JACK dummy server did not start"

# A fresh home: no settings file, so the run shows what a first start writes.
"$app" >"$scratch/app.log" 2>&1 &
app_pid=$!
wait_for 150 bash -c "jack_lsp | grep -q 'KV Orvix'" || fail "no 'KV Orvix' ports in JACK: $(timeout 5 jack_lsp | tr '\n' ' ')"
wait_for 100 bash -c "xdotool search --name '^KV Orvix$' | grep -q ." || fail "no main window"

start=$(date +%s)
timeout -k 2 5 "$app" >"$scratch/second.log" 2>&1
second_rc=$?
[ "$second_rc" -eq 0 ] || fail "the second start ended with $second_rc"
[ $(( $(date +%s) - start )) -le 5 ] || fail "the second start took too long"
windows=$(count_windows)
[ "$windows" -eq 1 ] || fail "expected one window, found $windows"
kill -0 "$app_pid" || fail "the first instance ended"

kill -TERM "$app_pid"
wait_for 100 bash -c "! kill -0 $app_pid" || fail "SIGTERM did not end the program"
wait "$app_pid"
rc=$?
app_pid=
[ "$rc" -eq 0 ] || fail "the program exited with $rc"

cfg="$XDG_CONFIG_HOME/Korvane/KV_Orvix_app.cfg"
[ -f "$cfg" ] || fail "no settings file"
for key in shouldMuteInput filterState posX posY; do
    grep -q "name=\"$key\"" "$cfg" || fail "settings key $key missing"
done
# No device was chosen in the audio settings, so no device setup is stored.
! grep -q 'name="audioSetup"' "$cfg" || fail "a device setup was stored though none was chosen"
grep -q 'name="shouldMuteInput" val="1"' "$cfg" || fail "the input is not muted at first start"
[ "$(stat -c %a "$HOME/.cache/Korvane/run")" = 700 ] || fail "the lock folder is not private"

cleanup
echo "orvix-app end to end: 1 passed, 0 failed"
