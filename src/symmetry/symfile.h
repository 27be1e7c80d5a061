// The symmetry file "symtry.lis" (unit 19): its opener, line writer and reader, and the reader
// of the point group with its atom permutations, linearity test, rotational symmetry number and
// the infinite-order names of linear molecules.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvex {

constexpr std::int32_t kSymUnit = 19;

// Makes unit 19 ready for reading "symtry.lis" from its beginning; 12 tries, 5 seconds apart.
void OPSYMLIS();
// Writes text to unit 19 without ending the line.
void WRSYMLIS(std::string_view text);
// Reads one line of unit 19 into text(1..len), blank-padded.
void RDSYMLIS(char* text, std::size_t len);

// Reads the group from the symmetry file. iflag > 0: quiet; iflag = 0: the file's coordinates
// replace those of the atoms and point charges.
void RDSYM(const std::int32_t& iflag);
// Steps of the reader, on the state alone.
void GETIOPMAP();
void LINMOL();
void ROTC();
void FIXLINEAR();
// Total mass of the counted atoms and the eigenvalues of the geometry's second-moment matrix
// (off-diagonal sums with a minus sign).
void MOMMAT(double& totmass, double* eig);

// The pause between two tries of OPSYMLIS (5 seconds); tests put their own in its place.
using SymfileSleep = void (*)();
void set_symfile_sleep(SymfileSleep f);  // nullptr restores the 5-second sleep

}  // namespace tarvex
