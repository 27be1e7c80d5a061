#!/usr/bin/env python3
"""Writes the symmetry files (symtry.lis layout) and XYZ geometries of three molecules whose
groups have degenerate representations, each partner of a degenerate representation its own
symmetry type (code 1): ammonia (C3v), methane (Td) and benzene (D6h).

usage: make_molecule_symfiles.py OUTDIR
OUTDIR receives nh3.lis, nh3.xyz, ch4.lis, ch4.xyz, benzene.lis, benzene.xyz."""
import sys

import numpy as np

import make_symfiles as ms

x, y, z, one = ms.x, ms.y, ms.z, ms.one
w3re = lambda p: p[0] ** 3 - 3 * p[0] * p[1] ** 2
w3im = lambda p: 3 * p[0] ** 2 * p[1] - p[1] ** 3
w6im = lambda p: p[0] * p[1] * (3 * p[0] ** 2 - p[1] ** 2) * (p[0] ** 2 - 3 * p[1] ** 2)
xz, yz, xy = ms.xz, ms.yz, ms.xy
x2y2 = lambda p: p[0] ** 2 - p[1] ** 2
mul = ms.mul


_classify = ms.classify


def classify(r):
    """S(n, m) with n odd needs an odd power: S3^5, not the S3^2 that is C3^2."""
    n, m, det, e = _classify(r)
    if det == -1 and n % 2 == 1 and m % 2 == 0:
        m += n
    return n, m, det, e


ms.classify = classify


def ring(r, n, z0=0.0, start=0.0):
    return [np.array([r * np.cos(start + 2 * np.pi * k / n), r * np.sin(start + 2 * np.pi * k / n), z0]) for k in range(n)]


MOLECULES = {
    # N-H 1.012 angstrom, H-N-H 106.7 degrees; one hydrogen in the yz plane.
    "nh3": dict(
        name="C3v", gens=[ms.rot([0, 0, 1], 2 * np.pi / 3), ms.refl([1, 0, 0])],
        order=["E", "C3", "C3^2", "sigma_yz", "sigma_d", "sigma_d"],
        atoms=[("N", np.array([0, 0, 0.0]))] + [("H", p) for p in ring(0.93926, 3, -0.37676, np.pi / 2)],
        irreps=[("A1", [z]), ("A2", [ms.rz3]), ("E", [x, y])]),
    # C-H 1.087 angstrom.
    "ch4": dict(
        name="Td", gens=ms.GROUPS["td"]["gens"], order=ms.GROUPS["td"]["order"],
        atoms=[("C", np.zeros(3))] + [("H", 1.087 / np.sqrt(3) * np.array(v, float))
                                      for v in ([1, 1, 1], [-1, -1, 1], [-1, 1, -1], [1, -1, -1])],
        irreps=ms.GROUPS["td"]["irreps"]),
    # C-C 1.39 angstrom, C-H 1.09 angstrom; carbons on the x axis and every 60 degrees.
    "benzene": dict(
        name="D6h", gens=[ms.rot([0, 0, 1], np.pi / 3), ms.rot([1, 0, 0], np.pi), -np.eye(3)],
        order=["E", "C6", "C6^5", "C3", "C3^2", "C2 z", "C2 x", "C2 y", "i", "S6", "S6^5", "S3", "S3^5",
               "sigma_xy", "sigma_yz", "sigma_xz"],
        atoms=[("C", p) for p in ring(1.39, 6)] + [("H", p) for p in ring(2.48, 6)],
        irreps=[("A1g", [one]), ("A2g", [w6im]), ("B1g", [mul(z, w3re)]), ("B2g", [mul(z, w3im)]),
                ("E1g", [xz, yz]), ("E2g", [x2y2, xy]), ("A1u", [mul(z, w6im)]), ("A2u", [z]),
                ("B1u", [w3im]), ("B2u", [w3re]), ("E1u", [x, y]), ("E2u", [mul(z, x2y2), ms.xyz])]),
}


def main():
    outdir = sys.argv[1]
    for key, mol in MOLECULES.items():
        # Coordinates in angstrom here; the symmetry file holds them in bohr.
        ang = [(s, np.asarray(p, float)) for s, p in mol["atoms"]]
        ms.GROUPS[key] = dict(mol, atoms=[(s, p / ms.BOHR) for s, p in ang])
        ms.write(key, f"{outdir}/{key}.lis", f"{key}, {mol['name']}")
        with open(f"{outdir}/{key}.xyz", "w") as f:
            f.write(f"{len(ang)}\n{key}, {mol['name']}\n")
            for s, p in ang:
                f.write(f"{s:2s} {p[0]:20.14f} {p[1]:20.14f} {p[2]:20.14f}\n")


if __name__ == "__main__":
    main()
