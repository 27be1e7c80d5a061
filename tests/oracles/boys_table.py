#!/usr/bin/python3
"""Reference values of the Boys-function table and of the incomplete gamma functions.

  boys_table.py table OUT     rows of the 10000-interval table: "g m value" (mpmath, 30 digits)
  boys_table.py gamma OUT     "a x lower upper" (unnormalised, scipy's regularised functions)
"""
import sys


def table(out):
    import mpmath
    mpmath.mp.dps = 30
    n = 10000
    rows = set(range(1, n, 2)) | {1, 2, 3, 1999, 2000, 2001, 4998, 4999, 5000, 5001, 5002,
                                  9997, 9998, 9999}
    with open(out, "w") as f:
        for m in range(16):
            a = mpmath.mpf(m) + mpmath.mpf(1) / 2
            f.write("0 %d %s\n" % (m, mpmath.nstr(mpmath.gamma(a) / 2, 25)))
            for g in sorted(rows):
                t = mpmath.mpf(n - g) / g
                low = mpmath.gammainc(a, 0, t)
                v = low / 2 if t > 1 else low / (2 * t ** a)
                f.write("%d %d %s\n" % (g, m, mpmath.nstr(v, 25)))
            f.write("%d %d %s\n" % (n, m, mpmath.nstr(mpmath.mpf(1) / (2 * m + 1), 25)))


def gamma(out):
    from scipy import special
    with open(out, "w") as f:
        for a in [0.5 + k for k in range(16)] + [0.25, 2.0, 7.3]:
            for x in [1e-4, 0.01, 0.3, 1.0, 1.5, 2.5, 4.0, 7.5, 12.0, 16.5, 20.0, 35.0, 60.0]:
                g = special.gamma(a)
                f.write("%r %r %r %r\n" % (a, x, g * special.gammainc(a, x),
                                           g * special.gammaincc(a, x)))


if __name__ == "__main__":
    {"table": table, "gamma": gamma}[sys.argv[1]](sys.argv[2])
