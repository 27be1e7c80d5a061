#!/usr/bin/env python3
"""Reference localisation by psi4 for a block of orthonormal orbitals in a Cartesian basis.

usage: local_psi4.py XYZ BASIS METHOD IN OUT
METHOD: BOYS or PIPEK_MEZEY. IN holds "nfb m" and then the m orbitals column by column over
unit-normalised Cartesian functions (the program's normalisation). OUT receives: line 1 the
criterion of psi4's localised orbitals (Boys: sum over all ordered pairs of squared centroid
distances; Pipek-Mezey: sum of squared Mulliken populations on the atoms), line 2 "nfb m", then
psi4's localised orbitals column by column in the program's normalisation."""
import sys

import numpy as np
import psi4

xyz, basis, method, fin, fout = sys.argv[1:6]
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
psi4.set_options({"basis": basis, "puream": False, "local_convergence": 1e-14, "local_maxiter": 1000})
wfn = psi4.core.Wavefunction.build(mol, psi4.core.get_global_option("BASIS"))
bs = wfn.basisset()
mints = psi4.core.MintsHelper(bs)
S = np.asarray(mints.ao_overlap())
d = np.sqrt(np.diag(S))
vals = open(fin).read().split()
nfb, m = int(vals[0]), int(vals[1])
assert nfb == S.shape[0], (nfb, S.shape)
C = np.array([float(x) for x in vals[2:2 + nfb * m]]).reshape((m, nfb)).T / d[:, None]
loc = psi4.core.Localizer.build(method, bs, psi4.core.Matrix.from_array(C))
loc.localize()
assert loc.converged, "psi4 localizer did not converge"
L = np.asarray(loc.L)
if method == "BOYS":
    D = [np.asarray(x) for x in mints.ao_dipole()]
    r = np.array([[L[:, k] @ Dq @ L[:, k] for Dq in D] for k in range(m)])
    value = sum(float(np.sum((r[k] - r[l]) ** 2)) for k in range(m) for l in range(m))
else:
    centre = np.array([bs.function_to_center(i) for i in range(nfb)])
    SL = S @ L
    value = 0.0
    for k in range(m):
        q = np.bincount(centre, weights=L[:, k] * SL[:, k], minlength=natom)
        value += float(np.sum(q ** 2))
with open(fout, "w") as f:
    f.write(f"{value:.17e}\n{nfb} {m}\n")
    for x in (L * d[:, None]).T.ravel():
        f.write(f"{x:.17e}\n")
