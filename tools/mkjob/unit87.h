// Unit 87 of a job: per atom, a magnitude for every pair of shell blocks of that atom and any
// atom, the Schwarz-type bound sqrt(max (ab|ab)) over the functions of the two blocks.
#pragma once
#include <vector>

#include "mkjob/one_electron.h"

namespace tarvex::mkjob {

// The bound of every pair of shell blocks. Shells are the job's shell items in function order
// with the normalised coefficients (an sp shell is an s and a p item, one block), first their
// first functions; the blocks are those of CSHELLS (nsbl, nblkf), the atoms those of MOLDIMS,
// the component factors those of ANGTAB. bound[k][l]: block k against block l, blocks numbered
// over the molecule atom by atom.
std::vector<std::vector<double>> block_pair_bounds(const std::vector<CShell>& shells,
                                                   const std::vector<std::vector<double>>& coefs);

// Writes the bounds on unit 87 (the working directory's fort.87): for each atom ia one record
// of 200 start positions (1-based into the values; atom a's values start where atom a-1's end)
// and the count of values, then one record of the values: for a = 1..natom, block i of ia
// outermost, block j of a innermost.
void write_unit87(const std::vector<std::vector<double>>& bound);

}  // namespace tarvex::mkjob
