/*
 * Feeds short method file texts to BrukerMethodFile::Parse, which returns the gradient directions
 * and sets the reference to the largest b-value. The tests cover the scaling of directions, values
 * split over lines, and input that must be refused with an exception.
 */
#include "vornBrukerMethodFile.h"
#include "vornException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using vorn::BrukerMethodFile;

// Each vector is brought to unit length and then scaled by the square root of b over the
// reference: b = 1000 of 2000 gives sqrt(0.5), and (0, 2, 0) at b = 2000 ends with length 1.
TEST(BrukerMethodFile, ScalesDirectionsBySquareRootOfRelativeBValue)
{
  std::istringstream text("##$PVM_SomethingElse=( 2 )\n"
                          "##$PVM_DwEffBval=( 3 )\n"
                          "0 1000 2000\n"
                          "##$PVM_DwGradVec=( 3, 3 )\n"
                          "0 0 0 1 0 0 0 2 0\n"
                          "##$PVM_Other=7\n");
  double reference = 0;
  auto g = BrukerMethodFile::Parse(text, reference);
  EXPECT_EQ(reference, 2000);
  ASSERT_EQ(g->size(), 3u);
  EXPECT_EQ(g->ElementAt(0), vorn::GradientDirectionType(0, 0, 0));
  EXPECT_NEAR(g->ElementAt(1)[0], std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(g->ElementAt(2)[1], 1, 1e-12);
  EXPECT_NEAR(g->ElementAt(2).magnitude(), 1, 1e-12);
}

TEST(BrukerMethodFile, ValuesSpreadOverLinesAreGathered)
{
  // The directions come before the b-values here, so neither may depend on the other having been
  // read.
  std::istringstream text("##$PVM_DwGradVec=( 2, 3 )\n"
                          "1 0 0\n"
                          "0 1 0\n"
                          "##$PVM_DwEffBval=( 2 )\n"
                          "500\n"
                          "1000\n");
  double reference = 0;
  auto g = BrukerMethodFile::Parse(text, reference);
  EXPECT_EQ(reference, 1000);
  ASSERT_EQ(g->size(), 2u);
  EXPECT_NEAR(g->ElementAt(0)[0], std::sqrt(0.5), 1e-12);
}

TEST(BrukerMethodFile, RefusesMismatchedOrBadValues)
{
  // The message need only contain the given text, so wording around it may change.
  auto refuse = [](const std::string &body, const std::string &message) {
    std::istringstream text(body);
    double reference = 0;
    try
    {
      BrukerMethodFile::Parse(text, reference);
      ADD_FAILURE() << "accepted: " << body;
    }
    catch (const vorn::Exception &e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find(message), std::string::npos) << e.GetDescription();
    }
  };
  // Thirty b-values against 29 directions: each list is well formed, only the counts disagree.
  std::string thirty = "##$PVM_DwEffBval=( 30 )\n";
  for (int i = 0; i < 30; ++i)
    thirty += "1000\n";
  thirty += "##$PVM_DwGradVec=( 29, 3 )\n";
  for (int i = 0; i < 29; ++i)
    thirty += "1 0 0\n";
  refuse(thirty, "No valid gradient information found.");
  refuse("", "No valid gradient information found.");
  refuse("##$PVM_DwEffBval=( 1 )\nabc\n##$PVM_DwGradVec=( 1, 3 )\n1 0 0\n", "abc");
  refuse("##$PVM_DwEffBval=( 1 )\nnan\n##$PVM_DwGradVec=( 1, 3 )\n1 0 0\n", "nan");
  refuse("##$PVM_DwEffBval=( 1 )\n-5\n##$PVM_DwGradVec=( 1, 3 )\n1 0 0\n", "negative");
}
