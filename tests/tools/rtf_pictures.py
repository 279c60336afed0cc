#!/usr/bin/env python3
"""Checks of the pictures in the Normal layout's RTF files, over the corpus.

  rtf_pictures.py coverage KEEPDIR [--corpus DIR]
      KEEPDIR is what `corpus-check rtf normal --keep KEEPDIR` left (index.txt names each RTF's
      PDF). Every \\pict must decode with djpeg; of the pages where `pdfimages -list` shows an
      image of at least 16 x 16, the share whose section of the RTF holds a \\pict.

  rtf_pictures.py convert OUTDIR [--callexport PATH] [--template-options XML] [--corpus DIR]
      Converts the corpus (files of at most --pages-max pages) with the Normal layout through a
      template of the given <Options> keys, the way a host with that template converts.

  rtf_pictures.py compare [--callexport PATH] [--corpus DIR] [--pages 3]
      With a template that puts all but text into the page picture (UseOCR 3, SmartVectGr off,
      bImagesToBkgrnd on, VectorGraphicsToRTF off), each page picture of pages 1-3 against
      `gs -dFILTERTEXT` at the picture's pixel size: the mean absolute difference (0-255) must be at
      most 8. Prints the share of agreeing pages and the worst pages.
"""
import argparse, concurrent.futures as cf, os, re, subprocess, sys, tempfile

PAGE_END = b"\\par\\pard\\sect\\sectd\\fs24"
PICT = re.compile(rb"\\pict\\jpegblip\r?\n([0-9a-f]*)\}")
PAGE_PICTURE = re.compile(rb"\\shpz-10000\\shplid\d+\r?\n\{\\sp\{\\sn shapeType\}\{\\sv 75\}\}.*?\\pict\\jpegblip\r?\n([0-9a-f]*)\}", re.S)
PICTURE_OPTIONS = ("<UseOCR>3</UseOCR><SmartVectGr>0</SmartVectGr><bImagesToBkgrnd>1</bImagesToBkgrnd>"
                   "<VectorGraphicsToRTF>0</VectorGraphicsToRTF>")


def run(cmd, timeout=300, data=None, cwd=None):
    try:
        p = subprocess.run(cmd, input=data, capture_output=True, timeout=timeout, cwd=cwd)
        return p.returncode, p.stdout
    except subprocess.TimeoutExpired:
        return "timeout", b""


def read_ppm(data):
    m = re.match(rb"P6(?:\s+|#[^\n]*\n)+(\d+)(?:\s+|#[^\n]*\n)+(\d+)(?:\s+|#[^\n]*\n)+255\s", data)
    if not m: return None
    w, h = int(m.group(1)), int(m.group(2))
    pixels = data[m.end():m.end() + w * h * 3]
    return (w, h, pixels) if len(pixels) == w * h * 3 else None


def djpeg(hexdata):
    rc, out = run(["djpeg", "-pnm"], data=bytes.fromhex(hexdata.decode()))
    return read_ppm(out) if rc == 0 else None


def sections(rtf):
    return rtf.split(PAGE_END)


def image_pages(pdf):
    """Pages with an image of at least 16 x 16 (pdfimages -list)."""
    rc, out = run(["pdfimages", "-list", pdf])
    pages = set()
    if rc != 0: return pages
    for line in out.decode("latin-1").splitlines()[2:]:
        f = line.split()
        if len(f) > 4 and f[0].isdigit() and f[3].isdigit() and f[4].isdigit() and int(f[3]) >= 16 and int(f[4]) >= 16:
            pages.add(int(f[0]))
    return pages


def coverage_one(keep, rtfname, pdf):
    rtf = open(os.path.join(keep, rtfname), "rb").read()
    picts = PICT.findall(rtf)
    bad = sum(1 for h in picts if djpeg(h) is None)
    secs = sections(rtf)
    want = image_pages(pdf)
    held = sum(1 for p in want if p - 1 < len(secs) and b"\\pict" in secs[p - 1])
    return len(picts), bad, len(want), held, [p for p in sorted(want) if not (p - 1 < len(secs) and b"\\pict" in secs[p - 1])]


def coverage(args):
    index = [l.split(None, 1) for l in open(os.path.join(args.keep, "index.txt")).read().splitlines() if l.strip()]
    with cf.ThreadPoolExecutor(args.jobs) as ex:
        results = list(ex.map(lambda e: (e[1], coverage_one(args.keep, e[0], os.path.join(args.corpus, e[1]))), index))
    picts = bad = want = held = 0
    misses = []
    for name, (n, b, w, h, missed) in results:
        picts += n; bad += b; want += w; held += h
        if missed: misses.append((name, missed))
    print(f"pictures: {picts} \\pict, {bad} that djpeg cannot decode, in {len(results)} files")
    share = 100.0 * held / want if want else 100.0
    print(f"image pages: {held}/{want} hold a \\pict in their section ({share:.1f}%)")
    for name, missed in misses[:args.show]:
        print(f"  no \\pict: {name} pages {missed[:10]}")
    return 0 if bad == 0 else 1


def pdf_pages(pdf):
    rc, out = run(["pdfinfo", pdf], 60)
    m = re.search(rb"Pages:\s+(\d+)", out) if rc == 0 else None
    return int(m.group(1)) if m else 0


