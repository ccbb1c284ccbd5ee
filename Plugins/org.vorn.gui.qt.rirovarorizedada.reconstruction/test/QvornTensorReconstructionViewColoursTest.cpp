// The tensor view's results on a DWI whose voxels differ: the tensors the
// node holds are the fit's own (both fits, on several threads), and the
// colours built for it in the job are those of one plain pass over a copy.
#include "vornReconstructionPluginTest.h"

#include "itkDiffusionTensorFitImageFilter.h"
#include "itkTensorReconstructionWithEigenvalueCorrectionFilter.h"
#include "itkTensorToRgbImageFilter.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornImageCast.h"
#include "vornTensorImage.h"

#include <QAbstractButton>
#include <QComboBox>

#include <itkImageRegionIterator.h>
#include <itkMultiThreaderBase.h>
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace
{
  namespace data = vorn::ReconstructionTestData;
  using TensorImageType = itk::Image<itk::DiffusionTensor3D<float>, 3>;
  using ItkDwi = itk::VectorImage<short, 3>;

  /** 9 x 7 x 5 voxels, each a prolate tensor of its own direction and size,
   *  some of them background (no signal) and one isotropic. */
  vorn::Image::Pointer VariedDwi()
  {
    vorn::Image::Pointer dwi = data::Dwi({{9, 7, 5}}, {{data::Prolate({{1, 0, 0}}), 1}}, {1000}, 30, 1000);
    ItkDwi::Pointer voxels;
    vorn::CastToItkImage(dwi.GetPointer(), voxels);
    const auto *gradients = vorn::DiffusionPropertyHelper::GetGradientContainer(dwi);
    const double reference = vorn::DiffusionPropertyHelper::GetReferenceBValue(dwi);
    std::mt19937 random(9);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> along(1.2e-3, 2.2e-3);
    unsigned int i = 0;
    for (itk::ImageRegionIterator<ItkDwi> it(voxels, voxels->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it, ++i)
    {
      data::Direction axis{{normal(random), normal(random), normal(random)}};
      const double norm = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
      for (double &a : axis)
        a /= norm;
      const data::Tensor d = i == 17 ? data::Tensor{{1e-3, 0, 0, 1e-3, 0, 1e-3}} : data::Prolate(axis, along(random));
      ItkDwi::PixelType signal = it.Get();
      for (unsigned int k = 0; k < signal.GetSize(); ++k)
      {
        const auto &g = gradients->ElementAt(k);
        const double q = d[0] * g[0] * g[0] + d[3] * g[1] * g[1] + d[5] * g[2] * g[2] +
                         2 * (d[1] * g[0] * g[1] + d[2] * g[0] * g[2] + d[4] * g[1] * g[2]);
        signal[k] = i % 6 == 0 ? 0 : static_cast<short>(std::lround(1000 * std::exp(-reference * q)));
      }
      it.Set(signal);
    }
    dwi->SetVolume(voxels->GetBufferPointer());
    return dwi;
  }

  class TensorViewColours : public vorn::ReconstructionPluginTest
  {
  protected:
    void SetUp() override
    {
      threads = itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads();
      // More work units than voxel rows per slab: the split is visible.
      itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(4);
      ASSERT_NE(nullptr, Open("QvornTensorReconstructionView"));
    }
    void TearDown() override { itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(threads); }

    /** Runs the chosen fit on the DWI node; the result node. */
    vorn::DataNode::Pointer Fit(vorn::DataNode *dwi, int method, const char *suffix)
    {
      Control<QvornDataStorageComboBox>("m_DwiBox")->SetSelectedNode(dwi);
      Control<QComboBox>("m_ReconctructionMethodBox")->setCurrentIndex(method);
      Control<QAbstractButton>("m_StartReconstruction")->click();
      EXPECT_TRUE(harness.Dialogs().calls.isEmpty());
      return Child(dwi, std::string("dwi") + suffix);
    }

    static std::vector<unsigned char> Bytes(const void *data, std::size_t size)
    {
      const auto *bytes = static_cast<const unsigned char *>(data);
      return std::vector<unsigned char>(bytes, bytes + size);
    }

    /** The node's tensors, copied out. */
    static TensorImageType::Pointer Tensors(const vorn::DataNode *node)
    {
      TensorImageType::Pointer tensors;
      vorn::CastToItkImage(static_cast<vorn::Image *>(node->GetData()), tensors);
      return tensors;
    }

    static std::vector<unsigned char> TensorBytes(const TensorImageType *tensors)
    {
      return Bytes(tensors->GetBufferPointer(), tensors->GetPixelContainer()->Size() * sizeof(TensorImageType::PixelType));
    }

    /** The colours the node shows, and those of one pass over a copy of its tensors. */
    static void ExpectPlainColours(const vorn::DataNode *node)
    {
      auto *image = dynamic_cast<vorn::TensorImage *>(node->GetData());
      ASSERT_NE(nullptr, image);
      vtkDataArray *shown = image->GetVtkImageData(0, 0)->GetPointData()->GetScalars();
      auto plain = itk::TensorToRgbImageFilter<>::New();
      plain->SetInput(Tensors(node));
      plain->SetNumberOfWorkUnits(1);
      plain->Update();
      const std::size_t size = plain->GetOutput()->GetPixelContainer()->Size() * 4;
      ASSERT_EQ(static_cast<std::size_t>(shown->GetNumberOfValues()), size);
      const auto expected = Bytes(plain->GetOutput()->GetBufferPointer(), size);
      std::size_t coloured = 0; // voxels with an alpha
      for (std::size_t i = 3; i < size; i += 4)
        coloured += expected[i] != 0;
      EXPECT_GT(coloured, size / 4 / 2); // the anisotropic voxels
      EXPECT_LT(coloured, size / 4);     // not the background
      EXPECT_EQ(Bytes(shown->GetVoidPointer(0), size), expected);
    }

    itk::ThreadIdType threads = 1;
  };
} // namespace

TEST_F(TensorViewColours, BothFitsHoldTheirTensorsAndShowPlainColours)
{
  auto image = VariedDwi();
  ItkDwi::Pointer itkDwi;
  vorn::CastToItkImage(image.GetPointer(), itkDwi);
  const auto *gradients = vorn::DiffusionPropertyHelper::GetGradientContainer(image);
  const double b = vorn::DiffusionPropertyHelper::GetReferenceBValue(image);
  // Each fit's own filter, run directly.
  auto leastSquares = [&]() -> TensorImageType::Pointer {
    auto direct = itk::DiffusionTensorFitImageFilter<short, float>::New();
    direct->SetGradientImage(gradients, itkDwi);
    direct->SetBValue(b);
    direct->Update();
    return direct->GetOutput();
  };
  auto corrected = [&]() -> TensorImageType::Pointer {
    auto direct = itk::TensorReconstructionWithEigenvalueCorrectionFilter<short, float>::New();
    direct->SetReferenceBValue(b);
    direct->SetGradientImage(gradients, itkDwi);
    direct->SetB0Threshold(0);
    direct->Update();
    return direct->GetOutput();
  };
  const struct
  {
    int method;
    const char *suffix;
    std::function<TensorImageType::Pointer()> direct;
  } fits[] = {{0, "_LinearLeastSquares_DT", leastSquares}, {1, "_EigenvalueCorrected_DT", corrected}};

  auto dwi = harness.AddNode(image, "dwi");
  for (const auto &fit : fits)
  {
    auto node = Fit(dwi, fit.method, fit.suffix);
    ASSERT_TRUE(node.IsNotNull()) << fit.suffix;
    // The node holds the filter's voxels, bit for bit, after the filter is gone.
    EXPECT_EQ(TensorBytes(Tensors(node)), TensorBytes(fit.direct())) << fit.suffix;
    ExpectPlainColours(node);
  }
}
