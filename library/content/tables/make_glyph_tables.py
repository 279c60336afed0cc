#!/usr/bin/env python3
"""Writes the glyph-name tables as C++ source at build time.

Sources are Debian packages that scripts/deps installs: the Adobe glyph lists (aglfn), the metrics
of the URW base-35 fonts (their glyph names and built-in encodings), the MacExpert vector of the
PostScript resources (libgs10-common), and Python's own code-page tables and Unicode names.

Usage: make_glyph_tables.py OUTPUT.cpp [--aglfn DIR] [--afm DIR] [--ps-resources DIR]
"""
import argparse
import codecs
import glob
import os
import re
import sys
import unicodedata


def fail(message):
    sys.stderr.write("make_glyph_tables: %s\n" % message)
    sys.exit(1)


def read_lines(path):
    try:
        with open(path, encoding="latin-1") as f:
            return f.read().splitlines()
    except OSError as e:
        fail("cannot read %s (%s); run scripts/deps" % (path, e))


def read_glyph_list(path):
    """name;XXXX[ XXXX...] lines in file order; a name with several values keeps its first one."""
    pairs = []
    for line in read_lines(path):
        if not line or line.startswith("#"):
            continue
        name, values = line.split(";")[:2]
        pairs.append((name, int(values.split()[0], 16)))
    return pairs


def read_afm_encoding(path):
    """(code, name) of every encoded character of an AFM file, in file order."""
    result = []
    for line in read_lines(path):
        m = re.match(r"C\s+(-?\d+)\s*;.*?\bN\s+(\S+)\s*;", line)
        if m and int(m.group(1)) >= 0:
            result.append((int(m.group(1)), m.group(2)))
    return result


def read_ps_encoding(path, name):
    """The 256 names of a PostScript encoding vector written out as /name literals."""
    text = "\n".join(l for l in read_lines(path) if not l.lstrip().startswith("%"))
    start = text.find("/" + name)
    if start < 0:
        fail("%s holds no %s" % (path, name))
    names = re.findall(r"/([A-Za-z0-9._]+)", text[start + len(name) + 1:])[:256]
    if len(names) != 256:
        fail("%s: %s has %d names" % (path, name, len(names)))
    return names


# Names the published lists leave out or have changed since; the values this system uses.
AGL_FIRST_VALUES = {
    "Delta": 0x0394, "fraction": 0x2044, "hyphen": 0x002D, "macron": 0x00AF, "mu": 0x00B5,
    "Omega": 0x03A9, "periodcentered": 0x00B7, "Scedilla": 0x015E, "scedilla": 0x015F,
    "space": 0x0020, "Tcedilla": 0x0162, "tcedilla": 0x0163,
}

# The Mac OS additions that PDF's MacRomanEncoding leaves out.
MAC_OS_EXTRAS = {
    "Delta": 198, "Omega": 189, "apple": 240, "approxequal": 197, "greaterequal": 179, "infinity": 176,
    "integral": 186, "lessequal": 178, "lozenge": 215, "notequal": 173, "partialdiff": 182, "pi": 185,
    "product": 184, "radical": 195, "summation": 183,
}

# Where the Windows ZapfDingbats face's Unicode map puts glyphs that the built-in encoding places
# elsewhere.
ZAPF_FACE_CODES = {
    "a101": 0x00C0, "a102": 0x00C2, "a103": 0x00C8, "a104": 0x00CA, "a106": 0x00CB, "a107": 0x00CE,
    "a108": 0x00CF, "a109": 0x2039, "a110": 0x2122, "a111": 0x00AE, "a112": 0x00A9, "a120": 0x203A,
    "a121": 0x00D9, "a122": 0x00DB, "a124": 0x2030, "a125": 0x201C, "a126": 0x201D, "a128": 0x00C7,
    "a129": 0x00E7, "a130": 0x00D1, "a131": 0x00F1, "a132": 0x00A1, "a133": 0x00BF, "a134": 0x00A4,
    "a135": 0x00A3, "a136": 0x00A5, "a137": 0x00A7, "a138": 0x0192, "a139": 0x00A2, "a140": 0x00E2,
    "a141": 0x00EA, "a142": 0x00F4, "a143": 0x00FB, "a144": 0x00E1, "a145": 0x00E9, "a146": 0x00F3,
    "a147": 0x00FA, "a148": 0x00E0, "a149": 0x00E8, "a150": 0x00F2, "a151": 0x00F9, "a152": 0x00E4,
    "a153": 0x00EB, "a154": 0x00F6, "a155": 0x00FC, "a156": 0x00C5, "a157": 0x00EE, "a158": 0x00D8,
    "a159": 0x00C6, "a160": 0x00E5, "a161": 0x00ED, "a162": 0x2192, "a163": 0x00F8, "a164": 0x00E6,
    "a165": 0x00EC, "a166": 0x00DC, "a167": 0x00C9, "a168": 0x00EF, "a169": 0x00DF, "a170": 0x00D4,
    "a171": 0x00C1, "a172": 0x00C3, "a173": 0x00E3, "a174": 0x2302, "a175": 0x00CD, "a176": 0x00CC,
    "a177": 0x00D3, "a178": 0x00D2, "a179": 0x00D5, "a180": 0x0160, "a181": 0x00DA, "a182": 0x00FF,
    "a183": 0x00B6, "a184": 0x2020, "a185": 0x2014, "a186": 0x25A0, "a187": 0x00BA, "a188": 0x00AB,
    "a189": 0x2022, "a190": 0x00BB, "a192": 0x00D6, "a193": 0x00F5, "a194": 0x2013, "a195": 0x00AA,
    "a196": 0x00C4, "a197": 0x2021, "a198": 0x00AD, "a199": 0x0161, "a200": 0x0178, "a201": 0x0153,
}

