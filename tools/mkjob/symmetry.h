// Jobs with point-group symmetry: the group from a symmetry file, read with the program's own
// reader and group tables, and the orthonormalising transformation over symmetry-adapted
// functions.
#pragma once
#include <string>
#include <vector>

namespace tarvex::mkjob {

// Removes "--symmetry FILE" from the command line; returns FILE as an absolute path, or an
// empty text when the option is absent.
std::string take_symmetry_arg(int& argc, char** argv);

// With the molecule, basis and dimensions in place: copies the file into the job as
// "symtry.lis", builds the symmetry state (isymm = 1) and replaces X (nfb x nfb, columns the
// orthonormal functions) and XT by symmetry-adapted ones, type by type, with their types in
// isymso, nbfsym per type, SEVAL and the orbital counts. S is the overlap. A representation of
// dimension d takes one type (all its partners) or d types, one per partner, whose functions are
// images of each other under the group. A file with one operation leaves the C1 job as it is.
// Ends the program with a message when the file does not fit the molecule.
void apply_symmetry(const std::string& file, const std::vector<double>& S, std::vector<double>& X,
                    std::vector<double>& XT, double drop);

// The AO-to-shell and shell-to-AO tables of every level as unit matrices (the basis holds every
// shell as its Cartesian components).
void fill_unit_shell_tables();

}  // namespace tarvex::mkjob
