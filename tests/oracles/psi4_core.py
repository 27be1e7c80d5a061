#!/usr/bin/env python3
"""Reference values from psi4 for a molecule in a Cartesian basis: the nuclear repulsion energy,
the core-Hamiltonian guess orbital energies (H0 C = S C e) and, optionally, the projector onto
the lowest nocc core-guess orbitals in psi4's basis-function order, scaled as
P(i,j) sqrt(S(i,i) S(j,j)) so that it does not depend on the normalisation of the functions.

usage: psi4_core.py XYZ BASIS CHARGE MULT OUT [NOCC]
OUT receives: line 1 the nuclear repulsion energy, line 2 the number of functions, then the
orbital energies one per line, then (with NOCC) the projector C C' row by row."""
import sys

import numpy as np
import psi4

xyz, basis, charge, mult, out = sys.argv[1:6]
nocc = int(sys.argv[6]) if len(sys.argv) > 6 else 0
lines = open(xyz).read().splitlines()
natom = int(lines[0].split()[0])
atoms = "\n".join(lines[2:2 + natom])
psi4.core.be_quiet()
mol = psi4.geometry(f"""
{charge} {mult}
{atoms}
units angstrom
symmetry c1
no_reorient
no_com
""")
psi4.set_options({"basis": basis, "puream": False})
wfn = psi4.core.Wavefunction.build(mol, psi4.core.get_global_option("BASIS"))
mints = psi4.core.MintsHelper(wfn.basisset())
S = np.asarray(mints.ao_overlap())
H = np.asarray(mints.ao_kinetic()) + np.asarray(mints.ao_potential())
s, U = np.linalg.eigh(S)
X = U / np.sqrt(s)
e, V = np.linalg.eigh(X.T @ H @ X)
with open(out, "w") as f:
    f.write(f"{mol.nuclear_repulsion_energy():.17e}\n{S.shape[0]}\n")
    for x in e:
        f.write(f"{x:.17e}\n")
    if nocc:
        C = X @ V[:, :nocc]
        d = np.sqrt(np.diag(S))
        P = (C @ C.T) * np.outer(d, d)
        for row in P:
            f.write(" ".join(f"{x:.17e}" for x in row) + "\n")
