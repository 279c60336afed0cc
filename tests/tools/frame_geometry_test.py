#!/usr/bin/env python3
"""The pure parts of frame_geometry.py on made-up words and items."""
import os, sys, tempfile, unittest

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import frame_geometry as fg


def word(text, x0, y0, x1, y1):
    return (text, x0, y0, y1, x1)


class FrameGeometryTest(unittest.TestCase):
    def test_baseline_is_the_item_the_word_lies_on(self):
        items = [(72.0, 500.0, 249.77), (72.0, 500.0, 263.57), (300.0, 500.0, 240.0)]
        cases = [
            # a Times box (683/1000 up, 217 down) and LibreOffice's fallback box on the same line
            (word("User", 72.0, 241.58, 94.7, 252.38), 249.77),
            (word("User", 72.1, 238.40, 94.7, 254.00), 249.77),
            # a face that declares no height: a box 0.1 point high on the baseline
            (word("Please", 80.0, 263.52, 110.0, 263.62), 263.57),
            # of two items under the box, the one nearer its lower quarter
            (word("wide", 310.0, 238.0, 330.0, 251.0), 249.77),
            # no item spans the word's centre
            (word("margin", 10.0, 241.58, 40.0, 252.38), None),
        ]
        for w, expected in cases:
            got = fg.baseline(w, items)
            if expected is None:
                self.assertIsNone(got, w)
            else:
                self.assertAlmostEqual(got, expected, places=2, msg=w)

    def test_fallback_baseline_is_095_of_13_down_the_box(self):
        self.assertAlmostEqual(fg.fallback_baseline(word("User", 72.1, 238.40, 94.7, 254.00)), 249.80, places=2)

    def test_readable_counts_words_among_lettered_tokens(self):
        cases = [
            ("User acceptance of technology has been", True),
            # a face without a Unicode map: control bytes, a stray letter or two
            ("\x12\x98\x87 \x8a\x90\x91 \x87\x03\x10\x91\x86\x87\x8e\u01e3 \x10\x03 a \x97\x96", False),
            # a contents page: dot leaders and numbers are not counted against it
            ("1.2 Limitations . . . . . . . . 4 2.1 Principles of encryption . . . . . 7", True),
            ("\u201cQuoted,\u201d he said \u2014 x y z", True),
            ("", False),
        ]
        for text, expected in cases:
            self.assertEqual(fg.readable(text.split()), expected, text)

    def test_matched_pairs_words_in_order(self):
        s = [word(t, i, 0, i + 1, 1) for i, t in enumerate("a b c d e".split())]
        o = [word(t, i, 0, i + 1, 1) for i, t in enumerate("a x b d e".split())]
        self.assertEqual([(p[0][0], p[1][0]) for p in fg.matched(s, o)], [("a", "a"), ("b", "b"), ("d", "d"), ("e", "e")])

    def test_read_sample(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write("# chosen by a rule\n\none.pdf 1-10  # ten pages\ntwo.pdf 2\nthree.pdf\n")
        try:
            self.assertEqual(fg.read_sample(f.name, "/c"),
                             [("/c/one.pdf", 1, 10), ("/c/two.pdf", 2, 2), ("/c/three.pdf", 1, 1)])
        finally:
            os.unlink(f.name)


if __name__ == "__main__":
    unittest.main()
