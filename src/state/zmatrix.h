// Z-matrix definition, internal coordinates and scans.
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

// Record 137: at most 5 scans.
struct ZvartabBlock {
  RArr<51, 5> zvals;    // values of scan s
  RArr<5> zstep;        // step
  IArr<5> nzpts;        // point count
  IArr<5> izidx;        // current point
  IArr<5> izvar;        // scanned variable
  IArr<5> izform;       // scan form 1..4
  IArr<5> izkind;       // 1 length, 2 angle
  union {
    IArr<7> ztail;      // ztail(1) = nscan
    std::int32_t nscan;
  };
};
static_assert(sizeof(ZvartabBlock) == 260 * 8 + 32 * 4);
extern ZvartabBlock ZVARTAB;

// Record 139: word 1 is the count nic of internal coordinates.
struct ZmatcntBlock {
  union {
    IArr<7> izcnt;
    std::int32_t nic;
  };
};
extern ZmatcntBlock ZMATCNT;

// Record 140: internal coordinates.
struct ZmattabBlock {
  IArr<3600, 4> icat;   // atoms of coordinate m
  IArr<3600> ictyp;     // type of coordinate m
  IArr<1200> icmark;    // coordinate marks: 1 prints "#"
  IArr<1200> iclink;    // link to an equivalent coordinate
  IArr<1200> icstar;    // "*" flag
  IArr<1200> w140_6;
  IArr<1200> w140_7;
};
static_assert(sizeof(ZmattabBlock) == (14400 + 3600 + 6000) * 4);
extern ZmattabBlock ZMATTAB;

// Record 142: Z-matrix definition by atom i and coordinate k.
struct ZmatdefBlock {
  IArr<MXATOM, 4> izmat;   // reference atoms and the type-and-sign word
  IArr<MXATOM, 3> mk1;     // "#" markers
  IArr<MXATOM, 3> mk2;     // "*" markers
  IArr<MXATOM, 3> iv;      // Z-variable of each coordinate (negative: negated)
  IArr<MXATOM> iztyp;      // coordinate type of each atom
  IArr<MXATOM, 3> w142_6;
  IArr<1200> w142_7;
  std::int32_t nzvar;      // Z-variables
  IArr<3> iorient;         // orientation code
};
static_assert(sizeof(ZmatdefBlock) == (800 + 1800 + 200 + 600 + 1200 + 4) * 4);
extern ZmatdefBlock ZMATDEF;

// Record 143: Z-variable names and tags.
struct ZvarnamBlock {
  TArr<8, 600> zvnam;
  IArr<600> izvtag;
};
extern ZvarnamBlock ZVARNAM;

}  // namespace tarvex
