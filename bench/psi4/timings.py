#!/usr/bin/env python3
"""psi4's side of bench_large: wall times of psi4 on the same molecule and orbitals.

usage: timings.py core XYZ BASIS REPEATS
       timings.py boys XYZ BASIS ORBITALS REPEATS
core: psi4 builds the basis, S, T and V and diagonalises the core Hamiltonian in the orthonormal
basis with numpy (the whole core guess). boys: psi4's Boys localiser on the orbitals of the file
("nfb m", then the m columns over unit-normalised Cartesian functions). Prints the median wall
time in seconds of REPEATS runs (the psi4 import and the reading of the inputs not counted)."""
import statistics
import sys
import time

import numpy as np
import psi4


def molecule(xyz):
    lines = open(xyz).read().splitlines()
    natom = int(lines[0].split()[0])
    atoms = "\n".join(lines[2:2 + natom])
    return psi4.geometry(f"""
0 1
{atoms}
units angstrom
symmetry c1
no_reorient
no_com
""")


def core(mol, basis):
    t0 = time.perf_counter()
    psi4.set_options({"basis": basis, "puream": False})
    wfn = psi4.core.Wavefunction.build(mol, psi4.core.get_global_option("BASIS"))
    mints = psi4.core.MintsHelper(wfn.basisset())
    S = np.asarray(mints.ao_overlap())
    H = np.asarray(mints.ao_kinetic()) + np.asarray(mints.ao_potential())
    s, U = np.linalg.eigh(S)
    X = U / np.sqrt(s)
    e, V = np.linalg.eigh(X.T @ H @ X)
    C = X @ V
    assert C.shape[0] == S.shape[0]
    return time.perf_counter() - t0


def main():
    psi4.core.be_quiet()
    psi4.set_num_threads(1)
    mode = sys.argv[1]
    mol = molecule(sys.argv[2])
    basis = sys.argv[3]
    times = []
    if mode == "core":
        for _ in range(int(sys.argv[4])):
            times.append(core(mol, basis))
    else:
        psi4.set_options({"basis": basis, "puream": False, "local_convergence": 1e-12, "local_maxiter": 1000})
        wfn = psi4.core.Wavefunction.build(mol, psi4.core.get_global_option("BASIS"))
        bs = wfn.basisset()
        S = np.asarray(psi4.core.MintsHelper(bs).ao_overlap())
        d = np.sqrt(np.diag(S))
        vals = open(sys.argv[4]).read().split()
        nfb, m = int(vals[0]), int(vals[1])
        C = np.array([float(x) for x in vals[2:2 + nfb * m]]).reshape((m, nfb)).T / d[:, None]
        for _ in range(int(sys.argv[5])):
            t0 = time.perf_counter()
            loc = psi4.core.Localizer.build("BOYS", bs, psi4.core.Matrix.from_array(C))
            loc.localize()
            times.append(time.perf_counter() - t0)
            assert loc.converged
    print(f"{statistics.median(times):.6f}")


main()
