#!/usr/bin/python3
"""Writes an atomic initial-guess file (unit 14 of an atomic guess) with psi4's integrals.

usage: tarvex_atomgss.py SHELLS.gbs BASIS OUT EL ...

SHELLS.gbs holds, in psi4's basis-file format, the shells of each element as the job uses them
(the job maker writes it from the program's basis-set file); BASIS is the name the file's header
line gives. For each element: the orbitals of the spherically averaged free atom, over the
Cartesian functions normalised one by one as the program normalises them.

The averaged atom is the atom's ground configuration (filling order 1s 2s 2p 3s 3p 4s 3d 4p, but
Cr 3d5 4s1 and Cu 3d10 4s1) with the electrons of each shell spread evenly over its components:
carbon 2p 2/3 electron per p orbital, oxygen 4/3, iron 3d 6/5. Its SCF is a restricted one with
fractional occupations, alpha and beta alike: with P = sum_i (n_i / 2) c_i c_i', the Fock matrix
F = H + 2 J(P) - K(P) and the energy tr P (H + F). The density is spherical, so F does not mix
functions of different l and m and is the same for every m of one l: the SCF runs over the
radial functions of each l (every Cartesian shell split into real solid harmonics r^(L-l) Y_lm),
and every component of a shell gets the same radial orbital, energy and occupation. Within one l
the radial orbitals are filled from the lowest up. The file keeps the occupied orbitals and, for
shells that the guess's inner and valence lists ask for but the configuration leaves empty (the
2p of lithium, the 4p of calcium), the lowest empty ones of that l.
"""
import math
import sys

import numpy as np
import psi4

SYMBOLS = ("X H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn "
           "Ga Ge As Se Br Kr").split()
# Inner and valence shells of the atomic guesses, by atomic number (first Z of each row).
SHELLS = [(1, "", "1s"), (3, "1s", "2s2p"), (11, "1s2s2p", "3s3p"), (19, "1s2s2p3s3p", "4s4p"),
          (21, "1s2s2p3s3p", "4s3d"), (31, "1s2s2p3s3p3d", "4s4p")]
LETTERS = "spdfg"
FILLING = [(1, 0), (2, 0), (2, 1), (3, 0), (3, 1), (4, 0), (3, 2), (4, 1)]
# Ground configurations that leave the filling order: (n, l) -> electrons.
EXCEPTIONS = {24: {(4, 0): 1, (3, 2): 5}, 29: {(4, 0): 1, (3, 2): 10}}


def configuration(z):
    """Electrons of each shell (n, l) of the ground configuration, in filling order."""
    out, left = {}, z
    for n, l in FILLING:
        k = min(left, 2 * (2 * l + 1))
        if k > 0:
            out[(n, l)] = k
        left -= k
    out.update(EXCEPTIONS.get(z, {}))
    return out


def needed(z):
    """Radial orbitals per l that the atom's inner and valence shells ask for."""
    core, val = [(c, v) for first, c, v in SHELLS if z >= first][-1]
    count = {}
    for letter in (core + val)[1::2]:
        l = LETTERS.index(letter)
        count[l] = count.get(l, 0) + 1
    return count


def cart_powers(big_l):
    """Powers (a, b, c) of the Cartesian components of a shell, in psi4's (the program's) order."""
    return [(ax, ay, big_l - ax - ay) for ax in range(big_l, -1, -1) for ay in range(big_l - ax, -1, -1)]


def sphere(a, b, c):
    """Integral of x^a y^b z^c over the unit sphere."""
    if a % 2 or b % 2 or c % 2:
        return 0.0
    g = math.gamma
    return 2.0 * g((a + 1) / 2) * g((b + 1) / 2) * g((c + 1) / 2) / g((a + b + c + 3) / 2)


def poly_mul(p, q):
    out = {}
    for (a, b, c), x in p.items():
        for (d, e, f), y in q.items():
            k = (a + d, b + e, c + f)
            out[k] = out.get(k, 0.0) + x * y
    return out


