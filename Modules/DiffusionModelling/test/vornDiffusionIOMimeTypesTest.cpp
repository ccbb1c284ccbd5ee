/*
 * Checks how diffusion image files are matched to their types: first the type list itself, then
 * the match by extension, by the size of the fourth axis and by a mark in the NRRD header. Most
 * tests write a tiny image into a temporary directory and ask the SH and the peak type about the
 * same path, since one file can fit both. The last test goes through the registered types and the
 * loader, where such a tie has to be settled.
 */
#include "vornDiffusionIOMimeTypes.h"
#include "vornIOUtil.h"
#include "vornMimeTypeProvider.h"
#include "vornModelFileTestFixtures.h"
#include "vornPeakImage.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornShImage.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <itkMetaDataObject.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace
{
  namespace files = vorn::testing::files;

  // Two separate answers, because a file may fit both types, one or neither.
  struct Applies
  {
    bool sh;
    bool peak;
  };

  Applies Ask(const std::string &path)
  {
    return {vorn::DiffusionIOMimeTypes::SH_MIMETYPE().AppliesTo(path),
            vorn::DiffusionIOMimeTypes::PEAK_MIMETYPE().AppliesTo(path)};
  }
} // namespace

TEST(DiffusionIOMimeTypes, NamesCategoriesCommentsAndExtensionsInOrder)
{
  using M = vorn::DiffusionIOMimeTypes;
  // Get() hands out raw pointers that the caller deletes; the lambda moves them into unique_ptrs
  // at once, so they are freed even if an ASSERT leaves the test early.
  const std::vector<std::unique_ptr<vorn::CustomMimeType>> types = []
  {
    std::vector<std::unique_ptr<vorn::CustomMimeType>> owned;
    for (auto *t : M::Get())
      owned.emplace_back(t);
    return owned;
  }();
  // The loop below indexes four entries, so a shorter list has to stop the test here.
  ASSERT_EQ(types.size(), 4u);
  struct Expected
  {
    std::string name, category, comment;
    std::vector<std::string> extensions;
  };
  // Both the order of the types and the order of each extension list are part of the check: SH
  // starts with nii.gz, peaks with nrrd.
  const Expected expected[] = {{"DT_IMAGE", "Tensor Image", "Diffusion Tensor Image", {"dti"}},
                               {"ODF_IMAGE", "ODF Image", "Diffusion ODF Image", {"odf", "qbi"}},
                               {"SH_IMAGE", "SH Image", "SH Image", {"nii.gz", "nii", "nrrd", "shi"}},
                               {"ODF_PEAKS", "Peak Image", "Peak Image", {"nrrd", "nii", "nii.gz", "peak"}}};
  for (std::size_t i = 0; i < 4; ++i)
  {
    EXPECT_EQ(types[i]->GetName(), expected[i].name);
    EXPECT_EQ(types[i]->GetCategory(), expected[i].category);
    EXPECT_EQ(types[i]->GetComment(), expected[i].comment);
    EXPECT_EQ(types[i]->GetExtensions(), expected[i].extensions);
  }
  EXPECT_NE(dynamic_cast<M::SHImageMimeType *>(types[2].get()), nullptr);
  EXPECT_NE(dynamic_cast<M::PeakImageMimeType *>(types[3].get()), nullptr);
  // A clone keeps its class, so the registry's copy runs the own test.
  std::unique_ptr<vorn::CustomMimeType> clone(types[2]->Clone());
  EXPECT_TRUE(clone->AppliesTo("/nowhere/brain.shi"));

  // The descriptions are not simply the comments above: for the ODF type the comment is "Diffusion
  // ODF Image", the description "ODF Image".
  EXPECT_EQ(M::DTI_MIMETYPE_DESCRIPTION(), "Diffusion Tensor Image");
  EXPECT_EQ(M::ODF_MIMETYPE_DESCRIPTION(), "ODF Image");
  EXPECT_EQ(M::SH_MIMETYPE_DESCRIPTION(), "SH Image");
  EXPECT_EQ(M::PEAK_MIMETYPE_DESCRIPTION(), "Peak Image");
}

TEST(DiffusionIOMimeTypes, SpecialExtensionsApplyWithoutOpeningTheFile)
{
  // No such file exists, so a true answer can come from the extension alone.
  EXPECT_TRUE(Ask("/does/not/exist/brain.shi").sh);
  EXPECT_TRUE(Ask("/does/not/exist/fibers.peak").peak);
  // The extension is taken at the end: dots in the stem change nothing.
  EXPECT_TRUE(Ask("/does/not/exist/sub.fit.shi").sh);
  EXPECT_TRUE(Ask("/does/not/exist/pk.v2.peak").peak);
  // The last extension is nrrd, which needs a look into the header, and there is no file to look
  // into.
  EXPECT_FALSE(Ask("/does/not/exist/a.shi.nrrd").sh);
  // Whatever the case of the extension.
  EXPECT_TRUE(Ask("/does/not/exist/brain.SHI").sh);
  EXPECT_TRUE(Ask("/does/not/exist/fibers.Peak").peak);
}

