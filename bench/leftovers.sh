#!/usr/bin/env bash
# Runs a benchmark and shows what it left behind: `df` of /dev/shm and /tmp before and
# after, and the entries of both folders that appeared meanwhile (other users of the
# machine add their own; the compiler's /tmp/cc* files are left out). Exit status: the
# benchmark's, or 3 when a work folder of a benchmark (qm-bench-*) is left.
#   bench/leftovers.sh python3 bench/arctool_bench.py --pairs 3
set -uo pipefail
places=(/dev/shm /tmp)
list() { for p in "${places[@]}"; do ls -A "$p" | sed "s|^|$p/|"; done | grep -v '^/tmp/cc' | sort; }
old=$(list)
df -k "${places[@]}" | sed 's/^/before: /'
"$@"
status=$?
df -k "${places[@]}" | sed 's/^/after:  /'
new=$(comm -13 <(echo "$old") <(list))
echo "appeared meanwhile: ${new:-nothing}"
if grep -q '/qm-bench-' <<<"$new"; then status=3; fi
exit "$status"
