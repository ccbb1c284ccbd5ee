/*
 * Writes one fiber bundle through the DICOM codec and completes the output only on success. Write
 * sets up the output file, checks the input, calls the codec with standard error held, and commits
 * last. A failure in the codec leaves through Rethrow, so Commit is not reached.
 */
#include "vornFiberBundleDicomWriter.h"

#include "vornException.h"
#include "vornFiberBundle.h"
#include "vornFiberBundleDicomCodec.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornHeldStandardError.h"
#include "vornLog.h"
#include "vornTractogramOutputFile.h"

vorn::FiberBundleDicomWriter::FiberBundleDicomWriter()
  : AbstractFileWriter("FiberBundle", FiberBundleMimeTypes::FIBERBUNDLE_DICOM_MIMETYPE(), "DICOM Fiber Bundle Writer")
{
  m_ServiceRegistration = this->RegisterService();
}

vorn::FiberBundleDicomWriter::FiberBundleDicomWriter(const FiberBundleDicomWriter &other) : AbstractFileWriter(other) {}

vorn::FiberBundleDicomWriter::~FiberBundleDicomWriter() = default;

vorn::FiberBundleDicomWriter *vorn::FiberBundleDicomWriter::Clone() const
{
  return new FiberBundleDicomWriter(*this);
}

void vorn::FiberBundleDicomWriter::Write()
{
  TractogramOutputFile output(*this, ".dcm");
  const std::string &path = output.GetPath();
  const auto *bundle = dynamic_cast<const FiberBundle *>(this->GetInput());
  // The cast gives null for a missing input as well as for data of another class.
  if (!bundle)
    vornThrow() << "Cannot write DICOM tractogram '" << path << "': the input is not a fiber bundle.";
  {
    // The DICOM toolkit logs its failures on standard error before it
    // reports them: the failure is told in one line.
    HeldStandardError held;
    try
    {
      GetFiberBundleDicomCodec().write(*bundle, path, output.GetWritePath());
    }
    catch (...)
    {
      // Drop has to come first: Rethrow leaves this scope and ends the life of held.
      held.Drop();
      output.Rethrow();
    }
  }
  // Runs after the inner block, so standard error is no longer held while the file is committed
  // and the success logged.
  output.Commit();
  VORN_INFO << "DICOM Fiber bundle written to " << path;
}
