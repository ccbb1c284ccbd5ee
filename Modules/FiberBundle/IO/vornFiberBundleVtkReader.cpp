#include "vornFiberBundleVtkReader.h"

#include "vornException.h"
#include "vornFiberBundle.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornFiberBundleRasFlip.h"
#include "vornFiberPointCheck.h"
#include "vornLog.h"
#include "vornTractogramLocaleGuard.h"
#include "vornVtkErrorObserver.h"
#include "vornVtkLegacyLayoutCheck.h"
#include "vornVtkXmlLayoutCheck.h"

#include <itksys/SystemTools.hxx>
#include <vtkCellData.h>
#include <vtkExecutive.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkXMLPolyDataReader.h>

namespace
{
  const char *const USE_RAS = "Use RAS space";

  /** The bundle of one poly data read from a file; a RAS file has x and y negated. */
  vorn::FiberBundle::Pointer MakeBundle(vtkSmartPointer<vtkPolyData> polyData, bool ras, bool clampWeights)
  {
    if (ras)
    {
      polyData = vorn::FlipRasXY(polyData);
    }
    auto bundle = vorn::FiberBundle::New(polyData);
    bundle->setIsRAS(ras);

    auto *weights = vtkFloatArray::SafeDownCast(polyData->GetCellData()->GetArray("FIBER_WEIGHTS"));
    if (weights)
    {
      if (clampWeights)
        for (vtkIdType i = 0; i < weights->GetNumberOfValues(); ++i)
          if (weights->GetValue(i) < 0)
          {
            VORN_ERROR << "Fiber weight<0 detected! Setting value to 0.";
            weights->SetValue(i, 0);
          }
      bundle->SetFiberWeights(vtkSmartPointer<vtkFloatArray>(weights));
    }

    auto *colors = vtkUnsignedCharArray::SafeDownCast(polyData->GetPointData()->GetArray("FIBER_COLORS"));
    if (colors)
    {
      // The bundle copies one tuple per point and four components at most.
      if (colors->GetNumberOfTuples() < bundle->GetNumberOfPoints() || colors->GetNumberOfComponents() > 4)
        VORN_WARN << "FIBER_COLORS array skipped: it holds " << colors->GetNumberOfTuples() << " tuples of "
                  << colors->GetNumberOfComponents() << " components for " << bundle->GetNumberOfPoints()
                  << " points; the fibers keep their orientation colors.";
      else
        bundle->SetFiberColors(vtkSmartPointer<vtkUnsignedCharArray>(colors));
    }
    return bundle;
  }

  /** `kind`: the layout VTK failed on, named where the library's reason alone does not say it. */
  [[noreturn]] void ThrowVtkError(const std::string &location,
                                  const vorn::VtkErrorObserver &errors,
                                  const std::string &kind = "")
  {
    vornThrow() << "Cannot read fiber file '" << location << "': " << kind << errors.GetReason();
  }
} // namespace

vorn::FiberBundleVtkReader::FiberBundleVtkReader()
  : AbstractFileReader(FiberBundleMimeTypes::FIBERBUNDLE_VTK_MIMETYPE(), "VTK Fiber Bundle Reader")
{
  Options defaults;
  defaults[USE_RAS] = false;
  this->SetDefaultOptions(defaults);
  m_ServiceRegistration = this->RegisterService();
}

vorn::FiberBundleVtkReader::FiberBundleVtkReader(const FiberBundleVtkReader &other) : AbstractFileReader(other) {}

vorn::FiberBundleVtkReader::~FiberBundleVtkReader() = default;

vorn::FiberBundleVtkReader *vorn::FiberBundleVtkReader::Clone() const
{
  return new FiberBundleVtkReader(*this);
}

std::vector<vorn::BaseData::Pointer> vorn::FiberBundleVtkReader::DoRead()
{
  TractogramLocaleGuard locale;
  const bool ras = us::any_cast<bool>(this->GetOption(USE_RAS));
  const std::string location = this->GetInputLocation();
  VORN_INFO << "Loading tractogram (VTK format): " << itksys::SystemTools::GetFilenameName(location);

  auto errors = vtkSmartPointer<VtkErrorObserver>::New();

  // The pipeline's executive reports a failed read too: to the observer, not
  // to the terminal.
  auto legacy = vtkSmartPointer<vtkPolyDataReader>::New();
  legacy->AddObserver(vtkCommand::ErrorEvent, errors);
  legacy->AddObserver(vtkCommand::WarningEvent, errors);
  legacy->GetExecutive()->AddObserver(vtkCommand::ErrorEvent, errors);
  legacy->SetFileName(location.c_str());
  if (legacy->IsFileValid("polydata"))
  {
    // VTK reads a binary body as far as its counts say, past the end of a
    // file cut short: refuse such a file before VTK reads it.
    CheckLegacyPolyDataLayout(location);
    errors->Clear();
    legacy->Update();
    // A file cut short yields what was read before the error: refuse it.
    if (errors->HasError())
      ThrowVtkError(location, *errors);
    if (vtkPolyData *polyData = legacy->GetOutput())
    {
      vorn::CheckFiberPoints(polyData, "Cannot read fiber file '" + location + "'");
      return {MakeBundle(polyData, ras, true).GetPointer()};
    }
  }
  else
    VORN_INFO << "File is not VTK format.";

  VORN_INFO << "Trying to load fiber file as VTP format.";
  auto xml = vtkSmartPointer<vtkXMLPolyDataReader>::New();
  xml->SetReaderErrorObserver(errors);
  xml->SetParserErrorObserver(errors);
  xml->AddObserver(vtkCommand::ErrorEvent, errors);
  xml->AddObserver(vtkCommand::WarningEvent, errors);
  xml->GetExecutive()->AddObserver(vtkCommand::ErrorEvent, errors);
  xml->SetFileName(location.c_str());
  errors->Clear();
  if (xml->CanReadFile(location.c_str()))
  {
    // VTK sizes its arrays by the file's counts: refuse counts the file cannot back.
    // and counts that disagree with the values the arrays hold.
    const XmlPolyDataLayout layout = CheckXmlPolyDataLayout(location);
    errors->Clear();
    xml->Update();
    if (errors->HasError())
      ThrowVtkError(location, *errors, "its VTK XML poly data cannot be read: ");
    if (vtkPolyData *polyData = xml->GetOutput())
    {
      CheckXmlPolyDataRead(location, layout, polyData);
      vorn::CheckFiberPoints(polyData, "Cannot read fiber file '" + location + "'");
      return {MakeBundle(polyData, ras, false).GetPointer()};
    }
  }
  else
    VORN_INFO << "File is not VTP format.";

  vornThrow() << "Selected file is no vtk readable fiber format (binary or ascii vtk or vtp file). File: '"
              << location << "'";
}
