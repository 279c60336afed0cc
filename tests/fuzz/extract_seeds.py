#!/usr/bin/env python3
"""Builds the seed folders of the fuzz targets from a folder of PDFs, outside the repository.

seeds/document: the whole files. seeds/<codec>: each stream's data as the codec receives it (the raw
stream, or with a leading Flate stage undone), with the parameter bytes the target reads first.
Streams come from qpdf's JSON output; a file qpdf cannot read gives only its whole-file seed.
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

    def add(self, target, data):
        if not data or len(data) > MAX_SEED or self.counts.get(target, 0) >= MAX_PER_TARGET:
            return
        folder = os.path.join(self.root, target)
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, hashlib.sha1(data).hexdigest())
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(data)
            self.counts[target] = self.counts.get(target, 0) + 1


def streams_of(pdf, work):
    """(dict, raw bytes, objects) for every stream qpdf lists, undecoded."""
    out = os.path.join(work, "doc.json")
    prefix = os.path.join(work, "s")
    r = subprocess.run(["qpdf", "--json=2", "--json-stream-data=file", "--json-stream-prefix=" + prefix,
                        "--decode-level=none", pdf, out], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)
    if r.returncode not in (0, 3) or not os.path.exists(out):
        return
    with open(out) as f:
        objects = json.load(f)["qpdf"][1]
    for key, value in objects.items():
        stream = value.get("stream") if isinstance(value, dict) else None
        if not stream or "datafile" not in stream:
            continue
        try:
            with open(stream["datafile"], "rb") as f:
                raw = f.read()
        except OSError:
            continue
        yield stream.get("dict", {}), raw, objects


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
            for d, raw, objects in streams_of(pdf, work):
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
