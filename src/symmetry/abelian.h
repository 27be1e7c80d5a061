// The Abelian subgroup of the group, the cubic axes of cubic groups, and local frames of the
// representative atoms from their site groups or their neighbours.
#pragma once
#include <cstdint>

namespace tarvex {

// nabel, iabel, ncabel, icabel and abenam (fatal when the operations' names give no such group).
void ABEGRP();
// icubic and cubaxes.
void CUBGRP();
// Site frames of every representative atom (printed only).
void ATOMGRP();
// u (3 x 3): rows x, y, z of the frame of atom ia from its site group iops(1..nop); ifail = 1
// when no frame was found.
void SETUR(const std::int32_t& ia, double* u, const std::int32_t& nop, const std::int32_t* iops,
           std::int32_t& ifail, const std::int32_t& iprint);
// u from the nearest neighbours of atom ia; ifail 0, 1 (three or more nearest neighbours) or 2
// (no usable direction).
void NAYSYM(const std::int32_t& ia, double* u, std::int32_t& ifail, const std::int32_t& iprint);

}  // namespace tarvex
