#!/usr/bin/env bash
# Checks the archive engine's layering by its include lines: each folder includes only
# the folders below it (codecs <- core <- formats <- view), and nothing under archive/
# but archive/view/ includes Qt. Prints every offending line; exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

failed=0
# forbid FOLDER PATTERN WHAT: lines of the sources under FOLDER that match PATTERN.
forbid() {
  local hits
  if hits=$(grep -rnE --include='*.h' --include='*.cpp' "$2" "$1"); then
    printf '%s\n' "$hits" | sed "s|\$|   <- $3|" >&2
    failed=1
  fi
}

higher='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]archive/'
qt='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Qt|Q[A-Z])'

forbid archive/codecs "${higher}(core|formats|view)/" "codecs include only codecs"
forbid archive/core "${higher}(formats|view)/" "core includes no format and no view"
forbid archive/formats "${higher}view/" "formats include no view"
for dir in archive/*/; do
  [ "$dir" = archive/view/ ] || forbid "${dir%/}" "$qt" "only archive/view/ uses Qt"
done

if [ "$failed" -ne 0 ]; then
  echo "check-layering: the archive engine's layering is broken" >&2
  exit 1
fi
echo "check-layering: archive layering OK"
