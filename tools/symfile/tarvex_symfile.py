#!/usr/bin/python3
"""Writes a symmetry file (the symtry.lis layout the job maker's --symmetry takes) for a molecule.

usage: tarvex_symfile.py GROUP GEOMETRY.xyz OUT.lis [--title TEXT] [--one-type]
                         [--tol BOHR] [--xyz-out SYMMETRIC.xyz]
       tarvex_symfile.py --list

GROUP is one of the groups --list names (any case). The molecule must stand in the group's
standard orientation (the principal axis along z; the other elements as --list shows them): every
operation must map every atom onto an atom of the same element within --tol bohr (default 1e-6,
the tolerance of the job maker). --xyz-out writes the geometry made exactly symmetric (each atom
the average of its images), which then fits; give that file to the job maker. Each partner of a
degenerate representation is its own symmetry type (code 1, named with its partner letter: Ea,
Eb), unless --one-type makes each degenerate representation one type (code 2 under its first
partner's name, Ea, which the program reads as E; the other partners code 0).

The group is generated from its generators by closure; every operation is written with its
order, power, determinant, axis angles and name, then its matrix; every representation gets its
characters from the trace of its action on a set of polynomials that spans it."""
import sys
from fractions import Fraction

import numpy as np

BOHR = 0.52917721067  # angstrom per bohr, as the job maker converts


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


def plain_classify(r):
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


def odd_classify(r):
    """S(n, m) with n odd needs an odd power: S3^5, not the S3^2 that is C3^2."""
    n, m, det, e = plain_classify(r)
    if det == -1 and n % 2 == 1 and m % 2 == 0:
        m += n
    return n, m, det, e


classify = odd_classify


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
w3re = lambda p: p[0] ** 3 - 3 * p[0] * p[1] ** 2
w3im = lambda p: 3 * p[0] ** 2 * p[1] - p[1] ** 3
w6im = lambda p: p[0] * p[1] * (3 * p[0] ** 2 - p[1] ** 2) * (p[0] ** 2 - 3 * p[1] ** 2)


def mul(f, g):
    return lambda p: f(p) * g(p)


# The groups: generators in the standard orientation, the order in which the operations are
# written, and per representation a set of polynomials that spans it.
GROUPS = {
    "cs": dict(
        name="Cs", gens=[refl([0, 0, 1])], order=["E", "sigma_xy"],
        orientation="the mirror plane is xy",
        irreps=[("A'", [one]), ("A''", [z])]),
    "ci": dict(
        name="Ci", gens=[-np.eye(3)], order=["E", "i"], orientation="the centre of inversion at the origin",
        irreps=[("Ag", [one]), ("Au", [z])]),
    "c2": dict(
        name="C2", gens=[rot([0, 0, 1], np.pi)], order=["E", "C2 z"], orientation="the C2 axis is z",
        irreps=[("A", [one]), ("B", [x])]),
    "c2v": dict(
        name="C2v", gens=[rot([0, 0, 1], np.pi), refl([1, 0, 0])],
        order=["E", "C2 z", "sigma_xz", "sigma_yz"],
        orientation="the C2 axis is z, the mirror planes xz and yz",
        irreps=[("A1", [z]), ("A2", [xy]), ("B1", [x]), ("B2", [y])]),
    "c2h": dict(
        name="C2h", gens=[rot([0, 0, 1], np.pi), -np.eye(3)], order=["E", "C2 z", "i", "sigma_xy"],
        orientation="the C2 axis is z, the mirror plane xy",
        irreps=[("Ag", [one]), ("Bg", [xz]), ("Au", [z]), ("Bu", [x])]),
    "d2": dict(
        name="D2", gens=[rot([0, 0, 1], np.pi), rot([0, 1, 0], np.pi)], order=["E", "C2 z", "C2 y", "C2 x"],
        orientation="the C2 axes are x, y and z",
        irreps=[("A", [one]), ("B1", [z]), ("B2", [y]), ("B3", [x])]),
    "d2h": dict(
        name="D2h", gens=[rot([0, 0, 1], np.pi), rot([0, 1, 0], np.pi), -np.eye(3)],
        order=["E", "C2 z", "C2 y", "C2 x", "i", "sigma_xy", "sigma_xz", "sigma_yz"],
        orientation="the C2 axes are x, y and z (a linear molecule: along z)",
        irreps=[("Ag", [one]), ("B1g", [xy]), ("B2g", [xz]), ("B3g", [yz]), ("Au", [xyz]), ("B1u", [z]),
                ("B2u", [y]), ("B3u", [x])]),
    "c3v": dict(
        name="C3v", gens=[rot([0, 0, 1], 2 * np.pi / 3), refl([1, 0, 0])],
        order=["E", "C3", "C3^2", "sigma_yz", "sigma_d", "sigma_d"],
        orientation="the C3 axis is z, one mirror plane yz",
        irreps=[("A1", [z]), ("A2", [rz3]), ("E", [x, y])]),
    "d6h": dict(
        name="D6h", gens=[rot([0, 0, 1], np.pi / 3), rot([1, 0, 0], np.pi), -np.eye(3)],
        order=["E", "C6", "C6^5", "C3", "C3^2", "C2 z", "C2 x", "C2 y", "i", "S6", "S6^5", "S3", "S3^5",
               "sigma_xy", "sigma_yz", "sigma_xz"],
        orientation="the C6 axis is z, a C2' axis x (B1 even under C2': put a ring's atoms on x)",
        irreps=[("A1g", [one]), ("A2g", [w6im]), ("B1g", [mul(z, w3im)]), ("B2g", [mul(z, w3re)]),
                ("E1g", [xz, yz]), ("E2g", [e2, xy]), ("A1u", [mul(z, w6im)]), ("A2u", [z]),
                ("B1u", [w3re]), ("B2u", [w3im]), ("E1u", [x, y]), ("E2u", [mul(z, e2), xyz])]),
    "td": dict(
        name="Td", gens=[refl([0, 0, 1]) @ rot([0, 0, 1], np.pi / 2), rot([1, 1, 1], 2 * np.pi / 3)],
        order=["E", "C2 x", "C2 y", "C2 z", "C3", "C3^2", "S4", "S4^3", "sigma_d"],
        orientation="the C2 (S4) axes are x, y and z, a C3 axis along (1, 1, 1)",
        irreps=[("A1", [one]), ("A2", [a2]), ("E", [e1, e2]), ("T1", [r1, r2, r3]), ("T2", [x, y, z])]),
    "oh": dict(
        name="Oh", gens=[rot([0, 0, 1], np.pi / 2), rot([1, 1, 1], 2 * np.pi / 3), -np.eye(3)],
        order=["E", "C4", "C4^3", "C2 x", "C2 y", "C2 z", "C3", "C3^2", "C2'", "i", "S4", "S4^3", "S6",
               "S6^5", "sigma_yz", "sigma_xz", "sigma_xy", "sigma_d"],
        orientation="the C4 axes are x, y and z", plain_c2=lambda e: tag(e) is not None,
        irreps=[("A1g", [one]), ("A2g", [a2]), ("Eg", [e1, e2]), ("T1g", [r1, r2, r3]), ("T2g", [yz, xz, xy]),
                ("A1u", [mul(xyz, a2)]), ("A2u", [xyz]), ("Eu", [mul(xyz, e1), mul(xyz, e2)]),
                ("T1u", [x, y, z]), ("T2u", [t2u1, t2u2, t2u3])]),
}


