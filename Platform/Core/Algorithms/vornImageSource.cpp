/*
 * Gives image-producing filters an output image from construction on, and an Update() that runs
 * the information step and then GenerateData directly. GetOutput() casts statically, relying on
 * output 0 being the Image that MakeOutput() creates.
 */
#include "vornImageSource.h"

vorn::ImageSource::ImageSource()
{
  this->SetNumberOfRequiredOutputs(1);
  this->SetNthOutput(0, this->MakeOutput(0));
}

vorn::ImageSource::~ImageSource() = default;

itk::DataObject::Pointer vorn::ImageSource::MakeOutput(itk::ProcessObject::DataObjectPointerArraySizeType)
{
  return Image::New().GetPointer();
}

vorn::Image *vorn::ImageSource::GetOutput()
{
  return static_cast<Image *>(this->GetPrimaryOutput());
}

const vorn::Image *vorn::ImageSource::GetOutput() const
{
  return static_cast<const Image *>(this->GetPrimaryOutput());
}

void vorn::ImageSource::Update()
{
  // Cleared on every exit, so a filter that failed can run again.
  struct UpdatingFlag
  {
    bool &flag;
    explicit UpdatingFlag(bool &f) : flag(f) { flag = true; }
    ~UpdatingFlag() { flag = false; }
  } updating(this->m_Updating);
  // The flag is already set here, so it covers both steps.
  this->UpdateOutputInformation();
  this->GenerateData();
}
