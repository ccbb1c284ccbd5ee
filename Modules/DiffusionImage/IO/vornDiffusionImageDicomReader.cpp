/*
 * Turns the reader's options and input path into a request for the DICOM companion library, whose
 * codec does the actual reading. The constructor sets the option defaults that DoRead later looks
 * up under the same names, then registers the reader. Failures inside the read leave through a
 * common rethrow helper that is given the path.
 */
#include "vornDiffusionImageDicomReader.h"

#include "vornDiffusionImageDicomCodec.h"
#include "vornDiffusionImageMimeTypes.h"
#include "vornDiffusionImageReaderErrors.h"
#include "vornLocaleSwitch.h"

namespace
{
  const char *const LoadRecursiveOption = "Load recursive";
  const char *const SplitMosaicOption = "Split mosaic";
} // namespace

vorn::DiffusionImageDicomReader::DiffusionImageDicomReader()
  : AbstractFileReader(DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE(),
                       DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE_DESCRIPTION())
{
  Options defaults;
  defaults[DiffusionImageApplyRotationOption] = us::Any(true);
  defaults[LoadRecursiveOption] = us::Any(false);
  defaults[SplitMosaicOption] = us::Any(true);
  SetDefaultOptions(defaults);
  m_ServiceRegistration = RegisterService();
}

// The registration is not copied: a clone starts with an empty one and does not register itself as
// a service.
vorn::DiffusionImageDicomReader::DiffusionImageDicomReader(const DiffusionImageDicomReader &other)
  : AbstractFileReader(other)
{
}

vorn::DiffusionImageDicomReader::~DiffusionImageDicomReader() = default;

vorn::DiffusionImageDicomReader *vorn::DiffusionImageDicomReader::Clone() const
{
  return new DiffusionImageDicomReader(*this);
}

std::vector<vorn::BaseData::Pointer> vorn::DiffusionImageDicomReader::DoRead()
{
  const std::string path = GetInputLocation();
  // Checked ahead of the try block, so this error does not pass through RethrowCurrent.
  if (path.empty())
    DiffusionImageReaderErrors::ThrowEmptyFileName();

  std::vector<BaseData::Pointer> result;
  LocaleSwitch localeSwitch("C");
  try
  {
    Options options = GetOptions();
    DiffusionImageDicomReadRequest request;
    request.path = path;
    // The cast throws unless the option holds a bool, so a default's type must match the type read
    // here.
    request.loadRecursive = us::any_cast<bool>(options[LoadRecursiveOption]);
    request.splitMosaic = us::any_cast<bool>(options[SplitMosaicOption]);
    request.applyRotationToGradients = us::any_cast<bool>(options[DiffusionImageApplyRotationOption]);
    // Captures this, so the callback must not be used after the reader is gone.
    request.addReadFile = [this](const std::string &file) { AddReadFile(file); };
    // A companion library that cannot be loaded fails this read like any
    // other reason, naming the file.
    result = GetDiffusionImageDicomCodec().readSeries(request);
  }
  catch (...)
  {
    DiffusionImageReaderErrors::RethrowCurrent(path);
  }
  return result;
}
