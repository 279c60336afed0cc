#!/usr/bin/env python3
"""Frame layout geometry against the source: each PDF converted to Frame RTF (callexport), the RTF
to PDF by LibreOffice, then page count, page sizes (pdfinfo) and word positions (pdftotext -bbox,
words matched in order per page) compared with the source PDF.

    tests/tools/frame_geometry.py [--callexport build-release/bin/callexport] [--pages N] [--keep DIR] A.pdf ...

Prints one line per file and a summary: pages whose median |dy| of word tops is at most 3 points
(and of word bottoms), the median |dx|, and page sizes within 1 point (sides past the 1,584-point
clamp left out); per page also the words matched of the source's. A word's top and bottom come
from its font's declared ascent and descent, which differ between the source's faces and
LibreOffice's: the two together tell a misplaced line from a face whose box is taller. --keep
leaves the RTF and LibreOffice's PDF in DIR.
"""
import argparse, difflib, os, re, statistics, subprocess, sys, tempfile

CLAMP = 1584.0  # points: 31,680 twips


def run(cmd, timeout=300):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)


def page_sizes(pdf, last):
    out = run(["pdfinfo", "-f", "1", "-l", str(last), pdf]).stdout
    return [(float(w), float(h)) for w, h in re.findall(r"Page\s+\d+ size:\s+([\d.]+) x ([\d.]+)", out)]


def page_count(pdf):
    m = re.search(r"Pages:\s+(\d+)", run(["pdfinfo", pdf]).stdout)
    return int(m.group(1)) if m else 0


def words(pdf, last):
    html = run(["pdftotext", "-bbox", "-l", str(last), pdf, "-"]).stdout
    pages = []
    for page in re.findall(r"<page[^>]*>(.*?)</page>", html, re.S):
        pages.append([(w, float(x), float(y0), float(y1)) for x, y0, y1, w in
                      re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>',
                                 page)])
    return pages


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--callexport", default="build-release/bin/callexport")
    ap.add_argument("--pages", type=int, default=10)
    ap.add_argument("--keep", help="directory for the RTF and LibreOffice's PDF")
    ap.add_argument("pdfs", nargs="+")
    a = ap.parse_args()
    work = a.keep or tempfile.mkdtemp(prefix="frame-geometry-")
    os.makedirs(work, exist_ok=True)
    good_pages = good_bottoms = all_pages = 0
    sizes_ok = sizes_all = 0
    dxs = []
    for i, pdf in enumerate(a.pdfs):
        rtf = os.path.join(work, "%03d-%s.rtf" % (i, os.path.splitext(os.path.basename(pdf))[0]))
        r = run([a.callexport, "PDF_to_RTFFrame_CLR", pdf, rtf])
        if "result 1" not in r.stdout:
            print("%s: no conversion" % os.path.basename(pdf))
            continue
        run(["soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + work + "/profile",
             "--convert-to", "pdf", "--outdir", work, rtf], timeout=600)
        out = rtf[:-4] + ".pdf"
        if not os.path.exists(out):
            print("%s: LibreOffice wrote no PDF" % os.path.basename(pdf))
            continue
        n_src, n_out = page_count(pdf), page_count(out)
        n = min(n_src, a.pages)
        src_sizes, out_sizes = page_sizes(pdf, n), page_sizes(out, n)
        for (sw, sh), (ow, oh) in zip(src_sizes, out_sizes):
            if sw > CLAMP or sh > CLAMP:
                continue
            sizes_all += 1
            sizes_ok += abs(sw - ow) <= 1 and abs(sh - oh) <= 1
        src_words, out_words = words(pdf, n), words(out, n)
        page_dy, page_db, page_dx, page_n = [], [], [], []
        for p in range(min(len(src_words), len(out_words))):
            s, o = src_words[p], out_words[p]
            if len(s) < 5:
                continue
            m = difflib.SequenceMatcher(None, [w[0] for w in s], [w[0] for w in o], autojunk=False)
            dy, db, dx = [], [], []
            for blk in m.get_matching_blocks():
                for k in range(blk.size):
                    sw, ow = s[blk.a + k], o[blk.b + k]
                    dx.append(abs(sw[1] - ow[1]))
                    dy.append(abs(sw[2] - ow[2]))
                    db.append(abs(sw[3] - ow[3]))
            page_n.append("%d/%d" % (len(dy), len(s)))
            if not dy:
                page_dy.append(None)
                page_db.append(None)
                page_dx.append(None)
                continue
            page_dy.append(statistics.median(dy))
            page_db.append(statistics.median(db))
            page_dx.append(statistics.median(dx))
            dxs.append(page_dx[-1])
        ok = sum(1 for d in page_dy if d is not None and d <= 3.0)
        good_pages += ok
        good_bottoms += sum(1 for d in page_db if d is not None and d <= 3.0)
        all_pages += len(page_dy)
        shown = lambda ds: " ".join("%.1f" % d if d is not None else "-" for d in ds)
        print("%s: pages %d -> %d; pages with median |dy| <= 3: %d of %d; per page median |dy| tops [%s], "
              "bottoms [%s], |dx| [%s], words matched [%s]" %
              (os.path.basename(pdf), n_src, n_out, ok, len(page_dy), shown(page_dy), shown(page_db), shown(page_dx),
               " ".join(page_n)))
    if all_pages:
        print("summary: %d of %d pages (%.0f%%) with median |dy| <= 3 pt (bottoms: %d); median |dx| %.1f pt; "
              "page sizes within 1 pt: %d of %d" %
              (good_pages, all_pages, 100.0 * good_pages / all_pages, good_bottoms,
               statistics.median(dxs) if dxs else -1, sizes_ok, sizes_all))


if __name__ == "__main__":
    sys.exit(main())
