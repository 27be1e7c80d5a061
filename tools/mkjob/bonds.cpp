/*
 * Finds which atoms are bonded and what follows from it. bonds_from_radii compares distances with
 * scaled radius sums and then applies the user's pairs, giving a symmetric matrix.
 * bond_path_lengths and metal_fragments both take that matrix and search it breadth-first, the one
 * for shortest paths, the other for groups of atoms that hang together without a metal-ligand
 * bond. Nothing is shared between calls.
 */
#include "mkjob/bonds.h"

#include <cmath>
#include <deque>

namespace tarvex::mkjob {

namespace {
// Single-bond covalent radii (angstrom) of elements 1..96, from the crystallographic survey of
// Cordero et al. (Dalton Trans. 2008, 2832); C sp3, and the low-spin values of Mn, Fe and Co.
const double kRadii[97] = {
    0.00, 0.31, 0.28, 1.28, 0.96, 0.84, 0.76, 0.71, 0.66, 0.57, 0.58, 1.66, 1.41, 1.21, 1.11, 1.07, 1.05,
    1.02, 1.06, 2.03, 1.76, 1.70, 1.60, 1.53, 1.39, 1.39, 1.32, 1.26, 1.24, 1.32, 1.22, 1.22, 1.20,
    1.19, 1.20, 1.20, 1.16, 2.20, 1.95, 1.90, 1.75, 1.64, 1.54, 1.47, 1.46, 1.42, 1.39, 1.45, 1.44,
    1.42, 1.39, 1.39, 1.38, 1.39, 1.40, 2.44, 2.15, 2.07, 2.04, 2.03, 2.01, 1.99, 1.98, 1.98, 1.96,
    1.94, 1.92, 1.92, 1.89, 1.90, 1.87, 1.87, 1.75, 1.70, 1.62, 1.51, 1.44, 1.41, 1.36, 1.36, 1.32,
    1.45, 1.46, 1.48, 1.40, 1.50, 1.50, 2.60, 2.21, 2.15, 2.06, 2.00, 1.96, 1.90, 1.87, 1.80, 1.69};
}  // namespace

double covalent_radius(int z) { return (z >= 1 && z <= 96) ? kRadii[z] : 0.0; }

// Elements 57 and 89 count as transition metals, while 58 to 71 and those from 90 on do not.
bool is_transition_metal(int z) {
  return (z >= 21 && z <= 30) || (z >= 39 && z <= 48) || z == 57 || (z >= 72 && z <= 80) || z == 89;
}

std::vector<std::vector<char>> bonds_from_radii(const std::vector<Atom>& atoms,
                                                const std::vector<std::pair<int, int>>& add,
                                                const std::vector<std::pair<int, int>>& drop) {
  const std::size_t n = atoms.size();
  std::vector<std::vector<char>> b(n, std::vector<char>(n, 0));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      const double ri = covalent_radius(atoms[i].z), rj = covalent_radius(atoms[j].z);
      // An atom without a radius gets no bond by distance; only the user's pairs can bond it.
      if (ri <= 0 || rj <= 0) continue;
      double r2 = 0;
      for (int k = 0; k < 3; ++k) r2 += (atoms[i].r[k] - atoms[j].r[k]) * (atoms[i].r[k] - atoms[j].r[k]);
      // Radii are in angstrom and coordinates in bohr, hence the division. Two carbons bond up to
      // 1.2 * (0.76 + 0.76) = 1.824 angstrom.
      const double rmax = kBondFactor * (ri + rj) / kBohrAngstrom;
      b[i][j] = b[j][i] = std::sqrt(r2) <= rmax;
    }
  for (auto [x, y] : add) b[x - 1][y - 1] = b[y - 1][x - 1] = 1;
  // Removals come after additions, so a pair named in both lists ends up without a bond.
  for (auto [x, y] : drop) b[x - 1][y - 1] = b[y - 1][x - 1] = 0;
  return b;
}

std::vector<int> bond_path_lengths(const std::vector<std::vector<char>>& bonded) {
  const std::size_t n = bonded.size();
  std::vector<int> t(n * n, 0);
  for (std::size_t s = 0; s < n; ++s) {
    // The value -1 marks atoms not yet reached. Breadth-first order makes the first distance given
    // to an atom the shortest, so it is not revised.
    std::vector<int> dist(n, -1);
    dist[s] = 0;
    std::deque<std::size_t> q{s};
    while (!q.empty()) {
      const std::size_t a = q.front();
      q.pop_front();
      for (std::size_t c = 0; c < n; ++c)
        if (bonded[a][c] && dist[c] < 0) {
          dist[c] = dist[a] + 1;
          q.push_back(c);
        }
    }
    for (std::size_t c = 0; c < n; ++c) t[c + s * n] = dist[c] > 0 ? dist[c] : 0;
  }
  return t;
}

std::vector<int> metal_fragments(const std::vector<Atom>& atoms, const std::vector<std::vector<char>>& bonded) {
  const std::size_t n = atoms.size();
  std::vector<int> f(n, 0);
  int nf = 0;
  for (std::size_t s = 0; s < n; ++s) {
    // A nonzero number also means visited, so each unnumbered atom met here opens a new fragment.
    if (f[s] != 0) continue;
    f[s] = ++nf;
    std::deque<std::size_t> q{s};
    while (!q.empty()) {
      const std::size_t a = q.front();
      q.pop_front();
      // A bond is followed only between two metals or two non-metals. Iron bonded to the carbons
      // of two separate CO groups gives three fragments, while directly bonded metals share one.
      for (std::size_t c = 0; c < n; ++c)
        if (bonded[a][c] && f[c] == 0 &&
            is_transition_metal(atoms[a].z) == is_transition_metal(atoms[c].z)) {
          f[c] = nf;
          q.push_back(c);
        }
    }
  }
  return f;
}

}  // namespace tarvex::mkjob
