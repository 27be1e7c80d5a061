"""C++ text of the step-program table LOWERTAB."""
from rule import NAMES
from steps import CLASSES, program


def source(header_line):
    out = [header_line, '#include "integrals/transforms/steplower.h"', "", "namespace tarvex {", "",
           "namespace {", ""]
    counts = []
    for ptype in CLASSES:
        steps, ext, res = program(ptype)
        counts.append(len(steps))
        out.append("// %s: %d steps; bufA to block %d, bufB to block %d; result in buf%s." %
                   (NAMES[ptype], len(steps), ext["A"], ext["B"], res))
        out.append("const LowerStep steps_%s[] = {" % NAMES[ptype])
        for code, ob, lo, a, b, proc in steps:
            pr = {"A": "LOWERA2C", "B": "LOWERB2C", None: "nullptr"}[proc]
            out.append("    {%d, %d, %d, %d, %d, %s}," % (code, ob, lo, a, b, pr))
        out += ["};", ""]
    out += ["}  // namespace", "", "const LowerProgram LOWERTAB[6] = {"]
    for ptype, c in zip(CLASSES, counts):
        out.append("    {steps_%s, %d}," % (NAMES[ptype], c))
    out += ["};", "", "}  // namespace tarvex"]
    return "\n".join(out) + "\n"
