// The minimiser against the library's MINPACK lmder, the answer: on each problem both run from the same
// start with the same settings; the points the function is asked at, the result, the counts and every
// work array must be equal bit for bit.
#include "vornMinpackLmder.h"

#include <gtest/gtest.h>
#include <v3p_netlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
  /** A least-squares problem: residuals and their Jacobian (row i, column j at jac[i + j * ld]);
   *  false stops the minimiser. */
  struct Problem
  {
    std::string name;
    int m = 0;
    int n = 0;
    std::vector<double> start;
    std::function<bool(const double *x, double *f)> residuals;
    std::function<bool(const double *x, double *jac, int ld)> jacobian;
    int mode = 1;
    std::vector<double> diag; // mode 2
    int maxfev = 200;
    double ftol = 1e-10, xtol = 1e-10, gtol = 1e-10;
  };

  /** What one run leaves: every argument lmder writes, and each point the function was asked at. */
  struct Run
  {
    int info = 0, nfev = 0, njev = 0;
    std::vector<double> x, fvec, fjac, diag, qtf, wa1, wa2, wa3, wa4;
    std::vector<int> pivots; // 0-based
    std::vector<std::vector<double>> asked;
  };

  Run Allocate(const Problem &p)
  {
    Run r;
    r.x = p.start;
    r.fvec.assign(p.m, 0.0);
    r.fjac.assign(static_cast<std::size_t>(p.m) * p.n, 0.0);
    r.diag = p.mode == 2 ? p.diag : std::vector<double>(p.n, 0.0);
    for (auto *v : {&r.qtf, &r.wa1, &r.wa2, &r.wa3})
      v->assign(p.n, 0.0);
    r.wa4.assign(p.m, 0.0);
    r.pivots.assign(p.n, 0);
    return r;
  }

  bool Evaluate(const Problem &p, Run &run, int iflag, const double *x, double *fvec, double *fjac, int ld)
  {
    run.asked.emplace_back(x, x + p.n);
    run.asked.back().push_back(iflag);
    return iflag == 1 ? p.residuals(x, fvec) : p.jacobian(x, fjac, ld);
  }

  struct LibraryCall
  {
    const Problem *problem;
    Run *run;
  };

  void LibraryFunction(v3p_netlib_integer *, v3p_netlib_integer *, v3p_netlib_doublereal *x,
                       v3p_netlib_doublereal *fvec, v3p_netlib_doublereal *fjac, v3p_netlib_integer *ldfjac,
                       v3p_netlib_integer *iflag, void *userdata)
  {
    auto &call = *static_cast<LibraryCall *>(userdata);
    if (!Evaluate(*call.problem, *call.run, static_cast<int>(*iflag), x, fvec, fjac, static_cast<int>(*ldfjac)))
      *iflag = -1;
  }

  Run RunLibrary(const Problem &p)
  {
    Run r = Allocate(p);
    LibraryCall call{&p, &r};
    v3p_netlib_integer m = p.m, n = p.n, ld = p.m, maxfev = p.maxfev, mode = p.mode, nprint = 0, info = 0, nfev = 0,
                       njev = 0;
    v3p_netlib_doublereal ftol = p.ftol, xtol = p.xtol, gtol = p.gtol, factor = 100;
    std::vector<v3p_netlib_integer> ipvt(p.n, 0);
    v3p_netlib_lmder_(&LibraryFunction, &m, &n, r.x.data(), r.fvec.data(), r.fjac.data(), &ld, &ftol, &xtol, &gtol,
                      &maxfev, r.diag.data(), &mode, &factor, &nprint, &info, &nfev, &njev, ipvt.data(), r.qtf.data(),
                      r.wa1.data(), r.wa2.data(), r.wa3.data(), r.wa4.data(), &call);
    r.info = static_cast<int>(info);
    r.nfev = static_cast<int>(nfev);
    r.njev = static_cast<int>(njev);
    for (int j = 0; j < p.n; ++j)
      r.pivots[j] = ipvt[j] == 0 ? 0 : static_cast<int>(ipvt[j]) - 1;
    return r;
  }

  Run RunOurs(const Problem &p)
  {
    Run r = Allocate(p);
    const auto fcn = [&](int iflag, const double *x, double *fvec, double *fjac, int ld) {
      return Evaluate(p, r, iflag, x, fvec, fjac, ld);
    };
    r.info = vorn::minpack::Lmder(fcn, p.m, p.n, r.x.data(), r.fvec.data(), r.fjac.data(), p.m, p.ftol, p.xtol, p.gtol,
                                  p.maxfev, r.diag.data(), p.mode, 100.0, r.nfev, r.njev, r.pivots.data(), r.qtf.data(),
                                  r.wa1.data(), r.wa2.data(), r.wa3.data(), r.wa4.data());
    return r;
  }

  /** Equal bit for bit, NaN where the other has NaN (the sign a NaN carries depends on the order the
   *  compiler gives a product's or a sum's operands, which both codes leave to it). */
  bool SameBits(double a, double b)
  {
    return std::memcmp(&a, &b, sizeof(double)) == 0 || (std::isnan(a) && std::isnan(b));
  }

  bool SameBits(const std::vector<double> &a, const std::vector<double> &b)
  {
    if (a.size() != b.size())
      return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!SameBits(a[i], b[i]))
        return false;
    return true;
  }

  void ExpectSameRun(const Problem &p)
  {
    SCOPED_TRACE(p.name);
    const Run library = RunLibrary(p);
    const Run ours = RunOurs(p);
    EXPECT_EQ(ours.info, library.info);
    EXPECT_EQ(ours.nfev, library.nfev);
    EXPECT_EQ(ours.njev, library.njev);
    ASSERT_EQ(ours.asked.size(), library.asked.size());
    for (std::size_t k = 0; k < ours.asked.size(); ++k)
      ASSERT_TRUE(SameBits(ours.asked[k], library.asked[k])) << "evaluation " << k;
    const std::pair<const char *, const std::vector<double> Run::*> arrays[] = {
        {"x", &Run::x},     {"fvec", &Run::fvec}, {"fjac", &Run::fjac}, {"diag", &Run::diag}, {"qtf", &Run::qtf},
        {"wa1", &Run::wa1}, {"wa2", &Run::wa2},   {"wa3", &Run::wa3},   {"wa4", &Run::wa4}};
    for (const auto &array : arrays)
      EXPECT_TRUE(SameBits(ours.*array.second, library.*array.second)) << array.first;
    // The library leaves its pivots unset when it refuses the input.
    if (library.nfev > 0)
    {
      EXPECT_EQ(ours.pivots, library.pivots);
    }
  }

  /** S0 exp(-b D + b^2 D^2 K / 6) fitted to measurements s: residuals and Jacobian in plain form, with
   *  optionally the squared residual (as the kurtosis fit minimises) and a scale of the residuals. */
  Problem SignalDecay(std::string name, std::vector<double> b, std::vector<double> s, bool squared, double scale,
                      std::vector<double> start)
  {
    Problem p;
    p.name = std::move(name);
    p.m = static_cast<int>(b.size());
    p.n = static_cast<int>(start.size());
    p.start = std::move(start);
    const int n = p.n;
    const auto model = [b, n](const double *x, int i, double *g) {
      const double s0 = n == 3 ? x[2] : 1.0;
      const double e = std::exp(-b[i] * x[0] + b[i] * b[i] * x[0] * x[0] * x[1] / 6);
      if (g)
      {
        g[0] = s0 * e * (b[i] * b[i] * x[0] * x[1] / 3 - b[i]);
        g[1] = s0 * e * (b[i] * b[i] * x[0] * x[0] / 6);
        if (n == 3)
          g[2] = e;
      }
      return s0 * e;
    };
    p.residuals = [=](const double *x, double *f) {
      for (std::size_t i = 0; i < s.size(); ++i)
      {
        const double r = s[i] - model(x, static_cast<int>(i), nullptr);
        f[i] = scale * (squared ? r * r : r);
      }
      return true;
    };
    p.jacobian = [=](const double *x, double *jac, int ld) {
      for (std::size_t i = 0; i < s.size(); ++i)
      {
        double g[3];
        const double r = s[i] - model(x, static_cast<int>(i), g);
        for (int j = 0; j < n; ++j)
          jac[i + static_cast<std::size_t>(j) * ld] = scale * (squared ? -2 * r * g[j] : -g[j]);
      }
      return true;
    };
    return p;
  }

  std::vector<double> Shells(std::mt19937 &random, int count)
  {
    std::vector<double> b;
    std::uniform_int_distribution<int> shell(0, 3);
    for (int i = 0; i < count; ++i)
      b.push_back(i < 2 ? 0.0 : 700.0 * shell(random));
    return b;
  }

  std::vector<double> Measured(std::mt19937 &random, const std::vector<double> &b, double s0, double noise)
  {
    std::uniform_real_distribution<double> d(0.0004, 0.003), k(0.0, 2.0);
    std::normal_distribution<double> e(0.0, noise);
    const double D = d(random), K = k(random);
    std::vector<double> s;
    for (double bi : b)
      s.push_back(s0 * std::exp(-bi * D + bi * bi * D * D * K / 6) + e(random));
    return s;
  }
} // namespace

