// The $ham section of the input file (unit 12): the occupied-space model given by the user.
//   KEYHAM2  free-form style: core size, then per open shell its orbital count and occupation
//            and the Coulomb and exchange coefficients against the shells before it;
//   KEYHAM1  fixed-column style: list length and shell count, electrons per shell (16I5),
//            per shell its orbital list (16I5) and coefficients (5E15.7).
// Each reader ends with its completion routine, which builds the orbital and Hamiltonian maps.
#pragma once

namespace tarvex {

void KEYHAM1();
void HAMFILL1();
void KEYHAM2();
void HAMFILL2();

}  // namespace tarvex
