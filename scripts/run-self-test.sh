#!/usr/bin/env bash
# Runs one of the program's self-tests and says whether it passed: the backlog self-test
# (`larkwell --e2e`) or, with --screenshots, the screenshot tour (`larkwell --e2e --screenshots`).
# CTest runs both in the asan build; people can run them the same way.
#
#   scripts/run-self-test.sh [--screenshots] [--time-limit SECONDS] LARKWELL RESULTS_DIR
#
# The program runs headless (offscreen: window shots come from the windows themselves, and the
# full-screen shots are skipped with a warning) in a fresh scratch working directory and home,
# so it never sees a user's settings or data, nor files of an earlier run. Afterwards its report,
# log, screenshots and galleries are copied to RESULTS_DIR/backlog-e2e/ or
# RESULTS_DIR/screenshots-e2e/ (emptied first), and only then is the run judged: it passes when
# the program exited with 0 and its report counts every test (3 for the backlog self-test, 1 for
# the tour) with no error, failure or skip; the tour must also have written its 29 window shots.
# A program still running after the time limit (default 500 s) is stopped, and the run fails.
set -euo pipefail

usage() {
  echo "usage: $0 [--screenshots] [--time-limit SECONDS] LARKWELL RESULTS_DIR" >&2
  exit 64
}

screenshots=
time_limit=500
while [ $# -gt 0 ]; do
  case "$1" in
    --screenshots) screenshots=1; shift ;;
    --time-limit) [ $# -ge 2 ] || usage; time_limit=$2; shift 2 ;;
    --*) usage ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || usage
case "$time_limit" in '' | *[!0-9]*) usage ;; esac
program=$(realpath -e -- "$1")
mkdir -p -- "$2"
results=$(realpath -e -- "$2")

if [ -n "$screenshots" ]; then
  name=screenshots-e2e
  args=(--e2e --screenshots)
  expected_tests=1
  expected_window_shots=29
else
  name=backlog-e2e
  args=(--e2e)
  expected_tests=3
  expected_window_shots=
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/larkwell-$name.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
work="$scratch/work"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
       XDG_DATA_HOME="$scratch/home/.local/share" XDG_CACHE_HOME="$scratch/home/.cache" \
       XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen
mkdir -p -- "$work" "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

echo "Running $program ${args[*]} in $work (time limit ${time_limit} s)"
started=$(date +%s)
set +e
(cd -- "$work" && exec timeout --kill-after=10 "$time_limit" "$program" "${args[@]}")
code=$?
set -e
elapsed=$(($(date +%s) - started))
echo "The program exited with code $code after ${elapsed} s"

# What the run left, kept before it is judged.
out="$results/$name"
rm -rf -- "$out"
mkdir -p -- "$out"
if [ -d "$work/test-results" ]; then
  cp -R -- "$work/test-results/." "$out/"
fi
for log in "$work"/*.log; do
  [ -e "$log" ] && cp -- "$log" "$out/"
done
echo "Report, log and screenshots copied to $out"

failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}

if [ "$code" -eq 124 ] || [ "$code" -eq 137 ]; then
  fail "the program was still running after ${time_limit} s and was stopped"
elif [ "$code" -ne 0 ]; then
  fail "the program exited with code $code"
fi

reports=("$out"/TEST-*.xml)
if [ ! -e "${reports[0]}" ]; then
  fail "no report (TEST-*.xml) was written"
elif [ "${#reports[@]}" -ne 1 ]; then
  fail "more than one report was written: ${reports[*]}"
else
  report=${reports[0]}
  suite=$(grep -m1 -o '<testsuite [^>]*>' "$report" || true)
  attribute() { # attribute <name>: its value in the report's suite tag, or nothing
    printf '%s' "$suite" | grep -o " $1=\"[^\"]*\"" | sed 's/^[^"]*"//; s/"$//' || true
  }
  tests=$(attribute tests)
  errors=$(attribute errors)
  failures=$(attribute failures)
  skipped=$(attribute skipped)
  echo "Report $(basename -- "$report"): tests=\"$tests\" errors=\"$errors\"" \
       "failures=\"$failures\" skipped=\"$skipped\""
  [ "$tests" = "$expected_tests" ] || fail "the report counts tests=\"$tests\", not \"$expected_tests\""
  [ "$errors" = 0 ] || fail "the report counts errors=\"$errors\""
  [ "$failures" = 0 ] || fail "the report counts failures=\"$failures\""
  [ "$skipped" = 0 ] || fail "the report counts skipped=\"$skipped\""
  if [ "$failed" -ne 0 ]; then
    echo "--- the report ---" >&2
    cat -- "$report" >&2
    echo >&2
  fi
fi

if [ -n "$expected_window_shots" ]; then
  shots=$(find "$out" -maxdepth 1 -name '*-window.png' -size +0 | wc -l)
  [ "$shots" -eq "$expected_window_shots" ] ||
    fail "$shots non-empty window shots (*-window.png), not $expected_window_shots"
fi

if [ "$failed" -ne 0 ]; then
  echo "The program's log: $out/backlog-e2e.log" >&2
  exit 1
fi
echo "PASSED in ${elapsed} s"
