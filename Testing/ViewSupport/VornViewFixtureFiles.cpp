// Writes one small file of each kind the workbench opens, for the host's
// tests: VornViewFixtureFiles <folder>
#include "vornViewFixtures.h"

#include "vornIOUtil.h"

#include <itkImageFileWriter.h>
#include <itkMacro.h>
#include <itkNrrdImageIO.h>

#include <filesystem>
#include <iostream>

// Exit codes: 0 when the whole set is written, 1 for a wrong argument count or the first
// exception; files saved before an exception stay in the folder.
int main(int argc, char *argv[])
{
  if (argc != 2)
  {
    std::cerr << "Usage: VornViewFixtureFiles <folder>" << std::endl;
    return 1;
  }
  const std::filesystem::path folder = argv[1];
  try
  {
    // Creates missing parent folders too and accepts a folder that already exists.
    std::filesystem::create_directories(folder);
    using namespace vorn::ViewFixtures;
    const Size size{{4, 4, 3}};
    vorn::IOUtil::Save(DwiFromTensor(size), "DWI_NIFTI", (folder / "dwi.nii.gz").string(), false, false);
    vorn::IOUtil::Save(Tensors(size), (folder / "tensors.dti").string());
    vorn::IOUtil::Save(Odfs({{2, 2, 1}}), (folder / "odfs.odf").string());
    vorn::IOUtil::Save(ShCoefficients(size), (folder / "coefficients.shi").string());
    // No writer takes peak images: the peak file is a 4-D float NRRD.
    auto peakWriter = itk::ImageFileWriter<vorn::PeakImage::ItkPeakImageType>::New();
    // Naming the format explicitly keeps the writer from having to find one by the ".peak"
    // extension.
    peakWriter->SetImageIO(itk::NrrdImageIO::New());
    // Six values a voxel make two peaks: (1, 0, 0) and (0, 0.5, 0).
    peakWriter->SetInput(Peaks(size, {1, 0, 0, 0, 0.5f, 0})->GetItkPeakImage());
    peakWriter->SetFileName((folder / "peaks.peak").string());
    peakWriter->Update();
    vorn::IOUtil::Save(Bundle(), (folder / "bundle.fib").string());
    vorn::IOUtil::Save(Scalars(size), (folder / "scalars.nrrd").string());
    // Both corners are inclusive, so 2 x 2 x 3 = 12 of the 48 voxels are 1.
    vorn::IOUtil::Save(BinaryMask(size, {{1, 1, 0}}, {{2, 2, 2}}), (folder / "mask.nrrd").string());
  }
  catch (const itk::ExceptionObject &e)
  {
    // itk::ExceptionObject derives from std::exception, so its handler has to come first.
    std::cerr << "VornViewFixtureFiles: " << e.GetDescription() << std::endl;
    return 1;
  }
  catch (const std::exception &e)
  {
    std::cerr << "VornViewFixtureFiles: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
