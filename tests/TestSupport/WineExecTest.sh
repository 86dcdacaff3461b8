#!/usr/bin/env bash
# The runner's start-again rule: a test process that ended before its main
# began is started again, at most three times in all, and says so; one that
# reached its main and failed is not; outside a test run nothing is.
#   WineExecTest.sh WINE-EXEC PROBE.exe
set -u
runner=$1
probe=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
count=$folder/early-ends
export VT_PROBE_EARLY_ENDS="Z:${count//\//\\}"
passed=0
failed=0

# check NAME EARLY-ENDS TEST-NAME ARGUMENT WANTED-CODE LEFT-COUNT WANTED-LINES...
# A line starting with "!" must not be in the output.
check() {
    local name=$1 early=$2 test=$3 argument=$4 code=$5 left=$6
    shift 6
    echo "$early" > "$count"
    local output rc fault=
    output=$(VT_TEST_NAME=$test "$runner" "$probe" $argument 2>&1)
    rc=$?
    [ "$rc" = "$code" ] || fault="$fault; code $rc, not $code"
    [ "$(tr -d ' \r\n' < "$count")" = "$left" ] || fault="$fault; the count left is $(cat "$count"), not $left"
    local line
    for line in "$@"; do
        if [ "${line:0:1}" = "!" ]; then
            grep -Fq -- "${line:1}" <<< "$output" && fault="$fault; says \"${line:1}\""
        else
            grep -Fq -- "$line" <<< "$output" || fault="$fault; does not say \"$line\""
        fi
    done
    if [ -z "$fault" ]; then
        echo "[       OK ] $name"
        passed=$((passed + 1))
    else
        echo "[  FAILED  ] $name${fault}"
        echo "$output" | sed 's/^/    | /'
        failed=$((failed + 1))
    fi
}

check "AStartThatEndsBeforeMainIsMadeAgain" 1 WineExec "" 0 0 \
    "ended with code 1 before its main began" "attempt 2 of 3" "the probe ran" "!attempt 3 of 3"
check "AtMostThreeStartsInAll" 5 WineExec "" 1 2 \
    "attempt 2 of 3" "attempt 3 of 3" "!attempt 4" \
    "wrote nothing at all before it ended with code 1; it never reached its main"
check "AProgramThatReachedItsMainIsNotStartedAgain" 0 WineExec quiet-failure 1 0 \
    "!started again" "wrote nothing at all before it ended with code 1; it reached its main"
check "OutsideATestRunNothingIsStartedAgain" 1 "" "" 1 0 "!started again"
# What the wineserver wrote while a failing test process ran is shown.
source "$(dirname "$runner")/common.sh"
server_log=$(vt_wineserver_log "$(vt_test_arch)")
check "TheServersLinesOfAFailedRunAreShown" 0 WineExec "server-says Z:${server_log//\//\\}" 1 0 \
    "the wineserver wrote while" "  probe: a line of the server's log" "!started again"
check "AndNotOfARunOutsideATest" 0 "" "server-says Z:${server_log//\//\\}" 1 0 "!the wineserver wrote"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
