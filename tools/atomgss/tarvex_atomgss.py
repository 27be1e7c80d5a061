#!/usr/bin/python3
"""Writes an atomic initial-guess file (unit 14 of an atomic guess) with psi4.

usage: tarvex_atomgss.py SHELLS.gbs BASIS OUT EL[:MULT] ...

SHELLS.gbs holds, in psi4's basis-file format, the shells of each element as the job uses them
(the job maker writes it from the program's basis-set file); BASIS is the name the file's header
line gives. For each element: the restricted (open-shell) Hartree-Fock orbitals of the free atom
in the ground-state multiplicity (or MULT), in D2h so that p orbitals lie along the axes, over
the Cartesian functions normalised one by one as the program normalises them. The file keeps the
atom's occupied orbitals and, among the empty ones, the lowest of each symmetry that the atom's
inner and valence shells still need (the empty 2p of carbon), with their occupations (from the
atom's density) and energies.

The d-block metals Sc to Zn run with the occupation of their ground configuration fixed per D2h
irrep (the free SCF falls into other states), the two Ag d orbitals kept at equal occupation, and
those two turned into the pure x2-y2 and z2 combinations that the guess types them by. Fixing
the count per irrep does not fix which orbitals of an irrep are filled: in Ag the 4s, the two d
and a diffuse s compete, and psi4's SCF, filling each irrep by orbital energy, falls into other
states (in 6-31G chromium d4 s1 5s1 instead of d5 s1, manganese to nickel d(n+1) s1 instead of
d(n) s2, 0.13 to 0.19 hartree above the ground configuration). So the SCF's occupied orbitals
are checked against the configuration; when they differ, a ROHF of our own that keeps the
configuration's orbitals occupied (maximum overlap) is run from psi4's orbitals.
"""
import sys

import numpy as np
import psi4

SYMBOLS = ("X H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn "
           "Ga Ge As Se Br Kr").split()
# Ground-state spin multiplicities of H .. Kr.
MULT = [0, 2, 1, 2, 1, 2, 3, 4, 3, 2, 1, 2, 1, 2, 3, 4, 3, 2, 1, 2, 1, 2, 3, 4, 7, 6, 5, 4, 3, 2, 1,
        2, 3, 4, 3, 2, 1]
# Inner and valence shells of the atomic guesses, by atomic number (first Z of each row).
SHELLS = [(1, "", "1s"), (3, "1s", "2s2p"), (11, "1s2s2p", "3s3p"), (19, "1s2s2p3s3p", "4s4p"),
          (21, "1s2s2p3s3p", "4s3d"), (31, "1s2s2p3s3p3d", "4s4p")]
# Classes (angular momentum of the shells an orbital mostly sits on, D2h parities of the x, y,
# z powers) of the components of each shell letter.
CLASSES = {
    "s": [(0, (0, 0, 0))],
    "p": [(1, (1, 0, 0)), (1, (0, 1, 0)), (1, (0, 0, 1))],
    "d": [(2, (0, 0, 0)), (2, (0, 0, 0)), (2, (1, 1, 0)), (2, (1, 0, 1)), (2, (0, 1, 1))],
}


def needed(z):
    """Orbitals per class that the atom's inner and valence shells ask for."""
    core, val = [(c, v) for first, c, v in SHELLS if z >= first][-1]
    count = {}
    for letter in (core + val)[1::2]:
        for c in CLASSES[letter]:
            count[c] = count.get(c, 0) + 1
    return count


def components(basis):
    """Shell level and D2h parities of every Cartesian function, in psi4's order."""
    out = []
    for s in range(basis.nshell()):
        l = basis.shell(s).am
        for ax in range(l, -1, -1):
            for ay in range(l - ax, -1, -1):
                out.append((l, (ax % 2, ay % 2, (l - ax - ay) % 2)))
    return out


def orbital_class(c, sc, comps):
    """The level with the largest population of the orbital, and the parities of its largest part."""
    pop, par = {}, {}
    for i, (l, p) in enumerate(comps):
        pop[l] = pop.get(l, 0.0) + c[i] * sc[i]
        par[p] = par.get(p, 0.0) + c[i] * sc[i]
    return max(pop, key=pop.get), max(par, key=par.get)


# d and s electrons of the ground configurations of Sc .. Zn.
METAL_DS = {21: (1, 2), 22: (2, 2), 23: (3, 2), 24: (5, 1), 25: (5, 2), 26: (6, 2), 27: (7, 2), 28: (8, 2),
            29: (10, 1), 30: (10, 2)}


