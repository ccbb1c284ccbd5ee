#include "vornPeakImageReader.h"

#include "vornFileExtension.h"
#include "vornDiffusionIOMimeTypes.h"
#include "vornImageCast.h"
#include "vornImageIOGeometryCheck.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornModelFileConvention.h"
#include "vornNiftiSformGeometry.h"
#include "vornPeakImage.h"
#include "vornStringProperty.h"

#include <itkImageFileReader.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>
#include <itksys/SystemTools.hxx>

vorn::PeakImageReader::PeakImageReader()
  : AbstractFileReader(DiffusionIOMimeTypes::PEAK_MIMETYPE(), DiffusionIOMimeTypes::PEAK_MIMETYPE_DESCRIPTION())
{
  SetRanking(DiffusionIOMimeTypes::PEAK_RANKING());
  m_ServiceRegistration = RegisterService();
}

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

  auto reader = itk::ImageFileReader<PeakImage::ItkPeakImageType>::New();
  reader->SetFileName(path);
  itk::ImageIOBase::Pointer io;
  if (extension == ".peak" || extension == ".nrrd")
    io = itk::NrrdImageIO::New();
  else
    io = itk::NiftiImageIO::New();
  ImageIOGeometryCheck::ReadImageInformation(io, path);
  reader->SetImageIO(io);
  ImageIOGeometryCheck::ReadComplete(path, [&] { reader->Update(); });
  NiftiSformGeometry::Place(io.GetPointer(), reader->GetOutput());
  ModelFileConvention::ZeroAbsentPeaks(reader->GetOutput());
  if (ModelFileConvention::IsNifti(io.GetPointer()))
    ModelFileConvention::SwapLpsRas(reader->GetOutput());

  auto peaks = PeakImage::New();
  itk::SmartPointer<Image> image = peaks.GetPointer();
  CastToVornImage(reader->GetOutput(), image);
  peaks->SetProperty("name", StringProperty::New(itksys::SystemTools::GetFilenameWithoutExtension(path)));
  peaks->ConstructPolydata();
  return {peaks.GetPointer()};
}
