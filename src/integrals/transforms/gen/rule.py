"""Hermite-to-Cartesian expansion of a two-centre Gaussian pair (McMurchie-Davidson), exact integers.

A component is an exponent triple (a, b, c); components of one degree stand in lexicographic order
(x power falling, then y power falling). A term is a quadruple (t, ib, ia, k): Hermite level t and the
powers of the second-shell, first-shell and scale factors that the [p|q] formation puts on its blocks.
"""
from math import comb, factorial

PAIRS = [(0, 0), (1, 0), (1, 1), (2, 0), (2, 1), (2, 2), (3, 0), (3, 1), (3, 2), (3, 3),
         (4, 0), (4, 1), (4, 2), (4, 3), (4, 4)]
NAMES = ["ss", "ps", "pp", "ds", "dp", "dd", "fs", "fp", "fd", "ff", "gs", "gp", "gd", "gf", "gg"]


def ncart(d):
    return (d + 1) * (d + 2) // 2


def comps(d):
    return [(a, b, d - a - b) for a in range(d, -1, -1) for b in range(d - a, -1, -1)]


def pos(c):
    d = sum(c)
    return (d - c[0]) * (d - c[0] + 1) // 2 + c[2]


def h(n, k):
    return factorial(n) // (2 ** k * factorial(k) * factorial(n - 2 * k))


def step_dir(c):
    for d in range(3):
        if c[d] > 0:
            return d
    return None


def add(c, d, s=1):
    c = list(c)
    c[d] += s
    return tuple(c)


# Two-centre term lists of the pair types p-p to f-d, in their stored order.
_LISTS = {
    "pp": [(2, 0, 0, 0), (1, 0, 1, 0), (0, 0, 0, 1), (1, 1, 0, 0), (0, 1, 1, 0)],
    "ds": [(2, 0, 0, 0), (1, 0, 1, 0), (0, 0, 0, 1), (0, 0, 2, 0)],
    "dp": [(3, 0, 0, 0), (2, 0, 1, 0), (1, 0, 0, 1), (1, 0, 2, 0), (0, 0, 1, 1), (2, 1, 0, 0),
           (1, 1, 1, 0), (0, 1, 0, 1), (0, 1, 2, 0)],
    "dd": [(4, 0, 0, 0), (3, 0, 1, 0), (2, 0, 0, 1), (3, 1, 0, 0), (2, 1, 1, 0), (1, 1, 0, 1),
           (1, 0, 1, 1), (0, 0, 0, 2), (2, 0, 2, 0), (1, 1, 2, 0), (0, 0, 2, 1), (0, 1, 1, 1),
           (2, 2, 0, 0), (1, 2, 1, 0), (0, 2, 0, 1), (0, 2, 2, 0)],
    "fs": [(3, 0, 0, 0), (2, 0, 1, 0), (1, 0, 0, 1), (1, 0, 2, 0), (0, 0, 1, 1), (0, 0, 3, 0)],
    "fp": [(4, 0, 0, 0), (3, 0, 1, 0), (2, 0, 0, 1), (2, 0, 2, 0), (1, 0, 1, 1), (0, 0, 0, 2),
           (1, 0, 3, 0), (0, 0, 2, 1), (3, 1, 0, 0), (2, 1, 1, 0), (1, 1, 0, 1), (1, 1, 2, 0),
           (0, 1, 1, 1), (0, 1, 3, 0)],
    "fd": [(5, 0, 0, 0), (4, 0, 1, 0), (3, 0, 0, 1), (2, 0, 1, 1), (1, 0, 0, 2), (3, 0, 2, 0),
           (2, 0, 3, 0), (1, 0, 2, 1), (0, 0, 1, 2), (0, 0, 3, 1), (1, 2, 2, 0), (0, 2, 3, 0),
           (1, 1, 1, 1), (0, 1, 2, 1), (1, 2, 0, 1), (0, 2, 1, 1), (2, 2, 1, 0), (2, 1, 2, 0),
           (1, 1, 3, 0), (4, 1, 0, 0), (3, 2, 0, 0), (3, 1, 1, 0), (2, 1, 0, 1), (0, 1, 0, 2)],
}


def term_list(ptype):
    """The two-centre term list of pair type ptype (0..14)."""
    la, lb = PAIRS[ptype]
    name = NAMES[ptype]
    allt = [(la + lb - ia - ib - 2 * k, ib, ia, k)
            for ia in range(la + 1) for ib in range(lb + 1) for k in range((la + lb) // 2 + 1)
            if la + lb - ia - ib - 2 * k >= 0]
    if name in _LISTS:
        lst = _LISTS[name]
        assert sorted(lst) == sorted(allt) and len(set(lst)) == len(lst), name
        return lst
    return sorted(allt, reverse=True)  # t, then ib, then ia, each descending


def onecentre_list(L):
    return [(L - 2 * s, 0, 0, s) for s in range(L // 2 + 1)]


def term_starts(lst):
    start, out = 0, {}
    for q in lst:
        out[q] = start
        start += ncart(q[0])
    return out, start


def rule(ptype, ca, cb):
    """The rule's polynomial of pair component (ca, cb): {(block, (gx, gy, gz)): integer}."""
    lst = term_list(ptype)
    starts, _ = term_starts(lst)
    per_dir = []
    for d in range(3):
        a, b = ca[d], cb[d]
        terms = []
        for i in range(a + 1):
            for j in range(b + 1):
                for k in range((i + j) // 2 + 1):
                    c = comb(a, i) * comb(b, j) * h(i + j, k) * (-1) ** (b - j)
                    terms.append((c, a - i + b - j, i + j - 2 * k, b - j, a - i, k))
        per_dir.append(terms)
    out = {}
    for tx in per_dir[0]:
        for ty in per_dir[1]:
            for tz in per_dir[2]:
                hh = (tx[2], ty[2], tz[2])
                q = (sum(hh), tx[3] + ty[3] + tz[3], tx[4] + ty[4] + tz[4], tx[5] + ty[5] + tz[5])
                blk = starts[q] + pos(hh)
                key = (blk, (tx[1], ty[1], tz[1]))
                out[key] = out.get(key, 0) + tx[0] * ty[0] * tz[0]
    return out


def pair_components(ptype):
    la, lb = PAIRS[ptype]
    return [(ca, cb) for ca in comps(la) for cb in comps(lb)]


# Normalisation ratio kinds of components of degree <= 3.
def ratio(c):
    d = sum(c)
    nz = sorted(x for x in c if x)
    if d <= 1 or len(nz) == 1:
        return "1"
    if d == 2:
        return "dnorm"
    if d == 3:
        return "fnorm2" if nz == [1, 1, 1] else "fnorm1"
    raise ValueError(c)


_PRODUCT = {("1", "1"): "1", ("dnorm", "1"): "dnorm", ("fnorm1", "1"): "fnorm1",
            ("fnorm2", "1"): "fnorm2", ("dnorm", "dnorm"): "3", ("fnorm1", "dnorm"): "fnorm2",
            ("fnorm2", "dnorm"): "3fnorm1", ("1", "dnorm"): "dnorm"}


def factor(ca, cb):
    """The factor word of a pair component of the generated two-centre transforms."""
    return _PRODUCT[(ratio(ca), ratio(cb))]