# PDFDocEncoding's own characters in 0x18..0x1F and 0x80..0xA0.
PDFDOC_SPECIALS = {
    0x18: "breve", 0x19: "caron", 0x1A: "circumflex", 0x1B: "dotaccent", 0x1C: "hungarumlaut",
    0x1D: "ogonek", 0x1E: "ring", 0x1F: "tilde", 0x80: "bullet", 0x81: "dagger", 0x82: "daggerdbl",
    0x83: "ellipsis", 0x84: "emdash", 0x85: "endash", 0x86: "florin", 0x87: "fraction",
    0x88: "guilsinglleft", 0x89: "guilsinglright", 0x8A: "minus", 0x8B: "perthousand",
    0x8C: "quotedblbase", 0x8D: "quotedblleft", 0x8E: "quotedblright", 0x8F: "quoteleft",
    0x90: "quoteright", 0x91: "quotesinglbase", 0x92: "trademark", 0x93: "fi", 0x94: "fl",
    0x95: "Lslash", 0x96: "OE", 0x97: "Scaron", 0x98: "Ydieresis", 0x99: "Zcaron", 0x9A: "dotlessi",
    0x9B: "lslash", 0x9C: "oe", 0x9D: "scaron", 0x9E: "zcaron", 0xA0: "Euro",
}


def code_page_encoding(codec, unicode_names, skip_codes=()):
    """(code, name) for the printable codes 32..255 of a Python code page, named by Unicode value."""
    result = []
    for code in range(32, 256):
        if code == 0x7F or code in skip_codes:
            continue
        try:
            ch = bytes([code]).decode(codec)
        except UnicodeDecodeError:
            continue
        name = unicode_names.get(ord(ch))
        if name is None:
            continue
        result.append((code, name))
    return result


def math_private_use():
    """Delimiters and operators of math fonts: uniXXXX names with their values, and their size and
    extension variants numbered into the private-use area in name order."""
    delimiters = [0x0028, 0x0029, 0x005B, 0x005D, 0x007B, 0x007D, 0x007C, 0x2016, 0x2308, 0x2309, 0x230A,
                  0x230B, 0x27E6, 0x27E7, 0x27E8, 0x27E9]
    operators = [0x2210, 0x220F, 0x2211, 0x221A, 0x222B, 0x222C, 0x222D, 0x222E, 0x222F, 0x2230, 0x2231,
                 0x2232, 0x2233, 0x22C0, 0x22C1, 0x22C2, 0x22C3]
    others = [0x002F, 0x005C, 0x2329, 0x232A, 0x27EE, 0x27EF, 0x23B0, 0x23B1, 0x2223, 0x2225, 0x2191,
              0x2193, 0x2195, 0x21D1, 0x21D3, 0x21D5, 0x00D7, 0x00F7, 0x2217, 0x2218, 0x22C5]
    pairs = [("uni%04X" % u, u) for u in sorted(delimiters + operators + others)]
    pairs += [("bullet", 0x2022), ("fraction", 0x2044)]
    variants = ["uni%04X.alt%d" % (u, k) for u in delimiters for k in (1, 2, 3)]
    variants += ["uni%04X.alt" % u for u in operators]
    variants += ["uni2210.turned", "uni221A.turned"]
    private = ["arrowvertexdbl", "arrowvertx", "radical.tp", "radical.vertex"] + sorted(variants)
    private += ["vextenddouble", "vextendsingle"]
    pairs += [(name, 0xE000 + i) for i, name in enumerate(private)]
    return pairs


