#!/usr/bin/python3
"""Writes the symmetry files (symtry.lis layout) and XYZ geometries of three molecules whose
groups have degenerate representations, each partner of a degenerate representation its own
symmetry type (code 1): ammonia (C3v), methane (Td) and benzene (D6h), with the symmetry-file
tool (tools/symfile/tarvex_symfile.py).

usage: make_molecule_symfiles.py OUTDIR
OUTDIR receives nh3.lis, nh3.xyz, ch4.lis, ch4.xyz, benzene.lis, benzene.xyz."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../tools/symfile"))
import tarvex_symfile as ts  # noqa: E402


def ring(r, n, z0=0.0, start=0.0):
    return [np.array([r * np.cos(start + 2 * np.pi * k / n), r * np.sin(start + 2 * np.pi * k / n), z0]) for k in range(n)]


# Geometries in angstrom.
MOLECULES = {
    # N-H 1.012 angstrom, H-N-H 106.7 degrees; one hydrogen in the yz plane.
    "nh3": ("c3v", [("N", np.array([0, 0, 0.0]))] + [("H", p) for p in ring(0.93926, 3, -0.37676, np.pi / 2)]),
    # C-H 1.087 angstrom.
    "ch4": ("td", [("C", np.zeros(3))] + [("H", 1.087 / np.sqrt(3) * np.array(v, float))
                                         for v in ([1, 1, 1], [-1, -1, 1], [-1, 1, -1], [1, -1, -1])]),
    # C-C 1.39 angstrom, C-H 1.09 angstrom; carbons on the x axis and every 60 degrees.
    "benzene": ("d6h", [("C", p) for p in ring(1.39, 6)] + [("H", p) for p in ring(2.48, 6)]),
}


def main():
    outdir = sys.argv[1]
    for key, (group, ang) in MOLECULES.items():
        g = ts.GROUPS[group]
        ts.write(g, [(s, np.asarray(p, float) / ts.BOHR) for s, p in ang], f"{outdir}/{key}.lis", f"{key}, {g['name']}")
        with open(f"{outdir}/{key}.xyz", "w") as f:
            f.write(f"{len(ang)}\n{key}, {g['name']}\n")
            for s, p in ang:
                f.write(f"{s:2s} {p[0]:20.14f} {p[1]:20.14f} {p[2]:20.14f}\n")


if __name__ == "__main__":
    main()
