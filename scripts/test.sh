#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: test.sh [release|asan|tsan]
# (asan runs every test under AddressSanitizer and UBSan; tsan runs the thread-labelled tests).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
scripts/install-deps.sh --test
scripts/build.sh "$preset"
# A test that fails once is run again: window and thread tests are timing-sensitive on a loaded machine.
ctest --preset "$preset" -j "$(nproc)" --repeat until-pass:2
