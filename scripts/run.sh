#!/usr/bin/env bash
# Installs what is missing, builds the viewer and starts it in the
# repository's root, where it reads and writes viewer.ini and data.out.
#
# JOBS sets the build parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --viewer
jobs="${JOBS:-$(nproc)}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ7300_TESTS=OFF -DQ7300_BENCH=OFF
cmake --build build -j"$jobs" --target q7300-viewer
exec ./build/bin/q7300-viewer "$@"