TEST(MinpackLmder, MachineConstantsAreTheLibrarys)
{
  for (const auto &[which, value] :
       {std::pair<v3p_netlib_integer, double>{1, vorn::minpack::MachineEpsilon}, {2, vorn::minpack::SmallestMagnitude}})
  {
    v3p_netlib_integer i = which;
    EXPECT_EQ(v3p_netlib_dpmpar_(&i), value) << "dpmpar(" << which << ")";
  }
}

TEST(MinpackLmder, NormsEqualTheLibrarysInEveryRange)
{
  // Middle-range vectors take the plain sum; zeros, tiny, huge, infinite and NaN components the
  // three-range algorithm, alone or mixed.
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::vector<double>> vectors = {
      {},          {0.0},          {-0.0, 0.0},          {3.0, -4.0},         {1e-25, 3e-21, 0.0},
      {1e-25, 1.0}, {2e19, 1e-3},  {2e19, -3e19, 1e-30}, {1e300, 1e300},      {inf, 1.0},
      {nan, 1.0},  {1.0, nan},     {1e-320, 5e-324},     {6.5e18, 6.5e18, 1.0}, {-1e-19, 2.0, 1e10},
      {2e19, 3e19, 5e19, 7e19, 4e19}, {1e-25, 3e-25, 7e-25, 2e-24, 1e-24}};
  for (const auto &v : vectors)
  {
    v3p_netlib_integer n = static_cast<v3p_netlib_integer>(v.size());
    std::vector<double> copy = v;
    const double library = v3p_netlib_enorm_(&n, copy.data());
    const double ours = vorn::minpack::Enorm(static_cast<int>(v.size()), v.data());
    EXPECT_TRUE(SameBits(ours, library)) << "size " << v.size() << ": " << ours << " against " << library;
  }
}

