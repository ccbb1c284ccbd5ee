/*
 * Turns a toolkit image into an ITK image, either over the same memory or as a copy. SetInput
 * checks the image and records which access is wanted; the information step checks it again and
 * gives the output its voxel grid; GenerateData then opens an accessor and shares or copies the
 * voxels. When memory is shared, the accessor passes to the output's pixel container.
 */
#ifndef vornImageToItk_hxx
#define vornImageToItk_hxx

#include "itkImportVornImageContainer.h"
#include "vornImageReadAccessor.h"
#include "vornImageToItk.h"
#include "vornImageWriteAccessor.h"
#include "vornSetItkImageGeometry.h"

#include <cstring>
#include <memory>

template <typename TOutputImage>
void vorn::ImageToItk<TOutputImage>::SetInput(Image *input)
{
  this->SetInput(static_cast<const Image *>(input));
  // Must follow the const overload, which sets the flag to true. If the check in there throws,
  // neither the input nor the flag has changed.
  m_ConstInput = false;
}

template <typename TOutputImage>
void vorn::ImageToItk<TOutputImage>::SetInput(const Image *input)
{
  this->CheckInput(input);
  // Inputs set before move back one position and are never read.
  this->PushFrontInput(input);
  m_ConstInput = true;
}

template <typename TOutputImage>
const vorn::Image *vorn::ImageToItk<TOutputImage>::GetInput(unsigned int idx) const
{
  return dynamic_cast<const Image *>(this->itk::ProcessObject::GetInput(idx));
}

template <typename TOutputImage>
void vorn::ImageToItk<TOutputImage>::CheckInput(const Image *input) const
{
  if (input == nullptr)
    itkExceptionMacro(<< "image is null");
  if (input->GetDimension() != ImageDimension)
    itkExceptionMacro(<< "image has dimension " << input->GetDimension() << " instead of " << ImageDimension);
  if (!AcceptsPixelType(input->GetPixelType(0)))
    itkExceptionMacro(<< "image has wrong pixel type ");
}

template <typename TOutputImage>
bool vorn::ImageToItk<TOutputImage>::AcceptsPixelType(const vorn::PixelType &type)
{
  // MakePixelType below gets the image's own component count, so a fixed pixel size is compared
  // separately: with 3 fixed components an image of 4 is refused, while 0, used for
  // variable-length pixels, takes both.
  constexpr std::size_t fixed = PixelTypeTraits<PixelType>::FixedComponents;
  return type == MakePixelType<TOutputImage>(type.GetNumberOfComponents()) &&
         (fixed == 0 || type.GetNumberOfComponents() == fixed);
}

template <typename TOutputImage>
bool vorn::ImageToItk<TOutputImage>::Accepts(const Image *input)
{
  return input != nullptr && input->GetDimension() == ImageDimension && AcceptsPixelType(input->GetPixelType(0));
}

template <typename TOutputImage>
unsigned int vorn::ImageToItk<TOutputImage>::ComponentsPerPixel(const Image *input) const
{
  return static_cast<unsigned int>(input->GetPixelType(0).GetNumberOfComponents());
}

template <typename TOutputImage>
void vorn::ImageToItk<TOutputImage>::UpdateOutputInformation()
{
  const Image *input = this->GetInput();
  if (input != nullptr)
  {
    const itk::SmartPointer<BaseDataSource> source = input->GetSource();
    if (source.IsNotNull() && source->Updating())
    {
      // Called from inside the source's own update: the ordinary pass would
      // ask the source again.
      const itk::ModifiedTimeType t = input->GetUpdateMTime() + 1;
      // An image updated at time 10 gives t = 11: output information stamped 10 is made again,
      // information stamped 11 is kept.
      if (t > this->m_OutputInformationMTime.GetMTime())
      {
        this->GetOutput()->SetPipelineMTime(t);
        this->GenerateOutputInformation();
        // Stamped last, so that an exception from GenerateOutputInformation leaves the information
        // out of date and the next call tries again.
        this->m_OutputInformationMTime.Modified();
      }
      return;
    }
  }
  Superclass::UpdateOutputInformation();
}

