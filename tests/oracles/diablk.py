#!/usr/bin/python3
"""Reference eigen-decompositions of the symmetry blocks of a matrix (scipy), and Q factors of
QR factorisations with positive diagonal (numpy).

  diablk.py eig IN OUT    IN: "n", the n labels, then n*n values by columns.
                          OUT: for each block (labels in order of first appearance, negative
                          labels excluded): "label m", the m eigenvalues ascending, then the m
                          eigenvectors (each m long, rows in increasing order), each with its
                          largest component positive.
  diablk.py qr IN OUT     IN: "n m", then n*m values by columns. OUT: Q (n*m values by columns)
                          with R's diagonal positive.
"""
import sys

import numpy as np


def read_numbers(path):
    with open(path) as f:
        return f.read().split()


def eig(inp, out):
    import scipy.linalg
    tok = read_numbers(inp)
    n = int(tok[0])
    labels = [int(t) for t in tok[1:1 + n]]
    a = np.array([float(t) for t in tok[1 + n:1 + n + n * n]]).reshape((n, n), order="F")
    order = []
    for lab in labels:
        if lab not in order:
            order.append(lab)
    with open(out, "w") as f:
        for lab in order:
            if lab < 0:
                continue
            rows = [i for i in range(n) if labels[i] == lab]
            blk = a[np.ix_(rows, rows)]
            w, v = scipy.linalg.eigh(blk)
            f.write("%d %d\n" % (lab, len(rows)))
            f.write(" ".join(repr(float(x)) for x in w) + "\n")
            for k in range(len(rows)):
                col = v[:, k]
                p = int(np.argmax(np.abs(col)))
                if col[p] < 0:
                    col = -col
                f.write(" ".join(repr(float(x)) for x in col) + "\n")


def qr(inp, out):
    tok = read_numbers(inp)
    n, m = int(tok[0]), int(tok[1])
    c = np.array([float(t) for t in tok[2:2 + n * m]]).reshape((n, m), order="F")
    q, r = np.linalg.qr(c)
    q = q * np.sign(np.diag(r))
    with open(out, "w") as f:
        f.write(" ".join(repr(float(x)) for x in q.flatten(order="F")) + "\n")


if __name__ == "__main__":
    {"eig": eig, "qr": qr}[sys.argv[1]](sys.argv[2], sys.argv[3])
