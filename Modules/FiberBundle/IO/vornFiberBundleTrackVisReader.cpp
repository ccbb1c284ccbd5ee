/*
 * Turns one TrackVis file into a list with at most one fiber bundle. The constructor stores the
 * default options and then registers the reader; DoRead fetches the same options by their text and
 * hands them to TrackVisFiberReader, which does the parsing.
 */
#include "vornFiberBundleTrackVisReader.h"

#include "vornFileExtension.h"
#include "TrackVisFiberReader.h"
#include "vornFiberBundle.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornLog.h"
#include "vornTractogramLocaleGuard.h"

#include <itksys/SystemTools.hxx>

namespace
{
  // These texts are the option keys themselves. The constructor and DoRead must share them, or a
  // lookup would miss its default.
  const char *const APPLY_MATRIX = "Apply index to world transform stored in the TRK header";
  const char *const FLIP_X = "Flip x";
  const char *const FLIP_Y = "Flip y";
  const char *const FLIP_Z = "Flip z";
} // namespace

vorn::FiberBundleTrackVisReader::FiberBundleTrackVisReader()
  : AbstractFileReader(FiberBundleMimeTypes::FIBERBUNDLE_TRK_MIMETYPE(), Description())
{
  Options defaults;
  defaults[APPLY_MATRIX] = true;
  defaults[TrackVisPrintHeaderOption] = true;
  defaults[FLIP_X] = false;
  defaults[FLIP_Y] = false;
  defaults[FLIP_Z] = false;
  this->SetDefaultOptions(defaults);
  // Registered last, so the registry does not receive a reader without its defaults.
  m_ServiceRegistration = this->RegisterService();
}

// The registration member is not copied from the other reader; it starts out default-constructed.
vorn::FiberBundleTrackVisReader::FiberBundleTrackVisReader(const FiberBundleTrackVisReader &other)
  : AbstractFileReader(other)
{
}

vorn::FiberBundleTrackVisReader::~FiberBundleTrackVisReader() = default;

vorn::FiberBundleTrackVisReader *vorn::FiberBundleTrackVisReader::Clone() const
{
  return new FiberBundleTrackVisReader(*this);
}

std::vector<vorn::BaseData::Pointer> vorn::FiberBundleTrackVisReader::DoRead()
{
  TractogramLocaleGuard locale;
  const std::string location = this->GetInputLocation();
  VORN_INFO << "Loading tractogram (TrackVis format): " << itksys::SystemTools::GetFilenameName(location);

  std::vector<BaseData::Pointer> result;
  if (HasFileExtension(location, ".trk"))
  {
    // The casts expect the exact type stored as default, bool; any other stored type makes
    // any_cast throw.
    const bool applyMatrix = us::any_cast<bool>(this->GetOption(APPLY_MATRIX));
    const bool printHeader = us::any_cast<bool>(this->GetOption(TrackVisPrintHeaderOption));
    const bool flipX = us::any_cast<bool>(this->GetOption(FLIP_X));
    const bool flipY = us::any_cast<bool>(this->GetOption(FLIP_Y));
    const bool flipZ = us::any_cast<bool>(this->GetOption(FLIP_Z));

    FiberBundle::Pointer bundle = FiberBundle::New();
    // Both calls throw, naming the file, for anything that is not a whole TrackVis file.
    TrackVisFiberReader trk;
    // The file must be opened before it can be read.
    trk.open(location);
    trk.read(bundle, applyMatrix, flipX, flipY, flipZ, printHeader);
    result.push_back(bundle.GetPointer());
  }
  VORN_INFO << "Fiber bundle read";
  return result;
}
