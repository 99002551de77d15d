#!/usr/bin/env bash
# Usage: create-tables.sh DATAMAIN_FOLDER
# Creates each of the scheduler's tables that is missing in the folder, empty (the
# option table with its one record of defaults), with the sqlite3 command.
set -euo pipefail
schema=$(cd "$(dirname "$0")" && pwd)
folder=$1
mkdir -p "$folder"
for table in Global Schedule sSite; do
  if [ ! -e "$folder/$table.DB" ]; then
    rm -f "$folder/$table.DB.new"
    sqlite3 "$folder/$table.DB.new" < "$schema/$table.sql"
    mv "$folder/$table.DB.new" "$folder/$table.DB"
  fi
done
