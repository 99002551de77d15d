#!/usr/bin/env bash
# Checks the archive engine's layering by its include lines: each folder includes only
# the folders below it (codecs <- core <- formats <- view), one format's folder includes
# no other format's folder, and nothing under archive/ but archive/view/ includes Qt.
# A format is known by its row of the format table: no switch over archive types
# ("case at...:") outside the table's files. Prints every offending line with the rule
# it breaks; exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

failed=0
# forbid FOLDER PATTERN WHAT [GREP OPTIONS...]: lines of the sources under FOLDER that
# match PATTERN.
forbid() {
  local hits
  if hits=$(grep -rnE --include='*.h' --include='*.cpp' "${@:4}" "$2" "$1"); then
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

# Each folder under archive/formats/ but the shared test helpers; a folder's own tests
# may use another format to make or read their fixtures.
for dir in archive/formats/*/; do
  name=$(basename "$dir")
  case "$name" in testing | tests) continue ;; esac
  others=$(cd archive/formats && ls -d */ | tr -d / | grep -vxE "$name|testing|tests" | paste -sd'|')
  forbid "${dir%/}" "${higher}formats/($others)/" "a format's folder includes no other format's folder" \
    --exclude-dir=tests
done

# The table's files: the format rows and the type table of archive/core.
for dir in archive archiver tools; do
  forbid "$dir" 'case[[:space:]]+at[A-Z][A-Za-z]*[[:space:]]*:' \
    "no switch over archive types outside the format table" \
    --exclude=ArchiveFormats.cpp --exclude=ArchiveFormats.h --exclude=EngineTypes.cpp \
    --exclude=EngineTypes.h --exclude='*Format.cpp'
done

if [ "$failed" -ne 0 ]; then
  echo "check-layering: the archive engine's layering or format table is broken" >&2
  exit 1
fi
echo "check-layering: archive layering OK"