def unicode_derived_name(u):
    try:
        words = unicodedata.name(chr(u))
    except ValueError:
        return None
    for prefix in ("ARABIC LIGATURE ", "ARABIC LETTER "):
        if words.startswith(prefix):
            words = words[len(prefix):]
            if words.endswith(" FORM"):
                words = words[:-5]
    name = re.sub(r"[^a-z0-9]", "", words.lower())
    return name or None


def additional_names(taken_names, taken_values):
    """Further names for values no other table names: TeX-style sized delimiters and display
    operators, the published examples, and names made from Unicode character names for the
    mathematical, letter-like, block-element and Arabic presentation-form blocks."""
    pairs = [("approxnotequal", 0x2246), ("0script", 0x2134), ("behwithrehfinal", 0xFC6A)]
    sized = {"parenleft": 0x0028, "parenright": 0x0029, "bracketleft": 0x005B, "bracketright": 0x005D,
             "floorleft": 0x230A, "floorright": 0x230B, "ceilingleft": 0x2308, "ceilingright": 0x2309,
             "braceleft": 0x007B, "braceright": 0x007D, "angbracketleft": 0x2329,
             "angbracketright": 0x232A, "slash": 0x002F, "backslash": 0x005C, "radical": 0x221A}
    for base, value in sized.items():
        for size in ("big", "Big", "bigg", "Bigg"):
            pairs.append((base + size, value))
    large = {"summation": 0x2211, "product": 0x220F, "coproduct": 0x2210, "integral": 0x222B,
             "contintegral": 0x222E, "union": 0x222A, "intersection": 0x2229, "circleplus": 0x2295,
             "circlemultiply": 0x2297, "circledot": 0x2299, "logicaland": 0x2227, "logicalor": 0x2228,
             "unionsq": 0x2294, "unionmulti": 0x228E}
    for base, value in large.items():
        for style in ("text", "display"):
            pairs.append((base + style, value))
    blocks = [(0x2100, 0x214F), (0x2190, 0x21FF), (0x2200, 0x22FF), (0x2300, 0x23FF), (0x2580, 0x259F),
              (0xFB50, 0xFDFF), (0xFE70, 0xFEFC)]
    for low, high in blocks:
        for u in range(low, high + 1):
            if u in taken_values:
                continue
            name = unicode_derived_name(u)
            if name:
                pairs.append((name, u))
    result, seen = [], set(taken_names)
    for name, value in pairs:
        if name not in seen:
            seen.add(name)
            result.append((name, value))
    return result


