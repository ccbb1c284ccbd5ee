/*
 * Runs four voxel functors (average ADC, ADC fit, kurtosis fit and bi-exponential fit) on small
 * matrices whose correct predictions are known in closed form. A test first sets the shell
 * b-values and the target b-value as members, then calls the functor with an output matrix, a
 * signal matrix of one row per voxel and one column per shell, and a reference signal of 1000.
 * Column 0 of the output holds the signal predicted at the target. The fits share a base class
 * pointer type, so the same loops check naming, independence of row order and refusal of
 * mismatched sizes.
 */
#include "itkADCAverageFunctor.h"
#include "itkADCFitFunctor.h"
#include "itkBiExpFitFunctor.h"
#include "itkKurtosisFitFunctor.h"

#include "vornTestCaptureStdout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>

namespace
{
  vnl_vector<double> Vector(std::initializer_list<double> values)
  {
    vnl_vector<double> v(values.size());
    unsigned int i = 0;
    for (double x : values)
      v[i++] = x;
    return v;
  }

  /** Rows of noise-free signals of a model, one row per parameter set. */
  vnl_matrix<double> Signals(const vnl_vector<double> &b,
                             const std::vector<std::function<double(double)>> &rows)
  {
    vnl_matrix<double> s(rows.size(), b.size());
    for (unsigned int i = 0; i < rows.size(); ++i)
      for (unsigned int j = 0; j < b.size(); ++j)
        s(i, j) = rows[i](b[j]);
    return s;
  }

  // With b = 1000, d = 1e-3 and k = 0.8 the exponent is 0.8 / 6 - 1 = -0.867, a signal of about
  // 420. At b = 0 the signal is 1000, the reference the tests pass to the functors.
  double Kurtosis(double b, double d, double k) { return 1000 * std::exp(b * b * d * d * k / 6 - b * d); }
  // The weights f and 1 - f add up to 1, so this model also starts at 1000 for b = 0.
  double BiExp(double b, double d1, double d2, double f)
  {
    return 1000 * (f * std::exp(-b * d1) + (1 - f) * std::exp(-b * d2));
  }
} // namespace

TEST(DWIVoxelFunctor, NamesAndDefaults)
{
  // The smart pointer returned by New() is a temporary, so each pair has to hold a smart pointer
  // of its own; a raw pointer would dangle after this statement.
  const std::pair<itk::DWIVoxelFunctor::Pointer, const char *> functors[] = {
    {itk::ADCAverageFunctor::New().GetPointer(), "ADCAverageFunctor"},
    {itk::ADCFitFunctor::New().GetPointer(), "ADCFitFunctor"},
    {itk::KurtosisFitFunctor::New().GetPointer(), "KurtosisFitFunctor"},
    {itk::BiExpFitFunctor::New().GetPointer(), "BiExpFitFunctor"}};
  for (const auto &f : functors)
  {
    EXPECT_STREQ(f.first->GetNameOfClass(), f.second);
    EXPECT_EQ(f.first->m_TargetBValue, 0.0);
    EXPECT_EQ(f.first->m_ShellBValues.size(), 0u);
  }
}

TEST(DWIVoxelFunctor, AverageAdcPredictsTheTargetShell)
{
  auto functor = itk::ADCAverageFunctor::New();
  functor->m_ShellBValues = Vector({1000, 2000});
  functor->m_TargetBValue = 3000;
  vnl_matrix<double> signal(2, 2);
  // Both shells give the same ADC of 1e-3, since the logarithm falls by 1 per 1000 of b. At the
  // target 3000 that predicts 1000 * exp(-3), about 49.8.
  signal(0, 0) = 1000 * std::exp(-1.0), signal(0, 1) = 1000 * std::exp(-2.0);
  signal(1, 0) = 0.0, signal(1, 1) = 500.0; // a zero signal: infinite ADC, predicted 0
  // Prefilled with -1, so an element the functor leaves unwritten cannot pass for the expected 0.
  vnl_matrix<double> out(2, 2, -1.0);
  functor->operator()(out, signal, 1000.0);
  EXPECT_NEAR(out(0, 0), 1000 * std::exp(-3.0), 1e-9);
  EXPECT_NEAR(out(0, 1), 0.0, 1e-9);
  EXPECT_EQ(out(1, 0), 0.0);
}

TEST(DWIVoxelFunctor, FitsReproduceNoiseFreeModels)
{
  const vnl_vector<double> b = Vector({500, 1000, 2000, 3000});
  // The target lies between two shells, so returning a measured column would not pass.
  const double target = 1500;
  auto kurtosis = itk::KurtosisFitFunctor::New();
  kurtosis->m_ShellBValues = b;
  kurtosis->m_TargetBValue = target;
  const double kRows[][2] = {{1.0e-3, 0.8}, {0.8e-3, 0.6}, {1.2e-3, 1.0}};
  std::vector<std::function<double(double)>> rows;
  for (const auto &p : kRows)
    rows.push_back([p](double bv) { return Kurtosis(bv, p[0], p[1]); });
  vnl_matrix<double> out(3, 2);
  kurtosis->operator()(out, Signals(b, rows), 1000.0);
  // Dividing by the model value makes the tolerance relative: a prediction near 300 may be off by
  // 0.3.
  for (unsigned int i = 0; i < 3; ++i)
    EXPECT_NEAR(out(i, 0) / Kurtosis(target, kRows[i][0], kRows[i][1]), 1.0, 1e-3) << "kurtosis row " << i;

  auto biexp = itk::BiExpFitFunctor::New();
  biexp->m_ShellBValues = b;
  biexp->m_TargetBValue = target;
  const double bRows[][3] = {{0.7e-3, 0.009, 0.7}, {0.5e-3, 0.008, 0.65}, {0.9e-3, 0.010, 0.75}};
  // Without the clear, Signals would return the three kurtosis rows ahead of the bi-exponential
  // ones.
  rows.clear();
  for (const auto &p : bRows)
    rows.push_back([p](double bv) { return BiExp(bv, p[0], p[1], p[2]); });
  out.set_size(3, 2);
  biexp->operator()(out, Signals(b, rows), 1000.0);
  for (unsigned int i = 0; i < 3; ++i)
    EXPECT_NEAR(out(i, 0) / BiExp(target, bRows[i][0], bRows[i][1], bRows[i][2]), 1.0, 1e-3) << "bi-exp row " << i;
}

