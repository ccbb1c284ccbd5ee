#ifndef itkTractsToRgbaImageFilter_h
#define itkTractsToRgbaImageFilter_h

#include "vornFiberBundle.h"

#include <itkImage.h>
#include <itkImageSource.h>
#include <itkRGBAPixel.h>

namespace itk
{
  /** Direction-encoded colour image of a tractogram: each segment piece adds
   *  its absolute unit direction (x, y, z) to red, green and blue of its voxel
   *  once, and its length to alpha. At the end the colours are scaled jointly
   *  and alpha by itself to 0..255. Weights and stored point colours play no
   *  part.
   *
   *  The grid is the reference image's (with UseImageGeometry) or the
   *  bundle's bounding box refined by the upsampling factor, truncated and
   *  starting on the box corner. A run needs a bundle and a factor above 0. */
  template <class OutputImageType>
  class TractsToRgbaImageFilter : public ImageSource<OutputImageType>
  {
  public:
    ITK_DISALLOW_COPY_AND_ASSIGN(TractsToRgbaImageFilter);

    using Self = TractsToRgbaImageFilter;
    using Superclass = ImageSource<OutputImageType>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using InputImageType = Image<unsigned char, 3>;
    using WorkingImageType = Image<RGBAPixel<double>, 3>;

    itkNewMacro(Self);
    itkTypeMacro(TractsToRgbaImageFilter, ImageSource);

    itkSetMacro(UpsamplingFactor, float);
    itkGetConstMacro(UpsamplingFactor, float);
    itkSetObjectMacro(FiberBundle, vorn::FiberBundle);
    itkSetObjectMacro(ReferenceImage, InputImageType);
    itkSetMacro(UseImageGeometry, bool);
    itkGetConstMacro(UseImageGeometry, bool);

  protected:
    TractsToRgbaImageFilter() = default;
    ~TractsToRgbaImageFilter() override = default;

    void GenerateData() override;

  private:
    vorn::FiberBundle::Pointer m_FiberBundle;
    float m_UpsamplingFactor = 1.0f;
    bool m_UseImageGeometry = false;
    InputImageType::Pointer m_ReferenceImage;
  };
} // namespace itk

#include "itkTractsToRgbaImageFilter.hxx"

#endif
