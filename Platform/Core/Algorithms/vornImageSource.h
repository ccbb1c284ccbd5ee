#ifndef vornImageSource_h
#define vornImageSource_h

#include "vornBaseDataSource.h"
#include "vornImage.h"

namespace vorn
{
  /** Base of the process objects that produce toolkit images.
   *
   *  Output 0 is an (empty) image made at construction. Update() runs the
   *  subclass's GenerateData once in the calling thread after the generic
   *  output-information step; there is no request propagation and no
   *  up-to-date check: every Update() runs it again. Filters that hand out
   *  their result by other means leave the output untouched. */
  class ImageSource : public BaseDataSource
  {
  public:
    vornClassMacro(ImageSource, BaseDataSource);
    itkFactorylessNewMacro(Self);

    Image *GetOutput();
    const Image *GetOutput() const;

    void Update() override;

  protected:
    ImageSource();
    ~ImageSource() override;

    itk::DataObject::Pointer MakeOutput(itk::ProcessObject::DataObjectPointerArraySizeType index) override;
    using Superclass::MakeOutput;

    void GenerateData() override {}
    virtual void BeforeThreadedGenerateData() {}
    virtual void AfterThreadedGenerateData() {}

  private:
    ImageSource(const Self &) = delete;
    void operator=(const Self &) = delete;
  };
} // namespace vorn

#endif
