"""The energy of closed-shell guesses and how much of psi4's RHF occupied space they hold.
usage: orientation_psi4.py BASIS LIST OUT

LIST: one job a line, "XYZ ORBFILE NOCC": the geometry (angstrom), the guess orbitals column after
column over the job's functions (each of unit norm, psi4's Cartesian order) and the number of
doubly occupied ones. OUT: per job a line "E(guess) E(RHF) c", c the smallest principal cosine
between the first NOCC guess orbitals and psi4's RHF occupied orbitals of that geometry."""
import sys

import numpy as np
import psi4

basis, listing, outname = sys.argv[1:4]
psi4.core.be_quiet()
psi4.core.set_output_file("psi4.log", False)
psi4.set_memory("1 GB")


def orthonormal(C, S):
    w, v = np.linalg.eigh(C.T @ S @ C)
    return C @ v / np.sqrt(w)


cache = {}


def reference(xyz):
    """S, H, JK object, nuclear repulsion, RHF energy and occupied orbitals of xyz."""
    if xyz in cache:
        return cache[xyz]
    lines = open(xyz).read().split("\n")[2:]
    psi4.core.clean()
    mol = psi4.geometry("0 1\n" + "\n".join(l for l in lines if l.strip()) +
                        "\nsymmetry c1\nno_reorient\nno_com\nunits angstrom\n")
    psi4.set_options({"basis": basis, "puream": False, "scf_type": "pk", "reference": "rhf",
                      "e_convergence": 1e-10, "d_convergence": 1e-8})
    e, wfn = psi4.energy("scf", molecule=mol, return_wfn=True)
    mints = psi4.core.MintsHelper(wfn.basisset())
    S = np.asarray(mints.ao_overlap())
    H = np.asarray(mints.ao_kinetic()) + np.asarray(mints.ao_potential())
    jk = psi4.core.JK.build(wfn.basisset())
    jk.initialize()
    Cocc = np.asarray(wfn.Ca_subset("AO", "OCC"))
    cache[xyz] = (S, H, jk, mol.nuclear_repulsion_energy(), e, Cocc)
    return cache[xyz]


with open(outname, "w") as out:
    for line in open(listing):
        xyz, orbf, nocc = line.split()
        nocc = int(nocc)
        S, H, jk, enuc, erhf, Cr = reference(xyz)
        n = S.shape[0]
        C = np.loadtxt(orbf).reshape(-1, n).T / np.sqrt(np.diag(S))[:, None]
        C = C[:, :nocc]
        jk.C_clear()
        jk.C_left_add(psi4.core.Matrix.from_array(C))
        jk.compute()
        D = C @ C.T
        F = H + 2.0 * np.asarray(jk.J()[0]) - np.asarray(jk.K()[0])
        eguess = float(np.sum(D * (H + F))) + enuc
        cos = np.linalg.svd(orthonormal(C, S).T @ S @ orthonormal(Cr, S), compute_uv=False)
        out.write(f"{eguess:.12f} {erhf:.12f} {cos.min():.6f}\n")
