// Two-centre transforms of the f-f to g-g pairs by step programs: each step moves one unit of angular
// momentum from the Hermite index onto the first shell (LOWERA2C) or the second (LOWERB2C) for a whole
// intermediate, reading one of the caller's two arrays and writing the other.
#pragma once
#include <cstdint>

namespace tarvex {

// out: the intermediate formed (code = 100 i + 10 j + t); low, a, b: its inputs of Hermite level t - 1,
// t + 1 and t (one factor power more); g: pair vector, three blocks of n.
using LowerProc = void (*)(double* out, const double* low, const double* a, const double* b, const double* g,
                           const std::int32_t& n, const std::int32_t& code);

void LOWERA2C(double* out, const double* low, const double* a, const double* b, const double* g,
              const std::int32_t& n, const std::int32_t& code);
void LOWERB2C(double* out, const double* low, const double* a, const double* b, const double* g,
              const std::int32_t& n, const std::int32_t& code);

// One step: code -1 exchanges the read and write arrays (all other fields 0, no routine).
struct LowerStep {
  std::int32_t code;
  std::int32_t outblk;
  std::int32_t lowblk;
  std::int32_t ablk;
  std::int32_t bblk;
  LowerProc proc;
};

struct LowerProgram {
  const LowerStep* steps;
  std::int32_t nsteps;
};

// Step programs of the classes 0..5 (ff, gs, gp, gd, gf, gg).
extern const LowerProgram LOWERTAB[6];

// Runs the program of class cls on bufa (holding the pair's Hermite blocks) and bufb. The unnormalised
// pair components end in the first blocks of bufa (ff, gs, gd, gg) or bufb (gp, gf).
void STEPLOWER(double* bufa, double* bufb, const std::int32_t& n, const double* g, const std::int32_t& cls);

}  // namespace tarvex
