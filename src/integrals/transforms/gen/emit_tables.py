"""C++ text of the expansion-coefficient tables PS2CM .. DD2CM and PS1CM .. DD1CM."""
import re

from rule import ncart, term_list
from tables import MEMBERS, dd_word, one_centre, two_centre

SIG2 = "void %s2CM(const std::int32_t& n, std::int32_t* comp, std::int32_t* cnt, double* coef, const double* g)"
SIG1 = "void %s1CM(const std::int32_t& ld, std::int32_t* comp, std::int32_t* cnt, double* coef)"
WORD = {"dnorm": "dn", "sqrt12": "s12", "sqrt27": "s27"}


def mono_text(m):
    return " * ".join(n for d, n in enumerate(("x", "y", "z")) for _ in range(m[d]))


def value_text(poly, w):
    """Coefficient of one entry for the item in x, y, z."""
    parts = []
    for m, v in sorted(poly.items()):
        mt = mono_text(m)
        num = "%d.0" % abs(v)
        if w:
            if abs(v) == 1:
                num = WORD[w]
            else:
                num = "%d.0 * %s" % (abs(v), WORD[w])
        if mt:
            t = mt if num == "1.0" else num + " * " + mt
        else:
            t = num
        parts.append(("-" if v < 0 else "+", t))
    s = ("-" if parts[0][0] == "-" else "") + parts[0][1]
    for sg, t in parts[1:]:
        s += " %s %s" % (sg, t)
    if len(parts) > 1 and parts[0][0] == "-" and all(p[0] == "-" for p in parts):
        s = "-(" + " + ".join(t for _s, t in parts) + ")"
    return s


def two_centre_member(ptype):
    name = MEMBERS[ptype - 1]
    funcs = two_centre(ptype)
    if ptype == 5:
        funcs = [[(c, {m: dd_word(v, w)[0] for m, v in p.items()},
                   dd_word(next(iter(p.values())), w)[1]) for c, p, w in f] for f in funcs]
    nh = len(funcs)
    words = {w for f in funcs for _c, _p, w in f if w}
    out = ["// %s pairs on two centres: %d Hermite functions, %d entries." %
           (name.lower(), nh, sum(len(f) for f in funcs)), SIG2 % name + " {"]
    for t, f in enumerate(funcs):
        out.append("  cnt[%d] = %d;" % (t, len(f)))
    for t, f in enumerate(funcs):
        out.append("  " + " ".join("comp[%d] = %d;" % (t + nh * k, c) for k, (c, _p, _w) in enumerate(f)))
    out.append("  if (n <= 0) return;")
    out.append("  const long nn = n;")
    for w in sorted(words):
        src = {"dnorm": "DFCONST.dnorm", "sqrt12": "ATEICTL.sqrt12", "sqrt27": "ATEICTL.sqrt27"}[w]
        out.append("  const double %s = %s;" % (WORD[w], src))
    # One loop over the items per term of the list.
    lst = term_list(ptype)
    t0 = 0
    for q in lst:
        t1 = t0 + ncart(q[0])
        body = []
        for t in range(t0, t1):
            for k, (c, p, w) in enumerate(funcs[t]):
                blk = t + nh * k
                body.append("    coef[e + %d * nn] = %s;" % (blk, value_text(p, w)) if blk else
                            "    coef[e] = %s;" % value_text(p, w))
        text = "\n".join(body)
        out.append("  for (long e = 0; e < nn; ++e) {")
        for v, off in (("x", "0"), ("y", "nn"), ("z", "2 * nn")):
            if re.search(r"\b%s\b" % v, text):
                out.append("    const double %s = g[e%s];" % (v, "" if off == "0" else " + " + off))
        out += body
        out.append("  }")
        t0 = t1
    out += ["}", ""]
    return out


def one_centre_member(ptype):
    name = MEMBERS[ptype - 1]
    funcs = one_centre(ptype)
    words = {w for f in funcs for _c, _v, w in f if w}
    out = ["// %s pairs on one centre: %d Hermite functions, %d entries." %
           (name.lower(), len(funcs), sum(len(f) for f in funcs)), SIG1 % name + " {",
           "  [[maybe_unused]] const long l = ld;"]
    if words:
        out.append("  const double dn = DFCONST.dnorm;")
    for t, f in enumerate(funcs):
        out.append("  cnt[%d] = %d;" % (t, len(f)))
    for t, f in enumerate(funcs):
        for k, (c, v, w) in enumerate(f):
            at = "%d + %d * l" % (t, k) if k else "%d" % t
            val = "%d.0" % v if not w else ("dn" if v == 1 else "%d.0 * dn" % v)
            out.append("  comp[%s] = %d;" % (at, c))
            out.append("  coef[%s] = %s;" % (at, val))
    out += ["}", ""]
    return out


def source(header_line):
    out = [header_line, '#include "integrals/transforms/generated/exptables.h"', "",
           '#include "state/atei.h"', '#include "state/blocks.h"', "", "namespace tarvex {", ""]
    for p in range(1, 6):
        out += two_centre_member(p)
    for p in range(1, 6):
        out += one_centre_member(p)
    out.append("}  // namespace tarvex")
    return "\n".join(out) + "\n"


def header(header_line):
    out = [header_line,
           "// Expansion-coefficient tables of the pair types p-s to d-d: for Hermite function t (from 0) of",
           "// the pair's term list, cnt[t] entries k (from 0), each a pair component number comp and its",
           "// coefficient coef. Two-centre: comp[t + H k], coef block t + H k of n items (G per item);",
           "// one-centre: comp and coef at t + ld k.",
           "#pragma once", "#include <cstdint>", "", "namespace tarvex {", ""]
    for m in MEMBERS:
        out.append(SIG2 % m + ";")
    for m in MEMBERS:
        out.append(SIG1 % m + ";")
    out += ["", "}  // namespace tarvex"]
    return "\n".join(out) + "\n"
