#!/usr/bin/python3
"""Core-Hamiltonian guess orbital energies of free atoms from psi4 in a Cartesian basis.

usage: basis_atoms_psi4.py BASIS OUT SYMBOL...
OUT receives per atom one line: the symbol, the number of functions, then the orbital energies
(H0 C = S C e) in ascending order."""
import sys

import numpy as np
import psi4

basis, out, symbols = sys.argv[1], sys.argv[2], sys.argv[3:]
psi4.core.be_quiet()
psi4.set_options({"basis": basis, "puream": False})
with open(out, "w") as f:
    for sym in symbols:
        z = psi4.qcdb.periodictable.to_Z(sym)
        mol = psi4.geometry(f"0 {1 + z % 2}\n{sym} 0 0 0\nsymmetry c1\nno_reorient\nno_com\n")
        wfn = psi4.core.Wavefunction.build(mol, psi4.core.get_global_option("BASIS"))
        mints = psi4.core.MintsHelper(wfn.basisset())
        S = np.asarray(mints.ao_overlap())
        H = np.asarray(mints.ao_kinetic()) + np.asarray(mints.ao_potential())
        s, U = np.linalg.eigh(S)
        X = U / np.sqrt(s)
        e = np.linalg.eigvalsh(X.T @ H @ X)
        f.write(sym + " " + str(S.shape[0]) + " " + " ".join(f"{x:.17e}" for x in e) + "\n")
