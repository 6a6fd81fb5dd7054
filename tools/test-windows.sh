#!/bin/sh
# Tests the Windows build (tools/build-windows.sh) under Wine 8. Every Wine run happens in
# a private network namespace with only loopback up, under a time-out, in a Wine prefix
# of its own under build/windows/wine, where a crash ends the program at once instead of
# starting Wine's debugger.
#   1. the Windows test program (engine tests, the Windows host driving Korvalin.vst3,
#      version resources, the settings file's place), headless: Wine's null graphics driver;
#   2. Korvalin.exe under Xvfb: its window shows the editor, and it keeps its settings in
#      %APPDATA%\Korvalin\Korvalin.settings, the plug-in's file.
set -eu
cd "$(dirname "$0")/.."
root="$PWD"
out="$root/build/windows"
artefacts="$out/build/targets/Korvalin_artefacts/Release"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="    # no Mono or Gecko installer

# Runs a command with WINEPREFIX set, in a private network, under a time-out. Wine's
# sockets belong to the prefix's Wine server, so that server must start inside the same
# network: one left over from a run that timed out is stopped first, and each run stops
# its own before its network goes.
in_wine()    # prefix, seconds, command...
{
    prefix="$1"; seconds="$2"; shift 2
    WINEPREFIX="$prefix" WINESERVER="$wineserver" \
        timeout --kill-after=10 "$seconds" tools/in-private-network.sh \
        sh -c '"$WINESERVER" -k 2>/dev/null; "$@"; status=$?; "$WINESERVER" -k 2>/dev/null; exit $status' sh "$@"
}

# A prefix of its own for each kind of run, made once and kept (about 10 s and 700 MB).
make_prefix()    # folder, graphics driver ("null" or "x11")
{
    [ -f "$1/.korvalin-ready" ] && return 0
    rm -rf "$1"
    mkdir -p "$1"
    echo "Making the Wine prefix $1..."
    aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
    in_wine "$1" 300 sh -c "
        '$wine' wineboot --init >/dev/null 2>&1 && '$wineserver' -w &&
        '$wine' reg add '$aedebug' /v Debugger /d no-crash-debugger.exe /f >/dev/null &&
        '$wine' reg add '$aedebug' /v Auto /d 1 /f >/dev/null &&
        if [ '$2' = null ]; then '$wine' reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null; fi"
    touch "$1/.korvalin-ready"
}

#------------------------------------------------------------------------------
# Korvalin.exe on the virtual screen; called by the part below, inside the private network
# and xvfb-run. Wine 8 paints the window once and never again, so the check reads that
# first picture and closes the window without clicking anything.
if [ "${1:-}" = --inside-standalone-check ]; then
    "$wine" "$artefacts/Standalone/Korvalin.exe" > "$out/standalone.log" 2>&1 &
    program=$!
    window=""

    for _ in $(seq 120); do
        window=$(xwininfo -root -tree 2>/dev/null | awk '/"Korvalin": \("korvalin.exe"/ {
                     if (match ($0, /[0-9]+x[0-9]+\+/)) {
                         split (substr ($0, RSTART, RLENGTH - 1), wh, "x")
                         if (wh[1] >= 300 && wh[2] >= 200) { print $1; exit } } }')
        [ -n "$window" ] && break
        sleep 0.5
    done

    if [ -z "$window" ]; then
        echo "Korvalin.exe showed no window"
        exit 1
    fi

    xwininfo -id "$window" | grep -E 'Width|Height|Map State'
    sleep 3    # its first (and only) paint

    # The editor's title badge is a block of its accent colour, 0xe94560; xwd writes
    # 32-bit pixels least significant byte first.
    accent=$(xwd -silent -id "$window" | od -An -v -tx1 | tr -s ' \n' '  ' | grep -o '60 45 e9' | wc -l)
    echo "accent pixels in the window: $accent"

    # Asked to close, as its close button would, it goes through its clean exit; asked
    # again while it still runs, as a user would click again. Not with taskkill: that
    # also closes JUCE's hidden message window, after which the program cannot quit.
    for _ in $(seq 30); do
        kill -0 "$program" 2>/dev/null || break
        "$wine" "$out/build/tests/windows/close-window.exe" Korvalin > /dev/null 2>&1 || true
        sleep 2
    done

    if kill -0 "$program" 2>/dev/null; then
        echo "Korvalin.exe did not exit when its window was closed"
        exit 1
    fi

    [ "$accent" -ge 1000 ] || { echo "the window does not show the editor"; exit 1; }
    exit 0
