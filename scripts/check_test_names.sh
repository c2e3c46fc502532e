#!/usr/bin/env bash
# Checks the test names of a configured build: check_test_names.sh [build folder, default build].
# Builds nothing; reads `ctest -N`. Every suite and case is UpperCamelCase (digits allowed):
#   Suite.Case
#   Prefix/Suite.Case/N          a value-parameterised test (N: the index or the generated name)
#   [Prefix/]Suite.Case<Type>    a typed test as gtest_discover_tests names it
# and no name is listed twice (one ctest project holds every test executable). Exit 1 on
# any finding, each named on its own line; exit 2 when ctest lists nothing.
set -euo pipefail
build_dir=${1:-build}

if ! listing=$(ctest --test-dir "$build_dir" -N 2>&1); then
  echo "$listing" >&2
  echo "check_test_names: ctest -N failed in $build_dir" >&2
  exit 2
fi
names=$(sed -n 's/^ *Test *#[0-9]*: //p' <<<"$listing")
if [[ -z "$names" ]]; then
  echo "check_test_names: ctest lists no test in $build_dir (not configured, or no test built?)" >&2
  exit 2
fi

word='[A-Z][A-Za-z0-9]*'
shape="^($word/)?$word\\.$word(/([0-9]+|$word)|<.+>)?\$"
bad=$(grep -Ev "$shape" <<<"$names" || true)
repeated=$(sort <<<"$names" | uniq -d)

status=0
if [[ -n "$bad" ]]; then
  echo "Not UpperCamelCase Suite.Case (or Prefix/Suite.Case/N):"
  sed 's/^/  /' <<<"$bad"
  status=1
fi
if [[ -n "$repeated" ]]; then
  echo "Listed more than once:"
  sed 's/^/  /' <<<"$repeated"
  status=1
fi
count=$(wc -l <<<"$names")
if [[ $status -eq 0 ]]; then
  echo "check_test_names: $count tests, every name UpperCamelCase and unique"
fi
exit "$status"
