"""E = tr Da (H + Fa)/2 + tr Db (H + Fb)/2 for a guess density, psi4's integrals.
usage: tm_energy_psi4.py XYZ BASIS CHARGE MULT ORBFILE NCORE NOPEN

ORBFILE holds the orbitals column after column over the job's functions (each of unit norm, psi4's
Cartesian order); prints the energy of their density and of psi4's core and SAD guess densities,
one "name value" line each (the core guess built here from psi4's H and S)."""
import sys

import numpy as np
import psi4

xyz, basis, charge, mult, orbf, ncore, nopen = sys.argv[1:8]
charge, mult, ncore, nopen = int(charge), int(mult), int(ncore), int(nopen)
psi4.core.be_quiet(); psi4.set_memory("2 GB")
lines = open(xyz).read().split("\n")[2:]
mol = psi4.geometry(f"{charge} {mult}\n" + "\n".join(l for l in lines if l.strip()) + "\nsymmetry c1\nno_reorient\nno_com\nunits angstrom\n")
psi4.set_options({"basis": basis, "puream": False, "scf_type": "pk", "reference": "uhf"})
wfn = psi4.core.Wavefunction.build(mol, psi4.core.get_global_option("basis"))
mints = psi4.core.MintsHelper(wfn.basisset())
S = np.asarray(mints.ao_overlap()); H = np.asarray(mints.ao_kinetic()) + np.asarray(mints.ao_potential())
jk = psi4.core.JK.build(wfn.basisset()); jk.initialize()
enuc = mol.nuclear_repulsion_energy()
def energy(Da, Db):
    jk.C_clear()
    # J and K of each density through a factor C C' = D
    out = []
    for D in (Da, Db):
        w, v = np.linalg.eigh(D)
        keep = w > 1e-12
        C = v[:, keep] * np.sqrt(w[keep])
        jk.C_left_add(psi4.core.Matrix.from_array(C))
    jk.compute()
    Ja, Jb = np.asarray(jk.J()[0]), np.asarray(jk.J()[1]); Ka, Kb = np.asarray(jk.K()[0]), np.asarray(jk.K()[1])
    Fa = H + Ja + Jb - Ka; Fb = H + Ja + Jb - Kb
    return 0.5 * (np.sum(Da * (H + Fa)) + np.sum(Db * (H + Fb))) + enuc
n = S.shape[0]
# our orbitals: job functions each of unit norm; psi4 Cartesian functions have norms sqrt(S_ii)
C = np.loadtxt(orbf).reshape(-1, n).T  # columns
C = C / np.sqrt(np.diag(S))[:, None]
nocc = ncore + nopen
Da = C[:, :nocc] @ C[:, :nocc].T; Db = C[:, :ncore] @ C[:, :ncore].T
print("guess", energy(Da, Db))
# the core guess: lowest eigenvectors of H in the orthonormalised basis
w, v = np.linalg.eigh(S)
X = v / np.sqrt(w)
e, u = np.linalg.eigh(X.T @ H @ X)
Cc = X @ u
print("core", energy(Cc[:, :nocc] @ Cc[:, :nocc].T, Cc[:, :ncore] @ Cc[:, :ncore].T))
# psi4's SAD guess: the energy psi4 reports for its guess density
psi4.core.set_output_file("sad.out", False)
psi4.set_options({"guess": "sad", "maxiter": 1, "fail_on_maxiter": False})
psi4.energy("scf", molecule=mol)
for line in open("sad.out"):
    if "iter SAD:" in line:
        print("sad", float(line.split()[3]))
        break
