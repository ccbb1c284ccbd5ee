/*
 * Checks the conversion between NRRD header text and b-values, gradients and measurement frames,
 * in both directions. Formatting and parsing run under a decimal-comma locale where there is one,
 * because header text must use a point everywhere. Refusal turns a thrown exception into its
 * description, so one expression can check both that bad input is refused and what the message
 * says. The last test covers the step after parsing, in which gradients collected in any order are
 * put into volume order.
 */
#include "vornDiffusionImageNrrdHeader.h"
#include "vornDiffusionTestSupport.h"
#include "vornException.h"
#include "vornLocaleSwitch.h"
#include "vornTestDecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

using H = vorn::DiffusionImageNrrdHeader;

namespace
{
  /** Decimal commas where the machine has such a locale. */
  struct CommaLocale
  {
    std::unique_ptr<vorn::LocaleSwitch> m_Switch;
    CommaLocale()
    {
      // Without such a locale no switch is made, and the test still runs under the current one.
      // The switch is held for as long as this object lives.
      if (const char *name = vorn::testing::DecimalCommaLocale())
        m_Switch = std::make_unique<vorn::LocaleSwitch>(name);
    }
  };

  // Gives the description of a vorn::Exception, or an empty string if f returns normally, so a
  // search for expected text fails on input that was accepted. Exceptions of other types pass
  // through and fail the test.
  std::string Refusal(const std::function<void()> &f)
  {
    try
    {
      f();
    }
    catch (const vorn::Exception &e)
    {
      return e.GetDescription();
    }
    return "";
  }
} // namespace

TEST(DiffusionImageNrrdHeader, FormatsSixDecimalsWhateverTheLocaleAndSize)
{
  CommaLocale comma;
  EXPECT_EQ(H::GradientKey(0), "DWMRI_gradient_0000");
  EXPECT_EQ(H::GradientKey(9999), "DWMRI_gradient_9999");
  // Four digits are the minimum width, not a limit: the index 10000 gets five and is not cut.
  EXPECT_EQ(H::GradientKey(10000), "DWMRI_gradient_10000");
  EXPECT_EQ(H::FormatBValue(1000), "1000.000000");
  EXPECT_EQ(H::FormatGradient(vorn::GradientDirectionType(1, 0, -0.5)), "1.000000 0.000000 -0.500000");
  EXPECT_EQ(H::FormatMeasurementFrame(vorn::testing::Identity()),
            " (1.000000,0.000000,0.000000) (0.000000,1.000000,0.000000) (0.000000,0.000000,1.000000)");
  vorn::MeasurementFrameType huge = vorn::testing::Identity();
  // In fixed notation 1e300 takes 301 digits, the point and six decimals, 308 characters in all,
  // so two such entries alone pass 600. With its digits kept in full it parses back to exactly the
  // same double.
  huge(0, 0) = 1e300;
  huge(1, 1) = -1e300;
  const std::string text = H::FormatMeasurementFrame(huge);
  EXPECT_GT(text.size(), 512u) << "longer than any fixed buffer";
  vorn::MeasurementFrameType back;
  ASSERT_TRUE(H::ParseMeasurementFrame("measurement frame", text, back));
  EXPECT_EQ(back(0, 0), 1e300);
}

TEST(DiffusionImageNrrdHeader, GradientIndexIsTheNumberEndingTheKey)
{
  EXPECT_TRUE(H::IsGradientKey("DWMRI_gradient_0001"));
  EXPECT_TRUE(H::IsGradientKey("xDWMRI_gradient_0001"));
  EXPECT_FALSE(H::IsGradientKey("DWMRI_b-value"));
  EXPECT_EQ(H::ParseGradientIndex("DWMRI_gradient_10000"), 10000u);
  EXPECT_EQ(H::ParseGradientIndex("DWMRI_gradient_7"), 7u);
  EXPECT_EQ(H::ParseGradientIndex("old_DWMRI_gradient_0012"), 12u);
  // In turn: no number part, an empty one, trailing text, a sign, and a value beyond 32 bits. A
  // plain strtoul would accept "-1" by wrapping it to a huge index.
  for (const char *bad : {"DWMRI_gradient", "DWMRI_gradient_", "DWMRI_gradient_12a", "DWMRI_gradient_-1",
                          "DWMRI_gradient_12345678901"})
    EXPECT_NE(Refusal([&] { H::ParseGradientIndex(bad); }).find(bad), std::string::npos) << bad;
}

