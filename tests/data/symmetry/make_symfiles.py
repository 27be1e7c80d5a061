#!/usr/bin/env python3
"""Writes the symmetry files (symtry.lis layout) of the test molecules and of the water example.

Each group is generated from its generators by closure; every operation is written with its
order, power, determinant, axis angles and name, then its matrix; every representation gets its
characters from the trace of its action on a set of polynomials that spans it.

usage: make_symfiles.py OUTDIR WATER_OUT"""
import sys
from fractions import Fraction

import numpy as np

BOHR = 0.52917721067  # angstrom per bohr


def rot(axis, ang):
    e = np.asarray(axis, float)
    e /= np.linalg.norm(e)
    k = np.array([[0, -e[2], e[1]], [e[2], 0, -e[0]], [-e[1], e[0], 0]])
    return np.eye(3) + np.sin(ang) * k + (1 - np.cos(ang)) * k @ k


def refl(n):
    n = np.asarray(n, float)
    n /= np.linalg.norm(n)
    return np.eye(3) - 2 * np.outer(n, n)


def closure(gens):
    ops = [np.eye(3)]
    frontier = list(ops)
    while frontier:
        new = []
        for a in frontier:
            for g in gens:
                p = g @ a
                if not any(np.abs(p - q).sum() < 1e-9 for q in ops):
                    ops.append(p)
                    new.append(p)
        frontier = new
    return ops


def canonical(e):
    e = e / np.linalg.norm(e)
    for c in e:
        if abs(c) > 1e-9:
            return e if c > 0 else -e
    return e


def proper_axis(p):
    """Axis and angle (0..2pi about the canonical axis) of a proper rotation."""
    c = (np.trace(p) - 1) / 2
    if abs(c - 1) < 1e-9:
        return np.array([0.0, 0.0, 1.0]), 0.0
    w, v = np.linalg.eig(p)
    e = np.real(v[:, np.argmin(np.abs(w - 1))])
    e = canonical(e)
    s = np.array([p[2, 1] - p[1, 2], p[0, 2] - p[2, 0], p[1, 0] - p[0, 1]]) @ e / 2
    ang = np.arctan2(s, np.clip(c, -1, 1)) % (2 * np.pi)
    return e, ang


def tag(e):
    for k, t in enumerate("xyz"):
        if abs(abs(e[k]) - 1) < 1e-9:
            return t
    return None


def classify(r):
    det = int(round(np.linalg.det(r)))
    if det == 1:
        e, ang = proper_axis(r)
    else:
        e, _ = proper_axis(-r)
        q = refl(e) @ r
        _, ang = proper_axis(q)
        if abs(ang) < 1e-9:
            ang = 2 * np.pi
    if det == 1 and ang < 1e-9:
        n, m = 1, 1
    else:
        f = Fraction(ang / (2 * np.pi)).limit_denominator(12)
        n, m = f.denominator, f.numerator
    return n, m, det, e


def name_of(n, m, det, e, plain_c2):
    t = tag(e)
    if det == 1:
        if n == 1:
            return "E"
        if n == 2:
            if plain_c2 is None or plain_c2(e):
                return "C2 " + (t or "d")
            return "C2'"
        return f"C{n}" + (f"^{m}" if m > 1 else "")
    if n == 1:
        plane = {"x": "yz", "y": "xz", "z": "xy"}.get(t, "d")
        return "sigma_" + plane
    if n == 2 and m == 1:
        return "i"
    return f"S{n}" + (f"^{m}" if m > 1 else "")


def matrix_of(n, m, det, e):
    r = rot(e, 2 * np.pi * m / n)
    if det == -1 and m % 2 == 1:
        r = refl(e) @ r
    return r


def characters(ops, funcs, rng):
    """Trace of the action f(R^-1 r) on the span of funcs, for each operation."""
    pts = rng.normal(size=(40, 3))
    base = np.array([[f(p) for f in funcs] for p in pts])
    chars = []
    for r in ops:
        img = np.array([[f(np.linalg.solve(r, p)) for f in funcs] for p in pts])
        d, res, *_ = np.linalg.lstsq(base, img, rcond=None)
        assert np.abs(base @ d - img).max() < 1e-8, "functions do not span a representation"
        chars.append(np.trace(d))
    return chars


