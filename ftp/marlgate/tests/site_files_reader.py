# An independent reader of the site files, written from their description: prints the
# tree file's nodes with the records of the data file as JSON, one object per node.
# Usage: site_files_reader.py FOLDER ADDEND
import json
import sys


def lines_of(path):
    with open(path, "rb") as f:
        data = f.read()
    text = data.decode("utf-8", errors="strict")
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [l[:-1] if l.endswith("\r") else l for l in lines]


def unscramble(text, addend):
    if text == "":
        return ""
    area = bytearray(256)
    area[0] = 35
    area[1:36] = b" " * 35
    for group in range(128):
        piece = text[group * 5:group * 5 + 5]
        if piece == "":
            break
        if not piece.isdigit():
            return ""
        word = (int(piece) - addend) & 0xFFFF
        area[group * 2] = word & 0xFF
        area[group * 2 + 1] = word >> 8
    return area[1:1 + area[0]].decode("utf-8")


def main():
    folder, addend = sys.argv[1], int(sys.argv[2])
    nodes = []
    for line in lines_of(folder + "/VornTree.$$$"):
        level = len(line) - len(line.lstrip("\t"))
        nodes.append({"level": level, "text": line[level:]})
    data = lines_of(folder + "/VornData.$$$")
    k = 0
    while k * 9 < len(data) and data[k * 9][:10] == "**********":
        r = data[k * 9:k * 9 + 9]
        nodes[k]["image"] = int(r[1].split(" ")[1])
        nodes[k]["record"] = {
            "Description": r[2], "SiteAddress": r[3], "DefaultDir": r[4],
            "Anonymous": r[5] != "FALSE", "UserName": r[6],
            "Password": unscramble(r[7], addend), "PassiveMode": r[8] != "FALSE",
        }
        k += 1
    json.dump(nodes, sys.stdout, sort_keys=True)


main()
