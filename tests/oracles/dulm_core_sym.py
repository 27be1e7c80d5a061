#!/usr/bin/env python3
"""Core-Hamiltonian guess of psi4 in a point group, in the input frame: per irrep the
eigenvalues of H0 = T + V in the symmetry-adapted functions, and the irreps of the lowest NOCC
orbitals over all irreps.

usage: dulm_core_sym.py XYZ BASIS GROUP NOCC OUT
OUT receives: nirrep, then per irrep its label and its occupied count, then the NOCC lowest
orbital energies, ascending, each followed by its irrep label."""
import sys

import numpy as np
import psi4

xyz, basis, group, nocc, out = sys.argv[1:6]
nocc = int(nocc)
lines = open(xyz).read().splitlines()
natom = int(lines[0].split()[0])
atoms = "\n".join(lines[2:2 + natom])
psi4.core.be_quiet()
mol = psi4.geometry(f"""
0 1
{atoms}
units angstrom
symmetry {group}
no_reorient
no_com
""")
psi4.set_options({"basis": basis, "puream": False})
wfn = psi4.core.Wavefunction.build(mol, psi4.core.get_global_option("BASIS"))
mints = psi4.core.MintsHelper(wfn.basisset())
S, T, V = mints.so_overlap(), mints.so_kinetic(), mints.so_potential()
labels = [s.strip() for s in mol.irrep_labels()]
orbs = []
for h in range(S.nirrep()):
    Sh = np.asarray(S.nph[h])
    if Sh.size == 0:
        continue
    Hh = np.asarray(T.nph[h]) + np.asarray(V.nph[h])
    s, U = np.linalg.eigh(Sh)
    X = U / np.sqrt(s)
    e = np.linalg.eigvalsh(X.T @ Hh @ X)
    orbs += [(x, labels[h]) for x in e]
orbs.sort(key=lambda t: t[0])
occ = {l: 0 for l in labels}
for _, l in orbs[:nocc]:
    occ[l] += 1
with open(out, "w") as f:
    f.write(f"{len(labels)}\n")
    for l in labels:
        f.write(f"{l} {occ[l]}\n")
    for x, l in orbs[:nocc]:
        f.write(f"{x:.17e} {l}\n")