TEST(DiffusionIOMimeTypes, HeaderProbesDecideByTheFourthSize)
{
  vorn::testing::TemporaryDirectory dir;
  struct Case
  {
    unsigned int fourth;
    Applies expected;
  };
  // SH needs the coefficient count of an even order, peaks a multiple of 3. 28 (order 6) and 91
  // (order 12) fit SH alone; 45 is both order 8 and 15 peaks of 3 values; 9 and 30 fit peaks
  // alone; 10 belongs to the odd order 3 and is no multiple of 3.
  const Case cases[] = {{28, {true, false}},
                        {91, {true, false}},
                        {6, {true, true}},
                        {15, {true, true}},
                        {45, {true, true}},
                        {66, {true, true}},
                        {9, {false, true}},
                        {30, {false, true}},
                        {10, {false, false}}};
  for (const Case &c : cases)
  {
    const std::string path = dir.File("probe" + std::to_string(c.fourth) + ".nrrd");
    // Any scalar component type will do.
    files::Write(files::Scalar4D<short>({2, 2, 1, c.fourth}).GetPointer(), path);
    const Applies got = Ask(path);
    EXPECT_EQ(got.sh, c.expected.sh) << c.fourth;
    EXPECT_EQ(got.peak, c.expected.peak) << c.fourth;
  }

  // Here the 15 is the vector length of a 3D image, not the size of a fourth axis, so neither type
  // may claim it.
  const std::string vectors = dir.File("vectors.nrrd");
  files::Write(files::Vector3D({2, 2, 2}, 15).GetPointer(), vectors);
  EXPECT_FALSE(Ask(vectors).sh);
  EXPECT_FALSE(Ask(vectors).peak);

  const std::string threeD = dir.File("plain.nrrd");
  auto plain = itk::Image<float, 3>::New();
  // The 15 now stands on the third axis, which must not be taken for the fourth.
  plain->SetRegions(itk::Image<float, 3>::RegionType(itk::Image<float, 3>::SizeType{{2, 2, 15}}));
  plain->Allocate(true);
  files::Write(plain.GetPointer(), threeD);
  EXPECT_FALSE(Ask(threeD).sh);
  EXPECT_FALSE(Ask(threeD).peak);

  const std::string nifti = dir.File("sh45.nii.gz");
  files::Write(files::Scalar4D({2, 2, 1, 45}).GetPointer(), nifti);
  EXPECT_TRUE(Ask(nifti).sh);
  EXPECT_TRUE(Ask(nifti).peak);
}

// Peak images of 2, 5, 15 or 22 peaks have a value count that fits an SH
// image too: the ones the peak extraction writes carry the peak content in
// their NRRD header and are left to the peak type.
TEST(DiffusionIOMimeTypes, MarkedPeakImagesAreNoShImages)
{
  vorn::testing::TemporaryDirectory dir;
  // Without the mark, all three sizes fit both types, as the table in the test above shows.
  for (const unsigned int fourth : {6u, 15u, 45u})
  {
    auto image = files::Scalar4D<short>({2, 2, 1, fourth});
    // The mark travels in the file's header, so it must be in the dictionary before the image is
    // written.
    itk::EncapsulateMetaData<std::string>(
        image->GetMetaDataDictionary(), "NRRD_content", vorn::DiffusionIOMimeTypes::PEAK_NRRD_CONTENT());
    const std::string path = dir.File("peaks" + std::to_string(fourth) + ".nrrd");
    files::Write(image.GetPointer(), path);
    EXPECT_TRUE(vorn::DiffusionIOMimeTypes::IsMarkedAsPeakImage(path));
    const Applies got = Ask(path);
    EXPECT_FALSE(got.sh) << fourth;
    EXPECT_TRUE(got.peak) << fourth;
  }
}

TEST(DiffusionIOMimeTypes, DamagedNiftiHeaderAnswersFalseWithoutThrowing)
{
  vorn::testing::TemporaryDirectory dir;
  const std::string path = dir.File("damaged.nii");
  files::Write(files::Scalar4D({2, 2, 1, 15}).GetPointer(), path);
  // A NIfTI-1 header is 348 bytes long, so at 200 bytes the header itself breaks off, not just the
  // voxel data.
  std::filesystem::resize_file(path, 200);
  // Starting from true makes the checks below fail if Ask throws and never assigns.
  Applies got{true, true};
  EXPECT_NO_THROW(got = Ask(path));
  EXPECT_FALSE(got.sh);
  EXPECT_FALSE(got.peak);
  EXPECT_FALSE(Ask(dir.File("missing.nii.gz")).sh);
}

// A NIfTI of 45 values fits an SH image of order 8 and a peak image of 15
// peaks: it is read as SH unless the caller asks for peaks, whatever the order
// in which the file types were registered.
TEST(DiffusionIOMimeTypes, AmbiguousNiftiIsShFirstAndPeaksWhenAskedFor)
{
  vorn::testing::TemporaryDirectory dir;
  const std::string nifti = dir.File("both45.nii.gz");
  files::Write(files::Scalar4D({2, 2, 1, 45}).GetPointer(), nifti);
  const std::vector<vorn::MimeType> types = vorn::MimeTypeProvider::GetMimeTypesForFile(nifti);
  std::vector<std::string> names;
  for (const vorn::MimeType &type : types)
    names.push_back(type.GetName());
  const auto sh = std::find(names.begin(), names.end(), vorn::DiffusionIOMimeTypes::SH_MIMETYPE_NAME());
  const auto peak = std::find(names.begin(), names.end(), vorn::DiffusionIOMimeTypes::PEAK_MIMETYPE_NAME());
  // Both iterators must be valid before they are compared and used as an index.
  ASSERT_NE(sh, names.end());
  ASSERT_NE(peak, names.end());
  EXPECT_LT(sh, peak);
  // names was filled in the order of types, so the offset of an iterator in names is also the
  // index in types.
  EXPECT_LT(types[peak - names.begin()].GetRanking(), 0);

  EXPECT_TRUE(vorn::IOUtil::Load<vorn::ShImage>(nifti));
  // The string is the peak type's description; it turns the choice that went to SH in the load
  // above.
  const vorn::PreferenceListReaderOptionsFunctor preferPeaks({"Peak Image"}, {});
  EXPECT_TRUE(vorn::IOUtil::Load<vorn::PeakImage>(nifti, &preferPeaks));
}
