#ifndef itkFlipPeaksFilter_h
#define itkFlipPeaksFilter_h

#include <itkImage.h>
#include <itkImageToImageFilter.h>

namespace itk
{
  /** Mirrors the directions of a peak image along any of the three axes.
   *  The image is 4-D: the fourth axis holds the peaks of a voxel, three
   *  values (x, y, z) each; a value's component is its index along that
   *  axis modulo 3. A flipped value has its sign bit flipped (0 becomes -0);
   *  nothing else changes. */
  template <class PixelType>
  class FlipPeaksFilter : public ImageToImageFilter<Image<PixelType, 4>, Image<PixelType, 4>>
  {
  public:
    using Self = FlipPeaksFilter;
    using Superclass = ImageToImageFilter<Image<PixelType, 4>, Image<PixelType, 4>>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using InputImageType = typename Superclass::InputImageType;
    using OutputImageType = typename Superclass::OutputImageType;
    using OutputImageRegionType = typename Superclass::OutputImageRegionType;

    /** Made directly, never through ITK's object factory. */
    static Pointer New()
    {
      Pointer filter = new Self();
      filter->UnRegister();
      return filter;
    }
    itkTypeMacro(FlipPeaksFilter, ImageToImageFilter);

    virtual void SetFlipX(bool flip) { this->SetFlag(m_FlipX, flip); }
    virtual void SetFlipY(bool flip) { this->SetFlag(m_FlipY, flip); }
    virtual void SetFlipZ(bool flip) { this->SetFlag(m_FlipZ, flip); }

    ::itk::LightObject::Pointer CreateAnother() const override
    {
      ::itk::LightObject::Pointer another = Self::New().GetPointer();
      return another;
    }

  protected:
    FlipPeaksFilter();
    ~FlipPeaksFilter() override = default;

    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &outputRegion) override;
    void AfterThreadedGenerateData() override {}

  private:
    void SetFlag(bool &flag, bool value)
    {
      if (flag != value)
      {
        flag = value;
        this->Modified();
      }
    }

    bool m_FlipX = false;
    bool m_FlipY = false;
    bool m_FlipZ = false;
  };
} // namespace itk

#include "itkFlipPeaksFilter.hxx"

#endif
