/*
 * Dense linear algebra on doubles in the caller's arrays: vector operations, a triangular solve
 * and a Cholesky factorisation. Dpotrf checks its arguments and hands over to Dpotrf2Upper, which
 * halves the matrix, factors each half by calling itself and links the two through Dtrsm and
 * DsyrkUpperTransposed. Dtrtrs checks for bad arguments and zero pivots before it calls Dtrsm. The
 * C entry points at the end only dereference Fortran's pointer arguments and forward them. Nothing
 * is kept between calls.
 */
#include "vornLbfgsbLinearAlgebra.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

// Every loop below follows the reference routine's loop for the same case, in
// the same order, one rounding per operation as written (no fused
// multiply-add: the build targets the baseline instruction set, as the
// reference libraries are built), so the results are those of the reference
// to the bit. The tests compare them with the system's libraries.

namespace
{
  inline char FortranUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

  /** Start of a vector of n elements with increment inc, as BLAS counts it. */
  inline int BlasStart(int n, int inc) { return inc < 0 ? (-n + 1) * inc : 0; }
} // namespace

double vorn::lbfgsb::Ddot(int n, const double *x, int incx, const double *y, int incy)
{
  double temp = 0.0;
  if (n <= 0)
    return 0.0;
  if (incx == 1 && incy == 1)
  {
    // The n % 5 leftover products come first, then groups of five: n = 7 adds 0 and 1 singly, then
    // 2 to 6. Each group is summed left to right onto temp, so the rounding equals that of a plain
    // loop.
    const int m = n % 5;
    for (int i = 0; i < m; ++i)
      temp = temp + x[i] * y[i];
    if (n < 5)
      return temp;
    for (int i = m; i < n; i += 5)
      temp = temp + x[i] * y[i] + x[i + 1] * y[i + 1] + x[i + 2] * y[i + 2] + x[i + 3] * y[i + 3] +
             x[i + 4] * y[i + 4];
    return temp;
  }
  // A negative increment starts at the far end: n = 4 with incx = -2 starts at 6 and visits 6, 4,
  // 2, 0.
  int ix = BlasStart(n, incx), iy = BlasStart(n, incy);
  for (int i = 0; i < n; ++i, ix += incx, iy += incy)
    temp = temp + x[ix] * y[iy];
  return temp;
}

void vorn::lbfgsb::Dcopy(int n, const double *x, int incx, double *y, int incy)
{
  if (n <= 0)
    return;
  // An incx of 0 stays on x[0] and fills y with it.
  int ix = BlasStart(n, incx), iy = BlasStart(n, incy);
  for (int i = 0; i < n; ++i, ix += incx, iy += incy)
    y[iy] = x[ix];
}

void vorn::lbfgsb::Dscal(int n, double alpha, double *x, int incx)
{
  // Unlike the two-vector routines, a negative increment is not walked backwards here: x stays as
  // it is.
  if (n <= 0 || incx <= 0)
    return;
  for (int i = 0; i < n; ++i)
    x[i * incx] = alpha * x[i * incx];
}

void vorn::lbfgsb::Daxpy(int n, double alpha, const double *x, int incx, double *y, int incy)
{
  // With alpha 0, x is not read, so a NaN in it cannot reach y.
  if (n <= 0 || alpha == 0.0)
    return;
  int ix = BlasStart(n, incx), iy = BlasStart(n, incy);
  for (int i = 0; i < n; ++i, ix += incx, iy += incy)
    y[iy] = y[iy] + alpha * x[ix];
}

