#include "vornLbfgsbLinearAlgebra.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

// The system's reference BLAS and LAPACK (this test program links them).
extern "C"
{
  double ddot_(const int *, const double *, const int *, const double *, const int *);
  void dcopy_(const int *, const double *, const int *, double *, const int *);
  void dscal_(const int *, const double *, double *, const int *);
  void daxpy_(const int *, const double *, const double *, const int *, double *, const int *);
  void dtrsm_(const char *, const char *, const char *, const char *, const int *, const int *, const double *,
              const double *, const int *, double *, const int *, std::size_t, std::size_t, std::size_t,
              std::size_t);
  void dsyrk_(const char *, const char *, const int *, const int *, const double *, const double *, const int *,
              const double *, double *, const int *, std::size_t, std::size_t);
  void dpotrf_(const char *, const int *, double *, const int *, int *, std::size_t);
  void dtrtrs_(const char *, const char *, const char *, const int *, const int *, const double *, const int *,
               double *, const int *, int *, std::size_t, std::size_t, std::size_t);
}

namespace
{
  std::vector<double> Random(std::mt19937 &random, std::size_t n)
  {
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    std::vector<double> v(n);
    for (double &x : v)
      x = value(random);
    return v;
  }

  bool SameBits(const std::vector<double> &a, const std::vector<double> &b)
  {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
  }

  /** A symmetric positive definite n x n matrix (leading dimension lda) of
   *  random conditioning: G^T G plus a little on the diagonal. */
  std::vector<double> SymmetricPositive(std::mt19937 &random, int n, int lda, double ridge)
  {
    const std::vector<double> g = Random(random, std::size_t(n) * n);
    std::vector<double> a = Random(random, std::size_t(lda) * n); // junk below the diagonal and past n
    for (int j = 0; j < n; ++j)
      for (int i = 0; i <= j; ++i)
      {
        double s = i == j ? ridge : 0.0;
        for (int k = 0; k < n; ++k)
          s += g[k + std::size_t(i) * n] * g[k + std::size_t(j) * n];
        a[i + std::size_t(j) * lda] = s;
      }
    return a;
  }
} // namespace

// Level 1: the same bits as the system's routines for lengths around the
// unrolling widths and for unit, wide and negative increments.
TEST(LbfgsbLinearAlgebra, VectorRoutinesGiveTheReferenceBits)
{
  std::mt19937 random(3);
  for (int n = -1; n <= 13; ++n)
    for (int incx : {1, 2, -1, -3})
      for (int incy : {1, 3, -2})
        for (double alpha : {0.0, 1.0, -0.75, 3.3})
        {
          SCOPED_TRACE(::testing::Message() << "n " << n << ", incx " << incx << ", incy " << incy << ", alpha " << alpha);
          const std::size_t length = std::size_t(std::max(n, 1)) * 3 + 1;
          const std::vector<double> x = Random(random, length);
          const std::vector<double> y = Random(random, length);
          const double ours = vorn::lbfgsb::Ddot(n, x.data(), incx, y.data(), incy);
          const double theirs = ddot_(&n, x.data(), &incx, y.data(), &incy);
          EXPECT_EQ(std::memcmp(&ours, &theirs, sizeof ours), 0);

          std::vector<double> a = y, b = y;
          vorn::lbfgsb::Daxpy(n, alpha, x.data(), incx, a.data(), incy);
          daxpy_(&n, &alpha, x.data(), &incx, b.data(), &incy);
          EXPECT_TRUE(SameBits(a, b)) << "daxpy";

          a = y;
          b = y;
          vorn::lbfgsb::Dcopy(n, x.data(), incx, a.data(), incy);
          dcopy_(&n, x.data(), &incx, b.data(), &incy);
          EXPECT_TRUE(SameBits(a, b)) << "dcopy";

          a = x;
          b = x;
          vorn::lbfgsb::Dscal(n, alpha, a.data(), incx);
          dscal_(&n, &alpha, b.data(), &incx);
          EXPECT_TRUE(SameBits(a, b)) << "dscal";
        }
}

