#!/usr/bin/env python3
"""Frame layout geometry against the source: each PDF converted to Frame RTF (callexport), the RTF
to PDF by LibreOffice, then page count, page sizes (pdfinfo) and word positions (pdftotext -bbox,
words matched in order per page) compared with the source PDF.

    tests/tools/frame_geometry.py [--callexport build-release/bin/callexport] [--pages N] [--keep DIR]
                                  [--per-page] A.pdf ...
    tests/tools/frame_geometry.py --sample tests/tools/frame_sample.txt [--corpus DIR] [--per-page]

Prints one line per file and a summary: pages whose median |dy| of word tops is at most 3 points
(and of word bottoms), the median |dx|, and page sizes within 1 point (sides past the 1,584-point
clamp left out); per page also the words matched of the source's. --keep leaves the RTF and
LibreOffice's PDF in DIR; --sample reads "NAME.pdf FIRST-LAST" lines (# comments) from a list.

Tops and bottoms are not a fair measure across faces. pdftotext boxes a word from its font's
declared ascent and descent; LibreOffice writes /Ascent 0 /Descent 0 in every font descriptor, so
its words get poppler's fallback box (0.95 em above the baseline, 0.35 em below) whatever the face,
while a 12-point Times-Roman line in the source is boxed 683/1000 em above: the same baseline
reads 3.2 points apart in tops. So each matched word is also measured by its baseline: on both
sides the baseline of the `pdfprobe text` item that the word's box lies on (the item spans the
word's centre across and its baseline lies within the word's box), a figure that no declared
ascent enters. pdfprobe measures from the page box cut to whole points, so the fractional part of
the media box's top is added back. As a check of that instrument, LibreOffice's words are also
given poppler's own baseline (top + 0.95/1.30 of the box height): "probe check" is the median
|difference| of the two, which must stay near 0. (Recomputing LibreOffice's tops with the real
ascent of the face it embedded trades one face's artefact for another's: Liberation Serif's 891
against Times-Roman's declared 683 still reads 2.5 points on a line whose baseline is exact.)

A source page counts as unreadable when fewer than half of its pdftotext tokens that hold a letter
are words: 2 or more letters once the punctuation around them is stripped (a face without a
Unicode map yields control bytes; dot leaders and numbers are left out of the count). The summary
gives its figures over all pages and over pages with readable source text.
"""
import argparse, difflib, os, re, statistics, string, subprocess, sys, tempfile

CLAMP = 1584.0  # points: 31,680 twips
FALLBACK_ASCENT, FALLBACK_DESCENT = 0.95, 0.35  # poppler's box for a face that declares none
PUNCTUATION = string.punctuation + "\u201c\u201d\u2018\u2019\u2013\u2014"


def run(cmd, timeout=300):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)


def page_sizes(pdf, first, last):
    out = run(["pdfinfo", "-f", str(first), "-l", str(last), pdf]).stdout
    return [(float(w), float(h)) for w, h in re.findall(r"Page\s+\d+ size:\s+([\d.]+) x ([\d.]+)", out)]


def page_count(pdf):
    m = re.search(r"Pages:\s+(\d+)", run(["pdfinfo", pdf]).stdout)
    return int(m.group(1)) if m else 0


def box_tops(pdf, first, last):
    """Top of each page's media box, by page number."""
    out = run(["pdfinfo", "-box", "-f", str(first), "-l", str(last), pdf]).stdout
    return {int(p): float(top) for p, top in re.findall(r"Page\s+(\d+) MediaBox:\s+\S+\s+\S+\s+\S+\s+([\d.]+)", out)}


def words(pdf, first, last):
    """Per page, words as (text, xMin, yMin, yMax, xMax)."""
    html = run(["pdftotext", "-bbox", "-f", str(first), "-l", str(last), pdf, "-"]).stdout
    pages = []
    for page in re.findall(r"<page[^>]*>(.*?)</page>", html, re.S):
        pages.append([(w, float(x), float(y0), float(y1), float(x1)) for x, y0, x1, y1, w in
                      re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>',
                                 page)])
    return pages


