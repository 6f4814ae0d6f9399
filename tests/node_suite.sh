#!/usr/bin/env bash
# Runs every *.test.mjs file of one test folder with node's test runner.
#   tests/node_suite.sh <folder> [one-by-one]
# The files are found when the suite runs, so a file added later joins
# without a new configure, and they are handed over as files: newer node
# versions no longer take a folder. A missing folder or one without test
# files fails: a suite that finds nothing has not passed. With one-by-one
# each file runs in a node of its own and its tests one after the other, as
# the real window needs: two windows on one screen would answer each other's
# title checks.
set -uo pipefail

dir=${1:?folder}
mode=${2:-together}
shopt -s nullglob
files=("${dir%/}"/*.test.mjs)
if ((${#files[@]} == 0)); then
  echo "no test files in $dir" >&2
  exit 1
fi

if [[ $mode == one-by-one ]]; then
  status=0
  for f in "${files[@]}"; do
    node --test --test-concurrency=1 "$f" || status=1
  done
  exit $status
fi
exec node --test "${files[@]}"
