/*
 * LoadDwi yields an image whose diffusion properties have been checked, and the two Expect helpers
 * compare its voxels and gradients with known values. An ASSERT inside these void helpers leaves
 * only the helper, so the calling test goes on afterwards.
 */
#ifndef vornDicomAppsTestSupport_h
#define vornDicomAppsTestSupport_h

// What the DICOM import app tests share: loading the DWIs the apps wrote and
// comparing them with the series written.

#include "vornDiffusionDicomSeriesWriter.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornPreferenceListReaderOptionsFunctor.h"

#include <gtest/gtest.h>
#include <itkVectorImage.h>

namespace vorn
{
  namespace testing
  {
    // Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value; the
    // image comes back even when the check fails.
    inline Image::Pointer LoadDwi(const std::string &path)
    {
      // Passed by address, so it has to live until Load returns.
      const PreferenceListReaderOptionsFunctor functor({"Diffusion Weighted Images"}, {});
      Image::Pointer image = IOUtil::Load<Image>(path, &functor);
      EXPECT_TRUE(DiffusionPropertyHelper::IsDiffusionWeightedImage(image)) << path;
      return image;
    }

    /** Channel c of the DWI holds volume volumeOf(c) of the series. */
    inline void ExpectChannels(Image *dwi, const DicomSeries &series, const std::vector<unsigned int> &volumeOf)
    {
      auto pixels = DiffusionPropertyHelper::GetItkVectorImage(dwi);
      // This check and the next keep the pixel and channel indices in the loops within range.
      ASSERT_EQ(pixels->GetLargestPossibleRegion().GetSize(), (itk::Size<3>{{series.size, series.size, series.slices}}));
      ASSERT_EQ(pixels->GetNumberOfComponentsPerPixel(), volumeOf.size());
      for (unsigned int s = 0; s < series.slices; ++s)
        for (unsigned int y = 0; y < series.size; ++y)
          for (unsigned int x = 0; x < series.size; ++x)
            for (unsigned int c = 0; c < volumeOf.size(); ++c)
              ASSERT_EQ(pixels->GetPixel({{x, y, s}})[c], SeriesVoxel(volumeOf[c], s, x, y)) << "channel " << c;
    }

    inline void ExpectDirections(Image *dwi, const std::vector<vnl_vector_fixed<double, 3>> &expected, float reference)
    {
      EXPECT_FLOAT_EQ(DiffusionPropertyHelper::GetReferenceBValue(dwi), reference);
      auto directions = DiffusionPropertyHelper::GetGradientContainer(dwi);
      // Has to come before the loop, which indexes both containers by the expected count.
      ASSERT_EQ(directions->Size(), expected.size());
      for (unsigned int v = 0; v < expected.size(); ++v)
        for (unsigned int k = 0; k < 3; ++k)
          EXPECT_NEAR(directions->ElementAt(v)[k], expected[v][k], 1e-4) << "direction " << v;
    }
  } // namespace testing
} // namespace vorn

#endif
