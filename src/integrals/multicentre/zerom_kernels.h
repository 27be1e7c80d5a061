// Vector kernels of the newer <aa|bc> builders: block copies, the expansion of [0]^(m) values
// into Hermite components through the R-integral coefficient arrays, contractions over bra and
// ket primitive pairs, and the finishes into bra and ket block buffers.
//
// Every array has the batch item as its first index (rows 1..n read); an array of shape (g, ...)
// has leading dimension g. Ranges 0:top count from 0. A term list is a run of quadruples
// (t, ib, ia, k); term r owns ncart(t) consecutive block columns, and component cc of a bra term
// of level t has bra position LPOS(t) + cc. IT is the component-sum table PQIDX (nr rows):
// IT(pos, ktrip(tk) + ck) is the position (from 0, over levels 0, 1, ...) of the sum of bra
// position pos and ket component ck of level tk; both levels 0 give position 0 without a lookup.
// Pmr (g, h, c, *) with its slot table T = NMR (ldT, *); PMRUQ (g, h, 0:mt, *).
// The finishes clear their output columns 1..ncl only when flag is 0; the sums add into OUT.
#pragma once
#include <cstdint>

namespace tarvex {

using I4c = const std::int32_t;

// a(1..m) = 0.
void ZEROZ(I4c& m, double* a);
// D(:, i, j, k) = S(:, i, j, k), i <= c, j <= d, k <= e; S (g, c, d, *), D (n, c, d, *).
void COPYZ(I4c& g, I4c& n, I4c& c, I4c& d, I4c& e, const double* S, double* D);

// Z, X (n, f, r, 0:*): Z(:, v, s, 0) = X(:, v, s, 0); Z(:, v, s, k) += P(:, off+v, k, T(q, k))
// X(:, v, s, q) for orders q <= nq and components k <= nk.
void ZEROMPMR(I4c& n, I4c& g, I4c& c, I4c& nq, I4c& ldT, I4c& nk, I4c& h, I4c& f, I4c& off,
              I4c& r, const std::int32_t* T, double* Z, const double* X, const double* P);
// Per bra term q <= nq: Z (n, r, 0:h, *), X (n, r, 0:nt, *), P (g, f, c, *):
// Z(:, s, 0, q) = X(:, s, 0, q); Z(:, s, j, q) += P(:, off+s, j, T(t, j)) X(:, s, t, q).
void PMRZMCON(I4c& n, I4c& g, I4c& c, I4c& nt, I4c& ldT, I4c& nq, I4c& h, I4c& f, I4c& r,
              I4c& off, const std::int32_t* T, double* Z, const double* X, const double* P);

// Bra contraction of X (n*ncon, npr, 0:top) into OUT (n*ncon, 0:top, nterm) with the term
// coefficients of the factors A, B (n, npr); E, AP, BP, SP, C as PREP and COEFS take them.
void ZEROMCONTRA(I4c& u1, I4c& u2, I4c& u3, I4c& n, I4c& npr, I4c& ncon, I4c& top, I4c& flag,
                 const std::int32_t* terms, I4c& nterm, const std::int32_t* mx, const double* A,
                 const double* B, const double* X, double* OUT, const double* E, double* AP,
                 double* BP, double* SP, double* C, I4c& u4, I4c& u5);
// X (n, npr, 0:top, ntk) into OUT (n, 0:top, ntb, ntk); plus non-zero adds.
void ZEROMCONTRAKP(I4c& plus, I4c& n, I4c& npr, I4c& top, I4c& flag, const std::int32_t* terms,
                   I4c& ntb, I4c& ntk, const std::int32_t* mx, const double* A, const double* B,
                   const double* X, double* OUT, const double* E, double* AP, double* BP,
                   double* SP, double* C);

// Ket contractions with the per-term ket coefficients B (g, l, ntk), adding into OUT.
// OUT(:, u, t, o) += sum_v X(:, v, u, t) B(:, off+v, o); X (n, nqp, 0:top, ntb), OUT (n, 0:top,
// ntb, ntk).
void ZMKSUM(I4c& g, I4c& top, I4c& n, I4c& nqp, I4c& off, I4c& l, I4c& ntb, I4c& ntk,
            const double* B, const double* X, double* OUT);
// The same operation, other argument order.
void CONTRAUK(I4c& n, I4c& top, I4c& ntb, I4c& ntk, I4c& g, I4c& l, I4c& nqp, I4c& off,
              const double* X, double* OUT, const double* B);
// OUT(:, t, s, k) += sum_v B(:, off+v, k) X(:, v, t, s); X (n, nqp, npr, 0:top), OUT (n, npr,
// 0:top, ntk).
void ZEROMCONTRAK(I4c& g, I4c& l, I4c& n, I4c& npr, I4c& nqp, I4c& off, I4c& top, I4c& ntk,
                  const double* X, double* OUT, const double* B);

// OUT(:, c) += P(:, off+v, s, pos) X(:, v, s, r) over v <= f and the orders s of R(pos, 1..2);
// P = PMRUQ, X (n, f, 0:L, nterm), R = LOHI (nr, 2).
void BRAFIN(I4c& flag, I4c& g, I4c& n, I4c& h, I4c& f, I4c& off, I4c& L, I4c& nr, I4c& mt,
            const std::int32_t* terms, I4c& nterm, I4c& ncl, const std::int32_t* R,
            const double* P, const double* X, double* OUT);
// OUT(:, cB) += Z(:, idx, rb, rk) Y(:, cK); Z (n, 0:top, ntb, ntk), Y (g, *) by ket column.
void BRAFIN1A(I4c& nr, I4c& flag, I4c& g, I4c& n, I4c& u1, I4c& u2, I4c& u3, I4c& top, I4c& u4,
              const std::int32_t* IT, const std::int32_t* bterms, I4c& ntb, I4c& ncl,
              const std::int32_t* kterms, I4c& ntk, const double* Z, double* OUT,
              const double* Y);
// OUT(:, cK) += Z(:, idx, rb, rk) Y(:, cB); Y (g, *) by bra column.
void KETFIN1A(I4c& nr, I4c& flag, I4c& g, I4c& n, I4c& top, const std::int32_t* IT,
              const std::int32_t* bterms, I4c& ntb, I4c& ncl, const std::int32_t* kterms,
              I4c& ntk, const double* Z, double* OUT, const double* Y);
// OUT(:, off+v, s, pos) += Y(:, c) X(:, v, s, r) for the terms whose level has iclsl(t) != 0
// (iclsl indexed from level 0); OUT = ZACC (g, h, 0:mt, *), X (n, f, 0:L, nterm).
void KETINCB(I4c& g, I4c& n, I4c& h, I4c& f, I4c& off, I4c& L, I4c& mt, I4c& u1,
             const std::int32_t* terms, I4c& nterm, I4c& u2, I4c& u3, double* OUT,
             const double* Y, const double* X, const std::int32_t* iclsl);
// Classical bra finish: OUT(:, c) += C(:, k+1) A(:, pos); D(:, pos) += C(:, k+1) B(:, c).
// C (n, 4); A, B, D (g, *).
void BRAFINCL(I4c& flag, I4c& ncl, I4c& g, I4c& n, I4c& nterm, const std::int32_t* terms,
              const double* A, const double* B, const double* C, double* OUT, double* D);

// Family members without a caller.
// KETINCB without the level test.
void KETINC(I4c& g, I4c& n, I4c& h, I4c& f, I4c& off, I4c& L, I4c& mt, const std::int32_t* terms,
            I4c& nterm, I4c& u1, double* OUT, const double* Y, const double* X);
// KETINC in another argument order.
void UPAARK(I4c& L, I4c& mt, I4c& u1, I4c& g, I4c& n, I4c& h, I4c& f, I4c& off, I4c& u2,
            I4c& nterm, const std::int32_t* terms, const double* Y, const double* X, double* OUT,
            I4c& u3);
// BRAFIN1A keeping the ket primitive pair: OUT(:, cB) += sum_v Z(:, v, idx, rb) Y(:, v, cK);
// Z (n, f, 0:top, *), Y (g2, k2, *).
void BRAFINKCL(I4c& nr, I4c& flag, I4c& g2, I4c& n, I4c& k2, I4c& f, I4c& u1, I4c& top, I4c& u2,
               const std::int32_t* IT, const std::int32_t* bterms, I4c& ntb, I4c& ncl,
               const std::int32_t* kterms, I4c& ntk, I4c& u3, const double* Z, double* OUT,
               const double* Y);
// Per term: OUT(:, t', j) = S(:, j) (no factor powers, flag 0) or S(:, j) C(:, 1, t'), t' <= npr;
// S (g, *), OUT (n, npr, *).
void UPCKPRIME(I4c& g, I4c& u1, I4c& n, I4c& npr, I4c& m, I4c& u2, I4c& flag,
               const std::int32_t* terms, I4c& nterm, const std::int32_t* mx, const double* A,
               const double* B, const double* E, double* AP, double* BP, double* SP, double* C,
               const double* S, double* OUT);
void UPBSC(I4c& nc, I4c& g, I4c& n, I4c& npr, I4c& m, const double* S, double* OUT,
           const double* C);
void UPBSCO(I4c& nc, I4c& g, I4c& n, I4c& npr, I4c& u1, const double* S, double* OUT);

}  // namespace tarvex
