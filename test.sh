#!/usr/bin/env bash
# Installs what is missing, checks the archive engine's layering, builds everything, runs every test, then runs the
# hostile-input tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
bash scripts/check-layering.sh
bash scripts/check-layering-test.sh
jobs=$(nproc)

cmake --preset default
cmake --build --preset default -j "$jobs"
# A test that hangs fails after 20 minutes instead of holding the run.
ctest --preset default -j "$jobs" --timeout 1200

# The sanitizer build holds only the hostile tests and what they link or run.
mapfile -t hostile < <(ctest --test-dir build -N -L hostile | sed -n 's/^ *Test *#[0-9]*: //p')
if [ ${#hostile[@]} -gt 0 ]; then
  cmake --preset asan
  cmake --build --preset asan -j "$jobs" --target "${hostile[@]}"
  ASAN_OPTIONS=detect_leaks=1 ctest --preset asan -j "$jobs" -L hostile --timeout 1200
fi
