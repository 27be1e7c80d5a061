#!/usr/bin/python3
"""Writes an atomic initial-guess file (unit 14 of an atomic guess) with psi4's integrals.

usage: tarvex_atomgss.py SHELLS.gbs BASIS OUT EL ...

SHELLS.gbs holds, in psi4's basis-file format, the shells of each element as the job uses them
(the job maker writes it from the program's basis-set file); BASIS is the name the file's header
line gives. For each element: the orbitals of the spherically averaged free atom, over the
Cartesian functions normalised one by one as the program normalises them.

The averaged atom is the atom's ground configuration (filling order 1s 2s 2p 3s 3p 4s 3d 4p, but
Cr 3d5 4s1 and Cu 3d10 4s1) with the electrons of each shell spread evenly over its components:
carbon 2p 2/3 electron per p orbital, oxygen 4/3, iron 3d 6/5. Its SCF is the restricted one
of the average of the configuration: with f_s = n_s / M_s the occupation of each of the M_s spin
orbitals of shell s (n_s electrons), D_s the density of its orbitals and P = sum_s f_s D_s, the
energy is 2 tr P H + tr P G(P) - sum_s f_s^2 (1 - a_s) tr D_s G(D_s), G(D) = 2 J(D) - K(D), where
a_s = M_s (n_s - 1) / (n_s (M_s - 1)) keeps of the repulsion within an open shell the n(n-1)/2
pairs of its electrons (a = 1 for a closed shell, 0 for the one electron of hydrogen). Shell s
has the Fock matrix F_s = H + G(P) - f_s (1 - a_s) G(D_s); orbitals of shells of different
occupations f, g are coupled by (f F_f - g F_g) / (f - g). The density is spherical, so the Fock
matrices do not mix functions of different l and m and are the same for every m of one l: the SCF
runs over the radial functions of each l (every Cartesian shell split into real solid harmonics
r^(L-l) Y_lm), and every component of a shell gets the same radial orbital, energy and
occupation. Within one l the radial orbitals are filled from the lowest up. The file keeps the
occupied orbitals and, for shells that the guess's inner and valence lists ask for but the
configuration leaves empty (the 2p of lithium, the 4p of calcium), the lowest empty ones of that l.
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
    """The average-of-configuration SCF of the spherically averaged atom."""

    def __init__(self, z, S, H, eri, shell_ls):
        self.z = z
        d = 1.0 / np.sqrt(np.diag(S))  # to functions of unit norm
        self.S, self.H = S * np.outer(d, d), H * np.outer(d, d)
        self.eri = eri * np.einsum("i,j,k,l->ijkl", d, d, d, d)
        self.T, self.index = harmonic_transform(shell_ls)
        self.occ = {}  # l -> electrons of its shells, lowest n first
        for (n, l), e in sorted(configuration(z).items()):
            self.occ.setdefault(l, []).append(e)
        self.x = {}  # l -> orthonormal radial functions
        for l in self.index:
            w, v = np.linalg.eigh(self.block(self.S, l))
            keep = w > 1e-10 * w.max()
            self.x[l] = v[:, keep] / np.sqrt(w[keep])
            if self.x[l].shape[1] < len(self.occ.get(l, [])):
                raise SystemExit(f"Z={self.z}: the basis has too few functions of l={l} for the configuration")

    def block(self, M, l):
        """The radial matrix of l: M over the (l, m) functions, the same for every m (checked)."""
        Mh = self.T.T @ M @ self.T
        blocks = [Mh[np.ix_(ix, ix)] for ix in self.index[l].values()]
        scale = max(1.0, np.abs(blocks[0]).max())
        if max(np.abs(b - blocks[0]).max() for b in blocks) > 1e-9 * scale:
            raise SystemExit(f"Z={self.z}: the l={l} blocks differ between components")
        return sum(blocks) / len(blocks)

    def shell(self, l, k):
        """Occupation of a spin orbital of radial orbital k of l, and the share of the repulsion
        within its shell that the average of the configuration keeps: n(n-1)/2 pairs of the
        M(M-1)/2, for n electrons in the M spin orbitals of the shell."""
        shells = self.occ.get(l, [])
        n, m = (shells[k] if k < len(shells) else 0), 2 * (2 * l + 1)
        return n / m, (m * (n - 1) / (n * (m - 1)) if n > 0 else 1.0)

    def vectors(self, u):
        """The orbitals of every component over the unit-norm functions: (l, k, m, c)."""
        out = []
        for l, ul in u.items():
            c = self.x[l] @ ul
            for k in range(c.shape[1]):
                for m, ix in self.index[l].items():
                    out.append((l, k, m, self.T[:, ix] @ c[:, k]))
        return out

    def two_electron(self, D):
        J = np.einsum("ijkl,kl->ij", self.eri, D)
        K = np.einsum("ikjl,kl->ij", self.eri, D)
        return 2.0 * J - K

    def focks(self, u):
        """Energy; per l the Fock matrix of each radial orbital over the orbitals, and occupations."""
        dens = {}
        for l, k, m, c in self.vectors(u):
            dens[(l, k)] = dens.get((l, k), 0.0) + np.outer(c, c)
        P = sum(self.shell(l, k)[0] * D for (l, k), D in dens.items())
        G = self.two_electron(P)
        F = self.H + G
        energy = float(np.sum(P * (2.0 * self.H + G)))
        out = {}
        for l, ul in u.items():
            cx = self.x[l] @ ul
            fc = cx.T @ self.block(F, l) @ cx
            per = []
            for k in range(ul.shape[1]):
                f, a = self.shell(l, k)
                if 0 < f < 1:  # an open shell: less repulsion within the shell
                    Gs = self.two_electron(dens[(l, k)])
                    energy -= f * f * (1 - a) * float(np.sum(dens[(l, k)] * Gs))
                    per.append((f, fc - f * (1 - a) * (cx.T @ self.block(Gs, l) @ cx)))
                else:
                    per.append((f, fc))
            out[l] = per
        return energy, out

    @staticmethod
    def coupled(per):
        """Effective Fock matrix over the orbitals of one l (orbitals of different occupations f,
        g coupled by (f F_f - g F_g) / (f - g)) and the energy gradient between them."""
        n = len(per)
        R, g = np.zeros((n, n)), np.zeros((n, n))
        for i, (fi, Fi) in enumerate(per):
            for j, (fj, Fj) in enumerate(per):
                g[i, j] = fi * Fi[i, j] - fj * Fj[i, j]
                R[i, j] = Fi[i, j] if i == j or fi == fj else g[i, j] / (fi - fj)
        return R, g

    def run(self):
        u = {}
        for l in self.index:  # start from the one-electron orbitals
            w, u[l] = np.linalg.eigh(self.x[l].T @ self.block(self.H, l) @ self.x[l])
        history = []
        e_old = 0.0
        for it in range(1, 501):
            energy, per = self.focks(u)
            R, err = {}, {}
            for l, p in per.items():
                r, g = self.coupled(p)
                R[l], err[l] = u[l] @ r @ u[l].T, u[l] @ g @ u[l].T
            size = max(np.abs(e).max() for e in err.values())
            if abs(energy - e_old) < 1e-11 and size < 1e-9:
                return energy, it, u, per
            e_old = energy
            history = (history + [(R, err)])[-8:]
            if len(history) > 1:  # DIIS
                m = len(history)
                B = -np.ones((m + 1, m + 1))
                B[m, m] = 0.0
                for i in range(m):
                    for j in range(m):
                        B[i, j] = sum(np.sum(history[i][1][l] * history[j][1][l]) for l in R)
                rhs = np.zeros(m + 1)
                rhs[m] = -1.0
                try:
                    w = np.linalg.solve(B, rhs)[:m]
                    R = {l: sum(wi * h[0][l] for wi, h in zip(w, history)) for l in R}
                except np.linalg.LinAlgError:
                    pass
            for l in R:
                u[l] = np.linalg.eigh(R[l])[1]
        raise SystemExit(f"the SCF of the averaged atom Z={self.z} did not converge")

    def kept(self, u, per):
        """The orbitals the file keeps, by energy: (c, energy, electrons)."""
        want = needed(self.z)
        out = []
        for l, k, m, c in self.vectors(u):
            f = self.shell(l, k)[0]
            if f > 0 or k < want.get(l, 0):
                out.append((per[l][k][1][k, k], l, k, -m, c, 2 * f))
        return [(c, e, n) for e, l, k, m, c, n in sorted(out, key=lambda o: o[:4])]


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
    energy, iters, u, per = atom.run()
    lines = [f"{el.lower():<2}{energy:25.11f} hartrees    iter {iters:5d}", f"{S.shape[0]:5d}{0:5d}"]
    for n, (c, e, occ) in enumerate(atom.kept(u, per), 1):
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