def metal_occupations(z):
    """docc and socc per D2h irrep (Ag B1g B2g B3g Au B1u B2u B3u) of a metal's ground state.

    The d orbitals: Ag (x2-y2), Ag (z2), B1g (xy), B2g (xz), B3g (yz). Up to three d electrons go
    singly into B1g, B2g, B3g; five to eight fill all five singly and pair B1g, B2g, B3g in turn;
    ten fill them all. The two Ag d orbitals thus always carry equal occupations."""
    nd, ns = METAL_DS[z]
    docc = [3, 0, 0, 0, 0, 2, 2, 2]  # 1s 2s 3s; 2p 3p
    socc = [0] * 8
    if ns == 2:
        docc[0] += 1
    else:
        socc[0] += 1
    if nd == 10:
        docc[0] += 2
        docc[1] = docc[2] = docc[3] = 1
    elif nd <= 3:
        for g in range(1, 1 + nd):
            socc[g] = 1
    else:
        socc[0] += 2
        for g in (1, 2, 3):
            if nd - 5 >= g:
                docc[g] = 1
            else:
                socc[g] = 1
    return docc, socc


# D2h parities of the x, y, z powers of the irreps, in psi4's order Ag B1g B2g B3g Au B1u B2u B3u.
IRREPS = [(0, 0, 0), (1, 1, 0), (1, 0, 1), (0, 1, 1), (1, 1, 1), (0, 0, 1), (0, 1, 0), (1, 0, 0)]


def configuration(z):
    """Classes of the doubly and of the singly occupied orbitals per irrep of a metal's ground state.

    Ag holds the s orbitals (1s 2s 3s, then 4s) and the two Ag d orbitals, the other g irreps one d
    each, the u irreps the 2p and 3p components."""
    nd, ns = METAL_DS[z]
    docc, socc = metal_occupations(z)
    out = []
    for h, par in enumerate(IRREPS):
        if h == 0:
            s_d = 3 + (ns == 2)
            s_s = int(ns == 1)
            out.append(([(0, par)] * s_d + [(2, par)] * (docc[0] - s_d),
                        [(0, par)] * s_s + [(2, par)] * (socc[0] - s_s)))
        else:
            level = 2 if sum(par) == 2 else 1  # B1g B2g B3g hold d, the u irreps p
            out.append(([(level, par)] * docc[h], [(level, par)] * socc[h]))
    return out


def irrep_classes(wfn, S, comps):
    """Class of every orbital of each irrep, in psi4's order within the irrep (occupied first)."""
    U = wfn.aotoso()
    out = []
    for h in range(wfn.nirrep()):
        if wfn.nmopi()[h] == 0:
            out.append([])
            continue
        C = np.asarray(U.nph[h]) @ np.asarray(wfn.Ca().nph[h])
        SC = S @ C
        out.append([orbital_class(C[:, k], SC[:, k], comps) for k in range(C.shape[1])])
    return out


def configured(wfn, z):
    """True when the occupied orbitals of every irrep are of the classes the configuration fills."""
    S = np.asarray(psi4.core.MintsHelper(wfn.basisset()).ao_overlap())
    cls = irrep_classes(wfn, S, components(wfn.basisset()))
    for h, (dcls, scls) in enumerate(configuration(z)):
        nd, ns = len(dcls), len(scls)
        if sorted(cls[h][:nd]) != sorted(dcls) or sorted(cls[h][nd:nd + ns]) != sorted(scls):
            return False
    return True


