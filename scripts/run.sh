#!/usr/bin/env bash
# Installs what is missing, builds, and starts the display. Any key ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
scripts/build.sh -DSORVEL_TESTS=OFF -DSORVEL_BENCH=OFF
exec build/sorvel "$@"
