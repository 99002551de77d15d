#!/usr/bin/env python3
"""The archiver's main window opened offscreen on a python-made zip until its list is
filled and sorted by "Filename" (`bellcrate-list`, a click on the header) against
`7zz l` of the same archive, at several entry counts, on tmpfs.

Our run must report every entry as a row with the names in order; the peer's listing
must end with the entry count.
"""
import argparse
import os
import re

import pairs
from zipview_bench import make_archive


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--entries", type=int, nargs="+", default=[10000, 100000, 400000])
    pairs.add_arguments(parser, 3)
    args = parser.parse_args()
    driver = os.path.join(args.build, "bin", "bellcrate-list")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with pairs.work_folder("archiver-list") as work:
        env["QUILLMARK_REGISTRY"] = os.path.join(work, "registry.reg")
        ours_out = os.path.join(work, "ours.out")
        peer_out = os.path.join(work, "peer.out")
        pairs.header(args.pairs)
        for entries in args.entries:
            archive = os.path.join(work, f"list-{entries}.zip")
            make_archive(archive, entries)
            first, last = "file-000000", "file-%06d" % (entries - 1)

            def rows_listed():
                with open(ours_out) as f:
                    fields = f.read().rstrip("\n").split("\t")
                pairs.check(len(fields) == 4 and fields[0] == "rows" and fields[1] == str(entries)
                            and fields[2].startswith(first) and fields[3].startswith(last),
                            f"bellcrate-list did not show all {entries} entries sorted by name")

            def peer_listed():
                with open(peer_out) as f:
                    pairs.check(re.search(rf"\s{entries} files\s*$", f.read()) is not None,
                                "7zz l did not list every entry")

            times = pairs.rounds({
                "ours": pairs.side([driver, archive], stdout=ours_out, after=rows_listed, env=env),
                "peer": pairs.side(["7zz", "l", archive], stdout=peer_out, after=peer_listed),
            }, args.pairs)
            pairs.row(f"window list + sort, {entries:,} entries vs 7zz l", times["ours"],
                      times["peer"], "<= 1.0 at 100,000", "every entry a row, names in order")
            os.remove(archive)


if __name__ == "__main__":
    main()