x = lambda p: p[0]
y = lambda p: p[1]
z = lambda p: p[2]
one = lambda p: 1.0
xy = lambda p: p[0] * p[1]
xz = lambda p: p[0] * p[2]
yz = lambda p: p[1] * p[2]
xyz = lambda p: p[0] * p[1] * p[2]
e1 = lambda p: 2 * p[2] ** 2 - p[0] ** 2 - p[1] ** 2
e2 = lambda p: p[0] ** 2 - p[1] ** 2
a2 = lambda p: (p[0] ** 2 - p[1] ** 2) * (p[1] ** 2 - p[2] ** 2) * (p[2] ** 2 - p[0] ** 2)
r1 = lambda p: p[1] * p[2] * (p[1] ** 2 - p[2] ** 2)
r2 = lambda p: p[2] * p[0] * (p[2] ** 2 - p[0] ** 2)
r3 = lambda p: p[0] * p[1] * (p[0] ** 2 - p[1] ** 2)
t2u1 = lambda p: p[0] * (p[1] ** 2 - p[2] ** 2)
t2u2 = lambda p: p[1] * (p[2] ** 2 - p[0] ** 2)
t2u3 = lambda p: p[2] * (p[0] ** 2 - p[1] ** 2)
rz3 = lambda p: p[0] * (p[0] ** 2 - 3 * p[1] ** 2)


def mul(f, g):
    return lambda p: f(p) * g(p)


def ang(v):
    return np.array(v, float) / BOHR


GROUPS = {
    "c2v": dict(
        name="C2v", gens=[rot([0, 0, 1], np.pi), refl([1, 0, 0])],
        order=["E", "C2 z", "sigma_xz", "sigma_yz"],
        atoms=[("O", ang([0, 0, 0.1173])), ("H", ang([0, 0.7572, -0.4692])), ("H", ang([0, -0.7572, -0.4692]))],
        irreps=[("A1", [z]), ("A2", [xy]), ("B1", [x]), ("B2", [y])]),
    "c3v": dict(
        name="C3v", gens=[rot([0, 0, 1], 2 * np.pi / 3), refl([1, 0, 0])],
        order=["E", "C3", "C3^2", "sigma_yz", "sigma_d", "sigma_d"],
        atoms=[("N", np.array([0, 0, 0.2]))] + [
            ("H", np.array([1.8 * np.cos(t), 1.8 * np.sin(t), -0.5])) for t in np.radians([90, 210, 330])],
        irreps=[("A1", [z]), ("A2", [rz3]), ("Ea", [x, y])],
        codes={"Ea": [2, 0]}),
    "d2h": dict(
        name="D2h", gens=[rot([0, 0, 1], np.pi), rot([0, 1, 0], np.pi), -np.eye(3)],
        order=["E", "C2 z", "C2 y", "C2 x", "i", "sigma_xy", "sigma_xz", "sigma_yz"],
        atoms=[("C", np.array([1.26, 0, 0])), ("C", np.array([-1.26, 0, 0]))] + [
            ("H", np.array([sx * 2.33, sy * 1.75, 0])) for sx in (1, -1) for sy in (1, -1)],
        irreps=[("Ag", [one]), ("B1g", [xy]), ("B2g", [xz]), ("B3g", [yz]), ("Au", [xyz]), ("B1u", [z]),
                ("B2u", [y]), ("B3u", [x])]),
    "td": dict(
        name="Td", gens=[refl([0, 0, 1]) @ rot([0, 0, 1], np.pi / 2), rot([1, 1, 1], 2 * np.pi / 3)],
        order=["E", "C2 x", "C2 y", "C2 z", "C3", "C3^2", "S4", "S4^3", "sigma_d"],
        atoms=[("C", np.zeros(3))] + [("H", 1.19 * np.array(v, float))
                                      for v in ([1, 1, 1], [-1, -1, 1], [-1, 1, -1], [1, -1, -1])],
        irreps=[("A1", [one]), ("A2", [a2]), ("E", [e1, e2]), ("T1", [r1, r2, r3]), ("T2", [x, y, z])]),
    "oh": dict(
        name="Oh", gens=[rot([0, 0, 1], np.pi / 2), rot([1, 1, 1], 2 * np.pi / 3), -np.eye(3)],
        order=["E", "C4", "C4^3", "C2 x", "C2 y", "C2 z", "C3", "C3^2", "C2'", "i", "S4", "S4^3", "S6",
               "S6^5", "sigma_yz", "sigma_xz", "sigma_xy", "sigma_d"],
        atoms=[("S", np.zeros(3))] + [("F", 3.0 * s * np.eye(3)[k]) for k in range(3) for s in (1, -1)],
        irreps=[("A1g", [one]), ("A2g", [a2]), ("Eg", [e1, e2]), ("T1g", [r1, r2, r3]), ("T2g", [yz, xz, xy]),
                ("A1u", [mul(xyz, a2)]), ("A2u", [xyz]), ("Eu", [mul(xyz, e1), mul(xyz, e2)]),
                ("T1u", [x, y, z]), ("T2u", [t2u1, t2u2, t2u3])]),
}


