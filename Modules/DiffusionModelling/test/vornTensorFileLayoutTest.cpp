/*
 * Checks how tensor files are interpreted: which stored values form the six tensor components, how
 * a measurement frame is parsed from text or found in an ITK metadata dictionary, and how it is
 * applied to a tensor. A caller first asks ComponentIndices for the positions and passes them to
 * TensorFrom; a frame found by FrameFromDictionary then goes to ApplyFrame. Input that cannot be
 * used is reported by a false return value.
 */
#include "vornTensorFileLayout.h"
#include "vornTestCapturingLogBackend.h"

#include <itkMetaDataObject.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
  using Layout = vorn::TensorFileLayout;

  // Copies the stored components into an array, so one EXPECT_EQ compares all six.
  std::array<float, 6> Values(const Layout::TensorType &t)
  {
    return {t[0], t[1], t[2], t[3], t[4], t[5]};
  }
} // namespace

TEST(TensorFileLayout, SixAndNineValuesGiveTheUpperTriangle)
{
  std::array<unsigned int, 6> indices;
  const float six[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(Layout::ComponentIndices(6, indices));
  EXPECT_EQ(Values(Layout::TensorFrom(six, indices)), (std::array<float, 6>{1, 2, 3, 4, 5, 6}));
  // A full 3x3 matrix, row by row. The negative numbers mark the lower triangle, which must not
  // appear in the result: positions 0, 1, 2, 4, 5 and 8 are taken.
  const double nine[9] = {10, 11, 12, -1, 14, 15, -2, -3, 18};
  ASSERT_TRUE(Layout::ComponentIndices(9, indices));
  EXPECT_EQ(Values(Layout::TensorFrom(nine, indices)), (std::array<float, 6>{10, 11, 12, 14, 15, 18}));
  for (unsigned int count : {0u, 1u, 3u, 7u, 10u})
    EXPECT_FALSE(Layout::ComponentIndices(count, indices)) << count;
}

TEST(TensorFileLayout, FrameTextTriplesAreColumns)
{
  Layout::FrameType frame;
  frame.SetIdentity();
  ASSERT_TRUE(Layout::ParseFrame(" ( 1 , 2 , 3 ) (4,5,6)(7, 8 ,9) ", frame));
  // The 4 opens the second triple and lands in row 0 of column 1, so triples are columns. Spaces
  // around brackets, numbers and commas are ignored.
  EXPECT_EQ(frame(0, 1), 4);
  EXPECT_EQ(frame(1, 0), 2);
  EXPECT_EQ(frame(2, 2), 9);
  // The same frame goes through all the bad strings, so a parse that fails must leave its output
  // as it was, even after reading some good triples.
  Layout::FrameType untouched;
  untouched.SetIdentity();
  for (const char *bad : {"", "(1,0,0) (0,1,0)", "(1,0,0) (0,1,0) (0,0,x)", "none"})
  {
    EXPECT_FALSE(Layout::ParseFrame(bad, untouched)) << bad;
    EXPECT_EQ(untouched(0, 0), 1);
    EXPECT_EQ(untouched(0, 1), 0);
  }
}

TEST(TensorFileLayout, FrameIsTakenFromTextOrVectorsAndAppliedAsFTFt)
{
  const Layout::TensorType::ComponentType abcdef[6] = {1, 2, 3, 4, 5, 6};
  Layout::TensorType tensor(abcdef);

  struct Case
  {
    const char *name;
    std::function<void(itk::MetaDataDictionary &)> fill;
  };
  // Three spellings of the same exchange of x and y: text, nested vectors under a prefixed key,
  // and the negated frame. The negated one gives the same tensor because the sign enters F T F^T
  // twice and cancels.
  const std::vector<Case> swaps = {
    {"text", [](itk::MetaDataDictionary &d) { itk::EncapsulateMetaData<std::string>(d, "measurement frame", "(0,1,0) (1,0,0) (0,0,1)"); }},
    {"vectors",
     [](itk::MetaDataDictionary &d) {
       itk::EncapsulateMetaData<std::vector<std::vector<double>>>(d, "NRRD_measurement frame", {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}});
     }},
    {"negative",
     [](itk::MetaDataDictionary &d) {
       itk::EncapsulateMetaData<std::string>(d, "measurement frame", "(0,-1,0) (-1,0,0) (0,0,-1)");
     }},
  };
  for (const Case &c : swaps)
  {
    itk::MetaDataDictionary dictionary;
    c.fill(dictionary);
    Layout::FrameType frame;
    ASSERT_TRUE(Layout::FrameFromDictionary(dictionary, "f.dti", frame)) << c.name;
    // (a, b, c, d, e, f) -> (d, b, e, a, c, f)
    EXPECT_EQ(Values(Layout::ApplyFrame(tensor, frame)), (std::array<float, 6>{4, 2, 5, 1, 3, 6})) << c.name;
  }

  // The triples are the frame's columns: a non-symmetric frame shows which.
  itk::MetaDataDictionary dictionary;
  // The exchange frames above are symmetric and cannot tell F from its transpose, but this cyclic
  // one can.
  itk::EncapsulateMetaData<std::string>(dictionary, "measurement frame", "(0,1,0) (0,0,1) (1,0,0)");
  Layout::FrameType frame;
  ASSERT_TRUE(Layout::FrameFromDictionary(dictionary, "f.dti", frame));
  EXPECT_EQ(frame(1, 0), 1);
  EXPECT_EQ(frame(2, 1), 1);
  EXPECT_EQ(frame(0, 2), 1);
  // F T F^T with F e_x = e_y: the old xx lands on yy.
  const auto rotated = Layout::ApplyFrame(tensor, frame);
  EXPECT_EQ(rotated(1, 1), 1);
  // The old yy, 4, moves to zz, and the old zz, 6, to xx. With the transposed frame, zz would
  // receive the old xx, 1, instead.
  EXPECT_EQ(rotated(2, 2), 4);
  EXPECT_EQ(rotated(0, 0), 6);
}

