#ifndef itkTractsToFiberEndingsImageFilter_h
#define itkTractsToFiberEndingsImageFilter_h

#include "vornFiberBundle.h"

#include <itkImageSource.h>

namespace itk
{
  /** Counts fiber end points per voxel: every fiber adds 1 at its first and 1
   *  at its last point (a one-point fiber counts once); interior points and
   *  weights play no part. Binary output sets 1 instead of adding; inversion
   *  (v -> 1 - v in the pixel type's arithmetic) comes last.
   *
   *  The grid is the reference image's (with UseImageGeometry) or the
   *  bundle's bounding box refined by the upsampling factor, here truncated
   *  and starting on the box corner. A run needs a bundle and a factor above 0. */
  template <class OutputImageType>
  class TractsToFiberEndingsImageFilter : public ImageSource<OutputImageType>
  {
  public:
    ITK_DISALLOW_COPY_AND_ASSIGN(TractsToFiberEndingsImageFilter);

    using Self = TractsToFiberEndingsImageFilter;
    using Superclass = ImageSource<OutputImageType>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using OutPixelType = typename OutputImageType::PixelType;

    itkNewMacro(Self);
    itkTypeMacro(TractsToFiberEndingsImageFilter, ImageSource);

    itkSetMacro(UpsamplingFactor, float);
    itkGetConstMacro(UpsamplingFactor, float);
    itkSetMacro(InvertImage, bool);
    itkGetConstMacro(InvertImage, bool);
    itkSetObjectMacro(FiberBundle, vorn::FiberBundle);
    itkSetObjectMacro(ReferenceImage, OutputImageType);
    itkSetMacro(UseImageGeometry, bool);
    itkGetConstMacro(UseImageGeometry, bool);
    itkSetMacro(BinaryOutput, bool);

  protected:
    TractsToFiberEndingsImageFilter() = default;
    ~TractsToFiberEndingsImageFilter() override = default;

    void GenerateData() override;

  private:
    vorn::FiberBundle::Pointer m_FiberBundle;
    float m_UpsamplingFactor = 1.0f;
    bool m_InvertImage = false;
    bool m_UseImageGeometry = false;
    bool m_BinaryOutput = false;
    typename OutputImageType::Pointer m_ReferenceImage;
  };
} // namespace itk

#include "itkTractsToFiberEndingsImageFilter.hxx"

#endif
