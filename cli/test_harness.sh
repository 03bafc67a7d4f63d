# Shared by the command-line test scripts (sourced, not run): a scratch
# folder, checks that count passes and failures, and the closing line.
#   source test_harness.sh PENDRA CORPUS_DIR
set -uo pipefail
pendra=$1
corpus=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

check() {  # check NAME EXPECTED_EXIT COMMAND...   (no standard input)
  local name=$1 want=$2; shift 2
  "$@" >"$work/out" 2>"$work/err" </dev/null
  local got=$?
  if [[ $got -eq $want ]]; then passed=$((passed + 1)); else
    failed=$((failed + 1)); echo "FAIL $name: exit $got, wanted $want"; cat "$work/err"; fi
}
check_stdin() {  # check_stdin NAME EXPECTED_EXIT INPUT COMMAND...
  local name=$1 want=$2 input=$3; shift 3
  printf '%s\n' "$input" | "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [[ $got -eq $want ]]; then passed=$((passed + 1)); else
    failed=$((failed + 1)); echo "FAIL $name: exit $got, wanted $want"; cat "$work/err"; fi
}
expect() {  # expect NAME CONDITION...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $name"; fi
}
finish() {  # finish LABEL
  echo "$1: $passed passed, $failed failed"
  [[ $failed -eq 0 ]]
}