def plain_c2_for(key):
    if key in ("oh",):
        return lambda e: tag(e) is not None
    return None


def build(key):
    g = GROUPS[key]
    mats = closure(g["gens"])
    rows = []
    for r in mats:
        n, m, det, e = classify(r)
        nm = name_of(n, m, det, e, plain_c2_for(key))
        assert np.abs(matrix_of(n, m, det, e) - r).max() < 1e-12, (key, nm)
        rows.append((nm, n, m, det, e, r))
    order = g["order"]
    rank = lambda row: (order.index(row[0]) if row[0] in order else len(order), tuple(-row[4]))
    rows.sort(key=rank)
    return g, rows


def write(key, path, title):
    g, rows = build(key)
    rng = np.random.default_rng(7)
    ops = [r[5] for r in rows]
    out = [title[:80], f"{len(g['atoms']):5d}"]
    for k, (_, c) in enumerate(g["atoms"], 1):
        out.append(f"{k:5d}{c[0]:22.16f}{c[1]:22.16f}{c[2]:22.16f}")
    out.append(f"Point group symmetry {g['name']}")
    out.append(f"Number of symmetry operations {len(rows)}")
    for nm, n, m, det, e, r in rows:
        theta = float(np.arccos(np.clip(e[2], -1, 1)))
        phi = float(np.arctan2(e[1], e[0]))
        out.append(f"{n:5d}{m:5d}{det:5d}{theta:20.16f}{phi:20.16f}  {nm:<8s}")
        for i in range(3):
            out.append(" ".join(f"{v:22.16f}" for v in r[i]))
    irreps = g["irreps"]
    out.append(f"Number of irreducible representations {len(irreps)}")
    out.append(" ".join(str(len(f)) for _, f in irreps))
    out.append("Character table")
    for nm, funcs in irreps:
        ch = characters(ops, funcs, rng)
        codes = g.get("codes", {}).get(nm, [1] * len(funcs))
        for c in range(len(funcs)):
            tname = nm if len(funcs) == 1 or nm in g.get("codes", {}) else nm + "abc"[c]
            out.append(f"{tname} {codes[c]}")
            for i in range(0, len(ch), 6):
                out.append(" ".join(f"{v:12.6f}" for v in ch[i:i + 6]))
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    outdir, water = sys.argv[1:3]
    for key in GROUPS:
        write(key, f"{outdir}/{key}.lis", f"{GROUPS[key]['name']} test molecule")
    write("c2v", water, "water, experimental equilibrium geometry, C2v")


if __name__ == "__main__":
    main()