def build(group):
    mats = closure(group["gens"])
    rows = []
    for r in mats:
        n, m, det, e = classify(r)
        nm = name_of(n, m, det, e, group.get("plain_c2"))
        assert np.abs(matrix_of(n, m, det, e) - r).max() < 1e-12, nm
        rows.append((nm, n, m, det, e, r))
    order = group["order"]
    rank = lambda row: (order.index(row[0]) if row[0] in order else len(order), tuple(-row[4]))
    rows.sort(key=rank)
    return rows


def write(group, atoms, path, title, codes=None):
    """Writes the symmetry file of the group for atoms [(symbol, bohr coordinates)].
    codes: {representation: [code of each partner]}; default 1 for every partner."""
    codes = codes or {}
    rows = build(group)
    rng = np.random.default_rng(7)
    ops = [r[5] for r in rows]
    out = [title[:80], f"{len(atoms):5d}"]
    for k, (_, c) in enumerate(atoms, 1):
        out.append(f"{k:5d}{c[0]:22.16f}{c[1]:22.16f}{c[2]:22.16f}")
    out.append(f"Point group symmetry {group['name']}")
    out.append(f"Number of symmetry operations {len(rows)}")
    for nm, n, m, det, e, r in rows:
        theta = float(np.arccos(np.clip(e[2], -1, 1)))
        phi = float(np.arctan2(e[1], e[0]))
        out.append(f"{n:5d}{m:5d}{det:5d}{theta:20.16f}{phi:20.16f}  {nm:<8s}")
        for i in range(3):
            out.append(" ".join(f"{v:22.16f}" for v in r[i]))
    irreps = group["irreps"]
    out.append(f"Number of irreducible representations {len(irreps)}")
    out.append(" ".join(str(len(f)) for _, f in irreps))
    out.append("Character table")
    for nm, funcs in irreps:
        ch = characters(ops, funcs, rng)
        cs = codes.get(nm, [1] * len(funcs))
        for c in range(len(funcs)):
            # A partner takes its letter; the reader drops the last character of a code 2 type's
            # name, so that the one type of a degenerate representation prints as its bare name.
            tname = nm if len(funcs) == 1 else nm + "abc"[c]
            out.append(f"{tname} {cs[c]}")
            for i in range(0, len(ch), 6):
                out.append(" ".join(f"{v:12.6f}" for v in ch[i:i + 6]))
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def read_xyz(path):
    """[(symbol, bohr coordinates)] of an XYZ file in angstrom, and its comment line."""
    with open(path) as f:
        lines = f.read().splitlines()
    try:
        n = int(lines[0].split()[0])
    except (IndexError, ValueError):
        raise SystemExit(f"tarvex_symfile: {path}: the first line must hold the atom count")
    if len(lines) < n + 2:
        raise SystemExit(f"tarvex_symfile: {path}: fewer atom lines than the count {n}")
    atoms = []
    for line in lines[2:2 + n]:
        w = line.split()
        try:
            atoms.append((w[0].capitalize(), np.array([float(v) for v in w[1:4]]) / BOHR))
        except (IndexError, ValueError):
            raise SystemExit(f"tarvex_symfile: {path}: bad atom line: {line}")
    return atoms, lines[1]