fi

failed=0

#------------------------------------------------------------------------------
echo "== Windows test program (Wine, null graphics driver)"
engine_prefix="$out/wine/engine"
make_prefix "$engine_prefix" null

# Statically linked: every DLL the two files import is one of Windows' own, which a Wine
# prefix holds in system32; none is the MinGW runtime's or a library's (Wine has a zlib1.dll
# of its own there, Windows does not).
for file in "$artefacts/Standalone/Korvalin.exe" "$artefacts/VST3/Korvalin.vst3/Contents/x86_64-win/Korvalin.vst3"; do
    for dll in $(x86_64-w64-mingw32-objdump -p "$file" | awk '/DLL Name:/ { print tolower ($3) }'); do
        if [ ! -e "$engine_prefix/drive_c/windows/system32/$dll" ] || [ -z "${dll##lib*}" ] || [ "$dll" = zlib1.dll ]; then
            echo "$(basename "$file") needs $dll, which is not one of Windows' own DLLs"
            failed=1
        fi
    done
done
tests="$out/build/tests/windows/korvalin_tests_artefacts/Release/korvalin_tests.exe"
results="$out/test-results.xml"
rm -f "$results"

if in_wine "$engine_prefix" 600 "$wine" "$tests" --gtest_output="xml:Z:$results" --gtest_color=no; then
    echo "Windows test program: passed"
else
    echo "Windows test program: FAILED (exit status $?)"
    failed=1
fi

#------------------------------------------------------------------------------
echo "== Korvalin.exe (Wine, Xvfb)"
standalone_prefix="$out/wine/standalone"
make_prefix "$standalone_prefix" x11

# The settings file of the prefix's user, seeded with a lamp address that only the plug-in's
# settings code writes: the program has to keep it, and add its window's keys to it.
user_dir=$(find "$standalone_prefix/drive_c/users" -mindepth 1 -maxdepth 1 ! -name Public | head -n 1)
roaming="$user_dir/AppData/Roaming"
rm -rf "$roaming/Korvalin"
mkdir -p "$roaming/Korvalin"
settings="$roaming/Korvalin/Korvalin.settings"
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '' '<PROPERTIES>' \
    '  <VALUE name="ip" val="127.0.0.1"/>' '  <VALUE name="bright" val="40"/>' '</PROPERTIES>' > "$settings"

if in_wine "$standalone_prefix" 180 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
       "$root/tools/test-windows.sh" --inside-standalone-check \
   && grep -q '<VALUE name="ip" val="127.0.0.1"/>' "$settings" \
   && grep -q '<VALUE name="bright" val="40"/>' "$settings" \
   && grep -q '<VALUE name="windowX"' "$settings" \
   && [ "$(find "$standalone_prefix/drive_c" -name Korvalin.settings)" = "$settings" ]; then
    echo "Korvalin.exe: passed (showed its editor; kept its settings in %APPDATA%\\Korvalin\\Korvalin.settings)"
else
    echo "Korvalin.exe: FAILED"
    echo "-- $settings:"; cat "$settings" || true
    echo "-- settings files in the prefix:"; find "$standalone_prefix/drive_c" -name Korvalin.settings
    echo "-- program output:"; tail -n 20 "$out/standalone.log" || true
    failed=1
fi

exit $failed
