// Writes and reads back an NRRD and a NIfTI image in the folder given as the
// only argument; prints what failed and exits 1, or exits 0.
#include "vornSmokeIoLib.h"

#include <iostream>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>

int main(int argc, char *argv[])
{
  if (argc != 2)
  {
    std::cout << "usage: VornItkIoProbe <folder>" << std::endl;
    return 1;
  }
  const std::string folder = argv[1];

  // ITK IO in the program itself ...
  using ImageType = itk::Image<float, 2>;
  auto image = ImageType::New();
  ImageType::SizeType size = {{3, 2}};
  image->SetRegions(size);
  image->Allocate();
  image->FillBuffer(1.5f);
  try
  {
    auto writer = itk::ImageFileWriter<ImageType>::New();
    writer->SetInput(image);
    writer->SetFileName(folder + "/probe.nii.gz");
    writer->Update();
    auto reader = itk::ImageFileReader<ImageType>::New();
    reader->SetFileName(folder + "/probe.nii.gz");
    reader->Update();
    if (reader->GetOutput()->GetPixel({{2, 1}}) != 1.5f)
    {
      std::cout << "program: NIfTI voxel differs" << std::endl;
      return 1;
    }
  }
  catch (const itk::ExceptionObject &e)
  {
    std::cout << "program: " << e.GetDescription() << std::endl;
    return 1;
  }

  // ... and in a library it links.
  const std::string problem = vorn::smoke::WriteAndReadBack(folder + "/probe.nrrd");
  if (!problem.empty())
  {
    std::cout << "library: " << problem << std::endl;
    return 1;
  }
  return 0;
}