def grouped(pairs):
    """The pair array as the lookup expects it: .notdef first (a group of its own), then one group
    per first byte in ascending byte order (file order inside a group), each closed by a separator."""
    groups = {}
    for name, value in pairs:
        if name == ".notdef":
            continue
        groups.setdefault(name[0], []).append((name, value))
    out = [(".notdef", 0), (None, 1)]
    for first in sorted(groups, key=lambda c: c.encode("latin-1")):
        out += groups[first]
        out.append((None, 1))
    out.append((None, 0))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--aglfn", default="/usr/share/aglfn")
    parser.add_argument("--afm", default="/usr/share/fonts/type1/urw-base35")
    parser.add_argument("--ps-resources", default=None)
    args = parser.parse_args()

    agl = [(n, AGL_FIRST_VALUES.get(n, v)) for n, v in read_glyph_list(os.path.join(args.aglfn, "glyphlist.txt"))]
    agl_names = {n for n, _ in agl}
    # One preferred name per Unicode value: the list for new fonts, then the first glyph-list name.
    unicode_names = {}
    for line in read_lines(os.path.join(args.aglfn, "aglfn.txt")):
        if line and not line.startswith("#"):
            value, name = line.split(";")[:2]
            unicode_names.setdefault(int(value, 16), name)
    for name, value in agl:
        unicode_names.setdefault(value, name)

    zapf_names = read_glyph_list(os.path.join(args.aglfn, "zapfdingbats.txt"))
    zapf_names = [(n, 0xF8D7 + v - 0x2768 if 0x2768 <= v <= 0x2775 else v) for n, v in zapf_names]
    zapf_names.append(("space", 0x0020))

    symbol = read_afm_encoding(os.path.join(args.afm, "StandardSymbolsPS.afm"))
    # The font's own encoding has the apple at 240; the Euro at 160 came later and is only in the
    # built-in encoding table.
    symbol = [(240 if n == "apple" else c, n) for c, n in symbol]
    symbol.sort()
    symbol_names = [(n, 0xF000 + c) for c, n in symbol if n != "Euro"]
    symbol_builtin = [(n, c) for c, n in symbol]

    zapf_builtin = [(n, c) for c, n in read_afm_encoding(os.path.join(args.afm, "D050000L.afm"))]
    zapf_face = [(n, ZAPF_FACE_CODES.get(n, c)) for n, c in zapf_builtin]

    standard = [(n, c) for c, n in read_afm_encoding(os.path.join(args.afm, "NimbusSans-Regular.afm"))]

    win_ansi = [(n, c) for c, n in code_page_encoding("cp1252", unicode_names)]
    win_ansi = [({160: "nbspace", 173: "softhyphen"}.get(c, n), c) for n, c in win_ansi]

    mac_os_codes = set(MAC_OS_EXTRAS.values())
    mac = [(n, c) for c, n in code_page_encoding("mac_roman", unicode_names, mac_os_codes | {219})]
    mac_roman = sorted([({202: "nbspace"}.get(c, n), c) for n, c in mac] + [("currency", 219)], key=lambda p: p[1])
    mac_os = [(n, c) for n, c in mac if c != 202] + [("Euro", 219)] + list(MAC_OS_EXTRAS.items())
    mac_os.sort(key=lambda p: p[1])

    pdf_doc = []
    for code in range(0x18, 256):
        if code in PDFDOC_SPECIALS:
            pdf_doc.append((PDFDOC_SPECIALS[code], code))
        elif 0x20 <= code < 0x7F or code > 0xA0 and code != 0xAD:
            name = unicode_names.get(code)
            if name:
                pdf_doc.append((name, code))

    ps_dir = args.ps_resources
    if not ps_dir:
        found = sorted(glob.glob("/usr/share/ghostscript/*/Resource/Init"))
        if not found:
            fail("no PostScript resource folder; run scripts/deps")
        ps_dir = found[-1]
    mac_expert = [(n, c) for c, n in enumerate(read_ps_encoding(os.path.join(ps_dir, "gs_mex_e.ps"),
                                                                "MacExpertEncoding")) if n != ".notdef"]

    math = math_private_use()
    taken = agl_names | {n for n, _ in zapf_names} | {n for n, _ in math}
    taken_values = set(unicode_names)
    additional = additional_names(taken, taken_values)

    tables = [
        ("g_adobeGlyphList", agl), ("g_zapfDingbatsNames", zapf_names), ("g_symbolNames", symbol_names),
        ("g_mathPrivateUse", math), ("g_additionalGlyphNames", additional), ("g_standardEncoding", standard),
        ("g_macRomanEncoding", mac_roman), ("g_winAnsiEncoding", win_ansi), ("g_macExpertEncoding", mac_expert),
        ("g_zapfDingbatsEncoding", zapf_builtin), ("g_symbolEncoding", symbol_builtin),
        ("g_zapfDingbatsFace", zapf_face), ("g_macOsRoman", mac_os), ("g_pdfDocEncoding", pdf_doc),
    ]
    out = ["// Generated by library/content/tables/make_glyph_tables.py; do not edit.",
           '#include "content/glyph_names.h"', "", "namespace {", ""]
    for symbol_name, pairs in tables:
        for name, _ in pairs:
            if not re.fullmatch(r"[!-~]+", name):
                fail("%s: unusable name %r" % (symbol_name, name))
        rows = grouped(pairs)
        out.append("constexpr GlyphNamePair k_%s[] = {" % symbol_name[2:])
        for name, value in rows:
            out.append('    {%s, 0x%04X},' % ("nullptr" if name is None else '"%s"' % name, value))
        out.append("};")
        out.append("")
    out.append("}  // namespace")
    out.append("")
    for symbol_name, pairs in tables:
        out.append("GlyphNameTable %s(k_%s);" % (symbol_name, symbol_name[2:]))
    out.append("")
    text = "\n".join(out)
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    with open(args.output, "w") as f:
        f.write(text)
    for symbol_name, pairs in tables:
        sys.stdout.write("%s %d\n" % (symbol_name, len(pairs)))


if __name__ == "__main__":
    main()
