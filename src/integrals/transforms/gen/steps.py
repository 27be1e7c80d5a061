"""Step programs of the pair types f-f to g-g: one transfer step per needed intermediate, by levels.

An intermediate (i, j, t; ib, ia, k) holds every first-shell component of degree i, second-shell component
of degree j and Hermite component of level t, first shell slowest, Hermite component fastest.
"""
from rule import PAIRS, ncart, term_list, term_starts

CLASSES = [9, 10, 11, 12, 13, 14]  # ff, gs, gp, gd, gf, gg


def size(x):
    return ncart(x[0]) * ncart(x[1]) * ncart(x[2])


def parts(x):
    i, j, t, ib, ia, k = x
    if j >= 1:
        a, b = (i, j - 1, t + 1, ib, ia, k), (i, j - 1, t, ib + 1, ia, k)
        low = (i, j - 1, t - 1, ib, ia, k + 1) if t >= 1 else None
    else:
        a, b = (i - 1, 0, t + 1, ib, ia, k), (i - 1, 0, t, ib, ia + 1, k)
        low = (i - 1, 0, t - 1, ib, ia, k + 1) if t >= 1 else None
    return a, b, low


def program(ptype):
    """Steps (code, outblk, lowblk, ablk, bblk, proc) with proc 'A', 'B' or None, and the buffer extents."""
    la, lb = PAIRS[ptype]
    need, todo = set(), [(la, lb, 0, 0, 0, 0)]
    while todo:
        x = todo.pop()
        if x in need or (x[0] == 0 and x[1] == 0):
            continue
        need.add(x)
        todo += [p for p in parts(x) if p is not None]
    lst = term_list(ptype)
    starts, nin = term_starts(lst)
    place = {(0, 0, q[0], q[1], q[2], q[3]): s for q, s in starts.items()}
    for x in need:
        for p in parts(x):
            if p is not None and p[0] == 0 and p[1] == 0:
                assert p in place
    assert all(any(p == (0, 0) + q[:1] + q[1:] for x in need for p in parts(x) if p) for q in lst)
    levels = [(i, 0) for i in range(1, la + 1)] + [(la, j) for j in range(1, lb + 1)]
    steps, extents = [], {"A": nin, "B": 0}
    for ph, lev in enumerate(levels):
        if ph > 0:
            steps.append((-1, 0, 0, 0, 0, None))
        group = sorted((x for x in need if (x[0], x[1]) == lev), key=lambda x: (x[2], x[3], x[4]))
        newplace, off = {}, 0
        for x in reversed(group):
            newplace[x] = off
            off += size(x)
        extents["B" if ph % 2 == 0 else "A"] = max(extents["B" if ph % 2 == 0 else "A"], off)
        for x in group:
            a, b, low = parts(x)
            steps.append((100 * x[0] + 10 * x[1] + x[2], newplace[x], place[low] if low else 0,
                          place[a], place[b], "B" if x[1] >= 1 else "A"))
        place = newplace
    result = "A" if (la + lb) % 2 == 0 else "B"
    return steps, extents, result
