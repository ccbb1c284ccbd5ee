/*
 * Reads a peak file into a PeakImage with LPS vectors, whatever layout and frame the file uses.
 * The extension picks the image IO, and the header read through it then decides between the
 * list-axis layout and the plain 4-D one. Both branches end in the same 4-D float image, on which
 * absent peaks are zeroed and NIfTI vectors are turned. The voxels are then handed to the
 * PeakImage, which is left to build its lines at first use.
 */
#include "vornPeakImageReader.h"

#include "vornFileExtension.h"
#include "vornDiffusionIOMimeTypes.h"
#include "vornGrabItkImageMemory.h"
#include "vornImageIOGeometryCheck.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornModelFileConvention.h"
#include "vornNiftiSformGeometry.h"
#include "vornOnePassNiftiImageIO.h"
#include "vornPeakImage.h"
#include "vornStringProperty.h"

#include <itkImageFileReader.h>
#include <itkNrrdImageIO.h>
#include <itksys/SystemTools.hxx>

vorn::PeakImageReader::PeakImageReader()
  : AbstractFileReader(DiffusionIOMimeTypes::PEAK_MIMETYPE(), DiffusionIOMimeTypes::PEAK_MIMETYPE_DESCRIPTION())
{
  SetRanking(DiffusionIOMimeTypes::PEAK_RANKING());
  m_ServiceRegistration = RegisterService();
}

// The service registration is not copied: a clone made for a read does not register itself as a
// further reader.
vorn::PeakImageReader::PeakImageReader(const PeakImageReader &other) : AbstractFileReader(other)
{
}

vorn::PeakImageReader::~PeakImageReader() = default;

vorn::PeakImageReader *vorn::PeakImageReader::Clone() const
{
  return new PeakImageReader(*this);
}

std::vector<vorn::BaseData::Pointer> vorn::PeakImageReader::DoRead()
{
  LocaleSwitch localeSwitch("C");
  const std::string path = GetInputLocation();
  const std::string extension = LowerCaseFileExtension(path);
  VORN_INFO << "Reading " << path;

  itk::ImageIOBase::Pointer io;
  if (extension == ".peak" || extension == ".nrrd")
    io = itk::NrrdImageIO::New();
  else
    io = OnePassNiftiImageIO::New();
  // Must come before the branch below, which asks the IO for its dimensions and components.
  ImageIOGeometryCheck::ReadImageInformation(io, path);
  PeakImage::ItkPeakImageType::Pointer values;
  if (!ModelFileConvention::IsNifti(io.GetPointer()) && io->GetNumberOfDimensions() == 3 &&
      io->GetNumberOfComponents() > 1)
  {
    // The NRRD layout this toolkit writes: values along a list axis.
    auto reader = itk::ImageFileReader<ModelFileConvention::ListAxisImageType>::New();
    reader->SetFileName(path);
    reader->SetImageIO(io);
    ImageIOGeometryCheck::ReadOnce(io, path, [&] { reader->Update(); });
    // Checked on the list length, before the values are moved to a fourth axis: 9 values are three
    // peaks, 10 are refused.
    if (reader->GetOutput()->GetNumberOfComponentsPerPixel() % 3 != 0)
      vornThrow() << "Cannot read the peak image " << path << ": its "
                  << reader->GetOutput()->GetNumberOfComponentsPerPixel()
                  << " values per voxel are no whole number of 3-D vectors";
    values = ModelFileConvention::FromListAxis(reader->GetOutput());
  }
  else
  {
    // 4-D, values along the fourth axis: NIfTI, and NRRD files written before.
    auto reader = itk::ImageFileReader<PeakImage::ItkPeakImageType>::New();
    reader->SetFileName(path);
    reader->SetImageIO(io);
    ImageIOGeometryCheck::ReadOnce(io, path, [&] { reader->Update(); });
    values = reader->GetOutput();
    NiftiSformGeometry::Place(io.GetPointer(), values.GetPointer());
  }
  // Peaks with a non-finite component become zero vectors, which fall under the 0.001 limit when
  // the lines are built.
  ModelFileConvention::ZeroAbsentPeaks(values);
  // RAS and LPS differ in the sign of x and y: (1, 2, 3) in a NIfTI file becomes (-1, -2, 3).
  if (ModelFileConvention::IsNifti(io.GetPointer()))
    ModelFileConvention::SwapLpsRas(values);

  // The voxels read are held once: the peak image takes them over.
  auto peaks = PeakImage::New();
  GrabItkImageMemory(values.GetPointer(), peaks.GetPointer(), nullptr, false);
  peaks->SetProperty("name", StringProperty::New(itksys::SystemTools::GetFilenameWithoutExtension(path)));
  // The display lines are built when first asked for, so that a program that
  // only reads peaks (tracking, fitting) loads no VTK and holds no lines.
  if (peaks->GetDimension(3) % 3 != 0)
    vornThrow() << "Cannot read the peak image " << path << ": Fourth dimension needs to be a multiple of 3";
  // Set after the multiple-of-3 check, so a bad count fails the read itself instead of being
  // logged later, when the lines are asked for.
  peaks->m_LinesOnFirstUse = true;
  return {peaks.GetPointer()};
}
