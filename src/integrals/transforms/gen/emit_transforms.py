"""C++ text of the straight-line two-centre transforms PS2C .. FD2C."""
from rule import NAMES, ncart
from transfers import Program

ROUTINES = ["PS2C", "PP2C", "DS2C", "DP2C", "DD2C", "FS2C", "FP2C", "FD2C"]
FOLD_LIMIT = 6
FD_PIECES = 7

FACTOR_NAME = {"dnorm": "dn", "fnorm1": "f1", "fnorm2": "f2", "3": "3.0", "3fnorm1": "f3"}


def program(ptype):
    p = Program(ptype, inline_all=ptype <= 3, limit=FOLD_LIMIT)
    p.verify()
    return p


def term_text(slot, mono, c):
    arr = "in" if slot[0] == 'i' else "out"
    parts = []
    if abs(c) != 1:
        parts.append("%d.0" % abs(c))
    for d, name in enumerate(("gx", "gy", "gz")):
        parts += [name + "[i]"] * mono[d]
    parts.append("%s[i + %d * nn]" % (arr, slot[1]) if slot[1] else "%s[i]" % arr)
    return ("-" if c < 0 else "+"), " * ".join(parts)


def store_text(dst, terms, fac):
    items = sorted(terms.items(), key=lambda kv: (sum(kv[0][1]), kv[0][1], kv[0][0][0] == 'o', kv[0][0][1]))
    s = ""
    for n, ((slot, mono), c) in enumerate(items):
        sign, t = term_text(slot, mono, c)
        if n == 0:
            s = ("-" if sign == "-" else "") + t
        else:
            s += " %s %s" % (sign, t)
    if fac != "1":
        s = "%s * (%s)" % (FACTOR_NAME[fac], s)
    arr = "in" if dst[0] == 'i' else "out"
    d = "%s + %d * nn" % (arr, dst[1]) if dst[1] else arr
    return "  sweep(nn, %s, [=](long i) { return %s; });" % (d, s)


def factor_lines(stores):
    used = {f for _d, _t, f in stores}
    lines = []
    if "dnorm" in used:
        lines.append("  const double dn = DFCONST.dnorm;")
    if "fnorm1" in used:
        lines.append("  const double f1 = pair_fnorm1();")
    if "fnorm2" in used:
        lines.append("  const double f2 = pair_fnorm2();")
    if "3fnorm1" in used:
        lines.append("  const double f3 = 3.0 * pair_fnorm1();")
    return lines


def body(stores):
    uses_g = any(sum(m) for _d, t, _f in stores for (_s, m) in t)
    lines = ["  if (n <= 0) return;", "  const long nn = n;"]
    if uses_g:
        lines.append("  const double* gx = g;")
        lines.append("  const double* gy = g + nn;")
        lines.append("  const double* gz = g + 2 * nn;")
    lines += factor_lines(stores)
    lines += [store_text(*s) for s in stores]
    return lines


SIG = "void %s(double* in, double* out, const std::int32_t& n, const double* g)"


def source(header_line):
    out = [header_line, '#include "integrals/transforms/generated/twocentre.h"', "",
           '#include "integrals/transforms/pair_words.h"', '#include "integrals/transforms/sweep.h"',
           '#include "state/blocks.h"', "", "namespace tarvex {", ""]
    for ptype, name in enumerate(ROUTINES, start=1):
        p = program(ptype)
        if name != "FD2C":
            out.append("// %s pairs: %d input blocks, %d outputs, %d stores." %
                       (NAMES[ptype], p.nin, p.nout, len(p.stores)))
            out += [SIG % name + " {"] + body(p.stores) + ["}", ""]
            continue
        st = p.stores
        cut = [round(len(st) * k / FD_PIECES) for k in range(FD_PIECES + 1)]
        for k in range(FD_PIECES):
            piece = st[cut[k]:cut[k + 1]]
            out.append("// fd pairs, piece %d of %d: stores %d to %d of %d." %
                       (k + 1, FD_PIECES, cut[k], cut[k + 1] - 1, len(st)))
            out += [SIG % ("FD2C%d" % (k + 1)) + " {"] + body(piece) + ["}", ""]
        out.append("// fd pairs: %d input blocks, %d outputs, %d stores in %d pieces." %
                   (p.nin, p.nout, len(st), FD_PIECES))
        out.append(SIG % "FD2C" + " {")
        for k in range(FD_PIECES):
            out.append("  FD2C%d(in, out, n, g);" % (k + 1))
        out += ["}", ""]
    out += ["// f-f pairs go through the step programs.",
            "void FF2C(double* /*in*/, double* /*out*/, const std::int32_t& /*n*/, const double* /*g*/) {}", "",
            "}  // namespace tarvex"]
    return _strip_unused_g(out)


def _strip_unused_g(lines):
    # Drop pointer set-ups of G components a routine never reads.
    res, i = [], 0
    while i < len(lines):
        if lines[i].startswith("void ") and lines[i].endswith("{"):
            j = i
            while lines[j] != "}":
                j += 1
            fn = lines[i:j + 1]
            text = "\n".join(fn)
            for v in ("gx", "gy", "gz"):
                if v + "[i]" not in text:
                    fn = [x for x in fn if not x.startswith("  const double* %s " % v)]
            res += fn
            i = j + 1
        else:
            res.append(lines[i])
            i += 1
    return "\n".join(res) + "\n"


def header(header_line):
    out = [header_line, "// Two-centre pair transforms: Hermite blocks of the pair's term list (in) to the",
           "// normalised Cartesian pair components (out), first shell major; g holds the pair vector",
           "// (three blocks of n). Types d-p and up leave their intermediates in `in`.",
           "#pragma once", "#include <cstdint>", "", "namespace tarvex {", ""]
    for name in ROUTINES + ["FD2C%d" % k for k in range(1, FD_PIECES + 1)] + ["FF2C"]:
        out.append(SIG % name + ";")
    out += ["", "}  // namespace tarvex"]
    return "\n".join(out) + "\n"
