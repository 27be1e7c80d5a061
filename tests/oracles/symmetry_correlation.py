#!/usr/bin/env python3
"""How the representations of a symmetry file (symtry.lis layout) restrict to the Abelian group
psi4 uses for the molecule in the input frame: for each representation of the file, the number
of times each of psi4's irreducible representations occurs in it, from the characters of the
file on the operations psi4's group shares with it.

usage: symmetry_correlation.py SYMFILE XYZ GROUP OUT
OUT receives: psi4's irrep count and labels on one line, then per representation of the file,
in the file's order, its first type's name, its dimension and the counts for psi4's irreps."""
import sys

import numpy as np
import psi4


def read_symfile(path):
    words = open(path).read().split("\n")
    k = 1
    ncen = int(words[k].split()[0])
    k += 1 + ncen + 1
    nop = int(words[k].split()[-1])
    k += 1
    ops = []
    for _ in range(nop):
        rows = [[float(v) for v in words[k + 1 + i].split()] for i in range(3)]
        ops.append(np.array(rows))
        k += 4
    k += 1  # representation count
    dims = [int(v) for v in words[k].split()]
    k += 2  # dimensions, table header
    vals = " ".join(words[k:]).split()
    types, p = [], 0
    while p < len(vals):
        name, code = vals[p], vals[p + 1]
        types.append((name, [float(v) for v in vals[p + 2:p + 2 + nop]]))
        p += 2 + nop
    reps, t = [], 0
    for d in dims:
        reps.append((types[t][0], d, types[t][1]))
        t += d
    return ops, reps


symfile, xyz, group, out = sys.argv[1:5]
ops, reps = read_symfile(symfile)
lines = open(xyz).read().splitlines()
natom = int(lines[0].split()[0])
psi4.core.be_quiet()
mol = psi4.geometry("\n".join(lines[2:2 + natom]) + f"\nunits angstrom\nsymmetry {group}\nno_reorient\nno_com\n")
mol.update_geometry()
ct = mol.point_group().char_table()
order = ct.order()
match = []
for i in range(order):
    m = np.asarray(ct.symm_operation(i).matrix())
    ks = [k for k, r in enumerate(ops) if np.abs(r - m).max() < 1e-8]
    if not ks:
        sys.exit(f"psi4's operation {i} is not in {symfile}")
    match.append(ks[0])
labels = [s.strip() for s in mol.irrep_labels()]  # as psi4 names them elsewhere
with open(out, "w") as f:
    f.write(f"{order} " + " ".join(labels) + "\n")
    for name, d, chi in reps:
        counts = []
        for h in range(order):
            s = sum(chi[match[i]] * ct.gamma(h).character(i) for i in range(order)) / order
            counts.append(int(round(s)))
        f.write(f"{name} {d} " + " ".join(str(c) for c in counts) + "\n")
