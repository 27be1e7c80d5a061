#!/usr/bin/python3
"""Writes 6-31g.bas of this folder: the 6-31G family for every element H to Kr in the program's
format, from the public basis-set data shipped with psi4 (/usr/share/psi4/basis, taken from the
Basis Set Exchange), with the reading and writing of tests/data/basis/make_basis.py.

One set "6-31++g**" (6d) whose shells carry the suffix flags: 0 in 6-31G, 1 added by 6-31G*,
2 added by 6-31G**, -1 added by 6-31+G, -2 added by 6-31++G. The diffuse shells exist for H to Ca
but He only: on He and on Sc to Kr a "+" adds nothing.
The numbers are copied as written in the source files."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../tests/data/basis"))
import make_basis as mb  # noqa: E402

ELEMENTS = ["H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne", "Na", "Mg", "Al", "Si", "P", "S", "Cl",
            "Ar", "K", "Ca", "Sc", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As",
            "Se", "Br", "Kr"]
# The file of each suffix and the flag of the shells it adds.
SOURCES = [("6-31g.gbs", 0), ("6-31gs.gbs", 1), ("6-31gss.gbs", 2), ("6-31pg.gbs", -1), ("6-31ppg.gbs", -2)]


def main():
    sets = [(mb.read_gbs(f), flag) for f, flag in SOURCES]
    full = [mb.read_gbs(f) for f in ("6-31ppgss.gbs", "6-31pgss.gbs", "6-31gss.gbs")]
    out = ["! 6-31G, 6-31G*, 6-31G**, 6-31+G ... 6-31++G** for H to Kr (Hehre, Ditchfield, Pople;",
           "! Hariharan, Pople; Clark et al.; Rassolov et al. for K to Kr), from the Basis Set Exchange.",
           "! Diffuse (+) shells for H to Ca but He only. Written by make_631g.py.",
           "BASIS 6-31++g** 631++g** 6d", "****"]
    for el in ELEMENTS:
        shells = next(d[el][0] for d in full if el in d)
        flags = []
        for s in shells:
            k = mb.key(s)
            flag = next((f for d, f in sets if el in d and k in [mb.key(t) for t in d[el][0]]), None)
            if flag is None:
                sys.exit("unclassified shell of %s" % el)
            flags.append(flag)
        out += mb.element_block(el, shells, flags)
    with open(os.path.join(HERE, "6-31g.bas"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