def probe_items(pdfprobe, pdf, page, top):
    """pdfprobe's text items of one page as (x0, x1, baseline), the baseline measured from the media
    box's top."""
    shift = top - int(top)
    out = run([pdfprobe, "text", pdf, str(page)], timeout=120).stdout
    return [(float(x0), float(x1), float(base) + shift) for x0, x1, base in
            re.findall(r"^item (\S+) \S+ (\S+) (\S+)", out, re.M)]


def baseline(word, items):
    """Baseline of the text item the word lies on: the item spans the word's centre across and its
    baseline lies within the word's box (half a point of slack for boxes of no height); of several,
    the one nearest the box's lower quarter. None if no item fits."""
    _, x0, y0, y1, x1 = word
    xc = (x0 + x1) / 2
    best = None
    for ix0, ix1, base in items:
        if ix0 - 1 <= xc <= ix1 + 1 and y0 - 0.5 <= base <= y1 + 0.5:
            d = abs(base - (y0 + 0.75 * (y1 - y0)))
            if best is None or d < best[0]:
                best = (d, base)
    return best[1] if best else None


def fallback_baseline(word):
    """Baseline of a word boxed with poppler's fallback ascent and descent."""
    _, _, y0, y1, _ = word
    return y0 + (y1 - y0) * FALLBACK_ASCENT / (FALLBACK_ASCENT + FALLBACK_DESCENT)


def readable(tokens):
    """Whether a page's text tokens read as words (see the header)."""
    lettered = [t.strip(PUNCTUATION) for t in tokens if any(c.isalpha() for c in t)]
    real = sum(1 for t in lettered if len(t) >= 2 and t.isalpha())
    return bool(lettered) and 2 * real >= len(lettered)


def matched(s, o):
    """Pairs of words matched in order by text."""
    m = difflib.SequenceMatcher(None, [w[0] for w in s], [w[0] for w in o], autojunk=False)
    return [(s[b.a + k], o[b.b + k]) for b in m.get_matching_blocks() for k in range(b.size)]


def median(ds):
    return statistics.median(ds) if ds else None


def shown(d):
    return "%.1f" % d if d is not None else "-"


