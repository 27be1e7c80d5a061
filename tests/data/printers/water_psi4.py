# Reference data for the dipole-integral and Mulliken-population oracles: water in 6-31G* with
# Cartesian d functions, computed by psi4.
# Usage: python3 water_psi4.py OUTFILE
import sys
import numpy as np
import psi4

psi4.core.be_quiet()
psi4.set_memory('500 MB')
psi4.core.set_output_file('psi4.log', False)
mol = psi4.geometry("""
units bohr
no_reorient
no_com
symmetry c1
O   0.10  -0.20   0.30
H   1.53   0.90   0.25
H  -1.40   1.05  -0.35
""")
psi4.set_options({'basis': '6-31g*', 'puream': False, 'scf_type': 'pk', 'e_convergence': 1e-12,
                  'd_convergence': 1e-10})
e, wfn = psi4.energy('scf', return_wfn=True)
bs = wfn.basisset()
mints = psi4.core.MintsHelper(bs)
S = np.asarray(mints.ao_overlap())
D = [np.asarray(m) for m in mints.ao_dipole()]
# psi4 includes the electron's charge in its dipole integrals; the program's are <mu|x|nu>.
# Check on the first function (an s function on O): <s|x|s>/<s|s> is the x of O.
if abs(D[0][0, 0] / S[0, 0] + mol.x(0)) < 1e-8:
    D = [-d for d in D]
assert abs(D[0][0, 0] / S[0, 0] - mol.x(0)) < 1e-8
C = np.asarray(wfn.Ca())
nocc = wfn.nalpha()
P = 2.0 * np.einsum('ik,ik->i', C[:, :nocc], (S @ C[:, :nocc]))
psi4.oeprop(wfn, 'MULLIKEN_CHARGES')
charges = np.asarray(wfn.atomic_point_charges())
with open(sys.argv[1], 'w') as f:
    f.write('%d %d %d %d\n' % (mol.natom(), bs.nbf(), bs.nshell(), nocc))
    for a in range(mol.natom()):
        f.write('%.17g %.17g %.17g %.17g\n' % (mol.x(a), mol.y(a), mol.z(a), mol.Z(a)))
    for s in range(bs.nshell()):
        sh = bs.shell(s)
        f.write('%d %d %d\n' % (sh.ncenter, sh.am, sh.nprimitive))
        for k in range(sh.nprimitive):
            f.write('%.17g %.17g\n' % (sh.exp(k), sh.coef(k)))
    for m in [S] + D:
        for row in m:
            f.write(' '.join('%.17g' % x for x in row) + '\n')
    for row in C[:, :nocc]:
        f.write(' '.join('%.17g' % x for x in row) + '\n')
    f.write(' '.join('%.17g' % x for x in P) + '\n')
    f.write(' '.join('%.17g' % x for x in charges) + '\n')