def make_host_folder(options):
    """A folder with the library's configuration file naming a template of `options`."""
    folder = tempfile.mkdtemp(prefix="rtf-pictures-")
    template = os.path.join(folder, "template.xml")
    with open(template, "w") as fh: fh.write(f"<Template><Options>{options}</Options></Template>\n")
    with open(os.path.join(folder, "folioverterlib.config"), "w") as fh: fh.write(f"TEMPLATE {template}\n")
    return folder


def convert_one(args, host, pdf, out):
    rc, stdout = run([os.path.abspath(args.callexport), "PDF_to_RTFNormal_CLR", os.path.abspath(pdf), out], args.timeout,
                     cwd=host)
    return rc == 0 and b"result 1" in stdout and os.path.isfile(out)


def corpus_files(args):
    files = sorted(f for f in os.listdir(args.corpus) if f.lower().endswith(".pdf"))
    if args.files: files = [f for f in files if f in args.files.split(",")]
    return files


def compare_page(pdf, page, picture, tmp):
    w, h, pixels = picture
    out = os.path.join(tmp, f"gs-{os.getpid()}-{abs(hash((pdf, page)))}.ppm")
    rc, _ = run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw", "-dFILTERTEXT", "-dUseCropBox",
                 "-dPDFFitPage", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", f"-g{w}x{h}", f"-dFirstPage={page}",
                 f"-dLastPage={page}", "-o", out, pdf], 120)
    ref = read_ppm(open(out, "rb").read()) if rc == 0 and os.path.isfile(out) else None
    if os.path.isfile(out): os.remove(out)
    if not ref or ref[0] != w or ref[1] != h: return None
    return sum(abs(x - y) for x, y in zip(pixels, ref[2])) / len(pixels)


def compare_file(args, host, tmp, name):
    pdf = os.path.join(args.corpus, name)
    n = pdf_pages(pdf)
    if n == 0 or n > args.pages_max: return name, None, []
    rtf = os.path.join(tmp, name + ".rtf")
    if not convert_one(args, host, pdf, rtf): return name, "no conversion", []
    secs = sections(open(rtf, "rb").read())
    rows = []
    for page in range(1, min(args.pages, n) + 1):
        if page - 1 >= len(secs): break
        m = PAGE_PICTURE.search(secs[page - 1])
        if not m:
            rows.append((page, None, "no page picture"))
            continue
        picture = djpeg(m.group(1))
        if not picture:
            rows.append((page, None, "picture does not decode"))
            continue
        d = compare_page(pdf, page, picture, tmp)
        rows.append((page, d, None if d is not None else "gs gives no picture of that size"))
    os.remove(rtf)
    return name, None, rows


def compare(args):
    host = make_host_folder(PICTURE_OPTIONS)
    tmp = tempfile.mkdtemp(prefix="rtf-pictures-out-")
    with cf.ThreadPoolExecutor(args.jobs) as ex:
        results = list(ex.map(lambda f: compare_file(args, host, tmp, f), corpus_files(args)))
    pages = agree = 0
    worst, notes = [], {}
    for name, why, rows in results:
        if why: notes[why] = notes.get(why, 0) + 1
        for page, d, note in rows:
            pages += 1
            if d is not None and d <= 8.0: agree += 1
            elif d is not None: worst.append((d, name, page))
            else: notes[note] = notes.get(note, 0) + 1
    share = 100.0 * agree / pages if pages else 0.0
    print(f"page pictures: {agree}/{pages} pages within a mean difference of 8 against gs -dFILTERTEXT ({share:.1f}%)")
    for note, count in sorted(notes.items(), key=lambda x: -x[1]): print(f"  {count} {note}")
    for d, name, page in sorted(worst, reverse=True)[:args.show]: print(f"  {d:6.1f} {name} page {page}")
    return 0


def convert(args):
    host = make_host_folder(args.template_options)
    os.makedirs(args.out, exist_ok=True)
    files = [f for f in corpus_files(args) if 0 < pdf_pages(os.path.join(args.corpus, f)) <= args.pages_max]
    with cf.ThreadPoolExecutor(args.jobs) as ex:
        done = list(ex.map(lambda f: convert_one(args, host, os.path.join(args.corpus, f),
                                                 os.path.join(args.out, f + ".rtf")), files))
    with open(os.path.join(args.out, "index.txt"), "w") as fh:
        for f, ok in zip(files, done):
            if ok: fh.write(f"{f}.rtf {f}\n")
    print(f"converted {sum(done)}/{len(files)}")
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("mode", choices=["coverage", "convert", "compare"])
    ap.add_argument("keep", nargs="?", help="coverage: the kept folder; convert: the output folder")
    ap.add_argument("--corpus", default="../shared/corpus/pdfs")  # from the project root
    ap.add_argument("--callexport", default="build-release/bin/callexport")
    ap.add_argument("--template-options", default="")
    ap.add_argument("--files", default=None)
    ap.add_argument("--pages", type=int, default=3)
    ap.add_argument("--pages-max", type=int, default=60)
    ap.add_argument("--timeout", type=int, default=300)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--show", type=int, default=15)
    args = ap.parse_args()
    args.corpus = os.path.normpath(args.corpus)
    if args.mode == "coverage": return coverage(args)
    if args.mode == "convert":
        args.out = args.keep
        return convert(args)
    return compare(args)


if __name__ == "__main__":
    sys.exit(main())