// Triangular solves from the left, every triangle, transposition and
// diagonal, and the upper rank-k update, on matrices with leading dimensions
// beyond their rows.
TEST(LbfgsbLinearAlgebra, TriangularSolveAndRankUpdateGiveTheReferenceBits)
{
  std::mt19937 random(5);
  for (char uplo : {'U', 'L'})
    for (char trans : {'N', 'T'})
      for (char diag : {'N', 'U'})
        for (int m = 0; m <= 7; ++m)
          for (int n : {0, 1, 2, 5})
            for (double alpha : {1.0, 0.0, -1.5})
            {
              SCOPED_TRACE(::testing::Message() << uplo << trans << diag << " m " << m << ", n " << n << ", alpha "
                                                << alpha);
              const int lda = m + 2, ldb = m + 1;
              std::vector<double> a = Random(random, std::size_t(lda) * std::max(m, 1));
              for (int i = 0; i < m; ++i)
                a[i + std::size_t(i) * lda] += a[i + std::size_t(i) * lda] > 0 ? 2.0 : -2.0;
              std::vector<double> ours = Random(random, std::size_t(ldb) * std::max(n, 1));
              if (!ours.empty())
                ours[0] = 0.0; // the zero test of the plain solve
              std::vector<double> theirs = ours;
              ASSERT_TRUE(vorn::lbfgsb::Dtrsm(uplo, trans, diag, m, n, alpha, a.data(), lda, ours.data(), ldb));
              dtrsm_("L", &uplo, &trans, &diag, &m, &n, &alpha, a.data(), &lda, theirs.data(), &ldb, 1, 1, 1, 1);
              EXPECT_TRUE(SameBits(ours, theirs));
            }

  for (int n = 0; n <= 7; ++n)
    for (int k = 0; k <= 6; ++k)
      for (double alpha : {-1.0, 0.0, 0.5})
        for (double beta : {1.0, 0.0, 2.0})
        {
          SCOPED_TRACE(::testing::Message() << "dsyrk n " << n << ", k " << k << ", alpha " << alpha << ", beta " << beta);
          const int lda = k + 1, ldc = n + 3;
          const std::vector<double> a = Random(random, std::size_t(lda) * std::max(n, 1));
          std::vector<double> ours = Random(random, std::size_t(ldc) * std::max(n, 1));
          std::vector<double> theirs = ours;
          vorn::lbfgsb::DsyrkUpperTransposed(n, k, alpha, a.data(), lda, beta, ours.data(), ldc);
          dsyrk_("U", "T", &n, &k, &alpha, a.data(), &lda, &beta, theirs.data(), &ldc, 1, 1);
          EXPECT_TRUE(SameBits(ours, theirs));
        }
}

// The Cholesky factorisation and the triangular systems as L-BFGS-B calls
// them: the same factor to the bit, the same info for a matrix that is not
// positive definite (a negative pivot at any depth of the recursion, a NaN)
// or singular, the same argument errors.
TEST(LbfgsbLinearAlgebra, CholeskyAndTriangularSystemsGiveTheReferenceResults)
{
  std::mt19937 random(9);
  for (int n = 0; n <= 12; ++n)
    for (int variant = 0; variant < 4; ++variant)
    {
      SCOPED_TRACE(::testing::Message() << "n " << n << ", variant " << variant);
      const int lda = n + variant % 2 + 1;
      std::vector<double> ours = SymmetricPositive(random, n, lda, variant < 2 ? 0.1 : 1e-12);
      if (variant == 2 && n > 0)
        ours[(n - 1) + std::size_t(n - 1) * lda] -= 50.0; // not positive definite in the last minor
      if (variant == 3 && n > 2)
        ours[1 + std::size_t(2) * lda] = std::nan("");
      std::vector<double> theirs = ours;
      int ourInfo = -99, theirInfo = -99;
      vorn::lbfgsb::Dpotrf('U', n, ours.data(), lda, ourInfo);
      dpotrf_("U", &n, theirs.data(), &lda, &theirInfo, 1);
      EXPECT_EQ(ourInfo, theirInfo);
      EXPECT_TRUE(SameBits(ours, theirs));

      // The factor then solves with one and with several right-hand sides.
      for (char trans : {'T', 'N'})
        for (int nrhs : {1, 3})
        {
          std::vector<double> factor = theirs;
          if (n > 1 && nrhs == 3)
            factor[1 + std::size_t(1) * lda] = 0.0; // singular: info names the first zero pivot
          const int ldb = n + 1;
          std::vector<double> b = Random(random, std::size_t(ldb) * nrhs), c = b;
          int info1 = -99, info2 = -99;
          vorn::lbfgsb::Dtrtrs('U', trans, 'N', n, nrhs, factor.data(), lda, b.data(), ldb, info1);
          dtrtrs_("U", &trans, "N", &n, &nrhs, factor.data(), &lda, c.data(), &ldb, &info2, 1, 1, 1);
          EXPECT_EQ(info1, info2) << trans << nrhs;
          EXPECT_TRUE(SameBits(b, c)) << trans << nrhs;
        }
    }

  // Argument errors come back as the reference's negative info.
  std::vector<double> a(16, 1.0), b(16, 1.0);
  int info = 0;
  vorn::lbfgsb::Dpotrf('U', 3, a.data(), 2, info);
  EXPECT_EQ(info, -4);
  vorn::lbfgsb::Dpotrf('L', 3, a.data(), 3, info);
  EXPECT_EQ(info, -1);
  vorn::lbfgsb::Dtrtrs('U', 'X', 'N', 2, 1, a.data(), 2, b.data(), 2, info);
  EXPECT_EQ(info, -2);
  vorn::lbfgsb::Dtrtrs('U', 'N', 'N', 3, 1, a.data(), 3, b.data(), 2, info);
  EXPECT_EQ(info, -9);
}
