"""Sparse Hermite-to-Cartesian tables of the pair types p-s to d-d, one- and two-centre.

For every Hermite function of a pair type's term list: the pair components it feeds (numbers from 1,
first shell major) with the coefficient of each, as (integer or sum over G monomials, factor word).
"""
from rule import PAIRS, comps, h, ncart, onecentre_list, pair_components, pos, ratio, rule, term_list, term_starts

MEMBERS = ["PS", "PP", "DS", "DP", "DD"]

# Entry orders of the one-centre tables that are not ascending: (type, function) -> component numbers.
ONE_CENTRE_ORDER = {
    (4, 4): [10, 5], (4, 5): [13, 6, 8], (4, 6): [16, 9], (4, 9): [17, 15],
    (4, 11): [1, 10, 5, 16, 9], (4, 12): [2, 4, 11, 17, 15],
    (5, 6): [15, 31, 6], (5, 8): [11, 26, 21, 16], (5, 9): [12, 32, 27, 17], (5, 12): [28, 23],
    (5, 13): [24, 34, 29], (5, 14): [35, 30], (5, 16): [1, 4, 8, 19, 15, 31, 6],
    (5, 17): [2, 7, 10, 20, 12, 32, 27, 17], (5, 18): [3, 13, 18, 33, 11, 26, 21, 16],
    (5, 19): [22, 4, 8, 19, 24, 34, 29], (5, 20): [5, 9, 14, 25, 28, 23, 35, 30],
    (5, 21): [36, 15, 31, 6, 24, 34, 29], (5, 22): [1, 22, 36, 4, 8, 19, 15, 31, 6, 24, 34, 29],
}


def norm(ca, cb):
    """(integer, word) of a pair component's normalisation: word 'dnorm' or None."""
    r = (ratio(ca), ratio(cb))
    if r == ("dnorm", "dnorm"):
        return 3, None
    if "dnorm" in r:
        return 1, "dnorm"
    return 1, None


def two_centre(ptype):
    """Per Hermite function: list of (component number, {monomial: integer}, word)."""
    lst = term_list(ptype)
    _starts, nh = term_starts(lst)
    funcs = [[] for _ in range(nh)]
    for c, (ca, cb) in enumerate(pair_components(ptype), start=1):
        ni, w = norm(ca, cb)
        per = {}
        for (blk, mono), v in rule(ptype, ca, cb).items():
            per.setdefault(blk, {})[mono] = v * ni
        for blk, poly in per.items():
            funcs[blk].append((c, poly, w))
    for f in funcs:
        f.sort(key=lambda e: e[0])
    return funcs


def one_centre(ptype):
    """Per Hermite function of the one-centre list of degree la + lb: list of (component number, integer, word)."""
    la, lb = PAIRS[ptype]
    L = la + lb
    funcs = []
    for (t, _ib, _ia, s) in onecentre_list(L):
        for hh in comps(t):
            ent = []
            for c, (ca, cb) in enumerate(pair_components(ptype), start=1):
                v, ok, ks = 1, True, 0
                for d in range(3):
                    m = ca[d] + cb[d] - hh[d]
                    if m < 0 or m % 2:
                        ok = False
                        break
                    v *= h(ca[d] + cb[d], m // 2)
                    ks += m // 2
                if ok and ks == s:
                    ni, w = norm(ca, cb)
                    ent.append((c, v * ni, w))
            funcs.append(ent)
    for (pt, t), order in ONE_CENTRE_ORDER.items():
        if pt == ptype:
            ent = funcs[t - 1]
            assert sorted(order) == [e[0] for e in ent], (pt, t)
            byc = {e[0]: e for e in ent}
            funcs[t - 1] = [byc[c] for c in order]
    return funcs


def dd_word(v, w):
    """DD2CM keeps 2 dnorm and 3 dnorm as sqrt12 and sqrt27."""
    if w == "dnorm" and abs(v) in (2, 3):
        return (1 if v > 0 else -1), ("sqrt12" if abs(v) == 2 else "sqrt27")
    return v, w