TEST(TensorFileLayout, UnusableFrameKeysAreSkipped)
{
  // Must exist before the dictionary is searched, so that the warnings are captured.
  vorn::testing::CapturingLogBackend log;
  itk::MetaDataDictionary dictionary;
  // The dictionary is sorted by key, so the letters fix the order: a usable frame first, then a
  // zero matrix, unreadable text and a value of the wrong type.
  itk::EncapsulateMetaData<std::string>(dictionary, "a measurement frame", "(0,1,0) (1,0,0) (0,0,1)");
  itk::EncapsulateMetaData<std::string>(dictionary, "b measurement frame", "(0,0,0) (0,0,0) (0,0,0)");
  itk::EncapsulateMetaData<std::string>(dictionary, "c measurement frame", "(1,0,0) garbage");
  itk::EncapsulateMetaData<int>(dictionary, "d measurement frame", 3);
  Layout::FrameType frame;
  ASSERT_TRUE(Layout::FrameFromDictionary(dictionary, "/data/t.dti", frame));
  EXPECT_EQ(frame(0, 1), 1); // the first key: the others give no frame
  EXPECT_EQ(frame(0, 0), 0);
  std::string text;
  // Only warnings are collected. The unreadable and the wrongly typed key must be named there
  // along with the file, so a user can find the entry.
  for (const auto &record : log.Records())
    if (record.level == vorn::Warn)
      text += record.message + "\n";
  EXPECT_NE(text.find("c measurement frame"), std::string::npos) << text;
  EXPECT_NE(text.find("d measurement frame"), std::string::npos) << text;
  EXPECT_NE(text.find("/data/t.dti"), std::string::npos) << text;

  itk::MetaDataDictionary zeros;
  itk::EncapsulateMetaData<std::string>(zeros, "measurement frame", "(0,0,0) (0,0,0) (0,0,0)");
  // With no other key to fall back on, an all-zero frame counts as no frame; applying it would
  // turn the tensor into zeros.
  EXPECT_FALSE(Layout::FrameFromDictionary(zeros, "z.dti", frame));
}
