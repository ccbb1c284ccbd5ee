/*
 * Declares a header reader that replaces only Update and the class hierarchy and inherits its
 * state and read steps.
 */
#ifndef vornPhilipsDicomDiffusionImageHeaderReader_h
#define vornPhilipsDicomDiffusionImageHeaderReader_h

#include "vornDicomDiffusionImageHeaderReader.h"

namespace vorn
{
  /** Legacy reader of Philips series: the public header values only. */
  class PhilipsDicomDiffusionImageHeaderReader : public DicomDiffusionImageHeaderReader
  {
  public:
    using Self = PhilipsDicomDiffusionImageHeaderReader;
    using Superclass = DicomDiffusionImageHeaderReader;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    // Creates the object directly, without asking ITK's object factories for a replacement.
    itkFactorylessNewMacro(Self);
    itkTypeMacro(PhilipsDicomDiffusionImageHeaderReader, DicomDiffusionImageHeaderReader);

    std::vector<std::string> GetClassHierarchy() const override;

    void Update() override;

  protected:
    // Protected, so that outside code gets instances through New, held by a smart pointer.
    PhilipsDicomDiffusionImageHeaderReader();
    ~PhilipsDicomDiffusionImageHeaderReader() override;

  private:
    // Reference-counted objects are shared by pointer, not copied.
    PhilipsDicomDiffusionImageHeaderReader(const Self &) = delete;
    void operator=(const Self &) = delete;
  };
} // namespace vorn

#endif
