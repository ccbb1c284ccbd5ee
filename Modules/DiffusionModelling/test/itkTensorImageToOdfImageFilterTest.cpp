/*
 * Checks the tensor-to-ODF filter against values computed directly from the tensor's quadratic
 * form over the 252 ODF directions. Small images filled with a single tensor go through the
 * filter, and the ODF of one voxel is compared with the form, cut at zero and scaled to sum 1.
 * Further tests cover the output geometry, the log record written for each piece of work, and
 * stopping an update from a progress observer.
 */
#include "itkOrientationDistributionFunction.h"
#include "itkTensorImageToOdfImageFilter.h"

#include "vornTestCapturingLogBackend.h"

#include <itkCommand.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
  using Filter = itk::TensorImageToOdfImageFilter<float, float>;
  using TensorImage = Filter::InputImageType;
  using OdfImage = Filter::OutputImageType;
  using Tensor = itk::DiffusionTensor3D<float>;

  // Shared static direction table, read as (axis, direction index), with 252 columns.
  const auto &Dirs() { return *itk::OrientationDistributionFunction<float, 252>::m_Directions; }

  Tensor MakeTensor(float xx, float xy, float xz, float yy, float yz, float zz)
  {
    Tensor t;
    t[0] = xx, t[1] = xy, t[2] = xz, t[3] = yy, t[4] = yz, t[5] = zz;
    return t;
  }

  /** A 2x3x4 image with a tilted geometry, every voxel the given tensor. */
  TensorImage::Pointer Image(const Tensor &t)
  {
    // Sizes and spacings differ on every axis and the direction matrix is not symmetric, so
    // swapped axes or a transposed matrix cannot go unnoticed in the geometry test.
    auto image = TensorImage::New();
    TensorImage::SizeType size = {{2, 3, 4}};
    image->SetRegions(TensorImage::RegionType(size));
    const double spacing[3] = {1.5, 2.0, 0.5};
    const double origin[3] = {-3.0, 7.0, 11.0};
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    TensorImage::DirectionType direction;
    direction.Fill(0);
    direction(0, 1) = 1, direction(1, 0) = -1, direction(2, 2) = 1;
    image->SetDirection(direction);
    image->Allocate();
    image->FillBuffer(t);
    return image;
  }

  // Returns a smart pointer, which keeps the output image alive after the local filter is
  // destroyed.
  OdfImage::Pointer OdfOf(const Tensor &t)
  {
    auto filter = Filter::New();
    filter->SetInput(Image(t));
    filter->Update();
    return filter->GetOutput();
  }

  // Computes gᵀDg for direction i. The off-diagonal terms count twice because the tensor stores
  // just the upper triangle.
  double Quadratic(const Tensor &t, unsigned int i)
  {
    const double x = Dirs()(0, i), y = Dirs()(1, i), z = Dirs()(2, i);
    return t[0] * x * x + t[3] * y * y + t[5] * z * z + 2 * (t[1] * x * y + t[2] * x * z + t[4] * y * z);
  }
} // namespace

TEST(TensorImageToOdfImageFilter, ClosedFormOdfs)
{
  // The last voxel of the 2x3x4 image, so a filter that stopped short of the region's end would
  // fail here.
  const OdfImage::IndexType voxel = {{1, 2, 3}};

  // The form has the same value in every direction, so scaling to sum 1 leaves 1/252 ≈ 0.00397
  // each.
  auto isotropic = OdfOf(MakeTensor(2e-3f, 0, 0, 2e-3f, 0, 2e-3f))->GetPixel(voxel);
  for (unsigned int i = 0; i < 252; ++i)
    EXPECT_NEAR(isotropic[i], 1.0 / 252, 1e-8) << i;

  // With xx alone the form is x², so each expected value is x² divided by the sum of all x².
  auto xxOnly = OdfOf(MakeTensor(1, 0, 0, 0, 0, 0))->GetPixel(voxel);
  double sumX2 = 0;
  for (unsigned int i = 0; i < 252; ++i)
    sumX2 += Dirs()(0, i) * Dirs()(0, i);
  for (unsigned int i = 0; i < 252; ++i)
    EXPECT_NEAR(xxOnly[i], Dirs()(0, i) * Dirs()(0, i) / sumX2, 1e-7) << i;

  // These leave no positive sum to divide by: all zero, negative in every direction, or NaN. The
  // result must be zeros, not the NaN of a 0/0.
  for (const Tensor &degenerate :
       {MakeTensor(0, 0, 0, 0, 0, 0), MakeTensor(-1, 0, 0, -2, 0, -1),
        MakeTensor(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1, 0, 1)})
  {
    auto zero = OdfOf(degenerate)->GetPixel(voxel);
    for (unsigned int i = 0; i < 252; ++i)
      EXPECT_EQ(zero[i], 0.0f) << i;
  }
}

