#!/usr/bin/python3
"""Reference values for the Boys-function values and cut-offs of the integral package (mpmath).

  boys_oracle.py boys IN OUT    IN: one T a line; OUT: "T m F_m(T)" for m = 0..16
  boys_oracle.py tcut IN OUT    IN: one threshold a line; OUT: "eps m x" for m = 0..16, x the
                                root above m - 1/2 of x^(m - 1/2) e^(-x) = eps Gamma(m + 1/2)
"""
import sys

import mpmath

mpmath.mp.dps = 40


def boys(inp, out):
    with open(inp) as f, open(out, "w") as g:
        for line in f:
            t = mpmath.mpf(line.strip())
            for m in range(17):
                a = mpmath.mpf(m) + mpmath.mpf(1) / 2
                v = mpmath.hyp1f1(a, a + 1, -t) / (2 * a)
                g.write("%s %d %s\n" % (line.strip(), m, mpmath.nstr(v, 30)))


def tcut(inp, out):
    with open(inp) as f, open(out, "w") as g:
        for line in f:
            eps = mpmath.mpf(line.strip())
            for m in range(17):
                a = mpmath.mpf(m) - mpmath.mpf(1) / 2
                c = mpmath.log(eps * mpmath.gamma(m + mpmath.mpf(1) / 2))
                h = lambda x: a * mpmath.log(x) - x - c
                lo = max(a, mpmath.mpf("1e-6"))
                x = mpmath.findroot(h, (lo, mpmath.mpf(400)), solver="bisect")
                g.write("%s %d %s\n" % (line.strip(), m, mpmath.nstr(x, 30)))


if __name__ == "__main__":
    {"boys": boys, "tcut": tcut}[sys.argv[1]](sys.argv[2], sys.argv[3])