TEST(DWIVoxelFunctor, RowsAreFittedIndependentlyOfTheirOrder)
{
  const vnl_vector<double> b = Vector({500, 1000, 2000, 3000});
  // The second row scales another decay and adds an offset of 5, so the two rows lead to different
  // fits and anything carried over from one row to the next would show.
  vnl_matrix<double> forward = Signals(b,
                                       {[](double bv) { return BiExp(bv, 0.7e-3, 0.009, 0.7); },
                                        [](double bv) { return 0.9 * BiExp(bv, 2e-3, 0.02, 0.3) + 5; }});
  vnl_matrix<double> backward(2, b.size());
  backward.set_row(0, forward.get_row(1));
  backward.set_row(1, forward.get_row(0));

  for (itk::DWIVoxelFunctor::Pointer f : {itk::DWIVoxelFunctor::Pointer(itk::KurtosisFitFunctor::New()),
                                          itk::DWIVoxelFunctor::Pointer(itk::BiExpFitFunctor::New())})
  {
    f->m_ShellBValues = b;
    f->m_TargetBValue = 2500;
    vnl_matrix<double> a(2, 2), c(2, 2);
    (*f)(a, forward, 1000.0);
    (*f)(c, backward, 1000.0);
    // The comparison is exact, not within a tolerance: a row has to be fitted from the same
    // starting state wherever it stands in the matrix.
    EXPECT_EQ(a.get_row(0), c.get_row(1)) << f->GetNameOfClass();
    EXPECT_EQ(a.get_row(1), c.get_row(0)) << f->GetNameOfClass();
  }
}

TEST(DWIVoxelFunctor, AdcFitPrintsOneLinePerRow)
{
  auto functor = itk::ADCFitFunctor::New();
  functor->m_ShellBValues = Vector({1000, 2000});
  functor->m_TargetBValue = 3000;
  vnl_matrix<double> signal(1, 2);
  signal(0, 0) = 1000 * std::exp(-1.0), signal(0, 1) = 1000 * std::exp(-2.0);
  vnl_matrix<double> out(1, 2);
  std::string text;
  {
    // The inner block ends the capture before the checks below, whose own messages go to standard
    // output.
    vorn::testing::CaptureStdout capture;
    (*functor)(out, signal, 1000.0);
    text = capture.Stop();
  }
  // Copies the format of a fresh stream, so that flags or precision set on std::cout during the
  // call do not affect later output.
  std::cout.copyfmt(std::ios(nullptr));
  EXPECT_NEAR(out(0, 0), 1000 * std::exp(-3.0), 1e-3);
  // The first field is the ADC with its last digit left open, the third is any number, and the
  // last two are the input signals 1000 * exp(-1) and 1000 * exp(-2). regex_match covers the whole
  // text, so a second line would fail.
  EXPECT_TRUE(std::regex_match(
    text, std::regex("1\\.0000[0-9]e-03,1\\.00000e\\+03,[0-9.e+-]+,3\\.67879e\\+02,1\\.35335e\\+02\n")))
    << text;
}

TEST(DWIVoxelFunctor, SizeMismatchesThrowBeforeWriting)
{
  const vnl_matrix<double> signal(3, 2, 500.0);
  struct Case
  {
    const char *what;
    unsigned int rows, cols;
    vnl_vector<double> b;
    vnl_matrix<double> signal;
  };
  // The first four cases each break one size. In the last one the b-values and the signal columns
  // agree at zero, and the call must still be refused.
  const Case cases[] = {{"too few rows", 2, 2, Vector({1000, 2000}), signal},
                        {"one column", 3, 1, Vector({1000, 2000}), signal},
                        {"b-values short", 3, 2, Vector({1000}), signal},
                        {"b-values long", 3, 2, Vector({1000, 2000, 3000}), signal},
                        {"no shell", 3, 2, vnl_vector<double>(), vnl_matrix<double>(3, 0)}};
  for (itk::DWIVoxelFunctor::Pointer f :
       {itk::DWIVoxelFunctor::Pointer(itk::ADCAverageFunctor::New()),
        itk::DWIVoxelFunctor::Pointer(itk::ADCFitFunctor::New()),
        itk::DWIVoxelFunctor::Pointer(itk::KurtosisFitFunctor::New()),
        itk::DWIVoxelFunctor::Pointer(itk::BiExpFitFunctor::New())})
    for (const auto &c : cases)
    {
      f->m_ShellBValues = c.b;
      vnl_matrix<double> out(c.rows, c.cols, -7.0);
      EXPECT_THROW((*f)(out, c.signal, 1000.0), itk::ExceptionObject) << f->GetNameOfClass() << ": " << c.what;
      // An output still filled with -7 shows that the sizes are checked before the first write.
      EXPECT_EQ(out, vnl_matrix<double>(c.rows, c.cols, -7.0)) << f->GetNameOfClass() << ": " << c.what;
    }
}
