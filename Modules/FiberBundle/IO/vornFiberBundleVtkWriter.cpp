/*
 * Writes a fiber bundle through one of two VTK writers, picked by an option. Write takes the
 * bundle's poly data, flips it if the bundle is RAS, and lets two ArrayForWrite guards add or hide
 * the weight and color arrays for the duration of the call. Both writer branches report through
 * the same error observer and result variable, so a single check afterwards decides between
 * rethrowing and committing.
 */
#include "vornFiberBundleVtkWriter.h"

#include "vornException.h"
#include "vornFiberBundle.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornFiberBundleRasFlip.h"
#include "vornLog.h"
#include "vornTractogramLocaleGuard.h"
#include "vornTractogramOutputFile.h"
#include "vornVtkErrorObserver.h"

#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkXMLPolyDataWriter.h>

namespace
{
  const char *const BINARY = "Save as binary file";
  const char *const XML = "Save as xml file (vtp style)";
  const char *const COLORS = "Save color information";
  const char *const WEIGHTS = "Save fiber weights";

  /** Attaches the bundle's array (option on) or detaches one of its name for
   *  the write (option off); the destructor puts the bundle's array back in
   *  the latter case, also when the write fails. */
  class ArrayForWrite
  {
  public:
    // Weights belong to cells and colors to points, so the caller passes the matching attribute
    // data; both kinds derive from vtkFieldData.
    ArrayForWrite(vtkFieldData *data, vtkDataArray *bundleArray, const char *name, bool save)
      : m_Data(data)
    {
      if (save)
      {
        // AddArray replaces an array of the same name, so repeated writes do not pile up copies.
        if (bundleArray)
          data->AddArray(bundleArray);
      }
      else if (data->GetAbstractArray(name))
      {
        // The reference is taken before the removal, so the array survives even if the poly data
        // held it too. Nothing is remembered when no array of that name was present, and the
        // destructor then adds nothing.
        m_Detached = bundleArray;
        data->RemoveArray(name);
      }
    }
    ~ArrayForWrite()
    {
      // The array is appended again and may land at another index than before; look it up by name,
      // not by position.
      if (m_Detached)
        m_Data->AddArray(m_Detached);
    }
    // A copied guard would attach the array a second time from its own destructor.
    ArrayForWrite(const ArrayForWrite &) = delete;
    ArrayForWrite &operator=(const ArrayForWrite &) = delete;

  private:
    // Not owned: the poly data behind it must outlive the guard.
    vtkFieldData *m_Data;
    vtkSmartPointer<vtkDataArray> m_Detached;
  };
} // namespace

vorn::FiberBundleVtkWriter::FiberBundleVtkWriter()
  : AbstractFileWriter("FiberBundle", FiberBundleMimeTypes::FIBERBUNDLE_VTK_MIMETYPE(), "VTK Fiber Bundle Writer")
{
  Options defaults;
  defaults[BINARY] = true;
  defaults[XML] = false;
  defaults[COLORS] = true;
  defaults[WEIGHTS] = true;
  this->SetDefaultOptions(defaults);
  this->RegisterService();
}

vorn::FiberBundleVtkWriter::FiberBundleVtkWriter(const FiberBundleVtkWriter &other) : AbstractFileWriter(other) {}

vorn::FiberBundleVtkWriter::~FiberBundleVtkWriter() = default;

vorn::FiberBundleVtkWriter *vorn::FiberBundleVtkWriter::Clone() const
{
  return new FiberBundleVtkWriter(*this);
}

void vorn::FiberBundleVtkWriter::Write()
{
  TractogramOutputFile output(*this, ".fib");
  const std::string &path = output.GetPath();
  TractogramLocaleGuard locale;

  const auto *bundle = dynamic_cast<const FiberBundle *>(this->GetInput());
  if (!bundle)
    vornThrow() << "Cannot write fiber file '" << path << "': the input is not a fiber bundle.";
  const bool binary = us::any_cast<bool>(this->GetOption(BINARY));
  const bool xml = us::any_cast<bool>(this->GetOption(XML));
  const bool colors = us::any_cast<bool>(this->GetOption(COLORS));
  const bool weights = us::any_cast<bool>(this->GetOption(WEIGHTS));

  // The smart pointer is declared before the guards. Locals are destroyed in reverse order, so the
  // guards can still reach the attribute data when they restore it, even if this is the flipped
  // copy.
  vtkSmartPointer<vtkPolyData> polyData = bundle->GetFiberPolyData();
  if (bundle->IsRAS())
    polyData = FlipRasXY(polyData); // back to the file's RAS coordinates, on a copy

  if (weights)
    VORN_INFO << "Adding fiber weight information";
  // Must stay a named local: a temporary would be destroyed at the end of this statement, before
  // anything is written.
  ArrayForWrite weightArray(polyData->GetCellData(), bundle->GetFiberWeights(), "FIBER_WEIGHTS", weights);
  if (colors)
    VORN_INFO << "Adding color information";
  ArrayForWrite colorArray(polyData->GetPointData(), bundle->GetFiberColors(), "FIBER_COLORS", colors);

  VORN_INFO << (binary ? "Writing fiber bundle as vtk binary file" : "Writing fiber bundle as vtk ascii file");
  auto errors = vtkSmartPointer<VtkErrorObserver>::New();
  int written = 0;
  if (xml)
  {
    auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
    writer->AddObserver(vtkCommand::ErrorEvent, errors);
    writer->SetInputData(polyData);
    writer->SetFileName(output.GetWritePath().c_str());
    // The binary option applies to both formats: with binary on, XML on selects Binary data mode
    // here, while XML off selects VTK_BINARY in the other branch.
    writer->SetDataMode(binary ? vtkXMLWriter::Binary : vtkXMLWriter::Ascii);
    written = writer->Write();
  }
  else
  {
    auto writer = vtkSmartPointer<vtkPolyDataWriter>::New();
    writer->AddObserver(vtkCommand::ErrorEvent, errors);
    writer->SetInputData(polyData);
    writer->SetFileName(output.GetWritePath().c_str());
    // The 4.2 layout: VTK's newer default (5.1) is not parsed by older readers.
    writer->SetFileVersion(vtkPolyDataWriter::VTK_LEGACY_READER_VERSION_4_2);
    writer->SetFileType(binary ? VTK_BINARY : VTK_ASCII);
    written = writer->Write();
  }
  // Failure has two signs, a zero result from the writer or an error event; either one is enough,
  // so a result of 1 with a recorded error is still refused.
  if (!written || errors->HasError())
  {
    // Thrown and caught on the spot so that Rethrow has a current exception to work with, as it
    // would for one coming from a library.
    try
    {
      vornThrow() << "Cannot write fiber file '" << path
                  << "': " << (errors->HasError() ? errors->GetMessage() : std::string("VTK reported a failed write"));
    }
    catch (...)
    {
      output.Rethrow();
    }
  }

  output.Commit();
  VORN_INFO << "VTK Fiber bundle written to " << path;
}
