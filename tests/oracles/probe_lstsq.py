#!/usr/bin/env python3
"""Least-squares projection of orbitals of a smaller basis onto a larger one, with psi4's
overlaps (Cartesian functions, input frame) and numpy's least-squares solver.

usage: probe_lstsq.py XYZ SMALL LARGE ORBITALS OUT
ORBITALS: the line "nsmall nocc", then the coefficients over the smaller basis, orbital by
orbital. OUT: nlarge, then the projector onto the projected orbitals, P = C (C'SC)^-1 C',
scaled as P(i,j) sqrt(S(i,i) S(j,j)), row by row."""
import sys

import numpy as np
import psi4

xyz, small, large, orbs, out = sys.argv[1:6]
lines = open(xyz).read().splitlines()
natom = int(lines[0].split()[0])
atoms = "\n".join(lines[2:2 + natom])
psi4.core.be_quiet()
mol = psi4.geometry(f"""
0 1
{atoms}
units angstrom
symmetry c1
no_reorient
no_com
""")
psi4.set_options({"puream": False})
bs_s = psi4.core.BasisSet.build(mol, "ORBITAL", small, puream=False)
bs_l = psi4.core.BasisSet.build(mol, "ORBITAL", large, puream=False)
mints = psi4.core.MintsHelper(bs_l)
S_ll = np.asarray(mints.ao_overlap())
S_ls = np.asarray(mints.ao_overlap(bs_l, bs_s))
S_ss = np.asarray(psi4.core.MintsHelper(bs_s).ao_overlap())
tok = open(orbs).read().split()
ns, nocc = int(tok[0]), int(tok[1])
C_s = np.array([float(x) for x in tok[2:2 + ns * nocc]]).reshape(nocc, ns).T
# The orbitals were given over functions normalised to one; psi4's may differ by a factor.
C_s = C_s / np.sqrt(np.diag(S_ss))[:, None]
C_l = np.linalg.lstsq(S_ll, S_ls @ C_s, rcond=None)[0]
M = C_l.T @ S_ll @ C_l
P = C_l @ np.linalg.solve(M, C_l.T)
d = np.sqrt(np.diag(S_ll))
P = P * np.outer(d, d)
with open(out, "w") as f:
    f.write(f"{S_ll.shape[0]}\n")
    for row in P:
        f.write(" ".join(f"{x:.17e}" for x in row) + "\n")
