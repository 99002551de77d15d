#!/usr/bin/env bash
# Installs what is missing, checks the archive engine's layering, builds everything, runs every test, then runs the
# hostile-input tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
bash scripts/check-layering.sh
jobs=$(nproc)

cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

if [ "$(ctest --test-dir build -N -L hostile | grep -c 'Test *#')" -gt 0 ]; then
  cmake --preset asan
  cmake --build --preset asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 ctest --preset asan -j "$jobs" -L hostile
fi
