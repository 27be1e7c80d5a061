#!/usr/bin/python3
"""Writes the symmetry files (symtry.lis layout) of the test molecules and of the water example
with the symmetry-file tool (tools/symfile/tarvex_symfile.py).

usage: make_symfiles.py OUTDIR WATER_OUT"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../tools/symfile"))
import tarvex_symfile as ts  # noqa: E402

classify_as_written = ts.plain_classify


def ang(v):
    return np.array(v, float) / ts.BOHR


# Test molecules, coordinates in bohr, and the representations taken as one type (code 2).
MOLECULES = {
    "c2v": dict(atoms=[("O", ang([0, 0, 0.1173])), ("H", ang([0, 0.7572, -0.4692])), ("H", ang([0, -0.7572, -0.4692]))]),
    "c3v": dict(atoms=[("N", np.array([0, 0, 0.2]))] + [
        ("H", np.array([1.8 * np.cos(t), 1.8 * np.sin(t), -0.5])) for t in np.radians([90, 210, 330])],
        codes={"E": [2, 0]}),
    "d2h": dict(atoms=[("C", np.array([1.26, 0, 0])), ("C", np.array([-1.26, 0, 0]))] + [
        ("H", np.array([sx * 2.33, sy * 1.75, 0])) for sx in (1, -1) for sy in (1, -1)]),
    "td": dict(atoms=[("C", np.zeros(3))] + [("H", 1.19 * np.array(v, float))
                                             for v in ([1, 1, 1], [-1, -1, 1], [-1, 1, -1], [1, -1, -1])]),
    "oh": dict(atoms=[("S", np.zeros(3))] + [("F", 3.0 * s * np.eye(3)[k]) for k in range(3) for s in (1, -1)]),
}


def main():
    outdir, water = sys.argv[1:3]
    ts.classify = classify_as_written
    for key, mol in MOLECULES.items():
        g = ts.GROUPS[key]
        ts.write(g, mol["atoms"], f"{outdir}/{key}.lis", f"{g['name']} test molecule", mol.get("codes"))
    ts.write(ts.GROUPS["c2v"], MOLECULES["c2v"]["atoms"], water, "water, experimental equilibrium geometry, C2v")


if __name__ == "__main__":
    main()
