/*
 * Tests how gradient directions are compared within and across b-value shells. Directions count as
 * the same when their unit vectors are parallel or opposite within a small tolerance, whatever
 * their lengths. The tests build a direction container and a map from b-value to indices into it,
 * then check the unique indices, the normalised container and the shell comparison against each
 * other.
 */
#include "vornDiffusionImageHelperFunctions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
  using vorn::GradientDirectionType;

  vorn::GradientDirectionsContainerType::Pointer Container(const std::vector<GradientDirectionType> &directions)
  {
    auto container = vorn::GradientDirectionsContainerType::New();
    for (const GradientDirectionType &g : directions)
      container->push_back(g);
    return container;
  }

  void ExpectContainer(const vorn::GradientDirectionsContainerType *actual, const std::vector<GradientDirectionType> &expected)
  {
    // The assertion leaves this helper on a size mismatch, before the loop could read past the end
    // of the shorter container.
    ASSERT_EQ(actual->Size(), expected.size());
    for (unsigned int i = 0; i < expected.size(); ++i)
      for (unsigned int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual->ElementAt(i)[k], expected[i][k], 1e-12) << "element " << i;
  }

  /** A b = 0 volume, then the same six directions on the b = 1000 shell
   *  (length sqrt(1/3)) and on the b = 3000 shell (unit length). */
  struct TwoShells
  {
    // Index 0 is the baseline, 1 to 6 the inner shell and 7 to 12 the outer one. With a reference
    // b-value of 3000, the squared length 1/3 stands for b = 1000.
    TwoShells()
    {
      const double h = std::sqrt(0.5);
      const GradientDirectionType six[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {h, h, 0}, {h, 0, h}, {0, h, h}};
      directions.push_back(GradientDirectionType(0.0));
      map[0] = {0};
      for (unsigned int shell = 0; shell < 2; ++shell)
        for (const GradientDirectionType &u : six)
        {
          // The size before the push is the index the direction is about to get, so this line must
          // come first.
          map[shell == 0 ? 1000 : 3000].push_back(static_cast<unsigned int>(directions.size()));
          directions.push_back(shell == 0 ? GradientDirectionType(u * std::sqrt(1.0 / 3)) : u);
        }
    }
    vorn::BValueMapType map;
    std::vector<GradientDirectionType> directions;
  };
} // namespace

TEST(UniqueDirections, OppositeDirectionsCountOnceLastIndexFirst)
{
  const auto directions = Container({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}});
  const vorn::BValueMapType map = {{0, {0}}, {1000, {1, 2, 3}}};
  // The shell is walked from its end: 3 is kept, 2 is perpendicular to it and kept, and 1 is
  // opposite to 3 and dropped.
  EXPECT_EQ(vorn::gradients::GetAllUniqueDirections(map, directions), (std::vector<unsigned int>{3, 2}));
  ExpectContainer(vorn::gradients::CreateNormalizedUniqueGradientDirectionContainer(map, directions),
                  {{0, 0, 0}, {-1, 0, 0}, {0, 1, 0}});

  // A map of b = 0 only: nothing is skipped, and zero vectors never match.
  const vorn::BValueMapType zeros = {{0, {0, 1}}};
  const auto twoZeros = Container({{0, 0, 0}, {0, 0, 0}});
  // The product of two zero vectors is 0, below the threshold, so both stay. With no other shell,
  // no extra zero vector is put in front either, and the container below has two elements, not
  // three.
  EXPECT_EQ(vorn::gradients::GetAllUniqueDirections(zeros, twoZeros), (std::vector<unsigned int>{1, 0}));
  ExpectContainer(vorn::gradients::CreateNormalizedUniqueGradientDirectionContainer(zeros, twoZeros),
                  {{0, 0, 0}, {0, 0, 0}});
}

TEST(UniqueDirections, ShellsWithTheSameDirectionsAtDifferentLengths)
{
  TwoShells shells;
  const auto directions = Container(shells.directions);
  const std::vector<unsigned int> unique = vorn::gradients::GetAllUniqueDirections(shells.map, directions);
  // The b = 1000 shell comes first and supplies all six; each direction of the b = 3000 shell is
  // parallel to one of them.
  EXPECT_EQ(unique, (std::vector<unsigned int>{6, 5, 4, 3, 2, 1}));
  const auto normalized = vorn::gradients::CreateNormalizedUniqueGradientDirectionContainer(shells.map, directions);
  ASSERT_EQ(normalized->Size(), 7u);
  EXPECT_EQ(normalized->ElementAt(0), GradientDirectionType(0.0));
  // Element 0 is the baseline's zero vector, hence the shift by one. Multiplying by sqrt(3) undoes
  // the inner shell's length of sqrt(1/3).
  for (unsigned int i = 0; i < unique.size(); ++i)
    for (unsigned int k = 0; k < 3; ++k)
      EXPECT_NEAR(normalized->ElementAt(i + 1)[k], shells.directions[unique[i]][k] * std::sqrt(3.0), 1e-12);
  EXPECT_FALSE(vorn::gradients::CheckForDifferingShellDirections(shells.map, directions));

  // Turning one direction of the outer shell by 10 degrees about z.
  const double a = 10 * M_PI / 180;
  // Index 8 is the outer shell's (0, 1, 0). Its cosine with the inner one falls to cos(10 degrees)
  // = 0.985, under the limit of 0.9998, so it also becomes the seventh unique direction.
  shells.directions[8] = GradientDirectionType(-std::sin(a), std::cos(a), 0);
  EXPECT_TRUE(vorn::gradients::CheckForDifferingShellDirections(shells.map, Container(shells.directions)));
  EXPECT_EQ(vorn::gradients::GetAllUniqueDirections(shells.map, Container(shells.directions)).size(), 7u);
}

TEST(UniqueDirections, ShellComparison)
{
  const auto directions = Container({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-2, 0, 0}, {0, 0.5, 0}, {0, 0, 1}});
  struct Case
  {
    const char *name;
    vorn::BValueMapType map;
    bool differing;
  };
  // Shells are compared position by position: {1, 2} against {4, 3} pairs x with y and differs,
  // though both hold the same two axes. Unequal sizes differ before any direction is looked at,
  // and a single weighted shell has nothing to differ from.
  const Case cases[] = {
    {"opposite and shorter directions agree", {{0, {0}}, {1000, {1, 2}}, {2000, {3, 4}}}, false},
    {"order matters", {{1000, {1, 2}}, {2000, {4, 3}}}, true},
    {"different sizes", {{0, {0}}, {1000, {1, 2}}, {2000, {3, 4, 5}}}, true},
    {"one shell", {{1000, {1, 2, 5}}}, false},
    {"b = 0 left out", {{0, {0}}, {1000, {1}}}, false},
    {"zero vector against a direction", {{1000, {1}}, {2000, {0}}}, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(vorn::gradients::CheckForDifferingShellDirections(c.map, directions), c.differing) << c.name;
}
