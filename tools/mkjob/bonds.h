// The atom connectivity of the bond table (record 77): bonds from covalent radii, with the
// bonds the user adds or removes, stored as the number of bonds on the shortest path.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "mkjob/jobspec.h"

namespace tarvex::mkjob {

// Bonds closer than this factor times the sum of the two covalent radii.
constexpr double kBondFactor = 1.2;

// Covalent radius of element z in angstrom; 0 when the table has none.
double covalent_radius(int z);

// Bonded[a][b] (0-based) from the radii, then --bond and --no-bond (pairs of atom numbers 1..n).
std::vector<std::vector<char>> bonds_from_radii(const std::vector<Atom>& atoms,
                                                const std::vector<std::pair<int, int>>& add,
                                                const std::vector<std::pair<int, int>>& drop);

// Bond table entries: the number of bonds on the shortest path between two atoms (1 = bonded),
// 0 on the diagonal and between atoms that no path joins. Column-major, n x n.
std::vector<int> bond_path_lengths(const std::vector<std::vector<char>>& bonded);

// Connected components (fragments once the metal-ligand bonds are cut, as the metal guesses
// cut them): the component of each atom, 1-based, numbered in order of first atom.
std::vector<int> metal_fragments(const std::vector<Atom>& atoms, const std::vector<std::vector<char>>& bonded);

// True for the transition metals the metal guesses cut off from their ligands.
bool is_transition_metal(int z);

}  // namespace tarvex::mkjob
