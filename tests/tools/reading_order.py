#!/usr/bin/env python3
"""Reading order of an RTF conversion against its PDF, page by page.

    reading_order.py PDF RTF ODT [--pages all|columns|1,3,5] [--show]

ODT is LibreOffice's reading of RTF (content.xml of an .odt, or a flat .fodt). The Normal writer
puts a bookmark "PgN" before the first text of page N, so the ODT's text splits into pages there.
For each page chosen, the figure is the longest common subsequence of the page's words in the ODT
and in pdftotext's reading, over pdftotext's word count; the summary pools the pages.
"columns" chooses the pages whose RTF opens a column section of two or more columns.
Words are NFKC, lower-case \\w+ runs.
"""
import re
import subprocess
import sys
import unicodedata
import zipfile
from xml.etree import ElementTree

TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"


def words(text):
    return re.findall(r"\w+", unicodedata.normalize("NFKC", text).lower())


def odt_pages(path):
    """The ODT's text split at the page bookmarks: {page: text}."""
    if path.endswith(".fodt"):
        root = ElementTree.parse(path).getroot()
    else:
        with zipfile.ZipFile(path) as z:
            root = ElementTree.fromstring(z.read("content.xml"))
    body = root.find(f"{{{OFFICE}}}body")
    pages, current, parts = {}, 0, []

    def flush():
        pages[current] = pages.get(current, "") + "".join(parts)
        parts.clear()

    def walk(node):
        nonlocal current
        tag = node.tag.split("}")[-1]
        if tag in ("bookmark", "bookmark-start"):
            name = node.get(f"{{{TEXT}}}name") or ""
            m = re.fullmatch(r"Pg(\d+)", name)
            if m:
                flush()
                current = int(m.group(1))
        if tag in ("s", "tab", "line-break"):
            parts.append(" ")
        if node.text:
            parts.append(node.text)
        for child in node:
            walk(child)
            if child.tail:
                parts.append(child.tail)
        if tag in ("p", "h"):
            parts.append("\n")

    walk(body)
    flush()
    return pages


def rtf_column_pages(path):
    data = open(path, "rb").read().decode("latin-1")
    pieces = re.split(r"\{\\bkmkstart Pg(\d+)\}", data)
    found = set()
    for i in range(1, len(pieces) - 1, 2):
        if re.search(r"\\cols([2-9]|\d\d)", pieces[i + 1]):
            found.add(int(pieces[i]))
    return found


def pdf_words(pdf, page):
    out = subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), pdf, "-"], capture_output=True)
    return words(out.stdout.decode("utf-8", "replace"))


def lcs(a, b):
    if not a or not b:
        return 0
    index = {}
    for w in set(a):
        index[w] = w
    previous = [0] * (len(b) + 1)
    for x in a:
        row = [0] * (len(b) + 1)
        for j, y in enumerate(b, 1):
            row[j] = previous[j - 1] + 1 if x == y else max(previous[j], row[j - 1])
        previous = row
    return previous[-1]


def main(argv):
    if len(argv) < 4:
        print(__doc__)
        return 2
    pdf, rtf, odt = argv[1:4]
    choice = "all"
    if "--pages" in argv:
        choice = argv[argv.index("--pages") + 1]
    pages = odt_pages(odt)
    if choice == "all":
        chosen = sorted(p for p in pages if p > 0)
    elif choice == "columns":
        chosen = sorted(rtf_column_pages(rtf))
    else:
        chosen = [int(p) for p in choice.split(",") if p]
    common = total = 0
    for p in chosen:
        source = pdf_words(pdf, p)
        ours = words(pages.get(p, ""))
        c = lcs(source, ours)
        common += c
        total += len(source)
        if "--show" in argv:
            print(f"page {p}: {c}/{len(source)} = {100.0 * c / max(len(source), 1):.1f}%")
    print(f"reading order: {100.0 * common / max(total, 1):.1f}% ({common}/{total} words, {len(chosen)} pages)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
