/*
 * Writes one fiber bundle to a TrackVis file in a fixed sequence. Write first sets up the output
 * object, which supplies both the path shown in messages and the path written to, then checks the
 * input and reads the options. TrackVisFiberReader produces the content, and only a run without an
 * exception reaches the commit.
 */
#include "vornFiberBundleTrackVisWriter.h"

#include "TrackVisFiberReader.h"
#include "vornException.h"
#include "vornFiberBundle.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornLog.h"
#include "vornTractogramLocaleGuard.h"
#include "vornTractogramOutputFile.h"

namespace
{
  const char *const USE_LPS = "Use LPS coordinate system (default is RAS)";
} // namespace

vorn::FiberBundleTrackVisWriter::FiberBundleTrackVisWriter()
  : AbstractFileWriter("FiberBundle", FiberBundleMimeTypes::FIBERBUNDLE_TRK_MIMETYPE(), "TrackVis Fiber Bundle Writer")
{
  Options defaults;
  defaults[TrackVisPrintHeaderOption] = false;
  defaults[USE_LPS] = false;
  this->SetDefaultOptions(defaults);
  this->RegisterService();
}

vorn::FiberBundleTrackVisWriter::FiberBundleTrackVisWriter(const FiberBundleTrackVisWriter &other)
  : AbstractFileWriter(other)
{
}

vorn::FiberBundleTrackVisWriter::~FiberBundleTrackVisWriter() = default;

vorn::FiberBundleTrackVisWriter *vorn::FiberBundleTrackVisWriter::Clone() const
{
  return new FiberBundleTrackVisWriter(*this);
}

void vorn::FiberBundleTrackVisWriter::Write()
{
  TractogramOutputFile output(*this, ".trk");
  const std::string &path = output.GetPath();
  TractogramLocaleGuard locale;

  // The header is derived from the bundle's geometry on first use, hence not const.
  auto *bundle = const_cast<FiberBundle *>(dynamic_cast<const FiberBundle *>(this->GetInput()));
  // The cast gives null both for a missing input and for data of another class, so one test covers
  // both.
  if (!bundle)
    vornThrow() << "Cannot write TrackVis file '" << path << "': the input is not a fiber bundle.";

  const bool printHeader = us::any_cast<bool>(this->GetOption(TrackVisPrintHeaderOption));
  const bool useLps = us::any_cast<bool>(this->GetOption(USE_LPS));
  VORN_INFO << "Writing fiber bundle as TRK";

  try
  {
    TrackVisFiberReader trk;
    // The order matters: create sets up the file, the header goes in front of the streamlines, and
    // close comes before the commit below.
    trk.create(output.GetWritePath(), bundle, printHeader, useLps);
    trk.writeHdr();
    trk.write(bundle);
    trk.close();
  }
  catch (...)
  {
    // Called inside the handler because an exception can be rethrown only while it is being
    // handled.
    output.Rethrow();
  }
  output.Commit();
  VORN_INFO << "TrackVis Fiber bundle written to " << path;
}
