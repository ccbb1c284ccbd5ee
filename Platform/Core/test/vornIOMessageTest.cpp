// What a library puts around the reason of a failed read, taken out: each
// message shows as one line without source locations, class prefixes or raw
// control bytes.

#include "vornIOMessage.h"

#include <gtest/gtest.h>

#include <itkMacro.h>

TEST(IOMessage, LibraryNoiseIsLeftOutAndControlBytesEscaped)
{
  const std::pair<std::string, std::string> cases[] = {
    // ITK's what(): location, level and class before the description
    {"/build/Platform/Core/VornCore_unity/../IO/vornNiftiHeaderCheck.cpp:1170:\nITK ERROR: NiftiImageIO(0x55d0c0de): "
     "Cannot read \"a.nii\": cut short",
     "Cannot read \"a.nii\": cut short"},
    {"./Modules/IO/NRRD/src/itkNrrdImageIO.cxx:292:\nitk::ERROR: NrrdImageIO(0x5611c4426d40): ReadImageInformation: "
     "Error reading x.nrrd:\n[nrrd] nrrdLoad: trouble",
     "ReadImageInformation: Error reading x.nrrd: [nrrd] nrrdLoad: trouble"},
    // VTK's and niftilib's
    {"ERROR: In ./IO/Legacy/vtkPolyDataReader.cxx, line 249\nvtkPolyDataReader (0x1234abcd): Unrecognized keyword: x",
     "Unrecognized keyword: x"},
    {"** ERROR: nifti_convert_nhdr2nim: bad datatype", "nifti_convert_nhdr2nim: bad datatype"},
    // bytes of a file
    {"bad field \"\x1b[31mred\x07\"", "bad field \"\\x1b[31mred\\x07\""},
    // what is no noise stays
    {"Cannot read \"/data/sub.h/x.nii\": its header gives 0 dimensions", "Cannot read \"/data/sub.h/x.nii\": its "
                                                                          "header gives 0 dimensions"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(vorn::CleanIOMessage(c.first), c.second) << c.first;

  // ITK's exceptions give their description, not what() with its location.
  const itk::ExceptionObject itkError("/src/itkNiftiImageIO.cxx", 77, "a.nii is not recognized as a NIFTI file");
  EXPECT_EQ(vorn::IOReason(itkError), "a.nii is not recognized as a NIFTI file");

  EXPECT_EQ(vorn::WithoutPathPrefix("Cannot read \"a.nii\": cut short", "a.nii"), "cut short");
  EXPECT_EQ(vorn::WithoutPathPrefix("a.nii: no b-value file", "a.nii"), "no b-value file");
  EXPECT_EQ(vorn::WithoutPathPrefix("b.nii: no b-value file", "a.nii"), "b.nii: no b-value file");
}