def configured_rohf(wfn, z):
    """The ROHF of a metal's ground configuration, started from the orbitals of wfn.

    Irrep by irrep, the occupied places first go to the lowest orbitals of the classes the
    configuration fills; every step then keeps in them the new orbitals that overlap most with the
    old occupied ones, so the SCF stays in that configuration. The effective Fock matrix is psi4's
    (the average of the alpha and beta ones, beta between doubly and singly occupied, alpha
    between singly occupied and empty orbitals), diagonalised within each irrep, with the singly
    occupied and the empty orbitals shifted up while it converges. None when the basis lacks an
    orbital of the configuration or the SCF does not converge; else the energy and, in the AO
    basis, the orbitals (by energy), their energies and the density."""
    mints = psi4.core.MintsHelper(wfn.basisset())
    S = np.asarray(mints.ao_overlap())
    H = np.asarray(mints.ao_kinetic()) + np.asarray(mints.ao_potential())
    n = H.shape[0]
    eri = np.asarray(mints.ao_eri())
    coul = eri.reshape(n * n, n * n)
    exch = np.ascontiguousarray(eri.transpose(0, 2, 1, 3)).reshape(n * n, n * n)
    cls = irrep_classes(wfn, S, components(wfn.basisset()))
    U = wfn.aotoso()
    blocks = []  # per irrep: orbitals (docc, socc, empty), docc and socc counts
    for h, (dcls, scls) in enumerate(configuration(z)):
        if wfn.nmopi()[h] == 0:
            continue
        order = []
        for c in dcls + scls:
            k = next((k for k in range(len(cls[h])) if cls[h][k] == c and k not in order), None)
            if k is None:
                return None
            order.append(k)
        order += [k for k in range(len(cls[h])) if k not in order]
        C = np.asarray(U.nph[h]) @ np.asarray(wfn.Ca().nph[h])
        blocks.append([C[:, order], len(dcls), len(scls), None])
    shift = 0.5
    e_old = 0.0
    for _ in range(1000):
        Cd = np.hstack([C[:, :nd] for C, nd, ns, _ in blocks])
        Cs = np.hstack([C[:, nd:nd + ns] for C, nd, ns, _ in blocks])
        Db = Cd @ Cd.T
        Da = Db + Cs @ Cs.T
        J = (coul @ (Da + Db).ravel()).reshape(n, n)
        Fa = H + J - (exch @ Da.ravel()).reshape(n, n)
        Fb = H + J - (exch @ Db.ravel()).reshape(n, n)
        e = 0.5 * (np.sum(Da * (H + Fa)) + np.sum(Db * (H + Fb)))
        err = 0.0
        for b in blocks:
            C, nd, ns, _ = b
            o = nd + ns
            fa, fb = C.T @ Fa @ C, C.T @ Fb @ C
            F = 0.5 * (fa + fb)
            F[nd:o, :nd], F[:nd, nd:o] = fb[nd:o, :nd], fb[:nd, nd:o]
            F[nd:o, o:], F[o:, nd:o] = fa[nd:o, o:], fa[o:, nd:o]
            err = max(err, np.abs(F[nd:, :nd]).max(initial=0.0), np.abs(F[o:, nd:o]).max(initial=0.0))
            lift = np.array([0.0] * nd + [shift] * ns + [2 * shift] * (F.shape[0] - o))
            w, V = np.linalg.eigh(F + np.diag(lift))
            # maximum overlap with the old doubly, then singly occupied places
            free = list(range(F.shape[0]))
            new = []
            for lo, hi in ((0, nd), (nd, o)):
                pick = sorted(free, key=lambda k: -np.sum(V[lo:hi, k] ** 2))[:hi - lo]
                free = [k for k in free if k not in pick]
                new += sorted(pick, key=lambda k: w[k])
            new += free
            b[0] = C @ V[:, new]
            b[3] = w[new] - lift
        if abs(e - e_old) < 1e-10 and err < 1e-6:
            C = np.hstack([b[0] for b in blocks])
            eps = np.concatenate([b[3] for b in blocks])
            k = np.argsort(eps, kind="stable")
            return e, C[:, k], eps[k], Da + Db
        e_old = e
    return None


def pure_ag_d(C, eps, occ, S, comps, orb_cls):
    """Turns the two lowest Ag d orbitals of equal occupation into x2-y2 and z2 combinations.

    The x2-y2 one takes the largest overlap with xx - yy over the atom's d shells, the z2 one is
    its orthogonal partner in their span; rotating two orbitals of one occupation leaves the
    density as it is."""
    t = np.zeros(C.shape[0])
    pos = 0
    while pos < len(comps):
        l = comps[pos][0]
        if l == 2:  # psi4's Cartesian d order: xx xy xz yy yz zz
            t[pos] += 1.0
            t[pos + 3] -= 1.0
        pos += (l + 1) * (l + 2) // 2
    groups = {}
    for k in np.argsort(eps, kind="stable"):
        if orb_cls[k] == (2, (0, 0, 0)):
            groups.setdefault(round(float(occ[k]), 3), []).append(k)
    for ks in groups.values():
        if len(ks) < 2:
            continue
        k1, k2 = ks[0], ks[1]
        a1, a2 = t @ S @ C[:, k1], t @ S @ C[:, k2]
        r = np.hypot(a1, a2)
        if r < 1e-12:
            continue
        c1 = (a1 * C[:, k1] + a2 * C[:, k2]) / r
        c2 = (-a2 * C[:, k1] + a1 * C[:, k2]) / r
        e1 = (a1 * a1 * eps[k1] + a2 * a2 * eps[k2]) / (r * r)
        e2 = (a2 * a2 * eps[k1] + a1 * a1 * eps[k2]) / (r * r)
        C[:, k1], C[:, k2] = c1, c2
        eps[k1], eps[k2] = e1, e2


