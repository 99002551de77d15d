#!/usr/bin/env bash
# Breaks each rule of check-layering.sh once in a copy of the sources and expects the
# check to fail naming that rule.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# expect FILE LINE RULE: appending LINE to FILE makes the check fail naming RULE.
expect() {
  rm -rf "$work/tree" && mkdir "$work/tree"
  cp -r scripts archive archiver tools "$work/tree/"
  printf '%s\n' "$2" >>"$work/tree/$1"
  if out=$(bash "$work/tree/scripts/check-layering.sh" 2>&1); then
    echo "check-layering-test: '$2' in $1 passed the check" >&2
    exit 1
  fi
  if ! grep -qF -- "$3" <<<"$out"; then
    printf 'check-layering-test: %s in %s failed without naming "%s":\n%s\n' "$2" "$1" "$3" "$out" >&2
    exit 1
  fi
}

expect archive/core/UnBase.cpp '#include "archive/formats/zip/ZipFormat.h"' \
  "core includes no format"
expect archive/formats/gzip/GZip.cpp '#include "archive/formats/tar/UnTar.h"' \
  "a format's folder includes no other format's folder"
expect archiver/CommandEnabling.cpp 'int Zoo(int t) { switch (t) { case atZoo: return 1; } return 0; }' \
  "no switch over archive types outside the format table"
echo "check-layering-test: each rule is enforced"