TEST(TensorImageToOdfImageFilter, NegativeLobesAreCutAndTheRestSumsToOne)
{
  const Tensor t = MakeTensor(2e-3f, 0.4e-3f, 0, 1e-3f, 0, -0.8e-3f);
  auto odf = OdfOf(t)->GetPixel({{0, 0, 0}});
  double sum = 0;
  int cut = 0;
  for (unsigned int i = 0; i < 252; ++i)
  {
    // Values within 1e-9 of zero are not checked for sign, since the filter's float result and
    // this double one may round to different sides.
    const double q = Quadratic(t, i);
    if (q < -1e-9)
    {
      EXPECT_EQ(odf[i], 0.0f) << i;
      ++cut;
    }
    else if (q > 1e-9)
    {
      EXPECT_GT(odf[i], 0.0f) << i;
    }
    sum += odf[i];
  }
  // Makes sure the tensor really has negative lobes; otherwise the cut would go untested.
  EXPECT_GT(cut, 0);
  EXPECT_NEAR(sum, 1.0, 1e-5);
}

TEST(TensorImageToOdfImageFilter, OutputTakesTheInputGeometryAndEachPieceLogs)
{
  // Created before the update so that the records of the run reach it.
  vorn::testing::CapturingLogBackend log;
  auto input = Image(MakeTensor(1, 0, 0, 1, 0, 1));
  auto filter = Filter::New();
  filter->SetInput(input);
  filter->Update();
  OdfImage *output = filter->GetOutput();
  EXPECT_EQ(output->GetLargestPossibleRegion(), input->GetLargestPossibleRegion());
  EXPECT_EQ(output->GetBufferedRegion(), input->GetLargestPossibleRegion());
  EXPECT_EQ(output->GetSpacing(), input->GetSpacing());
  EXPECT_EQ(output->GetOrigin(), input->GetOrigin());
  EXPECT_EQ(output->GetDirection(), input->GetDirection());

  int pieces = 0;
  for (const auto &record : log.Records())
    if (record.message == "one thread finished ODF estimation")
    {
      ++pieces;
      EXPECT_EQ(record.moduleName, "VornDiffusionModelling");
      EXPECT_EQ(record.level, vorn::Info);
    }
  // The number of pieces depends on how the region is split among threads, so just a minimum is
  // required.
  EXPECT_GE(pieces, 1);
  EXPECT_EQ(filter->GetNameOfClass(), std::string("TensorImageToOdfImageFilter"));
}

TEST(TensorImageToOdfImageFilter, AbortRequestStopsTheUpdate)
{
  auto filter = Filter::New();
  filter->SetInput(Image(MakeTensor(1, 0, 0, 1, 0, 1)));
  auto abort = itk::CStyleCommand::New();
  // The lambda captures nothing and so converts to the plain function pointer that CStyleCommand
  // takes. It raises the abort flag at a progress event, so the test also needs the filter to
  // report progress.
  abort->SetCallback([](itk::Object *caller, const itk::EventObject &, void *) {
    static_cast<itk::ProcessObject *>(caller)->SetAbortGenerateData(true);
  });
  filter->AddObserver(itk::ProgressEvent(), abort);
  EXPECT_THROW(filter->Update(), itk::ProcessAborted);
}
