#!/usr/bin/env python3
"""Builds the seed folders of the fuzz targets from a folder of PDFs, outside the repository.

seeds/document: the whole files. seeds/<codec>: each stream's data as the codec receives it (the raw
stream, or with a leading Flate stage undone), with the parameter bytes the target reads first.
seeds/page: each page's content streams, joined. seeds/font: each embedded font program after a byte
naming how it is embedded and a byte of descriptor flags. seeds/cmap: each ToUnicode and embedded CID
CMap after a byte saying which. Streams come from qpdf's JSON output; a file qpdf cannot read gives
only its whole-file seed.
"""
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

MAX_SEED = 1 << 20
MAX_PER_TARGET = 600

CODECS = {
    "/DCTDecode": "dct", "/DCT": "dct",
    "/JPXDecode": "jpx",
    "/JBIG2Decode": "jbig2",
    "/CCITTFaxDecode": "ccitt", "/CCF": "ccitt",
    "/LZWDecode": "lzw", "/LZW": "lzw",
}
GENERAL = {"/FlateDecode": 0, "/Fl": 0, "/RunLengthDecode": 1, "/RL": 1, "/ASCIIHexDecode": 2,
           "/AHx": 2, "/ASCII85Decode": 3, "/A85": 3}


def as_list(v):
    if v is None:
        return []
    return v if isinstance(v, list) else [v]


def number(v, default):
    return v if isinstance(v, int) else default


class Seeds:
    def __init__(self, root):
        self.root = root
        self.counts = {}

    def add(self, target, data, header=b""):
        """Adds header + data, unless the data is empty or the seed too large."""
        if not data or len(data) > MAX_SEED or self.counts.get(target, 0) >= MAX_PER_TARGET:
            return
        data = header + data
        folder = os.path.join(self.root, target)
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, hashlib.sha1(data).hexdigest())
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(data)
            self.counts[target] = self.counts.get(target, 0) + 1


def document_json(pdf, work):
    """qpdf's JSON of the file with every stream's raw data in a file of its own, or None."""
    out = os.path.join(work, "doc.json")
    prefix = os.path.join(work, "s")
    r = subprocess.run(["qpdf", "--json=2", "--json-stream-data=file", "--json-stream-prefix=" + prefix,
                        "--decode-level=none", pdf, out], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)
    if r.returncode not in (0, 3) or not os.path.exists(out):
        return None
    with open(out) as f:
        return json.load(f)


def streams_of(objects):
    """(dict, raw bytes) for every stream qpdf lists, undecoded."""
    for key, value in objects.items():
        stream = value.get("stream") if isinstance(value, dict) else None
        if not stream or "datafile" not in stream:
            continue
        try:
            with open(stream["datafile"], "rb") as f:
                raw = f.read()
        except OSError:
            continue
        yield stream.get("dict", {}), raw


def stream_data(objects, ref):
    value = objects.get("obj:" + ref) if isinstance(ref, str) else None
    stream = value.get("stream") if isinstance(value, dict) else None
    if not stream or "datafile" not in stream:
        return b""
    try:
        with open(stream["datafile"], "rb") as f:
            return f.read()
    except OSError:
        return b""


def resolve(objects, v):
    if isinstance(v, str) and v.endswith(" R"):
        value = objects.get("obj:" + v)
        return value.get("value") if isinstance(value, dict) else None
    return v


def decoded_stream(objects, ref):
    """The data of stream `ref` with its Flate stage undone; b"" for another filter or no stream."""
    value = objects.get("obj:" + ref) if isinstance(ref, str) else None
    stream = value.get("stream") if isinstance(value, dict) else None
    if not stream:
        return b""
    filters = as_list(resolve(objects, stream.get("dict", {}).get("/Filter")))
    data = stream_data(objects, ref)
    if not filters:
        return data
    if [resolve(objects, f) for f in filters] not in (["/FlateDecode"], ["/Fl"]):
        return b""
    try:
        return zlib.decompressobj().decompress(data, MAX_SEED)
    except zlib.error:
        return b""


# The font target's embedding kinds: (key in the descriptor, the program's Subtype, a CID font).
FONT_KINDS = {("/FontFile", None, False): 0, ("/FontFile2", None, False): 1, ("/FontFile3", "/Type1C", False): 2,
              ("/FontFile3", "/OpenType", False): 3, ("/FontFile3", "/CIDFontType0C", True): 4,
              ("/FontFile2", None, True): 5}