TEST(MinpackLmder, MinimisesAsTheLibraryBitForBit)
{
  std::vector<Problem> problems;
  std::mt19937 random(20261229);
  // The kurtosis fit's shape: squared residuals of S0-normalised or absolute signals, with and
  // without S0 as an unknown, many measurements or barely more than unknowns.
  for (int trial = 0; trial < 60; ++trial)
  {
    const int count = trial % 3 == 0 ? 3 + trial % 5 : 20 + trial % 50;
    const std::vector<double> b = Shells(random, count);
    const bool withS0 = trial % 2 == 1;
    const double s0 = withS0 ? 1000.0 : 1.0;
    const std::vector<double> s = Measured(random, b, s0, trial % 4 == 0 ? 0.0 : 0.02 * s0);
    std::vector<double> start = {0.001, 1.0};
    if (withS0)
      start.push_back(900.0);
    problems.push_back(SignalDecay("decay " + std::to_string(trial), b, s, trial % 5 != 0, 1.0, start));
  }
  // Residuals scaled into enorm's small and large ranges.
  {
    const std::vector<double> b = Shells(random, 30);
    const std::vector<double> s = Measured(random, b, 1.0, 0.01);
    problems.push_back(SignalDecay("tiny residuals", b, s, false, 1e-24, {0.001, 1.0}));
    problems.push_back(SignalDecay("huge residuals", b, s, false, 1e22, {0.001, 1.0}));
  }
  // A zero column: the third unknown does nothing (scaled by one, never pivoted ahead).
  {
    Problem p = SignalDecay("no effect", Shells(random, 25), std::vector<double>(25, 0.5), false, 1.0, {0.001, 1.0});
    auto residuals = p.residuals;
    auto jacobian = p.jacobian;
    p.n = 3;
    p.start = {0.001, 1.0, 7.0};
    p.jacobian = [jacobian, m = p.m](const double *x, double *jac, int ld) {
      jacobian(x, jac, ld);
      for (int i = 0; i < m; ++i)
        jac[i + 2 * ld] = 0;
      return true;
    };
    problems.push_back(p);
  }
  // Two unknowns that act only through their sum: a rank-deficient Jacobian.
  {
    Problem p;
    p.name = "rank deficient";
    p.m = 4;
    p.n = 2;
    p.start = {3.0, -1.0};
    p.residuals = [](const double *x, double *f) {
      const double t = x[0] + x[1];
      for (int i = 0; i < 4; ++i)
        f[i] = std::exp(0.3 * i * t) - (1 + i);
      return true;
    };
    p.jacobian = [](const double *x, double *jac, int ld) {
      const double t = x[0] + x[1];
      for (int i = 0; i < 4; ++i)
        jac[i] = jac[i + ld] = 0.3 * i * std::exp(0.3 * i * t);
      return true;
    };
    problems.push_back(p);
  }
  // Rosenbrock's valley (m = n), in mode 2 with given scales and with few evaluations allowed.
  {
    Problem p;
    p.name = "rosenbrock";
    p.m = 2;
    p.n = 2;
    p.start = {-1.2, 1.0};
    p.residuals = [](const double *x, double *f) {
      f[0] = 10 * (x[1] - x[0] * x[0]);
      f[1] = 1 - x[0];
      return true;
    };
    p.jacobian = [](const double *x, double *jac, int ld) {
      jac[0] = -20 * x[0];
      jac[1] = -1;
      jac[ld] = 10;
      jac[ld + 1] = 0;
      return true;
    };
    problems.push_back(p);
    p.name = "rosenbrock, mode 2";
    p.mode = 2;
    p.diag = {1.0, 0.25};
    problems.push_back(p);
    p.name = "rosenbrock, 5 evaluations";
    p.mode = 1;
    p.maxfev = 5;
    problems.push_back(p);
  }
  // A residual that is no number away from the start, and a function that stops the minimiser.
  {
    const std::vector<double> b = Shells(random, 12);
    Problem p = SignalDecay("not a number", b, Measured(random, b, 1.0, 0.01), true, 1.0, {0.001, 1.0});
    auto residuals = p.residuals;
    p.residuals = [residuals](const double *x, double *f) {
      residuals(x, f);
      if (x[0] != 0.001)
        f[3] = std::numeric_limits<double>::quiet_NaN();
      return true;
    };
    problems.push_back(p);
    p.name = "no number at the start";
    p.residuals = [residuals](const double *x, double *f) {
      residuals(x, f);
      f[0] = std::numeric_limits<double>::quiet_NaN();
      return true;
    };
    problems.push_back(p);
    p = SignalDecay("Jacobian no number", b, Measured(random, b, 1.0, 0.01), true, 1.0, {0.001, 1.0});
    auto jacobian = p.jacobian;
    p.jacobian = [jacobian](const double *x, double *jac, int ld) {
      jacobian(x, jac, ld);
      if (x[0] != 0.001)
        jac[ld + 5] = std::numeric_limits<double>::quiet_NaN();
      return true;
    };
    problems.push_back(p);
    p = SignalDecay("stopped", b, Measured(random, b, 1.0, 0.01), true, 1.0, {0.001, 1.0});
    residuals = p.residuals;
    p.residuals = [residuals](const double *x, double *f) { return residuals(x, f) && x[0] == 0.001; };
    problems.push_back(p);
  }
  // Input MINPACK refuses: no evaluation, info 0.
  {
    Problem p = problems.front();
    p.name = "maxfev 0";
    p.maxfev = 0;
    problems.push_back(p);
    p.name = "mode 2 without scales";
    p.mode = 2;
    p.maxfev = 100;
    p.diag.assign(p.n, 0.0);
    problems.push_back(p);
  }
  for (const Problem &p : problems)
    ExpectSameRun(p);
}
