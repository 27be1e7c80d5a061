# Rotation matrices from scipy for the alignment tests.
# Output lines: "eul phi theta psi" followed by R row by row (R = Rz(psi) Ry(theta) Rz(phi)),
# then "rot" and R row by row for random rotations.
import sys
from scipy.spatial.transform import Rotation

out = open(sys.argv[1], "w")
triples = [(0.3, 1.1, -2.0), (-2.9, 0.2, 0.7), (1.0, 2.8, 3.0), (2.2, 0.01, -0.5), (-0.7, 3.1, 1.9)]
for phi, theta, psi in triples:
    m = Rotation.from_euler("ZYZ", [psi, theta, phi]).as_matrix()
    out.write("eul %r %r %r " % (phi, theta, psi) + " ".join(repr(float(v)) for v in m.flatten()) + "\n")
for m in Rotation.random(6, random_state=1234).as_matrix():
    out.write("rot " + " ".join(repr(float(v)) for v in m.flatten()) + "\n")
out.close()
