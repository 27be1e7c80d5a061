#!/usr/bin/env bash
# Builds the program and runs its main job on the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_TESTS=OFF -DTARVEX_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target tarvex tarvex_mkjob
if [ -x examples/run.sh ]; then
  exec examples/run.sh build
fi
echo "built build/tarvex"
