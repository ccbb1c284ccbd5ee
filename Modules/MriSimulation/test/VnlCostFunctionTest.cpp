// The fiber weight cost: value and gradient of every regulariser.
#include "VnlCostFunction.h"
#include "vornTestCapturingLogBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{
  /** A cost on the system A, b, with the given regulariser, groups and λ. */
  struct CostSetup
  {
    // The linear system keeps references to its matrix and right-hand side, so the struct owns
    // copies: the tests pass temporaries that die after the constructor call. Declared before the
    // system, A and b also outlive it on destruction.
    vnl_sparse_matrix<double> A;
    vnl_vector<double> b;
    std::unique_ptr<vnl_sparse_matrix_linear_system<double>> system;
    VnlCostFunction cost;

    CostSetup(const vnl_sparse_matrix<double> &a,
              const vnl_vector<double> &rhs,
              VnlCostFunction::REGU regu,
              double lambda,
              const std::vector<unsigned int> &groups = {})
        : A(a), b(rhs), cost(a.cols())
    {
      // This must take the members A and b, not the parameters a and rhs, which may be gone when
      // the cost is evaluated.
      system = std::make_unique<vnl_sparse_matrix_linear_system<double>>(A, b);
      cost.PrepareSystem(system.get(), A, b, regu, groups);
      cost.m_Lambda = lambda;
    }
  };

  /** The analytic gradient of VOXEL_VARIANCE: (2/R) A^T r + 2 λ h / N. */
  vnl_vector<double> VoxelVarianceGradient(vnl_sparse_matrix<double> A,
                                           const vnl_vector<double> &b,
                                           const vnl_vector<double> &x,
                                           double lambda)
  {
    vnl_vector<double> ax;
    A.mult(x, ax);
    const vnl_vector<double> r = ax - b;
    vnl_vector<double> g(x.size(), 0.0);
    vnl_vector<double> h(x.size(), 0.0);
    for (unsigned int k = 0; k < A.rows(); ++k)
    {
      // A row lists only its stored entries as (column, value) pairs, so the mean below runs over
      // the unknowns that reach this row, not over all N.
      const auto &row = A.get_row(k);
      for (const auto &e : row)
        g[e.first] += 2.0 / b.size() * e.second * r[k];
      double mean = 0;
      for (const auto &e : row)
        mean += x[e.first];
      mean /= row.size();
      for (const auto &e : row)
      {
        const double xc = x[e.first];
        // Half the derivative of (e^x - e^mean)^2 above the mean and of (x - mean)^2 below it,
        // with the mean held constant. The factor 2 follows in the return line.
        h[e.first] += xc > mean ? (std::exp(xc) - std::exp(mean)) * std::exp(xc) : xc - mean;
      }
    }
    return g + 2 * lambda * h / double(x.size());
  }
} // namespace

// Compares gradf with central differences of f for each regulariser, at three λ and with and
// without groups. VOXEL_VARIANCE is compared with the analytic formula instead, because a
// difference in x would move the row mean that the formula holds constant.
TEST(VnlCostFunction, GradientMatchesValueForEveryRegulariser)
{
  std::mt19937 random(7);
  // The lower limit keeps weights away from 0, where the absolute value in a lasso term has a kink
  // that a central difference cannot follow.
  std::uniform_real_distribution<double> uniform(0.2, 1.5);
  const unsigned int rows = 12, unknowns = 5;
  vnl_sparse_matrix<double> A(rows, unknowns);
  vnl_vector<double> b(rows);
  for (unsigned int r = 0; r < rows; ++r)
  {
    b[r] = uniform(random);
    // Leaves a regular pattern of holes so that rows reach different unknowns: row 0 stores
    // columns 1, 2 and 4, row 1 columns 0, 2 and 3. No row ends up empty.
    for (unsigned int c = 0; c < unknowns; ++c)
      if ((r + 2 * c) % 3 != 0)
        A(r, c) = uniform(random);
  }
  const std::vector<VnlCostFunction::REGU> types = {VnlCostFunction::MSM,
                                                    VnlCostFunction::VARIANCE,
                                                    VnlCostFunction::LASSO,
                                                    VnlCostFunction::VOXEL_VARIANCE,
                                                    VnlCostFunction::GROUP_LASSO,
                                                    VnlCostFunction::GROUP_VARIANCE,
                                                    VnlCostFunction::NONE};
  for (const auto regu : types)
    for (const double lambda : {0.1, 1.0, 7.0})
      for (const bool grouped : {true, false})
      {
        // The sizes 2 and 3 add up to the 5 unknowns, as the cost requires of groups.
        CostSetup setup(A, b, regu, lambda, grouped ? std::vector<unsigned int>{2, 3} : std::vector<unsigned int>{});
        vnl_vector<double> x(unknowns);
        for (unsigned int i = 0; i < unknowns; ++i)
          x[i] = uniform(random);
        vnl_vector<double> g;
        setup.cost.gradf(x, g);
        ASSERT_EQ(g.size(), unknowns);
        if (regu == VnlCostFunction::VOXEL_VARIANCE)
        {
          const vnl_vector<double> expected = VoxelVarianceGradient(A, b, x, lambda);
          for (unsigned int i = 0; i < unknowns; ++i)
            EXPECT_NEAR(g[i], expected[i], 1e-9 * (1 + std::fabs(expected[i])));
          continue;
        }
        for (unsigned int i = 0; i < unknowns; ++i)
        {
          // A larger step adds truncation error, a smaller one more rounding error in the
          // difference of two close values. The tolerance below is therefore wider than the 1e-9
          // used for the analytic formula.
          const double step = 1e-6;
          vnl_vector<double> up = x, down = x;
          up[i] += step;
          down[i] -= step;
          const double numeric = (setup.cost.f(up) - setup.cost.f(down)) / (2 * step);
          EXPECT_NEAR(g[i], numeric, 1e-5 * (1 + std::fabs(numeric)))
              << "regulariser " << regu << " lambda " << lambda << " grouped " << grouped << " unknown " << i;
        }
      }
}

