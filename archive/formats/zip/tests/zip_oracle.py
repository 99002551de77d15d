#!/usr/bin/env python3
"""Lists a zip archive with python3's zipfile in arctool's list format (folders left
out; the method as Stored or Deflate; no attribute column)."""
import sys
import zipfile

count = unpacked = packed = 0
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        if i.is_dir():
            continue
        size = i.compress_size
        if i.flag_bits & 1 and size > 11:
            size -= 12
        method = {0: "Stored", 8: "Deflate"}.get(i.compress_type, str(i.compress_type))
        date = "%04d-%02d-%02d %02d:%02d:%02d" % i.date_time
        print("\t".join([i.filename, str(i.file_size), str(size), "%08X" % i.CRC, method, date]))
        count += 1
        unpacked += i.file_size
        packed += i.compress_size
print("total\t%d\t%d\t%d" % (count, unpacked, packed))
