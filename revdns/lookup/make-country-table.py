#!/usr/bin/env python3
"""Usage: make-country-table.py ISO_3166_1_JSON OUTPUT

Writes the default country table from the ISO 3166-1 list of the iso-codes package:
one line per country (the two-letter code in lower case, its common name where the list
gives one, else its short name, and an empty region, the list having none), then the
generic labels of host names. TAB-separated Windows-1252 text with CRLF line ends, the
first line naming the columns. A character that Windows-1252 lacks is written as its
base letter (its accents dropped), as its closest letter, or as "?".
"""
import json
import os
import sys
import unicodedata

GENERIC_LABELS = [
    ("com", "Commercial"),
    ("net", "Network"),
    ("org", "Organization"),
    ("edu", "Education"),
    ("gov", "US Government"),
    ("mil", "US Military"),
    ("int", "International Organization"),
    ("arpa", "Internet Infrastructure"),
]

# Letters without a decomposition into a base letter and accents.
CLOSEST_LETTERS = str.maketrans({
    "\u0110": "D", "\u0111": "d", "\u0126": "H", "\u0127": "h", "\u0131": "i",
    "\u0141": "L", "\u0142": "l", "\u0166": "T", "\u0167": "t", "\u0248": "J", "\u0249": "j",
})


def to_windows_1252(text):
    out = []
    for ch in text:
        if ch in "\t\r\n":
            ch = " "
        try:
            out.append(ch.encode("cp1252"))
            continue
        except UnicodeEncodeError:
            pass
        base = "".join(c for c in unicodedata.normalize("NFKD", ch.translate(CLOSEST_LETTERS))
                       if not unicodedata.combining(c))
        out.append(base.encode("cp1252", errors="replace") if base else b"?")
    return b"".join(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, output = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        countries = json.load(f)["3166-1"]
    rows = sorted((c["alpha_2"].lower(), c.get("common_name", c["name"]), "") for c in countries)
    rows += [(code, name, "") for code, name in GENERIC_LABELS]
    lines = [b"CountryCode\tCountryName\tRegion"]
    lines += [b"\t".join(to_windows_1252(field) for field in row) for row in rows]
    partial = output + ".new"
    with open(partial, "wb") as f:
        f.write(b"\r\n".join(lines) + b"\r\n")
    os.replace(partial, output)


if __name__ == "__main__":
    main()
