#ifndef vornMinpackLmder_h
#define vornMinpackLmder_h

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn
{
  /** MINPACK's lmder: the Levenberg-Marquardt minimiser with a trust region of J. J. Moré (Argonne
   *  National Laboratory, MINPACK project, 1980; B. S. Garbow, K. E. Hillstrom, J. J. Moré), with the
   *  arithmetic of the library routine that vnl calls (v3p_netlib_lmder_), operation by operation and in
   *  the same order, so that every result, every count and the state of every work array is the
   *  library's bit for bit. What differs is how the sums run, never what they sum:
   *  - a Euclidean norm whose components all lie in MINPACK's middle range (or are zero) is the plain
   *    sum of squares it reduces to there, the range test run apart, two components at a time; any
   *    other vector takes MINPACK's three-range algorithm;
   *  - the initial column norms of the QR factorisation are summed side by side in one pass, each in
   *    its own order; the first Householder column's norm is its column norm (the same numbers);
   *  - (Q transpose) fvec, which lmder forms after the factorisation, is formed during it as one more
   *    column each Householder step is applied to (its dot products beside the columns'), which gives
   *    the same values since the steps and the column they read are the same;
   *  - the Householder column's division runs two lanes at a time (each quotient rounded once).
   *  The short sums of the length-n solves (lmpar, qrsolv) are transcribed as they stand.
   *  Columns are stored as in Fortran: entry (i, j) of a matrix at a[i + j * lda]; pivots are 0-based. */
  namespace minpack
  {
    // Fortran's MAX, MIN and ABS as MINPACK's C translation spells them: the first operand is kept on
    // ties and where the other is not a number. Every test below is written the way round MINPACK
    // writes it, so that a NaN takes the same branch.
    inline double Max(double a, double b) { return a >= b ? a : b; }
    inline double Min(double a, double b) { return a <= b ? a : b; }
    inline double Abs(double a) { return a >= 0 ? a : -a; }

    // MINPACK's machine constants as its dpmpar states them (decimal figures, not the exact powers).
    constexpr double MachineEpsilon = 2.22044604926e-16;
    constexpr double SmallestMagnitude = 2.22507385852e-308;
    constexpr double RangeDwarf = 3.834e-20;
    constexpr double RangeGiant = 1.304e19;

    /** MINPACK's enorm: components above the giant limit, below the dwarf limit and in between are
     *  summed apart, scaled by their largest, so that nothing overflows or underflows. */
    inline double EnormGeneral(int n, const double *x)
    {
      double s1 = 0, s2 = 0, s3 = 0, x1max = 0, x3max = 0;
      const double agiant = RangeGiant / static_cast<double>(n);
      for (int i = 0; i < n; ++i)
      {
        const double xabs = Abs(x[i]);
        if (xabs > RangeDwarf && xabs < agiant)
        {
          s2 += xabs * xabs;
        }
        else if (xabs <= RangeDwarf)
        {
          if (xabs <= x3max)
          {
            if (xabs != 0)
            {
              const double r = xabs / x3max;
              s3 += r * r;
            }
          }
          else
          {
            const double r = x3max / xabs;
            s3 = s3 * (r * r) + 1;
            x3max = xabs;
          }
        }
        else if (xabs <= x1max)
        {
          const double r = xabs / x1max;
          s1 += r * r;
        }
        else
        {
          const double r = x1max / xabs;
          s1 = s1 * (r * r) + 1;
          x1max = xabs;
        }
      }
      if (s1 != 0)
        return x1max * std::sqrt(s1 + s2 / x1max / x1max);
      if (s2 != 0)
      {
        if (s2 >= x3max)
          return std::sqrt(s2 * (x3max / s2 * (x3max * s3) + 1));
        return std::sqrt(x3max * (s2 / x3max + x3max * s3));
      }
      return x3max * std::sqrt(s3);
    }

    /** True where enorm takes every component of x as middle-range or adds nothing for it (zeros):
     *  |x| above the dwarf and below the giant limit, or zero. NaN is neither. The test is independent
     *  of the order, so it runs two components at a time beside the sum it guards. */
    inline bool AllMiddleRange(int n, const double *x, double agiant)
    {
      int i = 0;
      bool middle = true;
#if defined(__SSE2__)
      const __m128d signless = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
      const __m128d dwarf = _mm_set1_pd(RangeDwarf), giant = _mm_set1_pd(agiant), zero = _mm_setzero_pd();
      __m128d all = _mm_castsi128_pd(_mm_set1_epi64x(-1));
      for (; i + 1 < n; i += 2)
      {
        const __m128d a = _mm_and_pd(_mm_loadu_pd(x + i), signless);
        const __m128d inside = _mm_and_pd(_mm_cmpgt_pd(a, dwarf), _mm_cmplt_pd(a, giant));
        all = _mm_and_pd(all, _mm_or_pd(inside, _mm_cmpeq_pd(a, zero)));
      }
      middle = _mm_movemask_pd(all) == 3;
#endif
      for (; i < n; ++i)
      {
        const double a = std::fabs(x[i]);
        middle = middle && ((a > RangeDwarf && a < agiant) || a == 0);
      }
      return middle;
    }

    /** enorm(n, x). Where every component is middle-range or zero, MINPACK's result is the square
     *  root of the plain sum of squares in index order (the small and large sums stay zero and scale
     *  nothing), which is what this sums; otherwise the three-range algorithm runs. A square is the
     *  same number whatever the sign, so the sum squares the components as they stand. */
    inline double Enorm(int n, const double *x)
    {
      double s2 = 0;
      for (int i = 0; i < n; ++i)
        s2 += x[i] * x[i];
      return AllMiddleRange(n, x, RangeGiant / static_cast<double>(n)) ? std::sqrt(s2) : EnormGeneral(n, x);
    }

    /** enorm of each of the n columns (length m) of a, into norms: up to four columns summed side by
     *  side, each in its own index order. */
    inline void ColumnNorms(int m, int n, const double *a, int lda, double *norms)
    {
      const double agiant = RangeGiant / static_cast<double>(m);
      int j = 0;
      for (; j + 1 < n; j += 2)
      {
        const double *c0 = a + static_cast<long>(j) * lda;
        const double *c1 = c0 + lda;
        double s0 = 0, s1 = 0;
        for (int i = 0; i < m; ++i)
        {
          s0 += c0[i] * c0[i];
          s1 += c1[i] * c1[i];
        }
        norms[j] = AllMiddleRange(m, c0, agiant) ? std::sqrt(s0) : EnormGeneral(m, c0);
        norms[j + 1] = AllMiddleRange(m, c1, agiant) ? std::sqrt(s1) : EnormGeneral(m, c1);
      }
      if (j < n)
        norms[j] = Enorm(m, a + static_cast<long>(j) * lda);
    }

    /** v[i] /= d for i in [begin, end): each quotient rounded once, as the scalar division rounds
     *  it, two lanes at a time where the processor has them (the divisions are independent; their
     *  throughput, not a sum, bounds this loop). */
    inline void DivideInPlace(double *v, int begin, int end, double d)
    {
      int i = begin;
#if defined(__SSE2__)
      const __m128d divisor = _mm_set1_pd(d);
      for (; i + 1 < end; i += 2)
        _mm_storeu_pd(v + i, _mm_div_pd(_mm_loadu_pd(v + i), divisor));
#endif
      for (; i < end; ++i)
        v[i] /= d;
    }

    /** The dot products of u with count (1 to 3) vectors over entries [begin, end), side by side,
     *  each summed in index order. */
    inline void DotProducts(const double *u, int begin, int end, double *const *v, int count, double *sums)
    {
      if (count == 1)
      {
        double s0 = 0;
        for (int i = begin; i < end; ++i)
          s0 += u[i] * v[0][i];
        sums[0] = s0;
      }
      else if (count == 2)
      {
        double s0 = 0, s1 = 0;
        for (int i = begin; i < end; ++i)
        {
          s0 += u[i] * v[0][i];
          s1 += u[i] * v[1][i];
        }
        sums[0] = s0;
        sums[1] = s1;
      }
      else
      {
        double s0 = 0, s1 = 0, s2 = 0;
        for (int i = begin; i < end; ++i)
        {
          s0 += u[i] * v[0][i];
          s1 += u[i] * v[1][i];
          s2 += u[i] * v[2][i];
        }
        sums[0] = s0;
        sums[1] = s1;
        sums[2] = s2;
      }
    }

    /** MINPACK's qrfac with column pivoting (rdiag, acnorm, wa as there), followed by what lmder does
     *  with the factorisation before the step: b (length m, lmder's wa4 holding fvec) becomes
     *  (Q transpose) b, its first n entries go to qtb, and the diagonal of a becomes rdiag's. Each
     *  Householder step is applied to b as lmder applies it afterwards, its dot product summed beside
     *  those of the columns. */
    inline void QrFactorAndApply(int m,
                                 int n,
                                 double *a,
                                 int lda,
                                 int *ipvt,
                                 double *rdiag,
                                 double *acnorm,
                                 double *wa,
                                 double *b,
                                 double *qtb)
    {
      constexpr double p05 = 0.05;
      ColumnNorms(m, n, a, lda, acnorm);
      for (int j = 0; j < n; ++j)
      {
        rdiag[j] = acnorm[j];
        wa[j] = rdiag[j];
        ipvt[j] = j;
      }
      const int minmn = m < n ? m : n;
      for (int j = 0; j < minmn; ++j)
      {
        // Bring the column of largest norm into the pivot position.
        int kmax = j;
        for (int k = j; k < n; ++k)
          if (rdiag[k] > rdiag[kmax])
            kmax = k;
        double *aj = a + static_cast<long>(j) * lda;
        if (kmax != j)
        {
          double *ak = a + static_cast<long>(kmax) * lda;
          for (int i = 0; i < m; ++i)
          {
            const double temp = aj[i];
            aj[i] = ak[i];
            ak[i] = temp;
          }
          rdiag[kmax] = rdiag[j];
          wa[kmax] = wa[j];
          const int k = ipvt[j];
          ipvt[j] = ipvt[kmax];
          ipvt[kmax] = k;
        }
        // The Householder transformation that reduces the j-th column to a multiple of the j-th unit
        // vector. Before the first step every column holds its initial values: its norm is acnorm's.
        double ajnorm = j == 0 ? acnorm[ipvt[0]] : Enorm(m - j, aj + j);
        if (ajnorm != 0)
        {
          if (aj[j] < 0)
            ajnorm = -ajnorm;
          DivideInPlace(aj, j, m, ajnorm);
          aj[j] += 1;
          // Apply it to the remaining columns and to b (the last of the vectors), up to three dot
          // products at a time; then update the norms.
          const int jp1 = j + 1;
          const int vectors = n - jp1 + 1;
          const auto vector = [&](int t) { return t < n - jp1 ? a + static_cast<long>(jp1 + t) * lda : b; };
          double sumb = 0;
          for (int t = 0; t < vectors; t += 3)
          {
            const int count = vectors - t < 3 ? vectors - t : 3;
            double *v[3] = {vector(t), count > 1 ? vector(t + 1) : nullptr, count > 2 ? vector(t + 2) : nullptr};
            double sums[3] = {0, 0, 0};
            DotProducts(aj, j, m, v, count, sums);
            for (int c = 0; c < count; ++c)
            {
              if (v[c] == b)
              {
                sumb = sums[c];
                continue;
              }
              const double temp = sums[c] / aj[j];
              double *ak = v[c];
              for (int i = j; i < m; ++i)
                ak[i] -= temp * aj[i];
            }
          }
          for (int kk = jp1; kk < n; ++kk)
          {
            if (rdiag[kk] == 0)
              continue;
            double *ak = a + static_cast<long>(kk) * lda;
            const double temp = ak[j] / rdiag[kk];
            rdiag[kk] *= std::sqrt(Max(0.0, 1 - temp * temp));
            const double ratio = rdiag[kk] / wa[kk];
            if (!(p05 * (ratio * ratio) > MachineEpsilon))
            {
              rdiag[kk] = Enorm(m - jp1, ak + jp1);
              wa[kk] = rdiag[kk];
            }
          }
          // lmder's step on b: the same vector, the same dot product.
          const double temp = -sumb / aj[j];
          for (int i = j; i < m; ++i)
            b[i] += aj[i] * temp;
        }
        qtb[j] = b[j];
        rdiag[j] = -ajnorm;
        aj[j] = rdiag[j];
      }
    }

    /** MINPACK's qrsolv: solves the least-squares system of R (upper triangle of r, pivots ipvt) and
     *  the diagonal diag with right-hand side qtb; the strict lower triangle of r and sdiag receive S. */
    inline void Qrsolv(int n,
                       double *r,
                       int ldr,
                       const int *ipvt,
                       const double *diag,
                       const double *qtb,
                       double *x,
                       double *sdiag,
                       double *wa)
    {
      constexpr double p5 = 0.5, p25 = 0.25;
      const auto R = [&](int i, int j) -> double & { return r[i + static_cast<long>(j) * ldr]; };
      // Copy R and (Q transpose) b to preserve input and initialise S; save R's diagonal in x.
      for (int j = 0; j < n; ++j)
      {
        for (int i = j; i < n; ++i)
          R(i, j) = R(j, i);
        x[j] = R(j, j);
        wa[j] = qtb[j];
      }
      // Eliminate the diagonal matrix d with Givens rotations.
      for (int j = 0; j < n; ++j)
      {
        const int l = ipvt[j];
        if (diag[l] != 0)
        {
          for (int k = j; k < n; ++k)
            sdiag[k] = 0;
          sdiag[j] = diag[l];
          double qtbpj = 0;
          for (int k = j; k < n; ++k)
          {
            if (sdiag[k] == 0)
              continue;
            double sin, cos;
            if (!(Abs(R(k, k)) >= Abs(sdiag[k])))
            {
              const double cotan = R(k, k) / sdiag[k];
              sin = p5 / std::sqrt(p25 + p25 * (cotan * cotan));
              cos = sin * cotan;
            }
            else
            {
              const double tan = sdiag[k] / R(k, k);
              cos = p5 / std::sqrt(p25 + p25 * (tan * tan));
              sin = cos * tan;
            }
            R(k, k) = cos * R(k, k) + sin * sdiag[k];
            const double temp = cos * wa[k] + sin * qtbpj;
            qtbpj = -sin * wa[k] + cos * qtbpj;
            wa[k] = temp;
            for (int i = k + 1; i < n; ++i)
            {
              const double t = cos * R(i, k) + sin * sdiag[i];
              sdiag[i] = -sin * R(i, k) + cos * sdiag[i];
              R(i, k) = t;
            }
          }
        }
        // Store the diagonal element of S and restore R's.
        sdiag[j] = R(j, j);
        R(j, j) = x[j];
      }
      // Solve the triangular system for z; a singular one gets a least-squares solution.
      int nsing = n;
      for (int j = 0; j < n; ++j)
      {
        if (sdiag[j] == 0 && nsing == n)
          nsing = j;
        if (nsing < n)
          wa[j] = 0;
      }
      for (int k = 0; k < nsing; ++k)
      {
        const int j = nsing - k - 1;
        double sum = 0;
        for (int i = j + 1; i < nsing; ++i)
          sum += R(i, j) * wa[i];
        wa[j] = (wa[j] - sum) / sdiag[j];
      }
      for (int j = 0; j < n; ++j)
        x[ipvt[j]] = wa[j];
    }

    /** MINPACK's lmpar: the Levenberg-Marquardt parameter par for the step bound delta; x receives
     *  the step, sdiag S's diagonal. */
    inline void Lmpar(int n,
                      double *r,
                      int ldr,
                      const int *ipvt,
                      const double *diag,
                      const double *qtb,
                      double delta,
                      double &par,
                      double *x,
                      double *sdiag,
                      double *wa1,
                      double *wa2)
    {
      constexpr double p1 = 0.1, p001 = 0.001;
      const double dwarf = SmallestMagnitude;
      const auto R = [&](int i, int j) -> double & { return r[i + static_cast<long>(j) * ldr]; };
      // The Gauss-Newton direction; a least-squares solution where the Jacobian is rank-deficient.
      int nsing = n;
      for (int j = 0; j < n; ++j)
      {
        wa1[j] = qtb[j];
        if (R(j, j) == 0 && nsing == n)
          nsing = j;
        if (nsing < n)
          wa1[j] = 0;
      }
      for (int k = 0; k < nsing; ++k)
      {
        const int j = nsing - k - 1;
        wa1[j] /= R(j, j);
        const double temp = wa1[j];
        for (int i = 0; i < j; ++i)
          wa1[i] -= R(i, j) * temp;
      }
      for (int j = 0; j < n; ++j)
        x[ipvt[j]] = wa1[j];
      // Evaluate the function at the origin and test the Gauss-Newton direction for acceptance.
      int iter = 0;
      for (int j = 0; j < n; ++j)
        wa2[j] = diag[j] * x[j];
      double dxnorm = Enorm(n, wa2);
      double fp = dxnorm - delta;
      if (!(fp <= p1 * delta))
      {
        // Where the Jacobian has full rank, the Newton step gives a lower bound parl for the zero.
        double parl = 0;
        if (nsing >= n)
        {
          for (int j = 0; j < n; ++j)
          {
            const int l = ipvt[j];
            wa1[j] = diag[l] * (wa2[l] / dxnorm);
          }
          for (int j = 0; j < n; ++j)
          {
            double sum = 0;
            for (int i = 0; i < j; ++i)
              sum += R(i, j) * wa1[i];
            wa1[j] = (wa1[j] - sum) / R(j, j);
          }
          const double temp = Enorm(n, wa1);
          parl = fp / delta / temp / temp;
        }
        // An upper bound paru.
        for (int j = 0; j < n; ++j)
        {
          double sum = 0;
          for (int i = 0; i <= j; ++i)
            sum += R(i, j) * qtb[i];
          wa1[j] = sum / diag[ipvt[j]];
        }
        const double gnorm = Enorm(n, wa1);
        double paru = gnorm / delta;
        if (paru == 0)
          paru = dwarf / Min(delta, p1);
        // An initial par outside (parl, paru) moves to the closer end.
        par = Max(par, parl);
        par = Min(par, paru);
        if (par == 0)
          par = gnorm / dxnorm;
        for (;;)
        {
          ++iter;
          if (par == 0)
            par = Max(dwarf, p001 * paru);
          const double temp = std::sqrt(par);
          for (int j = 0; j < n; ++j)
            wa1[j] = temp * diag[j];
          Qrsolv(n, r, ldr, ipvt, wa1, qtb, x, sdiag, wa2);
          for (int j = 0; j < n; ++j)
            wa2[j] = diag[j] * x[j];
          dxnorm = Enorm(n, wa2);
          const double last = fp;
          fp = dxnorm - delta;
          // Accept par where the function is small enough, where parl is zero and the function
          // stopped falling below zero, or after ten iterations.
          if (Abs(fp) <= p1 * delta || (parl == 0 && fp <= last && last < 0) || iter == 10)
            break;
          // The Newton correction.
          for (int j = 0; j < n; ++j)
          {
            const int l = ipvt[j];
            wa1[j] = diag[l] * (wa2[l] / dxnorm);
          }
          for (int j = 0; j < n; ++j)
          {
            wa1[j] /= sdiag[j];
            const double t = wa1[j];
            for (int i = j + 1; i < n; ++i)
              wa1[i] -= R(i, j) * t;
          }
          const double norm = Enorm(n, wa1);
          const double parc = fp / delta / norm / norm;
          if (fp > 0)
            parl = Max(parl, par);
          if (fp < 0)
            paru = Min(paru, par);
          par = Max(parl, par + parc);
        }
      }
      if (iter == 0)
        par = 0;
    }

    /** MINPACK's lmder with nprint = 0. fcn(iflag, x, fvec, fjac, ldfjac) computes the m residuals
     *  at x into fvec for iflag 1, the Jacobian into fjac for iflag 2, and returns false to stop the
     *  minimiser (info is then -1). ipvt receives 0-based pivots. Returns info. */
    template <class Function>
    int Lmder(Function &&fcn,
              int m,
              int n,
              double *x,
              double *fvec,
              double *fjac,
              int ldfjac,
              double ftol,
              double xtol,
              double gtol,
              int maxfev,
              double *diag,
              int mode,
              double factor,
              int &nfev,
              int &njev,
              int *ipvt,
              double *qtf,
              double *wa1,
              double *wa2,
              double *wa3,
              double *wa4)
    {
      constexpr double p1 = 0.1, p5 = 0.5, p25 = 0.25, p75 = 0.75, p0001 = 1e-4;
      const double epsmch = MachineEpsilon;
      int info = 0;
      nfev = 0;
      njev = 0;
      const auto F = [&](int i, int j) -> double & { return fjac[i + static_cast<long>(j) * ldfjac]; };
      // Check the input parameters.
      if (n <= 0 || m < n || ldfjac < m || ftol < 0 || xtol < 0 || gtol < 0 || maxfev <= 0 || factor <= 0)
        return info;
      if (mode == 2)
        for (int j = 0; j < n; ++j)
          if (diag[j] <= 0)
            return info;
      // The function and its norm at the starting point.
      nfev = 1;
      if (!fcn(1, static_cast<const double *>(x), fvec, fjac, ldfjac))
        return -1;
      double fnorm = Enorm(m, fvec);
      double par = 0, delta = 0, xnorm = 0;
      int iter = 1;
      for (;;)
      {
        // The Jacobian.
        ++njev;
        if (!fcn(2, static_cast<const double *>(x), fvec, fjac, ldfjac))
          return -1;
        // Its QR factorisation, and (Q transpose) fvec into wa4, its first n entries into qtf.
        for (int i = 0; i < m; ++i)
          wa4[i] = fvec[i];
        QrFactorAndApply(m, n, fjac, ldfjac, ipvt, wa1, wa2, wa3, wa4, qtf);
        if (iter == 1)
        {
          // Scale by the norms of the initial Jacobian's columns (mode 1); the scaled norm of x
          // gives the initial step bound.
          if (mode != 2)
            for (int j = 0; j < n; ++j)
              diag[j] = wa2[j] == 0 ? 1 : wa2[j];
          for (int j = 0; j < n; ++j)
            wa3[j] = diag[j] * x[j];
          xnorm = Enorm(n, wa3);
          delta = factor * xnorm;
          if (delta == 0)
            delta = factor;
        }
        // The norm of the scaled gradient, and its convergence test.
        double gnorm = 0;
        if (fnorm != 0)
          for (int j = 0; j < n; ++j)
          {
            const int l = ipvt[j];
            if (wa2[l] == 0)
              continue;
            double sum = 0;
            for (int i = 0; i <= j; ++i)
              sum += F(i, j) * (qtf[i] / fnorm);
            gnorm = Max(gnorm, Abs(sum / wa2[l]));
          }
        if (gnorm <= gtol)
          info = 4;
        if (info != 0)
          return info;
        if (mode != 2)
          for (int j = 0; j < n; ++j)
            diag[j] = Max(diag[j], wa2[j]);
        // The inner loop: until a step reduces the sum of squares.
        double ratio = 0;
        do
        {
          Lmpar(n, fjac, ldfjac, ipvt, diag, qtf, delta, par, wa1, wa2, wa3, wa4);
          // The direction p, x + p, and the norm of p.
          for (int j = 0; j < n; ++j)
          {
            wa1[j] = -wa1[j];
            wa2[j] = x[j] + wa1[j];
            wa3[j] = diag[j] * wa1[j];
          }
          const double pnorm = Enorm(n, wa3);
          if (iter == 1)
            delta = Min(delta, pnorm);
          // The function and its norm at x + p.
          ++nfev;
          if (!fcn(1, static_cast<const double *>(wa2), wa4, fjac, ldfjac))
            return -1;
          const double fnorm1 = Enorm(m, wa4);
          // The scaled actual reduction.
          double actred = -1;
          if (p1 * fnorm1 < fnorm)
          {
            const double q = fnorm1 / fnorm;
            actred = 1 - q * q;
          }
          // The scaled predicted reduction and the scaled directional derivative.
          for (int j = 0; j < n; ++j)
          {
            wa3[j] = 0;
            const double temp = wa1[ipvt[j]];
            for (int i = 0; i <= j; ++i)
              wa3[i] += F(i, j) * temp;
          }
          const double temp1 = Enorm(n, wa3) / fnorm;
          const double temp2 = std::sqrt(par) * pnorm / fnorm;
          const double prered = temp1 * temp1 + temp2 * temp2 / p5;
          const double dirder = -(temp1 * temp1 + temp2 * temp2);
          ratio = 0;
          if (prered != 0)
            ratio = actred / prered;
          // Update the step bound.
          if (!(ratio > p25))
          {
            double temp = 0;
            if (actred >= 0)
              temp = p5;
            if (actred < 0)
              temp = p5 * dirder / (dirder + p5 * actred);
            if (p1 * fnorm1 >= fnorm || temp < p1)
              temp = p1;
            delta = temp * Min(delta, pnorm / p1);
            par /= temp;
          }
          else if (par == 0 || ratio >= p75)
          {
            delta = pnorm / p5;
            par = p5 * par;
          }
          // A successful iteration: update x, fvec and their norms.
          if (!(ratio < p0001))
          {
            for (int j = 0; j < n; ++j)
            {
              x[j] = wa2[j];
              wa2[j] = diag[j] * x[j];
            }
            for (int i = 0; i < m; ++i)
              fvec[i] = wa4[i];
            xnorm = Enorm(n, wa2);
            fnorm = fnorm1;
            ++iter;
          }
          // Convergence tests.
          if (Abs(actred) <= ftol && prered <= ftol && p5 * ratio <= 1)
            info = 1;
          if (delta <= xtol * xnorm)
            info = 2;
          if (Abs(actred) <= ftol && prered <= ftol && p5 * ratio <= 1 && info == 2)
            info = 3;
          if (info != 0)
            return info;
          // Termination and stringent tolerances.
          if (nfev >= maxfev)
            info = 5;
          if (Abs(actred) <= epsmch && prered <= epsmch && p5 * ratio <= 1)
            info = 6;
          if (delta <= epsmch * xnorm)
            info = 7;
          if (gnorm <= epsmch)
            info = 8;
          if (info != 0)
            return info;
        } while (ratio < p0001);
      }
    }
  } // namespace minpack
} // namespace vorn

#endif
