#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: test.sh [release|asan|tsan]
# (asan runs every test under AddressSanitizer and UBSan; tsan runs the thread-labelled tests).
#
# Every test runs once and a failure fails the script. The one exception: in release, a
# window test (label gui) that failed is run once more, because it drives a real X server
# whose frames a loaded machine can starve. Sanitizer runs never retry: a race that shows
# once is a race. The last line names every test that was run again ("RETRIED: none" when
# none was), so a retry is never hidden.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
case "$preset" in
  release) build_dir=build ;;
  *) build_dir="build-$preset" ;;
esac
retried="none"
trap 'echo "RETRIED: $retried"' EXIT

scripts/install-deps.sh --test
scripts/build.sh "$preset"

failed_log="$build_dir/Testing/Temporary/LastTestsFailed.log"
rm -f "$failed_log"
if ctest --preset "$preset" -j "$(nproc)"; then
  exit 0
fi
[[ "$preset" == release && -s "$failed_log" ]] || exit 1

# LastTestsFailed.log holds one "number:name" line per failed test.
declare -A is_gui=()
while read -r number; do is_gui[$number]=1; done < <(ctest --preset "$preset" -N -L gui | sed -n 's/^ *Test *#\([0-9]*\):.*/\1/p')
again_numbers=()
again=()
others=()
while IFS=: read -r number name; do
  if [[ -n "${is_gui[$number]:-}" ]]; then
    again_numbers+=("$number")
    again+=("$name")
  else
    others+=("$name")
  fi
done < "$failed_log"
[[ ${#again[@]} -gt 0 ]] || exit 1
retried=$(IFS=,; echo "${again[*]}" | sed 's/,/, /g')
echo "Running the failed window tests once more: $retried"
ctest --preset "$preset" -I "0,0,0,$(IFS=,; echo "${again_numbers[*]}")" || exit 1
if [[ ${#others[@]} -gt 0 ]]; then
  echo "Failed outside the window tests: ${others[*]}"
  exit 1
fi
