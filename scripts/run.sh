#!/usr/bin/env bash
# Installs what is missing, builds the release and starts TESK Vora.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
exec build/tesk-vora "$@"
