// Z-matrix and Z-variable output of the restart file, the rebuild of Cartesian coordinates from
// the Z-matrix, and the marker flags of the Z-matrix coordinates (ZMATDEF, ZMATTAB, ZVARTAB).
//
// Geometries are 200 x 3 arrays like ATOMS.coord; izmat is ZMATDEF.izmat (200 x 4): reference
// atoms a, b, c and the type word (0 dihedral, +1/-1 second angle with its side, >= 2 Cartesian).
// Unit switch (CARRY64): 0 bohr/radians, 1 angstrom/degrees, 2 bohr/degrees, 3 angstrom/radians.
#pragma once
#include <cstdint>

#include "core/farray.h"
#include "core/ftext.h"

namespace tarvex {

// Work data of the Z-matrix writers, in memory only.
struct ZmatworkBlock {
  FArray<double, 200> zr, zth, zph;  // internal values (bohr, radians)
  FArray<double, 200, 3> xyzz;       // coordinates rebuilt from the Z-matrix
  FArray<std::int32_t, 3> axes;      // axis record of ZXSWAP
  FArray<double, 3, 3> rotz;         // current orientation -> Z-matrix frame (set by OUTZMAT)
};
extern ZmatworkBlock ZMATWORK;

// "&zmat orient " and the orientation code.
void OUTZHDR(std::int32_t unit);
// The Z-matrix lines (iprint = 1: with a title and a closing blank line); sets ZMATWORK.rotz.
void OUTZMAT(std::int32_t iprint, std::int32_t unit);
// unit < 0 measures the seven columns into ilast / ifirst (7 each); otherwise writes.
void OZMAT(std::int32_t unit, std::int32_t* ilast, std::int32_t* ifirst);
// Value text of coordinate (i, k).
void ZVALSTR(std::int32_t i, std::int32_t k, double fl, double fa, std::int32_t iname,
             std::int32_t imark, std::int32_t itrim, FText<40>& text);
// x as F14.8 moved to the left; itrim > 0 drops trailing zeros.
void R2STR(double x, std::int32_t itrim, FText<14>& text);
// The Z-variable lines; isel = 1 writes scan variables as their scans.
void OUTZVAR(std::int32_t iprint, std::int32_t isel, std::int32_t unit);
// The scan lines alone; iform = 0 writes current values.
void OUTSCAN(std::int32_t iprint, std::int32_t iform, std::int32_t unit);
// Current internal values of the Z-matrix coordinates; stores the side signs into izmat(i, 4).
void ZVALUES(std::int32_t natom, const double* coord, std::int32_t* izmat, double* zr, double* zth,
             double* zph);
// Cartesian coordinates of the Z-matrix frame.
void GETXYZ(std::int32_t natom, const std::int32_t* izmat, const double* zr, const double* zth,
            const double* zph, double* xyz);
// Columns of xyz moved and signed to the orientation code.
void ZXSWAP(std::int32_t natom, double* xyz, const std::int32_t* iorient, std::int32_t* axes);
// Roots of a x^2 + b x + c = 0 (x1 with +sqrt).
void QUAD(double a, double b, double c, double& x1, double& x2);
// u := unit(xyz(i) - xyz(j)).
void UVEC(double* u, std::int32_t i, std::int32_t j, const double* xyz);
// Marker flags mk1, mk2 from the internal-coordinate table.
void IZFUPDT();
// First internal coordinate (1..nic) that matches, or 0. icat has leading dimension ld.
std::int32_t IDIDCART(const std::int32_t* ictyp, const std::int32_t* icat, std::int32_t ld,
                      std::int32_t nic, std::int32_t i, std::int32_t k);
std::int32_t IDIDBON(const std::int32_t* ictyp, const std::int32_t* icat, std::int32_t ld,
                     std::int32_t nic, std::int32_t i, std::int32_t a);
std::int32_t IDIDANG(const std::int32_t* ictyp, const std::int32_t* icat, std::int32_t ld,
                     std::int32_t nic, std::int32_t i, std::int32_t a, std::int32_t b);
std::int32_t IDIDTOR(const std::int32_t* ictyp, const std::int32_t* icat, std::int32_t ld,
                     std::int32_t nic, std::int32_t i, std::int32_t a, std::int32_t b,
                     std::int32_t c);
// A Z-matrix straight from the internal-coordinate table.
void OUTZMAT0(std::int32_t iprint, std::int32_t unit);

}  // namespace tarvex
