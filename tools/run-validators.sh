#!/bin/sh
# Checks the built plug-in (build/tests, from tools/run-tests.sh) with two third-party
# validators, as hosts and plug-in vendors check theirs:
# - pluginval at strictness level 10, editor tests included, on a virtual screen;
# - the VST 3 SDK's own validator in extensive mode (-e).
# Both run in a private network with only loopback and a throw-away HOME, so nothing the
# plug-in sends leaves the machine and no settings file of yours is touched.
#
# The validators are not part of the project. They are taken from ../shared/validators
# beside this clone (or from $KORVALIN_VALIDATORS); without that folder they are skipped
# and this succeeds. $KORVALIN_VST3 names another bundle to check. Any failure of either
# fails the run. Their logs are kept in build/tests/validators.
set -eu
cd "$(dirname "$0")/.."

validators="${KORVALIN_VALIDATORS:-../shared/validators}"
bundle="${KORVALIN_VST3:-build/tests/targets/Korvalin_artefacts/Debug/VST3/Korvalin.vst3}"

if [ ! -d "$validators" ]; then
    echo "Plug-in validators skipped: there is no folder $validators."
    exit 0
fi

for tool in pluginval vst3-validator; do
    if [ ! -x "$validators/$tool" ]; then
        echo "FAILED: $validators has no $tool." >&2
        exit 1
    fi
done

if [ ! -d "$bundle" ]; then
    echo "FAILED: no plug-in at $bundle; build it first (tools/run-tests.sh)." >&2
    exit 1
fi

logs=build/tests/validators
mkdir -p "$logs"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# Runs a command with the throw-away HOME in a private network; its output goes to the
# log and its exit status is printed, so that a failure is seen even when output lies.
run_logged() {
    log="$1"
    shift
    status=0
    rm -rf "$home" && mkdir -p "$home"
    HOME="$home" tools/in-private-network.sh "$@" > "$log" 2>&1 || status=$?
    return "$status"
}

failed=0

# pluginval: it exits 0, and every group of tests it starts it also completes (in this
# mode it prints no closing verdict of its own, and a crash can cut the output short).
echo "pluginval, strictness level 10, with its editor tests..."
pluginval_status=0
run_logged "$logs/pluginval.log" xvfb-run -a "$validators/pluginval" \
    --strictness-level 10 --validate-in-process --validate "$bundle" || pluginval_status=$?

pluginval_groups=$(awk '
    /^Starting tests in: / { if (open != "") bad = 1; open = substr ($0, 20); sub (/\.\.\.$/, "", open); started++ }
    /^Completed tests in / { if (substr ($0, 20) != open) bad = 1; else completed++; open = "" }
    END { if (open != "" || bad || started == 0 || started != completed) print "incomplete"; else print completed }
' "$logs/pluginval.log")

if [ "$pluginval_status" -eq 0 ] && [ "$pluginval_groups" != incomplete ]; then
    echo "pluginval passed: $pluginval_groups groups of tests completed."
else
    echo "FAILED: pluginval (exit status $pluginval_status, groups of tests: $pluginval_groups). Its output:" >&2
    cat "$logs/pluginval.log" >&2
    failed=1
fi

# The SDK validator: its last line (after the rule beneath it) reads
# "Result: N tests passed, 0 tests failed".
echo "VST 3 SDK validator, extensive mode..."
sdk_status=0
run_logged "$logs/vst3-validator.log" "$validators/vst3-validator" -e "$bundle" || sdk_status=$?

sdk_result=$(grep -v -e '^-*$' "$logs/vst3-validator.log" | tail -n 1)

if [ "$sdk_status" -eq 0 ] && echo "$sdk_result" | grep -q -E '^Result: [1-9][0-9]* tests passed, 0 tests failed$'; then
    echo "VST 3 SDK validator passed: $sdk_result"
else
    echo "FAILED: VST 3 SDK validator (exit status $sdk_status, \"$sdk_result\"). What failed:" >&2
    grep -B 3 -e 'Failed\]' -e '^ERROR' "$logs/vst3-validator.log" >&2 || cat "$logs/vst3-validator.log" >&2
    failed=1
fi

exit "$failed"