template <typename TOutputImage>
void vorn::ImageToItk<TOutputImage>::GenerateOutputInformation()
{
  const Image *input = this->GetInput();
  if (input == nullptr)
    itkExceptionMacro(<< "no input image: call SetInput before Update");
  // The image may have changed since SetInput.
  this->CheckInput(input);

  SetItkImageGeometry(input, this->GetOutput());
}

template <typename TOutputImage>
void vorn::ImageToItk<TOutputImage>::GenerateData()
{
  const Image *input = this->GetInput();
  if (input == nullptr)
    itkExceptionMacro(<< "no input image: call SetInput before Update");
  TOutputImage *output = this->GetOutput();

  std::size_t count = 1;
  for (unsigned int i = 0; i < ImageDimension; ++i)
    count *= input->GetDimension(static_cast<int>(i));
  // itk::VectorImage keeps the components of a pixel as separate elements.
  const std::size_t elementsPerPixel =
      PixelTypeTraits<PixelType>::FixedComponents == 0 ? this->ComponentsPerPixel(input) : 1;
  // A 4 x 3 x 2 image has 24 voxels. As an itk::VectorImage of float with 3 components that is 72
  // elements of 4 bytes; as an itk::Image of 3-float vectors it is 24 elements of 12 bytes. Both
  // come to 288 bytes.
  const std::size_t elements = count * elementsPerPixel;
  const std::size_t bytes = elements * sizeof(InternalPixelType);

  // Owned here until the sharing path releases it, so the exceptions and early returns below end
  // the access by themselves.
  std::unique_ptr<ImageAccessorBase> accessor;
  if (m_ConstInput)
    accessor.reset(new ImageReadAccessor(input, nullptr, m_Options));
  else
    accessor.reset(new ImageWriteAccessor(const_cast<Image *>(input), nullptr, m_Options));

  // An image without voxels is no error: the largest region keeps its extents, and a buffered
  // region of size 0 tells users of the output that there are no pixels to read.
  if (accessor->GetData() == nullptr)
  {
    itkWarningMacro(<< "no image data to import in ITK image");
    typename TOutputImage::RegionType empty;
    typename TOutputImage::IndexType start;
    typename TOutputImage::SizeType size;
    start.Fill(0);
    size.Fill(0);
    empty.SetIndex(start);
    empty.SetSize(size);
    output->SetBufferedRegion(empty);
    return;
  }
  // More memory than needed is accepted; with less, ITK would read past its end.
  if (accessor->GetSize() < bytes)
    itkExceptionMacro(<< "image memory of " << accessor->GetSize() << " bytes is smaller than the " << bytes
                      << " bytes of the ITK image");

  // The buffered region and the component count come before Allocate(), which sizes the buffer
  // from them.
  output->SetBufferedRegion(output->GetLargestPossibleRegion());
  output->SetNumberOfComponentsPerPixel(this->ComponentsPerPixel(input));
  if (m_CopyMemFlag)
  {
    output->Allocate();
    std::memcpy(output->GetBufferPointer(), accessor->GetData(), bytes);
    return;
  }
  using ContainerType = itk::ImportVornImageContainer<itk::SizeValueType, InternalPixelType>;
  typename ContainerType::Pointer container = ContainerType::New();
  container->Initialize();
  // Ownership moves with release(). If the accessor stayed here, access would end on return while
  // the ITK image still pointed at the memory.
  container->SetImageAccessor(accessor.release(), bytes);
  output->SetPixelContainer(container);
}

template <typename TPixel, unsigned int VDimension>
typename vorn::ImageTypeTrait<TPixel, VDimension>::ImageType::Pointer vorn::ImageToItkImage(Image *image)
{
  using ImageType = typename ImageTypeTrait<TPixel, VDimension>::ImageType;
  auto filter = ImageToItk<ImageType>::New();
  filter->SetInput(image);
  filter->Update();
  typename ImageType::Pointer output = filter->GetOutput();
  // Cuts the image loose from the filter, which ends with this function, so that later updates of
  // the image do not lead back to it.
  output->DisconnectPipeline();
  return output;
}

#endif
