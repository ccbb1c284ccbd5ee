#ifndef itkTractDensityImageFilter_h
#define itkTractDensityImageFilter_h

#include "vornFiberBundle.h"

#include <itkImageSource.h>

namespace itk
{
  /** Rasterises a tractogram: every fiber segment is split into the pieces
   *  that lie in the voxels of the output grid, and each piece updates its
   *  voxel. The output mode decides what a voxel holds: 1 where any fiber
   *  passed (binary envelope), the number of segment pieces (visitation
   *  count) or the fiber weight times the length inside it (tract density).
   *  Unless absolute values are kept, the result is divided by its maximum
   *  (never in envelope mode); inversion (v -> 1 - v) comes last.
   *
   *  The grid is the reference image's (with UseImageGeometry) or the
   *  bundle's bounding box, refined by the upsampling factor. The filter has
   *  no pipeline inputs; a run needs a bundle and a factor above 0. */
  template <class OutputImageType, class ReferenceImageType = OutputImageType>
  class TractDensityImageFilter : public ImageSource<OutputImageType>
  {
  public:
    ITK_DISALLOW_COPY_AND_ASSIGN(TractDensityImageFilter);

    using Self = TractDensityImageFilter;
    using Superclass = ImageSource<OutputImageType>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using OutPixelType = typename OutputImageType::PixelType;

    itkNewMacro(Self);
    itkTypeMacro(TractDensityImageFilter, ImageSource);

    enum OutputMode : int32_t
    {
      BinaryEnvelope = 0,
      VisitationCount = 1,
      TractDensity = 2 ///< also what any other value does
    };

    itkSetMacro(UpsamplingFactor, float);
    itkGetConstMacro(UpsamplingFactor, float);
    itkSetMacro(InvertImage, bool);
    itkGetConstMacro(InvertImage, bool);
    itkSetMacro(KeepAbsoluteValues, bool);
    itkGetConstMacro(KeepAbsoluteValues, bool);
    itkSetMacro(UseImageGeometry, bool);
    itkGetConstMacro(UseImageGeometry, bool);
    itkSetObjectMacro(FiberBundle, vorn::FiberBundle);
    itkSetObjectMacro(ReferenceImage, ReferenceImageType);
    /** Largest voxel value before normalisation and inversion; valid after a run. */
    itkGetConstMacro(MaxDensity, OutPixelType);
    /** Voxel updates that found their voxel at 0 during the last run. */
    itkGetConstMacro(CoveredVoxelCount, uint32_t);

    /** A changed mode marks the filter modified, so that the next Update runs again. */
    void SetOutputMode(OutputMode mode)
    {
      if (m_OutputMode != mode)
      {
        m_OutputMode = mode;
        this->Modified();
      }
    }
    OutputMode GetOutputMode() const { return m_OutputMode; }

  protected:
    TractDensityImageFilter() = default;
    ~TractDensityImageFilter() override = default;

    void GenerateData() override;

  private:
    typename ReferenceImageType::Pointer m_ReferenceImage;
    vorn::FiberBundle::Pointer m_FiberBundle;
    float m_UpsamplingFactor = 1.0f;
    bool m_InvertImage = false;
    OutputMode m_OutputMode = TractDensity;
    bool m_UseImageGeometry = false;
    bool m_KeepAbsoluteValues = false;
    OutPixelType m_MaxDensity = 0;
    uint32_t m_CoveredVoxelCount = 0;
  };
} // namespace itk

#include "itkTractDensityImageFilter.hxx"

#endif