// Overwrites B with the solution, one column at a time. Only the options are checked; the sizes
// and leading dimensions are the caller's responsibility.
bool vorn::lbfgsb::Dtrsm(
  char uplo, char trans, char diag, int m, int n, double alpha, const double *a, int lda, double *b, int ldb)
{
  uplo = FortranUpper(uplo);
  trans = FortranUpper(trans);
  diag = FortranUpper(diag);
  if ((uplo != 'U' && uplo != 'L') || (trans != 'N' && trans != 'T' && trans != 'C') || (diag != 'N' && diag != 'U'))
    return false;
  if (m == 0 || n == 0)
    return true;
  // The column offset is widened before the multiplication, so j * lda cannot overflow int.
  auto A = [&](int i, int j) { return a[i + std::ptrdiff_t(j) * lda]; };
  auto B = [&](int i, int j) -> double & { return b[i + std::ptrdiff_t(j) * ldb]; };
  if (alpha == 0.0)
  {
    // A is not read here, and old values of B, NaN included, are replaced rather than multiplied.
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < m; ++i)
        B(i, j) = 0.0;
    return true;
  }
  const bool nounit = diag == 'N';
  if (trans == 'N')
  {
    // B := alpha * inv(A) * B.
    for (int j = 0; j < n; ++j)
    {
      if (alpha != 1.0)
        for (int i = 0; i < m; ++i)
          B(i, j) = alpha * B(i, j);
      if (uplo == 'U')
      {
        // Back substitution: the last unknown is settled first, then its multiple is taken from
        // the rows above. For A = [2 1; 0 4] and b = (4, 8), x1 = 2, b0 becomes 2 and x0 = 1. A
        // zero entry skips both the division and the update.
        for (int k = m - 1; k >= 0; --k)
          if (B(k, j) != 0.0)
          {
            if (nounit)
              B(k, j) = B(k, j) / A(k, k);
            for (int i = 0; i < k; ++i)
              B(i, j) = B(i, j) - B(k, j) * A(i, k);
          }
      }
      else
      {
        // Forward substitution, the mirror case: row 0 depends on no other unknown, so the order
        // runs downwards.
        for (int k = 0; k < m; ++k)
          if (B(k, j) != 0.0)
          {
            if (nounit)
              B(k, j) = B(k, j) / A(k, k);
            for (int i = k + 1; i < m; ++i)
              B(i, j) = B(i, j) - B(k, j) * A(i, k);
          }
      }
    }
    return true;
  }
  // B := alpha * inv(A^T) * B.
  for (int j = 0; j < n; ++j)
  {
    if (uplo == 'U')
    {
      // The transpose of an upper triangle is lower, so rows are solved from 0 up. Each takes the
      // dot product of column i of A with the entries already solved, and alpha is applied as each
      // row is read.
      for (int i = 0; i < m; ++i)
      {
        double temp = alpha * B(i, j);
        for (int k = 0; k < i; ++k)
          temp = temp - A(k, i) * B(k, j);
        if (nounit)
          temp = temp / A(i, i);
        B(i, j) = temp;
      }
    }
    else
    {
      // A transposed lower triangle acts as an upper one, hence the start at the last row.
      for (int i = m - 1; i >= 0; --i)
      {
        double temp = alpha * B(i, j);
        for (int k = i + 1; k < m; ++k)
          temp = temp - A(k, i) * B(k, j);
        if (nounit)
          temp = temp / A(i, i);
        B(i, j) = temp;
      }
    }
  }
  return true;
}

void vorn::lbfgsb::DsyrkUpperTransposed(
  int n, int k, double alpha, const double *a, int lda, double beta, double *c, int ldc)
{
  if (n == 0 || ((alpha == 0.0 || k == 0) && beta == 1.0))
    return;
  auto A = [&](int i, int j) { return a[i + std::ptrdiff_t(j) * lda]; };
  auto C = [&](int i, int j) -> double & { return c[i + std::ptrdiff_t(j) * ldc]; };
  if (alpha == 0.0)
  {
    for (int j = 0; j < n; ++j)
      for (int i = 0; i <= j; ++i)
        C(i, j) = beta == 0.0 ? 0.0 : beta * C(i, j);
    return;
  }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= j; ++i)
    {
      // Entry (i, j) is the dot product of columns i and j of A; with i <= j the part of C below
      // the diagonal is never touched.
      double temp = 0.0;
      for (int l = 0; l < k; ++l)
        temp = temp + A(l, i) * A(l, j);
      // With beta 0 the old C is not read, so it may hold anything.
      if (beta == 0.0)
        C(i, j) = alpha * temp;
      else
        C(i, j) = alpha * temp + beta * C(i, j);
    }
}

void vorn::lbfgsb::Dpotrf2Upper(int n, double *a, int lda, int &info)
{
  info = 0;
  // The negative codes count positions in the Fortran argument list, where uplo comes first, so n
  // is 2 and lda is 4.
  if (n < 0)
    info = -2;
  else if (lda < std::max(1, n))
    info = -4;
  if (info != 0 || n == 0)
    return;
  if (n == 1)
  {
    // NaN <= 0.0 is false, so NaN needs its own test to be rejected as a pivot.
    if (a[0] <= 0.0 || std::isnan(a[0]))
    {
      info = 1;
      return;
    }
    a[0] = std::sqrt(a[0]);
    return;
  }
  // An odd order gives the larger half to the trailing block: n = 5 splits into 2 and 3.
  const int n1 = n / 2;
  const int n2 = n - n1;
  int inner = 0;
  Dpotrf2Upper(n1, a, lda, inner);
  if (inner != 0)
  {
    // The leading block shares its numbering with the whole matrix, so its index passes on
    // unchanged.
    info = inner;
    return;
  }
  double *a12 = a + std::ptrdiff_t(n1) * lda;
  double *a22 = a + n1 + std::ptrdiff_t(n1) * lda;
  // The order matters: U12 = inv(U11^T) A12 needs the finished U11, and A22 must lose U12^T U12
  // before it is factored. For [4 2; 2 5], U11 = 2, U12 = 1, A22 becomes 4 and U22 = 2.
  Dtrsm('U', 'T', 'N', n1, n2, 1.0, a, lda, a12, lda);
  DsyrkUpperTransposed(n2, n1, -1.0, a12, lda, 1.0, a22, lda);
  Dpotrf2Upper(n2, a22, lda, inner);
  // Shifts the trailing block's index to that of the whole matrix: a failure at 2 with n1 = 2 is
  // reported as 4.
  if (inner != 0)
    info = inner + n1;
}

