#!/usr/bin/python3
"""Writes the basis-set files of this folder in the program's format from the public basis-set
data shipped with psi4 (/usr/share/psi4/basis, taken from the Basis Set Exchange).

  6-31g.bas     6-31G family for H C N O: one set "6-31++g**" whose shells carry the suffix
                flags (1: 6-31G*, 2: 6-31G**, -1: 6-31+G, -2: 6-31++G), 6d
  lanl2dz.bas   LANL2DZ for H C N O Na Cl Fe with its effective core potentials, 6d, ecp
  cc-pvdz.bas   cc-pVDZ for H C N O (d functions on C N O), 5d
  cc-pvtz.bas   cc-pVTZ for H C N O (f functions on C N O), 5d
  cc-pvtz-g.bas cc-pVTZ for H C N O with the g shell of cc-pVQZ added on C N O: a small basis
                with g functions (cc-pVQZ itself puts 70 Cartesian functions on C N O, more
                than the 62 per atom of the atomic guesses and sorpa)
  sto-3g.bas    STO-3G for H C N O
The numbers are copied as written in the source files.
"""
import os
import sys

SRC = "/usr/share/psi4/basis"
LIGHT = ["H", "C", "N", "O"]


def read_gbs(name):
    """{element: (shells, ecp)}; a shell is (type, [[tokens], ...]), numbers kept as text."""
    lines = [l.rstrip("\n") for l in open(os.path.join(SRC, name))]
    out = {}
    i = 0
    n = len(lines)
    while i < n:
        w = lines[i].split()
        if len(w) == 2 and w[1] == "0" and w[0].isalpha() and len(w[0]) <= 2 and \
                i > 0 and lines[i - 1].startswith("****"):
            el = w[0].capitalize()
            shells = []
            i += 1
            while not lines[i].startswith("****"):
                t = lines[i].split()
                typ, nprim = t[0].lower(), int(t[1])
                prims = [lines[i + 1 + k].split() for k in range(nprim)]
                shells.append((typ, prims))
                i += 1 + nprim
            out[el] = [shells, None]
        i += 1
    # ECP blocks: "XX-ECP lmax ncore", then per projection "x-ul potential", count, terms.
    i = 0
    while i < n:
        w = lines[i].split()
        if len(w) == 3 and w[0].upper().endswith("-ECP"):
            el = w[0][:-4].capitalize()
            lmax, ncore = int(w[1]), int(w[2])
            projs = []
            i += 1
            for _ in range(lmax + 1):
                letter = lines[i].split()[0][0].lower()
                cnt = int(lines[i + 1].split()[0])
                terms = [lines[i + 2 + k].split() for k in range(cnt)]
                projs.append((letter, terms))
                i += 2 + cnt
            if el in out:
                out[el][1] = (lmax, ncore, projs)
            continue
        i += 1
    return out


def shell_lines(typ, flag, prims):
    s = ["%-2s %2d %2d" % (typ, flag, len(prims))]
    for p in prims:
        s.append("  " + "  ".join("%18s" % x for x in p))
    return s


def element_block(el, shells, flags, ecp=None, want_ecp=False):
    s = [el.lower()]
    for (typ, prims), f in zip(shells, flags):
        s += shell_lines(typ, f, prims)
    s.append("****")
    if want_ecp:
        if ecp is None:
            s.append("%s -1 0" % el.lower())
        else:
            lmax, ncore, projs = ecp
            s.append("%s %d %d" % (el.lower(), lmax, ncore))
            for letter, terms in projs:
                s.append(letter)
                for t in terms:
                    s.append("  %s  %18s  %18s" % (t[0], t[1], t[2]))
        s.append("****")
    return s


def key(shell):
    typ, prims = shell
    return (typ, tuple(tuple(p) for p in prims))


def pople():
    g = read_gbs("6-31g.gbs")
    gs = read_gbs("6-31gs.gbs")
    gss = read_gbs("6-31gss.gbs")
    pg = read_gbs("6-31pg.gbs")
    ppg = read_gbs("6-31ppg.gbs")
    full = read_gbs("6-31ppgss.gbs")
    out = ["! 6-31G, 6-31G*, 6-31G**, 6-31+G ... 6-31++G** (Hehre, Ditchfield, Pople;",
           "! Hariharan, Pople; Clark et al.), from the Basis Set Exchange",
           "BASIS 6-31++g** 631++g** 6d", "****"]
    for el in LIGHT:
        base = [key(s) for s in g[el][0]]
        star = [key(s) for s in gs[el][0]]
        dstar = [key(s) for s in gss[el][0]]
        plus = [key(s) for s in pg[el][0]]
        pplus = [key(s) for s in ppg[el][0]]
        flags = []
        for s in full[el][0]:
            k = key(s)
            if k in base:
                flags.append(0)
            elif k in star:
                flags.append(1)
            elif k in dstar:
                flags.append(2)
            elif k in plus:
                flags.append(-1)
            elif k in pplus:
                flags.append(-2)
            else:
                sys.exit("unclassified shell of %s" % el)
        out += element_block(el, full[el][0], flags)
    return out


def plain(src, header, elements, ecp=False):
    d = read_gbs(src)
    out = list(header)
    for el in elements:
        shells, e = d[el]
        out += element_block(el, shells, [0] * len(shells), e, ecp)
    return out


def with_g():
    tz, qz = read_gbs("cc-pvtz.gbs"), read_gbs("cc-pvqz.gbs")
    out = ["! cc-pVTZ (Dunning) with the g shell of cc-pVQZ on C N O, from the Basis Set Exchange",
           "BASIS cc-pvtz-g 5d", "****"]
    for el in LIGHT:
        shells = list(tz[el][0]) + [s for s in qz[el][0] if s[0] == "g"]
        out += element_block(el, shells, [0] * len(shells))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    files = {
        "6-31g.bas": pople(),
        "lanl2dz.bas": plain("lanl2dz.gbs", [
            "! LANL2DZ with the Hay-Wadt effective core potentials, from the Basis Set Exchange",
            "BASIS lanl2dz 6d ecp", "****"], LIGHT + ["Na", "Cl", "Fe"], ecp=True),
        "cc-pvdz.bas": plain("cc-pvdz.gbs", [
            "! cc-pVDZ (Dunning), from the Basis Set Exchange", "BASIS cc-pvdz 5d", "****"],
            LIGHT),
        "cc-pvtz.bas": plain("cc-pvtz.gbs", [
            "! cc-pVTZ (Dunning), from the Basis Set Exchange", "BASIS cc-pvtz 5d", "****"],
            LIGHT),
        "cc-pvtz-g.bas": with_g(),
        "sto-3g.bas": plain("sto-3g.gbs", [
            "! STO-3G (Hehre, Stewart, Pople), from the Basis Set Exchange", "BASIS sto-3g 6d",
            "****"], LIGHT),
    }
    for name, lines in files.items():
        with open(os.path.join(here, name), "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
