#!/usr/bin/env bash
# Builds and runs every test: a normal build, then the tests again under ASan and UBSan, then a
# short run of each fuzz target over its corpus (clang and libFuzzer).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
JOBS=$(nproc)
# The tests run side by side: one BLAS thread each keeps the machine from being oversubscribed.
export OPENBLAS_NUM_THREADS=1
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_TESTS=ON -DTARVEX_BENCH=ON >/dev/null
cmake --build build -j"$JOBS"
(cd build && ctest --output-on-failure -j"$JOBS" --timeout 900)
cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DTARVEX_SANITIZE=ON -DTARVEX_TESTS=ON -DTARVEX_BENCH=OFF >/dev/null
cmake --build build-san -j"$JOBS"
(cd build-san && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j"$JOBS" --timeout 1800)
# The fuzz targets need clang with libFuzzer; each runs a fixed number of inputs (see fuzz/).
if command -v clang++ >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_SANITIZE=ON \
    -DTARVEX_FUZZ=ON -DTARVEX_TESTS=OFF -DTARVEX_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j"$JOBS" --target tarvex_fuzz
  (cd build-fuzz && ctest -L fuzz --output-on-failure -j"$JOBS")
else
  echo "clang++ not found: fuzz targets not built"
fi