def solid_harmonic(l, m):
    """Real solid harmonic r^l Y_lm as a polynomial: cos(m phi) for m >= 0, sin(|m| phi) for m < 0."""
    am = abs(m)
    zpart = {}
    for k in range((l - am) // 2 + 1):
        coef = ((-1) ** k * math.comb(l, k) * math.comb(2 * l - 2 * k, l) * math.factorial(l - 2 * k) /
                math.factorial(l - 2 * k - am))
        r2k = {(0, 0, 0): 1.0}
        for _ in range(k):
            r2k = poly_mul(r2k, {(2, 0, 0): 1.0, (0, 2, 0): 1.0, (0, 0, 2): 1.0})
        for key, x in poly_mul(r2k, {(0, 0, l - 2 * k - am): 1.0}).items():
            zpart[key] = zpart.get(key, 0.0) + coef * x
    xy = {}  # the real or imaginary part of (x + iy)^|m|
    for j in range(am + 1):
        if (j % 2 == 0) == (m >= 0):
            xy[(am - j, j, 0)] = math.comb(am, j) * (-1) ** (j // 2)
    return poly_mul(zpart, xy)


def sphere_norm(p):
    return math.sqrt(sum(x * y * sphere(a + d, b + e, c + f) for (a, b, c), x in p.items()
                         for (d, e, f), y in p.items()))


def harmonic_transform(shell_ls):
    """T over the unit-norm Cartesian functions of the shells: one column per shell and (l, m)
    (l = L, L-2, ...), and the columns of each (l, m) in shell order: index[l][m]."""
    n = sum((big_l + 1) * (big_l + 2) // 2 for big_l in shell_ls)
    cols, index = [], {}
    first = 0
    for big_l in shell_ls:
        powers = cart_powers(big_l)
        for l in range(big_l, -1, -2):
            r2 = {(0, 0, 0): 1.0}
            for _ in range((big_l - l) // 2):
                r2 = poly_mul(r2, {(2, 0, 0): 1.0, (0, 2, 0): 1.0, (0, 0, 2): 1.0})
            for m in range(l, -l - 1, -1):
                y = solid_harmonic(l, m)
                p = poly_mul(r2, {k: x / sphere_norm(y) for k, x in y.items()})
                t = np.zeros(n)
                for k, (a, b, c) in enumerate(powers):
                    t[first + k] = p.get((a, b, c), 0.0) * math.sqrt(sphere(2 * a, 2 * b, 2 * c))
                index.setdefault(l, {}).setdefault(m, []).append(len(cols))
                cols.append(t)
        first += len(powers)
    return np.array(cols).T, index


class AveragedAtom:
    """The fractional-occupation restricted SCF of the spherically averaged atom."""

    def __init__(self, z, S, H, eri, shell_ls):
        self.z = z
        d = 1.0 / np.sqrt(np.diag(S))  # to functions of unit norm
        self.S, self.H = S * np.outer(d, d), H * np.outer(d, d)
        self.eri = eri * np.einsum("i,j,k,l->ijkl", d, d, d, d)
        self.T, self.index = harmonic_transform(shell_ls)
        self.occ = {}  # l -> electrons of its shells, lowest n first
        for (n, l), e in sorted(configuration(z).items()):
            self.occ.setdefault(l, []).append(e)

    def block(self, M, l):
        """The radial matrix of l: M over the (l, m) functions, the same for every m (checked)."""
        Mh = self.T.T @ M @ self.T
        blocks = [Mh[np.ix_(ix, ix)] for ix in self.index[l].values()]
        scale = max(1.0, np.abs(blocks[0]).max())
        if max(np.abs(b - blocks[0]).max() for b in blocks) > 1e-9 * scale:
            raise SystemExit(f"Z={self.z}: the l={l} blocks differ between components")
        return sum(blocks) / len(blocks)

    def radial(self, F):
        """Radial orbitals (columns) and energies of every l from the Fock matrix F."""
        out = {}
        for l in self.index:
            s, f = self.block(self.S, l), self.block(F, l)
            w, v = np.linalg.eigh(s)
            x = v[:, w > 1e-10 * w.max()] / np.sqrt(w[w > 1e-10 * w.max()])
            e, u = np.linalg.eigh(x.T @ f @ x)
            out[l] = (x @ u, e)
        return out

    def orbitals(self, rad):
        """Every component's orbital over the unit-norm functions: (l, k, m, c, energy, electrons)."""
        out = []
        for l, (c, e) in rad.items():
            shells = self.occ.get(l, [])
            for k in range(c.shape[1]):
                n = shells[k] / (2 * l + 1) if k < len(shells) else 0.0
                for m, ix in self.index[l].items():
                    out.append((l, k, m, self.T[:, ix] @ c[:, k], e[k], n))
        return out

    def density(self, rad):
        P = np.zeros_like(self.S)
        for l, k, m, c, e, n in self.orbitals(rad):
            if n > 0:
                P += 0.5 * n * np.outer(c, c)
        return P

    def fock(self, P):
        J = np.einsum("ijkl,kl->ij", self.eri, P)
        K = np.einsum("ikjl,kl->ij", self.eri, P)
        return self.H + 2.0 * J - K

    def run(self):
        rad = self.radial(self.H)
        for l, shells in self.occ.items():
            if l not in rad or rad[l][0].shape[1] < len(shells):
                raise SystemExit(f"Z={self.z}: the basis has too few functions of l={l} for the configuration")
        P = self.density(rad)
        focks, errs = [], []
        e_old = 0.0
        for it in range(1, 301):
            F = self.fock(P)
            energy = float(np.sum(P * (self.H + F)))
            err = F @ P @ self.S - self.S @ P @ F
            if abs(energy - e_old) < 1e-11 and np.abs(err).max() < 1e-9:
                return energy, it, rad
            e_old = energy
            focks, errs = (focks + [F])[-8:], (errs + [err])[-8:]
            if len(focks) > 1:  # DIIS
                m = len(focks)
                B = -np.ones((m + 1, m + 1))
                B[m, m] = 0.0
                for i in range(m):
                    for j in range(m):
                        B[i, j] = np.sum(errs[i] * errs[j])
                rhs = np.zeros(m + 1)
                rhs[m] = -1.0
                try:
                    w = np.linalg.solve(B, rhs)[:m]
                    F = sum(wi * fi for wi, fi in zip(w, focks))
                except np.linalg.LinAlgError:
                    pass
            rad = self.radial(F)
            P = self.density(rad)
        raise SystemExit(f"the SCF of the averaged atom Z={self.z} did not converge")

    def kept(self, rad):
        """The orbitals the file keeps, by energy."""
        want = needed(self.z)
        out = []
        for o in self.orbitals(rad):
            l, k = o[0], o[1]
            if o[5] > 0 or k < want.get(l, 0):
                out.append(o)
        return sorted(out, key=lambda o: (o[4], o[0], o[1], -o[2]))


def atom_entry(el):
    z = SYMBOLS.index(el.capitalize())
    psi4.core.clean()
    mol = psi4.geometry(f"""
0 {1 + z % 2}
{el} 0 0 0
units bohr
symmetry c1
no_reorient
no_com
""")
    psi4.core.clean_options()
    psi4.set_options({"basis": "tarvexjob", "puream": False})
    wfn = psi4.core.Wavefunction.build(mol, psi4.core.get_global_option("BASIS"))
    basis = wfn.basisset()
    mints = psi4.core.MintsHelper(basis)
    S = np.asarray(mints.ao_overlap())
    H = np.asarray(mints.ao_kinetic()) + np.asarray(mints.ao_potential())
    eri = np.asarray(mints.ao_eri())
    shell_ls = [basis.shell(s).am for s in range(basis.nshell())]
    atom = AveragedAtom(z, S, H, eri, shell_ls)
    energy, iters, rad = atom.run()
    lines = [f"{el.lower():<2}{energy:25.11f} hartrees    iter {iters:5d}", f"{S.shape[0]:5d}{0:5d}"]
    for n, (l, k, m, c, e, occ) in enumerate(atom.kept(rad), 1):
        lines.append(f"{n:5d}{occ:12.6f}{e:12.4f}")
        for j in range(0, len(c), 5):
            lines.append("".join(f"{x:16.10f}" for x in c[j:j + 5]))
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
    for k, el in enumerate(sys.argv[4:]):
        if k > 0:
            lines.append("****")
        lines += atom_entry(el)
    lines.append("****")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
