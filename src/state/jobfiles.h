// File-name table, keyword registry, pending command lines, strip-store directories, cut-offs.
#pragma once
#include <cstdint>

#include "state/types.h"

namespace tarvex {

// Records 5 and 6.
struct FiletabBlock {
  std::int32_t nhead;            // header lines in use
  FText<256> jobname;            // job file name
  TArr<256, 14> fnames;          // auxiliary file names ("NONE", "none" have fixed meanings)
  TArr<256, 20> headln;          // header lines
};
extern FiletabBlock FILETAB;

// Record 8: hash table of user-given keywords, slots 0..128.
struct KeyregBlock {
  IArr<129> flags_;   // flags(slot) at (slot + 1)
  std::int32_t nkywd; // keywords inserted
  std::int32_t nlook; // lookups made
  std::int32_t nprobe;  // extra probes made
  TArr<10, 129> keys_;  // keys(slot) at (slot + 1)
  std::int32_t& flag(long slot) { return flags_(slot + 1); }
  FText<10>& key(long slot) { return keys_(slot + 1); }
};
extern KeyregBlock KEYREG;

// Records 157 and 158: command lines for the suite's driver.
struct NextcmdBlock {
  std::int32_t ncmd;        // line count
  TArr<80, 100> cmdline;
};
extern NextcmdBlock NEXTCMD;

// nstrip (record 101), ncol (record 102), then the rest of record 101.
struct StripgeomBlock {
  std::int32_t nstrip;    // column strips of an nfb-column matrix
  IArr<MXBF> ncol;        // columns of strip k
  IArr<MXATOM> iatstr;    // strip of each atom
  IArr<MXATOM> w101_3;
};
static_assert(sizeof(StripgeomBlock) == (1 + 5000 + 400) * 4);
extern StripgeomBlock STRIPGEOM;

// Record 104: strip directory.
struct StripdirBlock {
  std::int32_t numnxn;     // records of unit 81 in use
  std::int32_t nxnlook;    // slots of inxn reserved
  IArr<5000> indnxn;       // base of each label in inxn; negative: never written
  IArr<10000> inxn;        // record (or pool offset) of each slot
};
static_assert(sizeof(StripdirBlock) == (2 + 15000) * 4);
extern StripdirBlock STRIPDIR;

// Record 105: packed triangular store directory.
struct NxnldirBlock {
  std::int32_t ntrilen;   // reals per record
  std::int32_t ntrirec;   // records in use
  IArr<5000> indtri;      // record of each label; < 1: none
};
static_assert(sizeof(NxnldirBlock) == 5002 * 4);
extern NxnldirBlock NXNLDIR;

// Record 68.
struct CutoffsBlock {
  RArr<100> cut;
};
extern CutoffsBlock CUTOFFS;

}  // namespace tarvex
