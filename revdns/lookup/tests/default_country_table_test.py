#!/usr/bin/env python3
"""Checks the default country table made at build time, its maker's Windows-1252
forms, and that installing it never replaces a table already in place.

Environment: COUNTRY_TABLE (the generated file), ISO_3166_1 (the list it was made
from), MAKER (make-country-table.py), INSTALLER (InstallIfMissing.cmake), CMAKE."""
import csv
import json
import os
import subprocess
import tempfile
import unittest

ENV = os.environ


def read_table(path):
    with open(path, encoding="cp1252", newline="") as f:
        return list(csv.reader(f, delimiter="\t"))


class DefaultCountryTable(unittest.TestCase):
    def test_holds_every_iso_3166_1_code_and_the_generic_labels(self):
        with open(ENV["ISO_3166_1"], encoding="utf-8") as f:
            countries = json.load(f)["3166-1"]
        rows = read_table(ENV["COUNTRY_TABLE"])
        self.assertEqual(rows[0], ["CountryCode", "CountryName", "Region"])
        self.assertTrue(all(len(row) == 3 and row[1] and row[2] == "" for row in rows[1:]))
        names = {row[0]: row[1] for row in rows[1:]}
        self.assertEqual(len(names), len(rows) - 1, "a code is listed twice")
        self.assertGreater(len(countries), 240)
        for country in countries:
            self.assertEqual(names.get(country["alpha_2"].lower()),
                             country.get("common_name", country["name"]), country)
        for label in ["com", "net", "org", "edu", "gov", "mil", "int", "arpa"]:
            self.assertIn(label, names)
        self.assertEqual(len(names), len(countries) + 8)

    def test_names_outside_windows_1252_get_their_closest_form(self):
        cases = [
            ("\u0141\u00f3d\u017a", b"L\xf3dz"),  # Ł has no accent to drop, ó is in 1252
            ("Ch\u0103u \u0150r \u0110\u00e0", b"Chau Or D\xe0"),
            ("Snow\u2603man\tTab", b"Snow?man Tab"),
            ("R\u00e9union \u2019s \u0152uvre", b"R\xe9union \x92s \x8cuvre"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "list.json")
            output = os.path.join(folder, "Councode.txt")
            countries = [{"alpha_2": "Q" + chr(ord("A") + i), "name": name}
                         for i, (name, _) in enumerate(cases)]
            with open(source, "w", encoding="utf-8") as f:
                json.dump({"3166-1": countries}, f)
            subprocess.run(["python3", ENV["MAKER"], source, output], check=True)
            with open(output, "rb") as f:
                lines = f.read().split(b"\r\n")
        self.assertEqual(lines[0], b"CountryCode\tCountryName\tRegion")
        for i, (_, expected) in enumerate(cases):
            self.assertEqual(lines[1 + i], b"q" + bytes([ord("a") + i]) + b"\t" + expected + b"\t")

    def test_an_installed_table_is_never_replaced(self):
        with tempfile.TemporaryDirectory() as folder:
            destination = os.path.join(folder, "Program", "DataMain", "Councode.txt")

            def install():
                subprocess.run([ENV["CMAKE"], "-DSOURCE=" + ENV["COUNTRY_TABLE"],
                                "-DDESTINATION=" + destination, "-P", ENV["INSTALLER"]],
                               check=True)

            install()  # no folder yet
            with open(ENV["COUNTRY_TABLE"], "rb") as f, open(destination, "rb") as g:
                self.assertEqual(f.read(), g.read())
            product = b"CountryCode\tCountryName\tRegion\r\nde\tDeutschland\tEuropa\r\n"
            with open(destination, "wb") as f:
                f.write(product)
            install()
            with open(destination, "rb") as f:
                self.assertEqual(f.read(), product)
            self.assertEqual(os.listdir(os.path.dirname(destination)), ["Councode.txt"])


if __name__ == "__main__":
    unittest.main()
