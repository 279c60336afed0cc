"""Writes the PDF files the conversion benchmarks time: numbered objects and a cross-reference table."""


def stream(content):
    """The body of a stream object holding `content` as it stands."""
    return b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)


def write_pdf(path, objects, order=None):
    """Writes `objects` (the bodies of objects 1, 2, ...; object 1 is the catalog) as a PDF file, in
    `order` (their numbers in the order they stand in the file) when given, else by number."""
    data = bytearray(b"%PDF-1.4\n")
    offsets = [0] * len(objects)
    for number in order or range(1, len(objects) + 1):
        offsets[number - 1] = len(data)
        data += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number - 1])
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    data += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(data)
