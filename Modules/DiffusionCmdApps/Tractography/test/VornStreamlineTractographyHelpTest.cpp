// The tracker's help offers what the app does: the types it accepts, the
// formats it writes, compression on by default and the way to turn it off.
#include "vornStreamlineTractographyOptions.h"

#include <gtest/gtest.h>

#include <string>

TEST(VornStreamlineTractographyHelp, OffersWhatTheAppAccepts)
{
  vornCommandLineParser parser;
  vorn::streamline_app::DeclareOptions(parser);
  const std::string help = parser.helpText();
  for (const char *offered : {"which tracker to use (Peaks; Tensor; ODF; ODF-DIPY/FSL)",
                              "multiple possible for deterministic 'Tensor' tracking",
                              "output fiberbundle (.fib, .trk) or probability map (.nii, .nii.gz, .nrrd)",
                              "--compress", "on by default", "--no_compress"})
    EXPECT_NE(help.find(offered), std::string::npos) << offered << " in\n" << help;
  for (const char *refused : {"RF", "DetTensor", ".vtk"})
    EXPECT_EQ(help.find(refused), std::string::npos) << refused << " in\n" << help;
}