def atom_images(group, atoms, tol):
    """Per operation the image of every atom; exits with a message when one does not fit."""
    images = []
    for nm, n, m, det, e, r in build(group):
        img = []
        for k, (s, c) in enumerate(atoms):
            d = [np.abs(r @ c - c2).max() if s2 == s else np.inf for s2, c2 in atoms]
            j = int(np.argmin(d))
            if d[j] > tol:
                raise SystemExit(
                    f"tarvex_symfile: {nm.strip()} does not map atom {k + 1} ({s}) onto an atom of the same element "
                    f"within {tol:g} bohr (nearest {d[j]:.3g} bohr): the molecule is not in {group['name']}'s "
                    f"standard orientation ({group['orientation']}), or not of that symmetry; --xyz-out with a "
                    f"larger --tol makes it exactly symmetric")
            img.append((j, r))
        images.append(img)
    return images


def symmetrised(atoms, images):
    """Each atom the average over the operations of the inverse image of its partner."""
    out = []
    for k, (s, _) in enumerate(atoms):
        acc = np.zeros(3)
        for img in images:
            j, r = img[k]
            acc += r.T @ atoms[j][1]
        out.append((s, acc / len(images)))
    return out


def main(argv):
    if "--list" in argv:
        for key, g in GROUPS.items():
            print(f"{key:4s} {g['name']:4s} {len(build(g)):3d} operations; {g['orientation']}")
        return 0
    if "-h" in argv or "--help" in argv:
        print(__doc__)
        return 0
    args, title, one_type, tol, xyz_out = [], None, False, 1e-6, None
    i = 0
    while i < len(argv):
        a = argv[i]
        if a in ("--title", "--tol", "--xyz-out"):
            if i + 1 >= len(argv):
                raise SystemExit(f"tarvex_symfile: missing value after {a}")
            v = argv[i + 1]
            if a == "--title":
                title = v
            elif a == "--xyz-out":
                xyz_out = v
            else:
                try:
                    tol = float(v)
                except ValueError:
                    raise SystemExit(f"tarvex_symfile: bad value after --tol: {v}")
                if not tol > 0 or not np.isfinite(tol):
                    raise SystemExit(f"tarvex_symfile: bad value after --tol: {v}")
            i += 2
        elif a == "--one-type":
            one_type = True
            i += 1
        elif a.startswith("--"):
            raise SystemExit(f"tarvex_symfile: unknown argument {a} (--help shows the usage)")
        else:
            args.append(a)
            i += 1
    if len(args) != 3:
        raise SystemExit("usage: tarvex_symfile.py GROUP GEOMETRY.xyz OUT.lis [--title TEXT] [--one-type] "
                         "[--tol BOHR] [--xyz-out SYMMETRIC.xyz]  (--list: the groups)")
    key, xyz, out = args
    group = GROUPS.get(key.lower())
    if group is None:
        raise SystemExit(f"tarvex_symfile: unknown group {key}; known: " +
                         ", ".join(g["name"] for g in GROUPS.values()))
    atoms, comment = read_xyz(xyz)
    images = atom_images(group, atoms, tol)
    sym = symmetrised(atoms, images)
    atom_images(group, sym, 1e-9)
    if xyz_out:
        with open(xyz_out, "w") as f:
            f.write(f"{len(sym)}\n{comment}\n")
            for s, p in sym:
                p = p * BOHR
                f.write(f"{s:2s} {p[0]:20.14f} {p[1]:20.14f} {p[2]:20.14f}\n")
    codes = {}
    if one_type:
        codes = {nm: [2] + [0] * (len(f) - 1) for nm, f in group["irreps"] if len(f) > 1}
    write(group, sym, out, title or f"{comment.strip() or xyz}, {group['name']}", codes)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
