// Least-squares alignment of two geometries of the same molecule: the closed-form principal-axis
// match UNROTMOL, and the Euler-angle fit ALIGNMOL / BESTROT by Levenberg-Marquardt steps.
//
// Geometries are 200 x 3 arrays like ATOMS.coord (all x, then all y, then all z); rotation
// matrices are 3 x 3, column-major (R(i, j) at r[(i-1) + 3*(j-1)]). Euler angles (phi, theta,
// psi) give R = Rz(psi) Ry(theta) Rz(phi). Print level iprt(70).
#pragma once
#include <cstdint>

namespace tarvex {

// Model function of MRQMIN: the value and the derivatives for data point k of the array x.
using MrqFunc = void (*)(const double* x, const double* a, const std::int32_t& k, double& ymod,
                         double* dyda, const std::int32_t& ma);

// R with R (x1_i - c1) ~ x2_i - c2 (c1, c2 the centres of mass); iok = 1 when dev < 0.001.
void UNROTMOL(const double* x1, const double* x2, double* r, std::int32_t& iok, double& dev);
// Rotation r and translation t (3) that carry test onto target; test is moved by the fit.
void ALIGNMOL(const double* target, double* test, double* r, double* t, const std::int32_t& ifitrot,
              const std::int32_t& ifittr, double& chisq);
// Fits euler (ifitrot = 1) and t (ifittr = 1) of the model target_i = M'(test_i - c0) + c0 + t.
void BESTROT(const double* target, const double* test, const double* w, double* euler, double* t,
             const std::int32_t& ifitrot, const std::int32_t& ifittr, double& chisq);
// One Levenberg-Marquardt step over the mfit parameters listed first in lista.
void MRQMIN(const double* x, const double* y, const double* sig, const std::int32_t& ndata,
            double* a, const std::int32_t& ma, std::int32_t* lista, const std::int32_t& mfit,
            double* covar, double* alpha, double* beta, const std::int32_t& nca, double& chisq,
            MrqFunc funcs, double& alamda);
// Curvature matrix alpha (nca x nca), gradient beta and chi-square at a.
void MRQCOF(const double* x, const double* y, const double* sig, const std::int32_t& ndata,
            const double* a, const std::int32_t& ma, const std::int32_t* lista,
            const std::int32_t& mfit, double* alpha, double* beta, const std::int32_t& nca,
            double& chisq, MrqFunc funcs);
// Gauss-Jordan with full pivoting: a (np x np) becomes its inverse, b (np x m) the solutions.
void GAUSSJ(double* a, const std::int32_t& n, const std::int32_t& np, double* b,
            const std::int32_t& m, const std::int32_t& mp);
// Spreads the fitted covariance over all ma parameters (held ones get zeros).
void COVSRT(double* covar, const std::int32_t& ncvm, const std::int32_t& ma,
            const std::int32_t* lista, const std::int32_t& mfit);
// Model of BESTROT for data point k: the rotated and shifted test coordinate, and its
// derivatives by the three angles and the three translations.
void ROTFUNC(const double* x, const double* a, const std::int32_t& k, double& ymod, double* dyda,
             const std::int32_t& ma);
void EULROT(const double* euler, double* r);
// Derivatives of the EULROT matrix by phi, theta and psi.
void DEULROT(const double* euler, double* d1, double* d2, double* d3);
void INVEUL(const double* r, double* euler);
// Rotation about x (iaxis 1) or y (iaxis 2).
void AXISROT(const std::int32_t& iaxis, const double& angle, double* r);
// xyz_i := R (xyz_i - c), i = 1..n.
void ROTXYZ(const std::int32_t& n, double* xyz, const double* r, const double* c);

// Centre c0 of ROTFUNC's model (ALIGNMOL sets it to the test geometry's centre of mass).
void set_rotfunc_centre(const double* c0);

}  // namespace tarvex
