#!/usr/bin/env python3
"""Reads `pdfprobe ops` of one page on stdin and prints 1 when the page's own path operators draw
a grid, else 0. A grid: at least two horizontal and two vertical straight lines of 10 points or
more (stroked segments, stroked rectangles' edges, filled bars under 3 points thick), with one
horizontal and one vertical line meeting. The current matrix (q, Q, cm) places the lines; forms
drawn with Do are not looked into."""
import sys

def mul(m, n):  # m then n, row-vector convention
    a, b, c, d, e, f = m
    A, B, C, D, E, F = n
    return (a*A + b*C, a*B + b*D, c*A + d*C, c*B + d*D, e*A + f*C + E, e*B + f*D + F)

def main():
    ctm = (1, 0, 0, 1, 0, 0)
    stack = []
    path = []      # segments of the current path in page points
    rects = []     # rectangles of the current path (4 corners)
    start = cur = None
    h, v = [], []
    def pt(x, y):
        a, b, c, d, e, f = ctm
        return (a*x + c*y + e, b*x + d*y + f)
    def add(p, q):
        if abs(p[1] - q[1]) < 0.5 and abs(p[0] - q[0]) >= 10:
            h.append((min(p[0], q[0]), max(p[0], q[0]), p[1]))
        elif abs(p[0] - q[0]) < 0.5 and abs(p[1] - q[1]) >= 10:
            v.append((min(p[1], q[1]), max(p[1], q[1]), p[0]))
    for line in sys.stdin:
        t = line.split()
        if len(t) < 2:
            continue
        op, args = t[1], t[2:]
        try:
            nums = [float(x) for x in args]
        except ValueError:
            nums = []
        if op == 'q':
            stack.append(ctm)
        elif op == 'Q':
            if stack:
                ctm = stack.pop()
        elif op == 'cm' and len(nums) == 6:
            ctm = mul(tuple(nums), ctm)
        elif op == 'm' and len(nums) == 2:
            start = cur = pt(*nums)
        elif op == 'l' and len(nums) == 2 and cur is not None:
            p = pt(*nums)
            path.append((cur, p))
            cur = p
        elif op in ('c', 'v', 'y') and len(nums) >= 4:
            cur = pt(*nums[-2:])
        elif op == 'h' and cur is not None and start is not None:
            path.append((cur, start))
            cur = start
        elif op == 're' and len(nums) == 4:
            x, y, w, hh = nums
            corners = [pt(x, y), pt(x + w, y), pt(x + w, y + hh), pt(x, y + hh)]
            rects.append(corners)
            start = cur = corners[0]
        elif op in ('S', 's', 'B', 'B*', 'b', 'b*', 'f', 'F', 'f*', 'n'):
            stroke = op in ('S', 's', 'B', 'B*', 'b', 'b*')
            if stroke:
                for p, q in path:
                    add(p, q)
                for r in rects:
                    for i in range(4):
                        add(r[i], r[(i + 1) % 4])
            elif op != 'n':
                for r in rects:
                    xs = [p[0] for p in r]
                    ys = [p[1] for p in r]
                    wd, ht = max(xs) - min(xs), max(ys) - min(ys)
                    if ht < 3 and wd >= 10:
                        h.append((min(xs), max(xs), min(ys)))
                    elif wd < 3 and ht >= 10:
                        v.append((min(ys), max(ys), min(xs)))
            path, rects, start, cur = [], [], None, None
    meets = any(a0 - 2 <= x <= a1 + 2 and b0 - 2 <= y <= b1 + 2
                for a0, a1, y in h[:2000] for b0, b1, x in v[:2000])
    print(1 if len(h) >= 2 and len(v) >= 2 and meets else 0)

main()
