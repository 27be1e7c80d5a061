#!/usr/bin/python3
"""Writes a basis-set file in the program's format with 6-31G for the elements named, from the
basis library of the psi4 package (the Basis Set Exchange data of tests/data/basis).

usage: psi4_631g_basis.py OUT EL ...
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "basis"))
import make_basis  # noqa: E402

if len(sys.argv) < 3:
    sys.exit(__doc__)
out, elements = sys.argv[1], [e.capitalize() for e in sys.argv[2:]]
lines = make_basis.plain("6-31g.gbs", ["! 6-31G from the Basis Set Exchange", "BASIS 6-31g 6d", "****"], elements)
with open(out, "w") as f:
    f.write("\n".join(lines) + "\n")
