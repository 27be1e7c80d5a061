#!/usr/bin/env python3
"""psi4 references of the atomic guess.

usage:
  atomgss_psi4.py overlap XYZ BASIS1 BASIS2 OUT
      OUT: n1 n2, then the mixed overlap <BASIS1 i | BASIS2 j> row by row, each element divided
      by sqrt(S11(i,i) S22(j,j)) (Cartesian functions, psi4's component order).
  atomgss_psi4.py atoms BASIS OUT EL[:MULT] ...
      OUT: an atomic initial-guess file for the elements named: ROHF orbitals of the free atom
      (D2h, so p orbitals lie along the axes), the occupied ones only, with their occupations
      (from the atom's density) and energies, coefficients over the Cartesian functions."""
import sys

import numpy as np
import psi4

psi4.core.be_quiet()
psi4.core.set_output_file("psi4.log", False)
psi4.set_memory("500 MB")


def read_xyz(path):
    lines = open(path).read().splitlines()
    n = int(lines[0].split()[0])
    return "\n".join(lines[2:2 + n])


def overlap(xyz, b1, b2, out):
    mol = psi4.geometry(f"""
0 1
{read_xyz(xyz)}
units angstrom
symmetry c1
no_reorient
no_com
""")
    psi4.set_options({"puream": False})
    bs1 = psi4.core.BasisSet.build(mol, "ORBITAL", b1, puream=False)
    bs2 = psi4.core.BasisSet.build(mol, "ORBITAL", b2, puream=False)
    m = psi4.core.MintsHelper(bs1)
    s12 = np.asarray(m.ao_overlap(bs1, bs2))
    d1 = np.sqrt(np.diag(np.asarray(m.ao_overlap(bs1, bs1))))
    d2 = np.sqrt(np.diag(np.asarray(m.ao_overlap(bs2, bs2))))
    s = s12 / np.outer(d1, d2)
    with open(out, "w") as f:
        f.write(f"{s.shape[0]} {s.shape[1]}\n")
        for row in s:
            f.write(" ".join(f"{x:.17e}" for x in row) + "\n")


def atoms(basis, out, wanted):
    with open(out, "w") as f:
        f.write(f"basis {basis}\n")
        for k, want in enumerate(wanted):
            el, _, mult = want.partition(":")
            mult = int(mult or 1)
            psi4.core.clean()
            mol = psi4.geometry(f"""
0 {mult}
{el} 0 0 0
units bohr
""")
            psi4.set_options({"basis": basis, "puream": False, "reference": "rohf" if mult > 1 else "rhf",
                              "scf_type": "pk", "e_convergence": 1e-10, "d_convergence": 1e-8,
                              "guess": "core"})
            e, wfn = psi4.energy("scf", return_wfn=True, molecule=mol)
            C = np.asarray(wfn.Ca_subset("AO", "ALL"))
            eps = np.asarray(wfn.epsilon_a_subset("AO", "ALL"))
            S = np.asarray(psi4.core.MintsHelper(wfn.basisset()).ao_overlap())
            D = np.asarray(wfn.Da_subset("AO")) + np.asarray(wfn.Db_subset("AO"))
            occ = np.einsum("ik,ij,jl,lk->k", C, S, D @ S, C)
            keep = [i for i in range(C.shape[1]) if occ[i] > 0.5]
            if k > 0:
                f.write("****\n")
            f.write(f"{el.lower():<2}{e:25.11f} hartrees    iter {1:5d}\n")
            f.write(f"{C.shape[0]:5d}{0:5d}\n")
            for n, i in enumerate(keep, 1):
                f.write(f"{n:5d}{occ[i]:12.6f}{eps[i]:12.4f}\n")
                c = C[:, i]
                for j in range(0, len(c), 5):
                    f.write("".join(f"{x:16.10f}" for x in c[j:j + 5]) + "\n")
        f.write("****\n")


if sys.argv[1] == "overlap":
    overlap(*sys.argv[2:6])
else:
    atoms(sys.argv[2], sys.argv[3], sys.argv[4:])
