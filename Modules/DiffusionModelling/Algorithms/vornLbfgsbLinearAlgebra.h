#ifndef vornLbfgsbLinearAlgebra_h
#define vornLbfgsbLinearAlgebra_h

namespace vorn
{
  /** The BLAS and LAPACK routines that the reference L-BFGS-B calls, for the
   *  cases it uses, with the reference implementations' arithmetic in the
   *  reference order (the same bits as Debian's reference libblas and
   *  liblapack). The peak refinement runs thousands of L-BFGS-B problems of
   *  two unknowns per second per thread; on matrices of at most ten rows the
   *  library routines cost more in argument checks, character comparisons and
   *  block-size queries than in arithmetic. The L-BFGS-B archive linked into
   *  this module calls these (see CMakeLists.txt).
   *
   *  Matrices are column-major with a leading dimension, as in Fortran;
   *  indices below count from 0. Arguments are checked as the reference
   *  checks them; where it would report through XERBLA (which ends the
   *  program) the routines here return the same negative info instead. */
  namespace lbfgsb
  {
    double Ddot(int n, const double *x, int incx, const double *y, int incy);
    void Dcopy(int n, const double *x, int incx, double *y, int incy);
    void Dscal(int n, double alpha, double *x, int incx);
    void Daxpy(int n, double alpha, const double *x, int incx, double *y, int incy);

    /** B := alpha * inv(op(A)) * B for the left side only (side 'L'), A
     *  upper or lower triangular: uplo 'U'/'L', trans 'N'/'T'/'C', diag
     *  'N'/'U'. Returns false for a case it does not cover. */
    bool Dtrsm(char uplo, char trans, char diag, int m, int n, double alpha, const double *a, int lda, double *b, int ldb);

    /** C := alpha * A^T A + beta * C on the upper triangle of C (uplo 'U',
     *  trans 'T'), A being k x n. */
    void DsyrkUpperTransposed(int n, int k, double alpha, const double *a, int lda, double beta, double *c, int ldc);

    /** Cholesky factor U^T U of the upper triangle, recursively as LAPACK's
     *  DPOTRF2; info > 0 names the leading minor that is not positive
     *  definite. */
    void Dpotrf2Upper(int n, double *a, int lda, int &info);

    /** DPOTRF for uplo 'U' (anything else gives info -1). The reference
     *  factors matrices below its block size of 64 by DPOTRF2; here every
     *  size is, which for 64 rows or more (never reached by L-BFGS-B, whose
     *  matrices have at most twice its correction count rows) may round
     *  differently from the blocked form. */
    void Dpotrf(char uplo, int n, double *a, int lda, int &info);

    /** DTRTRS: solves op(A) X = B for triangular A after the reference's
     *  checks (info = k when A(k, k) is 0 and diag is 'N'). */
    void Dtrtrs(char uplo, char trans, char diag, int n, int nrhs, const double *a, int lda, double *b, int ldb, int &info);
  } // namespace lbfgsb
} // namespace vorn

#endif
