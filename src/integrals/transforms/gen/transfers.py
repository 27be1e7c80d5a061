"""Straight-line two-centre transforms by transfers, with their intermediates kept in the caller's two arrays.

A value V(ca, cb, h; ib, ia, k) carries first-shell component ca, second-shell component cb and Hermite
component h of the term powers (ib, ia, k); V(0, 0, h; q) is an input block. A transfer lowers the second
shell first (direction of its first positive power), then the first shell:
  V(ca, cb, h; q) = V(ca, cb - e_d, h + e_d; q) - G_d V(ca, cb - e_d, h; ib + 1) + h_d V(ca, cb - e_d, h - e_d; k + 1)
and the same with +G_d and ia + 1 on the first shell. A value used once is folded into its user while the
user's sum stays short; every other value is one store, a loop over the items.
"""
from rule import PAIRS, add, comps, factor, ncart, pair_components, pos, rule, step_dir, term_list, term_starts

ZERO = (0, 0, 0)


def children(key):
    ca, cb, hh, ib, ia, k = key
    if cb != ZERO:
        d = step_dir(cb)
        c2 = add(cb, d, -1)
        out = [((ca, c2, add(hh, d), ib, ia, k), 1, None), ((ca, c2, hh, ib + 1, ia, k), -1, d)]
        if hh[d] > 0:
            out.append(((ca, c2, add(hh, d, -1), ib, ia, k + 1), hh[d], None))
        return out
    d = step_dir(ca)
    c2 = add(ca, d, -1)
    out = [((c2, cb, add(hh, d), ib, ia, k), 1, None), ((c2, cb, hh, ib, ia + 1, k), 1, d)]
    if hh[d] > 0:
        out.append(((c2, cb, add(hh, d, -1), ib, ia, k + 1), hh[d], None))
    return out


def is_input(key):
    return key[0] == ZERO and key[1] == ZERO


def mono_mul(m, d):
    if d is None:
        return m
    m = list(m)
    m[d] += 1
    return tuple(m)


class Program:
    """Stores of one transform: each (dst, terms, fac) with dst and the term slots ('i'|'o', block)."""

    def __init__(self, ptype, inline_all, limit):
        self.ptype = ptype
        la, lb = PAIRS[ptype]
        self.lst = term_list(ptype)
        self.starts, self.nin = term_starts(self.lst)
        self.nout = ncart(la) * ncart(lb)
        self.targets = [(ca, cb, ZERO, 0, 0, 0) for ca, cb in pair_components(ptype)]
        self.inline_all = inline_all
        self.limit = limit
        self._build()
        self._schedule()
        self._allocate()

    def input_block(self, key):
        ca, cb, hh, ib, ia, k = key
        return self.starts[(sum(hh), ib, ia, k)] + pos(hh)

    def _build(self):
        # Reachable values and their users.
        uses, order, seen = {}, [], set()

        def visit(key):
            if key in seen:
                return
            seen.add(key)
            if not is_input(key):
                for ch, _, _ in children(key):
                    uses[ch] = uses.get(ch, 0) + 1
                    visit(ch)
            order.append(key)

        for t in self.targets:
            visit(t)
        # Sums over materialised values: {(value, monomial): integer}.
        self.expr = {}
        self.folded = set()
        for key in order:
            if is_input(key):
                continue
            e = {}
            for ch, c, d in children(key):
                sub = None
                if not is_input(ch) and uses[ch] == 1:
                    cand = self.expr[ch]
                    if self.inline_all or len(cand) <= self.limit:
                        sub = cand
                if sub is None:
                    sub = {(ch, (0, 0, 0)): 1}
                else:
                    self.folded.add(ch)
                for (v, m), cc in sub.items():
                    kk = (v, mono_mul(m, d))
                    e[kk] = e.get(kk, 0) + c * cc
            self.expr[key] = e
        self.values = [k for k in order if not is_input(k) and k not in self.folded]

    def _schedule(self):
        # Depth-first from each output in output order: each output's values just before it.
        sched, done = [], set()

        def visit(key):
            if key in done or is_input(key):
                return
            done.add(key)
            for (v, _m) in sorted(self.expr[key], key=lambda vm: -self._depth(vm[0])):
                visit(v)
            sched.append(key)

        self._depths = {}
        for t in self.targets:
            visit(t)
        self.sched = sched

    def _depth(self, key):
        if is_input(key):
            return 0
        if key not in self._depths:
            self._depths[key] = 1 + max(self._depth(v) for (v, _m) in self.expr[key])
        return self._depths[key]

    def _allocate(self):
        time = {v: s for s, v in enumerate(self.sched)}
        last = {}
        for s, v in enumerate(self.sched):
            for (w, _m) in self.expr[v]:
                last[w] = s
        tgt_index = {t: m for m, t in enumerate(self.targets)}
        final_time = {m: time[t] for t, m in tgt_index.items()}
        inf = len(self.sched) + 1
        # Occupant of each slot and when it dies.
        free_at = {}
        for q, st in self.starts.items():
            for j in range(ncart(q[0])):
                key = (ZERO, ZERO, comps(q[0])[j], q[1], q[2], q[3])
                free_at[('i', st + j)] = last.get(key, -1)
        for m in range(self.nout):
            free_at[('o', m)] = -1
        writable_in = self.ptype > 3
        self.slot = {}
        for q, st in self.starts.items():
            for j in range(ncart(q[0])):
                self.slot[(ZERO, ZERO, comps(q[0])[j], q[1], q[2], q[3])] = ('i', st + j)
        self.stores = []
        for s, v in enumerate(self.sched):
            if v in tgt_index:
                dst = ('o', tgt_index[v])
                assert free_at[dst] <= s, "output slot still busy"
                free_at[dst] = inf
            else:
                u = last[v]
                best = None
                if writable_in:
                    for sl, f in free_at.items():
                        if sl[0] == 'i' and f <= s and (best is None or sl[1] < best[1]):
                            best = sl
                if best is None:
                    cands = [(final_time[sl[1]], sl) for sl, f in free_at.items()
                             if sl[0] == 'o' and f <= s and final_time[sl[1]] >= u]
                    if not cands:
                        raise RuntimeError("no free block for a value of pair type %d" % self.ptype)
                    best = min(cands)[1]
                dst = best
                free_at[dst] = u
            terms = {}
            for (w, mono), c in self.expr[v].items():
                kk = (self.slot[w], mono)
                terms[kk] = terms.get(kk, 0) + c
            self.slot[v] = dst
            fac = factor(v[0], v[1]) if v in tgt_index else "1"
            self.stores.append((dst, terms, fac))

    def verify(self):
        """Runs the stores on polynomials and compares every output with the rule."""
        state = {}
        for m in range(self.nin):
            state[('i', m)] = {(m, (0, 0, 0)): 1}
        for dst, terms, fac in self.stores:
            acc = {}
            for (sl, mono), c in terms.items():
                for (b, m2), c2 in state[sl].items():
                    kk = (b, tuple(x + y for x, y in zip(mono, m2)))
                    acc[kk] = acc.get(kk, 0) + c * c2
            acc = {k: c for k, c in acc.items() if c}
            state[dst] = acc
        for m, (ca, cb) in enumerate(pair_components(self.ptype)):
            want = rule(self.ptype, ca, cb)
            assert state[('o', m)] == want, (self.ptype, m)
        reads = {sl for _d, terms, _f in self.stores for (sl, _m) in terms}
        assert all(('i', m) in reads for m in range(self.nin))
        if self.ptype <= 3:
            assert all(d[0] == 'o' for d, _t, _f in self.stores)
        return True