def scf(mol, mult, z=0):
    """The atom's (RO)HF; further starting guesses when the first does not converge. A metal whose
    SCF falls into another state is rerun in its ground configuration. Returns the energy, the
    wavefunction and, for such a rerun, its orbitals, orbital energies and density (else None)."""
    extra = {}
    if z in METAL_DS:
        docc, socc = metal_occupations(z)
        # fixed occupations can leave a small oscillation; a guess needs no tighter orbitals
        extra = {"docc": docc, "socc": socc, "e_convergence": 1e-6, "d_convergence": 1e-3}
    for guess in ("core", "gwh", "sad"):
        psi4.core.clean_options()
        psi4.set_options({"basis": "tarvexjob", "puream": False, "reference": "rohf" if mult > 1 else "rhf",
                          "scf_type": "pk", "e_convergence": 1e-10, "d_convergence": 1e-8, "guess": guess,
                          "maxiter": 300, "damping_percentage": 20 if guess != "core" else 0})
        psi4.set_options(extra)
        try:
            e, wfn = psi4.energy("scf", return_wfn=True, molecule=mol)
        except psi4.SCFConvergenceError:
            psi4.core.clean()
            continue
        if z not in METAL_DS or configured(wfn, z):
            return e, wfn, None
        # fallen into another state: rerun in the ground configuration
        res = configured_rohf(wfn, z)
        if res is not None:
            return res[0], wfn, res[1:]
    if z in METAL_DS:
        raise SystemExit(f"the atomic SCF of {mol.symbol(0)} did not converge in its ground configuration")
    raise SystemExit(f"the atomic SCF of {mol.symbol(0)} did not converge")


def atom_entry(el, mult):
    z = SYMBOLS.index(el.capitalize())
    mult = mult or MULT[z]
    psi4.core.clean()
    mol = psi4.geometry(f"""
0 {mult}
{el} 0 0 0
units bohr
""")
    e, wfn, orbitals = scf(mol, mult, z)
    if orbitals is None:
        C = np.asarray(wfn.Ca_subset("AO", "ALL"))
        eps = np.asarray(wfn.epsilon_a_subset("AO", "ALL"))
        D = np.asarray(wfn.Da_subset("AO")) + np.asarray(wfn.Db_subset("AO"))
    else:
        C, eps, D = orbitals
    S = np.asarray(psi4.core.MintsHelper(wfn.basisset()).ao_overlap())
    occ = np.einsum("ik,ij,jl,lk->k", C, S, D @ S, C)
    comps = components(wfn.basisset())
    SC = S @ C
    orb_cls = [orbital_class(C[:, k], SC[:, k], comps) for k in range(C.shape[1])]
    if z in METAL_DS:
        pure_ag_d(C, eps, occ, S, comps, orb_cls)
    want = needed(z)
    keep = []
    for k in np.argsort(eps, kind="stable"):
        c = orb_cls[k]
        if occ[k] > 0.5 or want.get(c, 0) > 0:
            keep.append(k)
            want[c] = want.get(c, 0) - 1
    # Coefficients over functions of unit norm, as the program builds them.
    C = C * np.sqrt(np.diag(S))[:, None]
    lines = [f"{el.lower():<2}{e:25.11f} hartrees    iter {1:5d}", f"{C.shape[0]:5d}{0:5d}"]
    for n, k in enumerate(keep, 1):
        lines.append(f"{n:5d}{occ[k]:12.6f}{eps[k]:12.4f}")
        for j in range(0, C.shape[0], 5):
            lines.append("".join(f"{x:16.10f}" for x in C[j:j + 5, k]))
    return lines


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    shells, basis, out = sys.argv[1:4]
    psi4.core.be_quiet()
    psi4.core.set_output_file("psi4.log", False)
    psi4.set_memory("500 MB")
    psi4.basis_helper(open(shells).read(), name="tarvexjob")
    lines = [f"basis {basis.lower()}"]
    for k, want in enumerate(sys.argv[4:]):
        el, _, mult = want.partition(":")
        if k > 0:
            lines.append("****")
        lines += atom_entry(el, int(mult) if mult else 0)
    lines.append("****")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
