#ifndef itkTensorToRgbImageFilter_h
#define itkTensorToRgbImageFilter_h

#include <itkDiffusionTensor3D.h>
#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkRGBAPixel.h>

namespace itk
{
  /** RGBA display colour of a tensor image: |principal eigenvector| as red,
   *  green, blue, weighted by FA, which is also alpha. Its
   *  GenerateData hands pieces of the image to ITK's threads and waits: each
   *  voxel's colour depends on its tensor only, so the bytes are those of one
   *  pass, and the eigen-analysis of every voxel is most of the time a tensor
   *  image takes to show. */
  template <class TInputImage = Image<DiffusionTensor3D<float>, 3>,
            class TOutputImage = Image<RGBAPixel<unsigned char>, 3>>
  class TensorToRgbImageFilter : public ImageToImageFilter<TInputImage, TOutputImage>
  {
  public:
    using Self = TensorToRgbImageFilter;
    using Superclass = ImageToImageFilter<TInputImage, TOutputImage>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using InputImageType = TInputImage;
    using OutputImageType = TOutputImage;

    itkFactorylessNewMacro(Self);
    itkCloneMacro(Self);
    itkTypeMacro(TensorToRgbImageFilter, ImageToImageFilter);

  protected:
    TensorToRgbImageFilter() = default;
    ~TensorToRgbImageFilter() override = default;

    void GenerateData() override;

  private:
    /** Colours the voxels of one piece of the input's region. */
    static void ColourPiece(const InputImageType *input, OutputImageType *output,
                            const typename InputImageType::RegionType &piece);
  };

  extern template class TensorToRgbImageFilter<Image<DiffusionTensor3D<float>, 3>, Image<RGBAPixel<unsigned char>, 3>>;
} // namespace itk

#endif
