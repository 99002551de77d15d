#!/usr/bin/env python3
"""Prints what lsar lists of an archive: name, size and packed size of each file,
tab-separated, one a line (folders left out)."""
import json
import subprocess
import sys

listing = json.loads(subprocess.run(["lsar", "-j", sys.argv[1]], check=True,
                                    capture_output=True, text=True).stdout)
for entry in listing["lsarContents"]:
    if entry.get("XADIsDirectory"):
        continue
    print("%s\t%d\t%d" % (entry["XADFileName"], entry.get("XADFileSize", 0),
                          entry.get("XADCompressedSize", 0)))
