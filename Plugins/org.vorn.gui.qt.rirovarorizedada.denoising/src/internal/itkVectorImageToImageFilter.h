#ifndef itkVectorImageToImageFilter_h
#define itkVectorImageToImageFilter_h

#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkVectorImage.h>

namespace itk
{
  /** \class VectorImageToImageFilter
   *  \brief Copies one component (a DWI's volume) of a vector image into a
   *  scalar image of the same size, spacing, origin and direction. One
   *  thread, no progress. An index at or above the vector length is refused
   *  with an itk::ExceptionObject before the output is allocated.
   */
  template <class TPixelType>
  class ITK_TEMPLATE_EXPORT VectorImageToImageFilter
    : public ImageToImageFilter<VectorImage<TPixelType, 3>, Image<TPixelType, 3>>
  {
  public:
    ITK_DISALLOW_COPY_AND_MOVE(VectorImageToImageFilter);

    using Self = VectorImageToImageFilter;
    using Superclass = ImageToImageFilter<VectorImage<TPixelType, 3>, Image<TPixelType, 3>>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(VectorImageToImageFilter, ImageToImageFilter);

    using InputImageType = VectorImage<TPixelType, 3>;
    using OutputImageType = Image<TPixelType, 3>;

    /** The component to copy; marks the filter modified only when it changes. */
    itkSetMacro(Index, unsigned int);

  protected:
    VectorImageToImageFilter() = default;
    ~VectorImageToImageFilter() override = default;

    void GenerateData() override;

  private:
    unsigned int m_Index = 0;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkVectorImageToImageFilter.hxx"
#endif

#endif
