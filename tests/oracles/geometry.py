#!/usr/bin/python3
"""Geometry values by numpy for the checks of the geometry routines.

  geometry.py IN OUT
IN lines: "atom x y z charge mass counted", "pc x y z q".
OUT lines: "nucrep Enn Enp Epp", "com x y z", "inertia e1 e2 e3", "angle i j k theta" (at i
between j and k), "th2 i j k l theta sign" (at j between i and l; sign of
det(Ri - Rj, Rj - Rk, Rj - Rl)), "dihedral i j k l phi" (IUPAC sign, in (-pi, pi]).
"""
import itertools
import sys

import numpy as np


def main():
    atoms, pcs = [], []
    for line in open(sys.argv[1]):
        w = line.split()
        if w[0] == "atom":
            atoms.append([float(x) for x in w[1:7]])
        elif w[0] == "pc":
            pcs.append([float(x) for x in w[1:5]])
    a = np.array(atoms)
    r, z, m, cnt = a[:, 0:3], a[:, 3], a[:, 4], a[:, 5] != 0
    p = np.array(pcs) if pcs else np.zeros((0, 4))
    n = len(atoms)
    out = open(sys.argv[2], "w")
    enn = sum(z[i] * z[j] / np.linalg.norm(r[i] - r[j]) for i in range(n) for j in range(i))
    enp = sum(z[i] * q[3] / np.linalg.norm(r[i] - q[:3]) for i in range(n) for q in p
              if np.linalg.norm(r[i] - q[:3]) ** 2 > 1e-12)
    epp = sum(p[i, 3] * p[j, 3] / np.linalg.norm(p[i, :3] - p[j, :3])
              for i in range(len(p)) for j in range(i))
    out.write("nucrep %r %r %r\n" % (float(enn), float(enp), float(epp)))
    mm = m * cnt
    com = (mm[:, None] * r).sum(0) / mm.sum()
    out.write("com %r %r %r\n" % tuple(float(x) for x in com))
    d = r - com
    t = sum(mm[i] * (d[i] @ d[i] * np.eye(3) - np.outer(d[i], d[i])) for i in range(n))
    out.write("inertia %r %r %r\n" % tuple(float(x) for x in np.linalg.eigvalsh(t)))

    def angle(c, u, v):
        x, y = r[u] - r[c], r[v] - r[c]
        return float(np.arctan2(np.linalg.norm(np.cross(x, y)), x @ y))

    for i, j, k in itertools.permutations(range(n), 3):
        out.write("angle %d %d %d %r\n" % (i + 1, j + 1, k + 1, angle(i, j, k)))
        for l in range(n):
            if l in (i, j, k):
                continue
            det = np.linalg.det(np.array([r[i] - r[j], r[j] - r[k], r[j] - r[l]]))
            out.write("th2 %d %d %d %d %r %d\n" % (i + 1, j + 1, k + 1, l + 1, angle(j, i, l),
                                                   1 if det >= 0 else -1))
    for i, j, k, l in itertools.permutations(range(n), 4):
        b1, b2, b3 = r[j] - r[i], r[k] - r[j], r[l] - r[k]
        n1, n2 = np.cross(b1, b2), np.cross(b2, b3)
        phi = float(np.arctan2(np.linalg.norm(b2) * (b1 @ n2), n1 @ n2))
        if phi <= -np.pi:
            phi += 2 * np.pi
        out.write("dihedral %d %d %d %d %r\n" % (i + 1, j + 1, k + 1, l + 1, phi))


if __name__ == "__main__":
    main()
