#!/usr/bin/python3
"""Primitive shells and core potentials of a psi4 basis file (/usr/share/psi4/basis), in the
order the program's basis reader returns them: shells in file order, an sp shell's s
primitives before its p primitives.

  readbs.py FILE.gbs OUT EL [EL ...]
OUT lines: "atom EL", "prim exponent coefficient level", "ecp lmax ncore",
"term projection power x1 x2" (reals written with repr, so they read back exactly).
"""
import os
import sys

LEVEL = {"s": 1, "p": 2, "d": 3, "f": 4, "g": 5, "h": 6, "i": 7}


def num(t):
    return repr(float(t.replace("D", "E").replace("d", "e")))


def main():
    path = os.path.join("/usr/share/psi4/basis", sys.argv[1])
    lines = [l.rstrip("\n") for l in open(path)]
    want = [e.capitalize() for e in sys.argv[3:]]
    blocks, ecps = {}, {}
    i = 0
    while i < len(lines):
        w = lines[i].split()
        if len(w) == 2 and w[1] == "0" and i > 0 and lines[i - 1].startswith("****"):
            el = w[0].capitalize()
            prims = []
            i += 1
            while not lines[i].startswith("****"):
                t = lines[i].split()
                typ, n = t[0].lower(), int(t[1])
                rows = [lines[i + 1 + k].split() for k in range(n)]
                if typ == "sp":
                    prims += [(num(r[0]), num(r[1]), 1) for r in rows]
                    prims += [(num(r[0]), num(r[2]), 2) for r in rows]
                else:
                    prims += [(num(r[0]), num(r[1]), LEVEL[typ]) for r in rows]
                i += 1 + n
            blocks[el] = prims
        elif len(w) == 3 and w[0].upper().endswith("-ECP"):
            el = w[0][:-4].capitalize()
            lmax, ncore = int(w[1]), int(w[2])
            terms = []
            i += 1
            for p in range(lmax + 1):
                cnt = int(lines[i + 1].split()[0])
                for k in range(cnt):
                    r = lines[i + 2 + k].split()
                    terms.append((p + 1, int(r[0]), num(r[1]), num(r[2])))
                i += 2 + cnt
            ecps[el] = (lmax, ncore, terms)
            continue
        i += 1
    with open(sys.argv[2], "w") as f:
        for el in want:
            f.write("atom %s\n" % el)
            for p in blocks[el]:
                f.write("prim %s %s %d\n" % p)
            if el in ecps:
                lmax, ncore, terms = ecps[el]
                f.write("ecp %d %d\n" % (lmax, ncore))
                for t in terms:
                    f.write("term %d %d %s %s\n" % t)


if __name__ == "__main__":
    main()
