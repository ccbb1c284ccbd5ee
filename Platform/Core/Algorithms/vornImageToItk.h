#ifndef vornImageToItk_h
#define vornImageToItk_h

#include "vornImage.h"

#include <itkImage.h>
#include <itkImageSource.h>
#include <itkVariableLengthVector.h>
#include <itkVectorImage.h>

namespace vorn
{
  /** The ITK image type for a pixel type: itk::Image, or itk::VectorImage for
   *  itk::VariableLengthVector pixels. */
  template <typename TPixel, unsigned int VDimension>
  struct ImageTypeTrait
  {
    using ImageType = itk::Image<TPixel, VDimension>;
  };
  template <typename T, unsigned int VDimension>
  struct ImageTypeTrait<itk::VariableLengthVector<T>, VDimension>
  {
    using ImageType = itk::VectorImage<T, VDimension>;
  };

  /** Presents a toolkit image as an ITK image of one fixed type.
   *
   *  By default the output shares the image's memory: its pixel container
   *  holds an image accessor (read access for a const input, write access
   *  otherwise) for as long as the container lives, so writes into the ITK
   *  image change the toolkit image and the toolkit image's memory stays
   *  alive with the ITK image. With CopyMemFlag the output gets its own
   *  buffer, copied once.
   *
   *  The input must have the output's dimension and, in channel 0, its
   *  component type and kind; fixed-size pixels (vectors, tensors, RGBA)
   *  must also have its number of components. itk::VectorImage outputs take
   *  any number. Errors are itk::ExceptionObject; the class reports its base's
   *  name, "ImageSource". */
  template <typename TOutputImage>
  class ImageToItk : public itk::ImageSource<TOutputImage>
  {
  public:
    using Self = ImageToItk;
    using Superclass = itk::ImageSource<TOutputImage>;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    using OutputImageType = TOutputImage;
    using OutputImagePointer = typename TOutputImage::Pointer;
    using PixelType = typename TOutputImage::PixelType;
    using InternalPixelType = typename TOutputImage::InternalPixelType;
    static constexpr unsigned int ImageDimension = TOutputImage::ImageDimension;

    /** Plain construction: no object-factory lookup. */
    itkFactorylessNewMacro(Self);

    void UpdateOutputInformation() override;
    void GenerateOutputInformation() override;
    void GenerateData() override;

    /** Checks the image (CheckInput; on failure the filter is unchanged), puts
     *  it at input 0 ahead of inputs set before, and chooses write access. */
    virtual void SetInput(Image *input);
    /** As above, with read access. */
    virtual void SetInput(const Image *input);

    /** Stored and reported only: the conversion always uses channel 0. */
    itkGetMacro(Channel, int);
    itkSetMacro(Channel, int);
    itkSetMacro(CopyMemFlag, bool);
    itkGetMacro(CopyMemFlag, bool);
    itkBooleanMacro(CopyMemFlag);
    /** Handed to the image accessor unchanged. */
    itkSetMacro(Options, int);
    itkGetMacro(Options, int);

    /** Throws itk::ExceptionObject when the image is null, has another
     *  dimension or another pixel type than the output. */
    void CheckInput(const Image *input) const;

    /** Whether CheckInput takes the image (not null, the output's dimension and pixel type). */
    static bool Accepts(const Image *input);

    /** The image at input position idx, or null. */
    const Image *GetInput(unsigned int idx = 0) const;

  protected:
    ImageToItk() = default;
    ~ImageToItk() override = default;

  private:
    /** Whether a pixel of this type is the output's: its component type and kind, and a
     *  fixed-size pixel's number of components (the buffer holds that many per voxel). */
    static bool AcceptsPixelType(const vorn::PixelType &type);
    /** Components per pixel the output gets from the input. */
    unsigned int ComponentsPerPixel(const Image *input) const;

    bool m_CopyMemFlag = false;
    int m_Channel = 0;
    int m_Options = 0;
    bool m_ConstInput = false;
  };

  /** The toolkit image as an itk::Image<TPixel, VDimension> that shares its
   *  memory (write access). Throws as ImageToItk does. */
  template <typename TPixel, unsigned int VDimension>
  typename ImageTypeTrait<TPixel, VDimension>::ImageType::Pointer ImageToItkImage(Image *image);
} // namespace vorn

#ifndef ITK_MANUAL_INSTANTIATION
#include "vornImageToItk.hxx"
#endif

// The scalar instances are compiled once, into libVornCore.
#ifndef vornImageToItk_cpp
#define vornImageToItkExtern_(T, D)                                                                                    \
  extern template class vorn::ImageToItk<itk::Image<T, D>>;                                                            \
  extern template itk::Image<T, D>::Pointer vorn::ImageToItkImage<T, D>(vorn::Image *);
// clang-format off
vornImageToItkExtern_(int, 3)
vornImageToItkExtern_(unsigned int, 3)
vornImageToItkExtern_(short, 3)
vornImageToItkExtern_(unsigned short, 3)
vornImageToItkExtern_(char, 3)
vornImageToItkExtern_(unsigned char, 3)
vornImageToItkExtern_(double, 3)
vornImageToItkExtern_(float, 3)
vornImageToItkExtern_(float, 4)
vornImageToItkExtern_(short, 4)
// clang-format on
#undef vornImageToItkExtern_
#endif

#endif