def read_sample(path, corpus):
    """(pdf, first, last) per line of a sample list."""
    out = []
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            first, _, last = (line[1] if len(line) > 1 else "1-1").partition("-")
            out.append((os.path.join(corpus, line[0]), int(first), int(last or first)))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--callexport", default="build-release/bin/callexport")
    ap.add_argument("--pdfprobe", default="build-release/bin/pdfprobe")
    ap.add_argument("--pages", type=int, default=10)
    ap.add_argument("--keep", help="directory for the RTF and LibreOffice's PDF")
    ap.add_argument("--sample", help="list of corpus files and page ranges")
    ap.add_argument("--corpus", default="../shared/corpus/pdfs", help="where --sample's files are")
    ap.add_argument("--per-page", action="store_true", help="a line per page as well")
    ap.add_argument("pdfs", nargs="*")
    a = ap.parse_args()
    jobs = [(p, 1, a.pages) for p in a.pdfs] + (read_sample(a.sample, a.corpus) if a.sample else [])
    if not jobs:
        ap.error("no PDFs")
    work = a.keep or tempfile.mkdtemp(prefix="frame-geometry-")
    os.makedirs(work, exist_ok=True)
    good_pages = good_bottoms = all_pages = 0
    sizes_ok = sizes_all = 0
    dxs = []
    rows = []  # per page: (readable, tops, baselines)
    checks = []
    for i, (pdf, first, last) in enumerate(jobs):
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
        n = min(n_src, last)
        src_sizes, out_sizes = page_sizes(pdf, first, n), page_sizes(out, first, n)
        for (sw, sh), (ow, oh) in zip(src_sizes, out_sizes):
            if sw > CLAMP or sh > CLAMP:
                continue
            sizes_all += 1
            sizes_ok += abs(sw - ow) <= 1 and abs(sh - oh) <= 1
        src_words, out_words = words(pdf, first, n), words(out, first, n)
        src_tops, out_tops = box_tops(pdf, first, n), box_tops(out, first, n)
        page_dy, page_db, page_dx, page_dbase, page_n, page_read = [], [], [], [], [], []
        for p in range(min(len(src_words), len(out_words))):
            s, o = src_words[p], out_words[p]
            if len(s) < 5:
                continue
            number = first + p
            pairs = matched(s, o)
            page_n.append("%d/%d" % (len(pairs), len(s)))
            page_read.append(readable([w[0] for w in s]))
            src_items = probe_items(a.pdfprobe, pdf, number, src_tops.get(number, 0.0))
            out_items = probe_items(a.pdfprobe, out, number, out_tops.get(number, 0.0))
            dbase = []
            for sw, ow in pairs:
                sb, ob = baseline(sw, src_items), baseline(ow, out_items)
                if ob is not None:
                    checks.append(abs(ob - fallback_baseline(ow)))
                if sb is not None and ob is not None:
                    dbase.append(abs(sb - ob))
            page_dy.append(median([abs(sw[2] - ow[2]) for sw, ow in pairs]))
            page_db.append(median([abs(sw[3] - ow[3]) for sw, ow in pairs]))
            page_dx.append(median([abs(sw[1] - ow[1]) for sw, ow in pairs]))
            page_dbase.append(median(dbase))
            if page_dx[-1] is not None:
                dxs.append(page_dx[-1])
            rows.append((page_read[-1], page_dy[-1], page_dbase[-1]))
            if a.per_page:
                print("  %s p%d: tops %s bottoms %s baselines %s (%d/%d words) |dx| %s matched %s %s" %
                      (os.path.basename(pdf), number, shown(page_dy[-1]), shown(page_db[-1]),
                       shown(page_dbase[-1]), len(dbase), len(pairs), shown(page_dx[-1]), page_n[-1],
                       "readable" if page_read[-1] else "unreadable"))
        ok = sum(1 for d in page_dy if d is not None and d <= 3.0)
        good_pages += ok
        good_bottoms += sum(1 for d in page_db if d is not None and d <= 3.0)
        all_pages += len(page_dy)
        listed = lambda ds: " ".join(shown(d) for d in ds)
        print("%s: pages %d -> %d; pages with median |dy| <= 3: %d of %d; per page median |dy| tops [%s], "
              "bottoms [%s], |dx| [%s], words matched [%s]; baselines [%s], source readable [%s]" %
              (os.path.basename(pdf), n_src, n_out, ok, len(page_dy), listed(page_dy), listed(page_db), listed(page_dx),
               " ".join(page_n), listed(page_dbase), " ".join("y" if r else "n" for r in page_read)))
    if all_pages:
        print("summary: %d of %d pages (%.0f%%) with median |dy| <= 3 pt (bottoms: %d); median |dx| %.1f pt; "
              "page sizes within 1 pt: %d of %d" %
              (good_pages, all_pages, 100.0 * good_pages / all_pages, good_bottoms,
               statistics.median(dxs) if dxs else -1, sizes_ok, sizes_all))
        for label, chosen in (("all pages", rows), ("readable source", [r for r in rows if r[0]])):
            count = lambda k, limit: sum(1 for r in chosen if r[k] is not None and r[k] <= limit)
            print("%s: %d pages; tops <= 3 pt: %d; baselines <= 3 pt: %d (%.0f%%), <= 1 pt: %d" %
                  (label, len(chosen), count(1, 3.0), count(2, 3.0),
                   100.0 * count(2, 3.0) / len(chosen) if chosen else 0.0, count(2, 1.0)))
        print("probe check: median |pdfprobe - poppler| baseline of LibreOffice's words %.2f pt (%d words)" %
              (median(checks) or 0.0, len(checks)))


if __name__ == "__main__":
    sys.exit(main())
