#ifndef itkShToOdfImageFilter_h
#define itkShToOdfImageFilter_h

#include "vornConsoleProgress.h"
#include "vornShConvention.h"

#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkVector.h>
#include <vnl/vnl_matrix.h>

#include <memory>

namespace itk
{
  /** Evaluates an SH coefficient image of order ShOrder on the 252 ODF
   *  directions. Values are written as they come: no normalisation, no
   *  clamping. The basis is rebuilt at every update, for the convention set
   *  with SetToolkit (MRTRIX by default). Progress goes to standard error
   *  (vorn::ConsoleProgress), a row of voxels at a time. With a voxel mask
   *  (on the input's grid) only the voxels where it is non-zero are computed;
   *  the others are 0, in memory the system hands out zeroed and that stays
   *  untouched until written, so they cost no memory. Instances exist for
   *  float and the orders 2, 4, ..., 12. */
  template <class TPixelType, int ShOrder>
  class ShToOdfImageFilter
    : public ImageToImageFilter<Image<Vector<TPixelType, (ShOrder + 1) * (ShOrder + 2) / 2>, 3>,
                                Image<Vector<TPixelType, 252>, 3>>
  {
  public:
    static constexpr unsigned int NumberOfCoefficients = (ShOrder + 1) * (ShOrder + 2) / 2;
    using InputImageType = Image<Vector<TPixelType, NumberOfCoefficients>, 3>;
    using OutputImageType = Image<Vector<TPixelType, 252>, 3>;
    using Self = ShToOdfImageFilter;
    using Superclass = ImageToImageFilter<InputImageType, OutputImageType>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using OutputImageRegionType = typename OutputImageType::RegionType;
    using ConventionType = vorn::ShConvention::SH_CONVENTION;

    itkFactorylessNewMacro(Self);
    itkCloneMacro(Self);
    itkTypeMacro(ShToOdfImageFilter, ImageToImageFilter);

    itkSetMacro(Toolkit, ConventionType);
    itkGetConstMacro(Toolkit, ConventionType);

    using MaskImageType = Image<unsigned char, 3>;
    void SetVoxelMask(const MaskImageType *mask) { m_VoxelMask = mask; this->Modified(); }

  protected:
    ShToOdfImageFilter() = default;
    ~ShToOdfImageFilter() override = default;

    void CalcShBasis();
    void AllocateOutputs() override;
    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &region) override;
    void AfterThreadedGenerateData() override;

  private:
    std::unique_ptr<vorn::ConsoleProgress> m_Progress;
    vnl_matrix<float> m_ShBasis;
    ConventionType m_Toolkit = vorn::ShConvention::MRTRIX;
    typename MaskImageType::ConstPointer m_VoxelMask;
  };

  extern template class ShToOdfImageFilter<float, 2>;
  extern template class ShToOdfImageFilter<float, 4>;
  extern template class ShToOdfImageFilter<float, 6>;
  extern template class ShToOdfImageFilter<float, 8>;
  extern template class ShToOdfImageFilter<float, 10>;
  extern template class ShToOdfImageFilter<float, 12>;
} // namespace itk

#endif