TEST(DiffusionImageNrrdHeader, RefusesShortOrNonFiniteValues)
{
  CommaLocale comma;
  // Leading blanks, a trailing newline and exponents are accepted, and the point is read as
  // decimal sign despite the locale.
  EXPECT_EQ(H::ParseGradient("k", " 0.5 -1 2e-1\n"), vorn::GradientDirectionType(0.5, -1, 0.2));
  EXPECT_EQ(H::ParseBValue("DWMRI_b-value", " 1000.5"), 1000.5f);
  EXPECT_EQ(H::ParseBValue("DWMRI_b-value", "0"), 0.f);
  // The message is the part that the refusal must contain, either the key or the cause. The
  // b-value 1e300 is finite as a double but beyond the range of float, which ends near 3.4e38.
  const struct
  {
    std::function<void()> call;
    const char *message;
  } cases[] = {
    {[] { H::ParseGradient("DWMRI_gradient_0003", "1 0"); }, "DWMRI_gradient_0003"},
    {[] { H::ParseGradient("DWMRI_gradient_0003", "nan 0 0"); }, "not finite"},
    {[] { H::ParseGradient("DWMRI_gradient_0003", "1 inf 0"); }, "not finite"},
    {[] { H::ParseBValue("DWMRI_b-value", "abc"); }, "DWMRI_b-value"},
    {[] { H::ParseBValue("DWMRI_b-value", ""); }, "no number"},
    {[] { H::ParseBValue("DWMRI_b-value", "-1000"); }, "DWMRI_b-value"},
    {[] { H::ParseBValue("DWMRI_b-value", "nan"); }, "DWMRI_b-value"},
    {[] { H::ParseBValue("DWMRI_b-value", "1e300"); }, "DWMRI_b-value"},
    {[] {
       vorn::MeasurementFrameType m;
       H::ParseMeasurementFrame("measurement frame", "(1,0,0) (0,1,0) (0,0)", m);
     },
     "measurement frame"},
    {[] {
       vorn::MeasurementFrameType m;
       H::ParseMeasurementFrame("measurement frame", "(1,0,0) (0,nan,0) (0,0,1)", m);
     },
     "not finite"},
  };
  for (const auto &c : cases)
    EXPECT_NE(Refusal(c.call).find(c.message), std::string::npos) << c.message;
}

TEST(DiffusionImageNrrdHeader, FrameIsAbsentOnlyWhenEveryMagnitudeIsTiny)
{
  vorn::MeasurementFrameType m = vorn::testing::Identity();
  EXPECT_FALSE(H::ParseMeasurementFrame("f", " (0,0,0) (0,0,0) (0,0,0)", m));
  EXPECT_FALSE(H::ParseMeasurementFrame("f", "(1e-10,0,0)(0,-1e-10,0)(0,0,0)", m));
  EXPECT_EQ(m, vorn::testing::Identity()) << "left untouched";

  // This frame has no positive entry. A check for absence that compared signed entries with a
  // small threshold would drop it, so the magnitudes have to be compared.
  ASSERT_TRUE(H::ParseMeasurementFrame("f", " ( -1 , 0 , 0 ) ( 0 , -1 , 0 ) ( 0 , 0 , -1 ) \n", m));
  EXPECT_EQ(m, -vorn::testing::Identity());
  ASSERT_TRUE(H::ParseMeasurementFrame("f", "(0,-1,0) (-1,0,0) (0,0,-1)", m));
  EXPECT_EQ(m(0, 1), -1);
  EXPECT_EQ(m(1, 0), -1);
  EXPECT_EQ(m(2, 2), -1);

  vorn::MeasurementFrameType field;
  ASSERT_TRUE(H::MeasurementFrameFromField({{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}, field));
  EXPECT_EQ(field, m) << "vector k is row k";
  EXPECT_EQ(H::MeasurementFrameToField(m), (std::vector<std::vector<double>>{{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}));
  EXPECT_FALSE(H::MeasurementFrameFromField({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, field));
  // Two vectors, the second with only two components: a malformed field is refused, not treated as
  // an absent frame.
  EXPECT_FALSE(Refusal([&] { H::MeasurementFrameFromField({{1, 0, 0}, {0, 1}}, field); }).empty());
}

TEST(DiffusionImageNrrdHeader, GradientsAreOrderedByIndexCoveringEveryVolumeOnce)
{
  using G = vorn::GradientDirectionType;
  auto ordered = H::OrderGradients({{2, G(0, 0, 1)}, {0, G(1, 0, 0)}, {1, G(0, 1, 0)}}, 3, "f.nrrd");
  ASSERT_EQ(ordered->size(), 3u);
  EXPECT_EQ(ordered->ElementAt(0), G(1, 0, 0));
  EXPECT_EQ(ordered->ElementAt(2), G(0, 0, 1));

  // The number of entries matches the volumes here, so only a check of the indices themselves can
  // find the repeated 0.
  const std::string duplicate = Refusal([] { H::OrderGradients({{0, G()}, {0, G()}}, 2, "f.nrrd"); });
  EXPECT_NE(duplicate.find("f.nrrd"), std::string::npos);
  EXPECT_NE(duplicate.find("twice"), std::string::npos);
  const std::string missing = Refusal([] { H::OrderGradients({{0, G()}}, 2, "f.nrrd"); });
  EXPECT_NE(missing.find("1 gradient keys for 2 volumes"), std::string::npos) << missing;
  // For two volumes the valid indices are 0 and 1. Index 2 is reported as out of range whether the
  // number of entries fits, as here, or is one too many, as below.
  EXPECT_NE(Refusal([] { H::OrderGradients({{0, G()}, {2, G()}}, 2, "f.nrrd"); }).find("out of range"),
            std::string::npos);
  EXPECT_NE(Refusal([] { H::OrderGradients({{0, G()}, {1, G()}, {2, G()}}, 2, "f.nrrd"); }).find("out of range"),
            std::string::npos);
}
