// What the job maker checks before it computes: a basis that makes integrals, a geometry without
// coincident nuclei; and the empty Hessian file of a job.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mkjob/jobspec.h"

namespace tarvex::mkjob {

// Atom ia's basis as the reader returned it (ncong contractions of nprcon primitives, nashg
// primitives in all): every contraction has primitives, exponents are finite and positive,
// coefficients finite, shell levels s to the highest the integrals take. The message of the
// first fault, or empty.
std::string check_atom_basis(int ia, const JobSpec& req, int ncong, const std::vector<std::int32_t>& nprcon,
                             const std::vector<double>& zash, const std::vector<double>& coef,
                             const std::vector<std::int32_t>& lash, int nashg);

// Nuclei closer than this (bohr) are taken for a mistake in the geometry: no molecule has them
// (the shortest bond, H2, is 1.4 bohr) and at zero distance the nuclear repulsion is infinite.
constexpr double kMinAtomDistance = 0.1 / kBohrAngstrom;

// The message naming the first two atoms closer than kMinAtomDistance, or empty.
std::string check_atom_distances(const JobSpec& req);

// Writes the Hessian file (unit 89) as an earlier program leaves it without a Hessian: one
// record holding 0, so that the restart writer finds no Hessian to copy. False on failure.
bool write_empty_hessian(const std::filesystem::path& p);

}  // namespace tarvex::mkjob
