// Per-item index vectors and order words of the multi-centre batches.
//
// IND(n, 4): first basis functions of the two bra and the two ket shells of each item. G(n, 3):
// the pair vector of each item, x block, y block, z block; it changes sign with the shell order
// of its pair. IORD(2): (1, 2) stored order, (2, 1) swapped. IFLIP: 0 while G holds the stored
// orientation, 1 while it holds the negated one (the caller sets 0 when it fills G).
#pragma once
#include <cstdint>

namespace tarvex {

// Leading dimension of the one-centre pair position tables IPAIR1 / IPAIR2 (666, 200).
constexpr std::int32_t kOneCentrePairs = 666;

// Packs items 1..n of a slice: ind(i, 1..2) = ipair1/2(ip, iat(i)), ind(i, 3..4) = iket(i, 1..2);
// with icopy non-zero gout(i, k) = g(i, k). iket and g have leading dimension ld, ind and gout n.
// ipair1, ipair2: the one-centre position tables (kOneCentrePairs, atoms).
void NOIR(const std::int32_t& n, const std::int32_t& ld, const std::int32_t& icopy,
          const std::int32_t& ip, const std::int32_t* iat, const std::int32_t* iket,
          const double* g, std::int32_t* ind, double* gout, const std::int32_t* ipair1,
          const std::int32_t* ipair2);

// Packed-triangle pair index ij (0-based, larger index as row) and order of l(1), l(2); G kept
// signed to match.
void ORDERLL(const std::int32_t& n, const std::int32_t* l, std::int32_t& ij, std::int32_t* iord,
             std::int32_t& iflip, double* g);

// Signed pair-type code to a positive code and its order; G kept signed to match.
void OTTERLL(const std::int32_t& n, std::int32_t& icode, std::int32_t* iord, std::int32_t& iflip,
             double* g);
// As OTTERLL without a vector (n is not read).
void OTTERLLB(const std::int32_t& n, std::int32_t& icode, std::int32_t* iord,
              std::int32_t& iflip);

// out(i, j, k) = g(i, k), j = 1..m.
void DUPDMC(const std::int32_t& n, const std::int32_t& m, const double* g, double* out);

// Term list copy with its three factor powers shifted by off; mxout = mxin + off.
void SETPNB(std::int32_t* dst, const std::int32_t* src, const std::int32_t& n, std::int32_t* mxout,
            const std::int32_t* mxin, const std::int32_t* off);

}  // namespace tarvex
