#include "vornDICOMNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// Decimal String values as DICOM writers give them: the numbers a
// classic-locale stream reads, and refused what it refuses (one value that is
// not finite or not wholly a number refuses the element).
TEST(DICOMNumbers, ReadsWhatAClassicStreamReads)
{
  struct Case
  {
    std::string text;
    bool read;
    std::vector<double> numbers;
  };
  const std::vector<Case> cases = {
    {"1", true, {1}},
    {" -12.5\\+3 \\.25\\7.", true, {-12.5, 3, 0.25, 7}},
    {"1e3\\-2.5E-2\\4e+1", true, {1000, -0.025, 40}},
    {"0.1\\0.2\\0.30000000000000004", true, {0.1, 0.2, 0.30000000000000004}},
    {"-0", true, {-0.0}},
    {"\t2\r\n", true, {2}},
    {"1e-310", true, {1e-310}}, // below the normal range: as the stream rounds it
    {"1e-400", true, {0.0}},
    {"123456789012345678901234567890", true, {123456789012345678901234567890.0}},
    {"", false, {}},
    {"\\", false, {}},
    {"1\\", false, {}},
    {"\\1", false, {}},
    {"1\\\\2", false, {}},
    {"1e", false, {}},
    {"1e999", false, {}},
    {"inf", false, {}},
    {"nan", false, {}},
    {"1,5", false, {}},
    {"1 2", false, {}},
    {"--1", false, {}},
    {".", false, {}},
    {"   ", false, {}},
  };
  for (const Case &c : cases)
  {
    std::vector<double> numbers{99};
    EXPECT_EQ(vorn::ParseDICOMNumbers(c.text, numbers), c.read) << "\"" << c.text << "\"";
    ASSERT_EQ(numbers.size(), c.numbers.size()) << "\"" << c.text << "\"";
    for (std::size_t k = 0; k < numbers.size(); ++k)
    {
      EXPECT_EQ(numbers[k], c.numbers[k]) << "\"" << c.text << "\" value " << k;
      EXPECT_EQ(std::signbit(numbers[k]), std::signbit(c.numbers[k])) << "\"" << c.text << "\" value " << k;
    }
  }
}
