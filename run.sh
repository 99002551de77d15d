#!/usr/bin/env bash
# Usage: ./run.sh [tarnmod|ostwind|bellcrate|marlgate] [ARGS...]
# Installs what is missing, builds, then starts the program (bellcrate by default).
set -euo pipefail
cd "$(dirname "$0")"
program=bellcrate
case "${1:-}" in
  tarnmod|ostwind|bellcrate|marlgate) program=$1; shift ;;
esac
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
if [ "$program" = tarnmod ]; then bash scheduler/schema/create-tables.sh build/bin/DataMain; fi
exec build/bin/"$program" "$@"