def seed_fonts_and_cmaps(seeds, objects):
    dicts = []  # (reference, dictionary) of every dictionary object and stream dictionary
    for key, v in objects.items():
        d = v.get("value") if isinstance(v, dict) and "value" in v else (v.get("stream") or {}).get("dict")
        if isinstance(d, dict):
            dicts.append((key[len("obj:"):], d))
    cid_descriptors = {d.get("/FontDescriptor") for _, d in dicts
                       if d.get("/Subtype") in ("/CIDFontType0", "/CIDFontType2")}
    for ref, d in dicts:
        if isinstance(d.get("/ToUnicode"), str):
            seeds.add("cmap", decoded_stream(objects, d["/ToUnicode"]), b"\x00")
        if d.get("/Subtype") == "/Type0" and isinstance(d.get("/Encoding"), str) and d["/Encoding"].endswith(" R"):
            seeds.add("cmap", decoded_stream(objects, d["/Encoding"]), b"\x01")
        if d.get("/Type") != "/FontDescriptor":
            continue
        flags = number(resolve(objects, d.get("/Flags")), 32) & 0xFF
        for key in ("/FontFile", "/FontFile2", "/FontFile3"):
            program_ref = d.get(key)
            if not isinstance(program_ref, str):
                continue
            program = (objects.get("obj:" + program_ref, {}).get("stream") or {}).get("dict", {})
            subtype = program.get("/Subtype") if key == "/FontFile3" else None
            cid = subtype == "/CIDFontType0C" or (key == "/FontFile2" and ref in cid_descriptors)
            kind = FONT_KINDS.get((key, subtype, cid))
            if kind is not None:
                seeds.add("font", decoded_stream(objects, program_ref), bytes([kind, flags]))


def seed_pages(seeds, document, objects):
    for page in document.get("pages", []):
        parts = [decoded_stream(objects, ref) for ref in page.get("contents", [])]
        seeds.add("page", b" ".join(p for p in parts if p))


def seed_stream(seeds, d, raw, objects):
    filters = [resolve(objects, f) for f in as_list(resolve(objects, d.get("/Filter")))]
    parms = [resolve(objects, p) for p in as_list(resolve(objects, d.get("/DecodeParms")))]
    if not filters:
        return
    # General stages: the filters target reads a pick byte and five predictor bytes.
    if all(f in GENERAL for f in filters) and len(filters) <= 3:
        pick = ((len(filters) - 1) << 6) | sum(GENERAL[f] << (2 * i) for i, f in enumerate(filters))
        p = parms[0] if parms and isinstance(parms[0], dict) else {}
        header = struct.pack(">BBBBH", pick, number(p.get("/Predictor"), 1) & 0xFF, number(p.get("/Colors"), 1) & 0xFF,
                             number(p.get("/BitsPerComponent"), 8) & 0xFF, number(p.get("/Columns"), 1) & 0xFFFF)
        seeds.add("filters", header + raw)
        return
    codec = CODECS.get(filters[-1])
    if not codec:
        return
    data = raw
    for f in filters[:-1]:  # a leading Flate stage is undone; any other leaves the stream out
        if f not in ("/FlateDecode", "/Fl"):
            return
        try:
            data = zlib.decompressobj().decompress(data, MAX_SEED)
        except zlib.error:
            return
    p = parms[-1] if len(parms) == len(filters) and isinstance(parms[-1], dict) else {}
    if codec == "ccitt":
        flags = (1 if p.get("/EndOfLine") is True else 0) | (2 if p.get("/EncodedByteAlign") is True else 0) | \
                (4 if p.get("/EndOfBlock") is False else 0) | (8 if p.get("/BlackIs1") is True else 0)
        data = struct.pack(">bBHH", max(-128, min(127, number(p.get("/K"), 0))), flags,
                           number(p.get("/Columns"), 1728) & 0xFFFF, number(p.get("/Rows"), 0) & 0xFFFF) + data
    elif codec == "jbig2":
        globals_ = stream_data(objects, p.get("/JBIG2Globals"))
        if len(globals_) > 0xFFFF:
            globals_ = b""
        data = struct.pack(">H", len(globals_)) + globals_ + data
    seeds.add(codec, data)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: extract_seeds.py CORPUS_FOLDER SEEDS_FOLDER")
    corpus, root = sys.argv[1], sys.argv[2]
    seeds = Seeds(root)
    for name in sorted(os.listdir(corpus)):
        pdf = os.path.join(corpus, name)
        if not os.path.isfile(pdf):
            continue
        with open(pdf, "rb") as f:
            whole = f.read()
        seeds.add("document", whole)
        seeds.add("lexer", b"\x01" + whole[:65536])
        work = tempfile.mkdtemp()
        try:
            document = document_json(pdf, work)
            objects = document["qpdf"][1] if document else {}
            if document:
                seed_pages(seeds, document, objects)
                seed_fonts_and_cmaps(seeds, objects)
            for d, raw in streams_of(objects):
                seed_stream(seeds, d, raw, objects)
                # The object parser reads the bodies of object streams.
                if d.get("/Type") == "/ObjStm" and d.get("/Filter") in ("/FlateDecode", None):
                    try:
                        body = zlib.decompressobj().decompress(raw, MAX_SEED) if d.get("/Filter") else raw
                        seeds.add("lexer", b"\x01" + body)
                    except zlib.error:
                        pass
        except (subprocess.TimeoutExpired, ValueError, KeyError):
            pass
        finally:
            shutil.rmtree(work, ignore_errors=True)
    for target, n in sorted(seeds.counts.items()):
        print(f"seeds {target} {n}")


if __name__ == "__main__":
    main()
