// Ket pair densities of one <aa|bc> ket group expanded in the two-centre Hermite functions of its
// pair type, and the scaled ket vectors: each Hermite term's primitive-pair coefficient
// (-1)^t 2^e alpha^p1 beta^p2 (alpha+beta)^p3 (e = p1+p2+p3) times the density.
//
// Arrays of a group of nsub sub-items and ncon primitive pairs: RHO (nsub, H), UC (nsub, ncon,
// nterm), UQ (nsub, ncon, H), alpha and beta (nsub, ncon) the exponents on b and on c; H =
// NHBLK(t, 2). Power tables of n = nsub*ncon rows: P1 (n, MX1-1) alpha^2.., P2 (n, MX2-1)
// beta^2.., P3 (n, MX3) (alpha+beta)^1.. for the list's MXTERM triple (MX1, MX2, MX3).
// GAMX (npairs, H, kmax), ICMPX (H, kmax), NCMPX (H): the sparse expansion of each Hermite function
// in component pairs (i-1)*nc + j of the shells on b and c.
#pragma once
#include <cstdint>

namespace tarvex {

// First basis function minus one (molecular) of shell item ish of atom a: iprmfn of its first
// primitive, which counts the functions of the whole molecule before the shell.
std::int32_t shell_base(std::int32_t a, std::int32_t ish);

// RHO of the group at trunk(ifill); istart := ifill + nsub*H. subket (128, 5): atom b, atom c,
// item on b, item on c, entry per sub-item; pairs (npairs, 2) the distinct (b, c) of the group;
// dist the package's atom-pair vectors (natom, natom, 3); den the density strip (nfb rows). Words
// 1 .. maxblk*npairs + maxblk of the trunk hold GAMX, ICMPX and NCMPX.
void MKGAMBC(const std::int32_t& maxblk, const std::int32_t& ifill, std::int32_t& istart,
             const std::int32_t& nsub, const std::int32_t* subket, const std::int32_t& t,
             const std::int32_t& npairs, const std::int32_t* pairs, const double* dist,
             const double* den, double* trunk);
// Expansion of pair type t (0..5) for the pair vectors g (npairs, 3); t above 5 is fatal.
void TRNSFMGAM(const std::int32_t& t, const std::int32_t& nhblk, const std::int32_t& npairs,
               const double* g, double* gamx, std::int32_t* icmpx, std::int32_t* ncmpx);
// RHO(s, h) = sum_k 2 D(fb + i_k, fc + j_k - icoloff) GAMX(q, h, k) for the nent sub-items of
// pair q; sublist (nent, 3) = sub-item, fb, fc; cpairs (2, *) = (i, j) of each component pair.
void RHOSUM(const std::int32_t& npairs, const std::int32_t& q, const std::int32_t& nent,
            const std::int32_t& nsub, const std::int32_t& nhblk, const std::int32_t* sublist,
            const std::int32_t* cpairs, const std::int32_t* ncmpx, const std::int32_t* icmpx,
            const double* den, double* rho, const double* gamx);

// UC and UQ of a term list; a component total other than nhblk is fatal.
void USCALE(const std::int32_t& nhblk, const std::int32_t& nsub, const std::int32_t& ncon,
            const std::int32_t* terms, const std::int32_t& nterm, const std::int32_t* mxterm,
            const double* alpha, const double* beta, const double* rho, double* uq, double* p1,
            double* p2, double* p3, double* uc);
// UC only.
void QSCALE(const std::int32_t& nsub, const std::int32_t& ncon, const std::int32_t* terms,
            const std::int32_t& nterm, const std::int32_t* mxterm, const double* alpha,
            const double* beta, double* p1, double* p2, double* p3, double* uc);
void PREPM(const std::int32_t& n, const std::int32_t* mxterm, const double* alpha,
           const double* beta, double* p1, double* p2, double* p3);
// out = sign 2^e alpha^p1 beta^p2 (alpha+beta)^p3 [x column ix of iy (n rows) when ix > 0].
void COEFSM(const std::int32_t& nsub, const std::int32_t& ncon, const std::int32_t* term,
            const std::int32_t& e, const std::int32_t& ix, const double* iy, const double* alpha,
            const double* beta, const double* p1, const double* p2, const double* p3,
            double* out, const double& sign);
// uq(i, j, ipos+c) = uc(i, j) rho(i, ipos+c), c = 1..nc.
void SCALEME(const std::int32_t& nsub, const std::int32_t& ncon, const std::int32_t& ipos,
             const std::int32_t& nc, const double* uc, const double* rho, double* uq);
// uq(i, j, ipos+c) = isign rho(i, ipos+c); uc = isign.
void SCALEMEONE(const std::int32_t& nsub, const std::int32_t& ncon, const std::int32_t& ipos,
                const std::int32_t& nc, const double* rho, double* uq, double* uc,
                const double& isign);
void SCALEQONE(const std::int32_t& nsub, const std::int32_t& ncon, double* uc,
               const double& isign);
// out = c x1 [x2 x3 x4], n = nsub*ncon elements, left to right.
void ONEFACM(const std::int32_t& nsub, const std::int32_t& ncon, const double& c, const double* x1,
             double* out);
void TWOFACM(const std::int32_t& nsub, const std::int32_t& ncon, const double& c, const double* x1,
             const double* x2, double* out);
void THRFACM(const std::int32_t& nsub, const std::int32_t& ncon, const double& c, const double* x1,
             const double* x2, const double* x3, double* out);
void IVFACM(const std::int32_t& nsub, const std::int32_t& ncon, const double& c, const double* x1,
            const double* x2, const double* x3, const double* x4, double* out);

// One-centre variant (no caller in the package): the term coefficients of the npp exponent pairs
// (a, b) of one one-centre pair spread over the pair's Cartesian component products through the
// one-centre expansion tables (cnt(h) entries k of function h: product comp(h + ld k), value
// coef(h + ld k)): out(:, comp) += coefficient(term of h) * coef. out (npp, products), added to.
void UAASCAO(const std::int32_t& npp, const double* a, const double* b, const std::int32_t* terms,
             const std::int32_t& nterm, const std::int32_t* mxterm, const std::int32_t& ld,
             const std::int32_t* cnt, const std::int32_t* comp, const double* coef, double* p1,
             double* p2, double* p3, double* uc, double* out);
// Every target of function h: out(:, comp) += uc(:) coef.
void UPSCALE(const std::int32_t& npp, const std::int32_t& h, const std::int32_t& ld,
             const std::int32_t* cnt, const std::int32_t* comp, const double* coef,
             const double* uc, double* out);
// Every target of function h with the constant coefficient sign: out(:, comp) += sign coef.
void UPSCALEONE(const std::int32_t& npp, const std::int32_t& h, const std::int32_t& ld,
                const std::int32_t* cnt, const std::int32_t* comp, const double* coef,
                const double& sign, double* out);
// The single target k (from 0) of function h.
void UPSCALED(const std::int32_t& npp, const std::int32_t& h, const std::int32_t& k,
              const std::int32_t& ld, const std::int32_t* comp, const double* coef,
              const double* uc, double* out);
void UPSCALEONED(const std::int32_t& npp, const std::int32_t& h, const std::int32_t& k,
                 const std::int32_t& ld, const std::int32_t* comp, const double* coef,
                 const double& sign, double* out);

}  // namespace tarvex