// Checks values small enough to work out by hand. The right-hand sides make the residual vanish,
// so only the regulariser contributes.
TEST(VnlCostFunction, ClosedFormValues)
{
  // One row reached by both unknowns.
  vnl_sparse_matrix<double> A(1, 2);
  A(0, 0) = 1;
  A(0, 1) = 1;
  vnl_vector<double> g;

  {
    // MSM, λ 1, x (1, 1), zero residual.
    CostSetup setup(A, vnl_vector<double>(1, 2.0), VnlCostFunction::MSM, 1.0);
    const vnl_vector<double> x(2, 1.0);
    // The penalty is 10000 times the mean square of the weights, 10000 * (1 + 1) / 2. Its
    // derivative for one weight is 10000 * 2 * 1 / 2, again 10000.
    EXPECT_DOUBLE_EQ(setup.cost.f(x), 10000);
    setup.cost.gradf(x, g);
    EXPECT_DOUBLE_EQ(g[0], 10000);
    EXPECT_DOUBLE_EQ(g[1], 10000);
  }
  {
    // VOXEL_VARIANCE, x (1, 0): the row mean is 0.5; zero residual.
    CostSetup setup(A, vnl_vector<double>(1, 1.0), VnlCostFunction::VOXEL_VARIANCE, 1.0);
    vnl_vector<double> x(2);
    x[0] = 1;
    x[1] = 0;
    // The weight above the mean counts by its exponential distance, e - e^0.5 = 1.07, and the one
    // below by its plain distance, 0.5. The cost is thus (1.144 + 0.25) / 2 = 0.697.
    const double d0 = std::exp(1.0) - std::exp(0.5);
    EXPECT_NEAR(setup.cost.f(x), (d0 * d0 + 0.25) / 2, 1e-12);
    setup.cost.gradf(x, g);
    EXPECT_NEAR(g[0], 2 * d0 * std::exp(1.0) / 2, 1e-12);
    // The gradient is negative below the mean, so a descent step raises this weight towards the
    // mean.
    EXPECT_NEAR(g[1], 2 * -0.5 / 2, 1e-12);
  }
}

// Covers two edge cases of grouping: a group whose weights are all 0, and group sizes that do not
// add up to the number of unknowns.
TEST(VnlCostFunction, GroupsOfZeroWeightsAndMismatchedSizes)
{
  vnl_sparse_matrix<double> A(1, 4);
  for (unsigned int c = 0; c < 4; ++c)
    A(0, c) = 1;
  vnl_vector<double> x(4, 0.0);
  x[2] = 1;
  x[3] = 2;
  const vnl_vector<double> b(1, 3.0); // zero residual
  {
    // GROUP_LASSO: the all-zero first group adds nothing, not even a NaN.
    CostSetup setup(A, b, VnlCostFunction::GROUP_LASSO, 1.0, {2, 2});
    // The second group contributes the root of its size, √2, times its norm √(1 + 4), divided by
    // the 4 unknowns: 0.79.
    EXPECT_NEAR(setup.cost.f(x), std::sqrt(2.0) * std::sqrt(5.0) / 4, 1e-12);
    vnl_vector<double> g;
    setup.cost.gradf(x, g);
    // The derivative of a norm is x / |x|, which is 0 / 0 for this group, so an exact 0 is
    // expected instead.
    EXPECT_EQ(g[0], 0);
    EXPECT_EQ(g[1], 0);
    EXPECT_NEAR(g[3], std::sqrt(2.0) / 4 * 2 / std::sqrt(5.0), 1e-12);
  }
  {
    // The log capture has to exist before the setup, because PrepareSystem runs inside the
    // CostSetup constructor and reports the mismatch there.
    vorn::testing::CapturingLogBackend log;
    vnl_sparse_matrix<double> two(1, 2);
    two(0, 0) = 1;
    // The sizes add up to 8 while the matrix has 2 columns. The groups are dropped, and the cost
    // stays usable without them.
    CostSetup setup(two, vnl_vector<double>(1, 1.0), VnlCostFunction::GROUP_VARIANCE, 1.0, {3, 5});
    EXPECT_TRUE(setup.cost.m_GroupSizes.empty());
    bool found = false;
    for (const auto &record : log.Records())
      found = found || record.message == "Group sizes do not match number of unknowns (8 vs. 2)";
    EXPECT_TRUE(found);
    // Without groups GROUP_VARIANCE takes the weights uncentred.
    vnl_vector<double> w(2);
    w[0] = 1;
    w[1] = 0.5;
    // The residual is 0 because the second unknown has no matrix entry. Uncentred weights give
    // 10000 * 1.25 / 2 = 6250; centred on their mean 0.75 they would give only 625.
    EXPECT_NEAR(setup.cost.f(w), 10000 * (1 + 0.25) / 2, 1e-9);
  }
}
