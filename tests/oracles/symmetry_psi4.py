#!/usr/bin/env python3
"""Symmetry-adapted functions and SCF occupations from psi4 for a molecule in a Cartesian basis,
in the input frame (no reorientation, no shift).

usage: symmetry_psi4.py XYZ BASIS GROUP OUT
OUT receives, whitespace separated:
  nbf nirrep nocc
  per irrep: its label, its number of SO functions, its doubly occupied count
  the AO self-overlaps of psi4's functions (nbf values)
  the AO overlap matrix row by row (nbf x nbf)
  per irrep: the AO-to-SO matrix, AO rows, each row's SO values
  all nbf orbital energies of the SCF, ascending, each followed by its irrep index (0-based)
  the orbital coefficients over psi4's AOs, orbital by orbital (nbf x nbf), same order."""
import sys

import numpy as np
import psi4

xyz, basis, group, out = sys.argv[1:5]
lines = open(xyz).read().splitlines()
natom = int(lines[0].split()[0])
atoms = "\n".join(lines[2:2 + natom])
psi4.core.be_quiet()
psi4.set_memory("500 MB")
psi4.core.set_output_file("psi4_scf.log", False)
mol = psi4.geometry(f"""
0 1
{atoms}
units angstrom
symmetry {group}
no_reorient
no_com
""")
psi4.set_options({"basis": basis, "puream": False, "scf_type": "pk", "e_convergence": 1e-10,
                  "d_convergence": 1e-10})
e, wfn = psi4.energy("scf", return_wfn=True)
nirrep = wfn.nirrep()
mints = psi4.core.MintsHelper(wfn.basisset())
S = np.asarray(mints.ao_overlap())
nbf = S.shape[0]
U = wfn.aotoso()
labels = [s.strip() for s in wfn.molecule().irrep_labels()]
docc = list(wfn.doccpi().to_tuple())
nso = list(wfn.nsopi().to_tuple())
Cso = wfn.Ca()
eps = wfn.epsilon_a()
orbs = []
for h in range(nirrep):
    if nso[h] == 0:
        continue
    Uh = np.asarray(U.nph[h])
    Ch = np.asarray(Cso.nph[h])
    eh = np.asarray(eps.nph[h])
    Cao = Uh @ Ch
    for k in range(Ch.shape[1]):
        orbs.append((eh[k], h, Cao[:, k]))
orbs.sort(key=lambda t: t[0])
with open(out, "w") as f:
    f.write(f"{nbf} {nirrep} {sum(docc)}\n")
    for h in range(nirrep):
        f.write(f"{labels[h]} {nso[h]} {docc[h]}\n")
    f.write(" ".join(f"{x:.17e}" for x in np.diag(S)) + "\n")
    for row in S:
        f.write(" ".join(f"{x:.17e}" for x in row) + "\n")
    for h in range(nirrep):
        if nso[h] == 0:
            continue
        for row in np.asarray(U.nph[h]):
            f.write(" ".join(f"{x:.17e}" for x in row) + "\n")
    for en, h, _ in orbs:
        f.write(f"{en:.17e} {h}\n")
    for _, _, c in orbs:
        f.write(" ".join(f"{x:.17e}" for x in c) + "\n")