void vorn::lbfgsb::Dpotrf(char uplo, int n, double *a, int lda, int &info)
{
  info = 0;
  if (FortranUpper(uplo) != 'U')
    info = -1;
  else if (n < 0)
    info = -2;
  else if (lda < std::max(1, n))
    info = -4;
  if (info != 0 || n == 0)
    return;
  Dpotrf2Upper(n, a, lda, info);
}

void vorn::lbfgsb::Dtrtrs(
  char uplo, char trans, char diag, int n, int nrhs, const double *a, int lda, double *b, int ldb, int &info)
{
  uplo = FortranUpper(uplo);
  trans = FortranUpper(trans);
  diag = FortranUpper(diag);
  info = 0;
  // The first argument that fails decides info, which is minus its position in the list.
  if (uplo != 'U' && uplo != 'L')
    info = -1;
  else if (trans != 'N' && trans != 'T' && trans != 'C')
    info = -2;
  else if (diag != 'N' && diag != 'U')
    info = -3;
  else if (n < 0)
    info = -4;
  else if (nrhs < 0)
    info = -5;
  else if (lda < std::max(1, n))
    info = -7;
  else if (ldb < std::max(1, n))
    info = -9;
  if (info != 0 || n == 0)
    return;
  // Zero pivots are looked for before B is touched, so a singular A leaves B intact. Info counts
  // from 1: a zero in the second diagonal place gives 2. A unit diagonal is taken as 1 and not
  // read.
  if (diag == 'N')
    for (int k = 0; k < n; ++k)
      if (a[k + std::ptrdiff_t(k) * lda] == 0.0)
      {
        info = k + 1;
        return;
      }
  // The options have passed the same tests above, so the bool result carries no news.
  Dtrsm(uplo, trans, diag, n, nrhs, 1.0, a, lda, b, ldb);
}

// The Fortran entry points the L-BFGS-B archive calls: INTEGER is int,
// CHARACTER arguments are passed with their lengths at the end. Hidden, so
// that they serve this library alone and nothing else in the process binds to
// them in place of the system's BLAS and LAPACK.
extern "C"
{
  __attribute__((visibility("hidden"))) double ddot_(const int *n, const double *x, const int *incx, const double *y,
                                                     const int *incy)
  {
    return vorn::lbfgsb::Ddot(*n, x, *incx, y, *incy);
  }

  __attribute__((visibility("hidden"))) void dcopy_(const int *n, const double *x, const int *incx, double *y,
                                                    const int *incy)
  {
    vorn::lbfgsb::Dcopy(*n, x, *incx, y, *incy);
  }

  __attribute__((visibility("hidden"))) void dscal_(const int *n, const double *alpha, double *x, const int *incx)
  {
    vorn::lbfgsb::Dscal(*n, *alpha, x, *incx);
  }

  __attribute__((visibility("hidden"))) void daxpy_(const int *n, const double *alpha, const double *x,
                                                    const int *incx, double *y, const int *incy)
  {
    vorn::lbfgsb::Daxpy(*n, *alpha, x, *incx, y, *incy);
  }

  // The unnamed last parameter receives the length of uplo; one character is all that is read.
  __attribute__((visibility("hidden"))) void dpotrf_(const char *uplo, const int *n, double *a, const int *lda,
                                                     int *info, std::size_t)
  {
    vorn::lbfgsb::Dpotrf(*uplo, *n, a, *lda, *info);
  }

  __attribute__((visibility("hidden"))) void dtrtrs_(const char *uplo, const char *trans, const char *diag,
                                                     const int *n, const int *nrhs, const double *a, const int *lda,
                                                     double *b, const int *ldb, int *info, std::size_t, std::size_t,
                                                     std::size_t)
  {
    vorn::lbfgsb::Dtrtrs(*uplo, *trans, *diag, *n, *nrhs, a, *lda, b, *ldb, *info);
  }
}
