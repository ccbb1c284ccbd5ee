// The registration wrapper's rigid estimate on the phantom pair of the rigid
// registration benchmark:
//
//   VornPyramidBench FIXED MOVING OUTPUT
//
// Registers MOVING onto FIXED with vorn::RegistrationWrapper::GetTransformation,
// applies the result to MOVING (new origin and direction, voxels unchanged)
// and writes it to OUTPUT, which VornRigidBench's "ours" mode scores.
#include "vornBenchImages.h"
#include "vornGrabItkImageMemory.h"
#include "vornImageCast.h"
#include "vornRegistrationWrapper.h"

#include <itkImageFileReader.h>

#include <iostream>

namespace
{
  using FloatImage = itk::Image<float, 3>;

  vorn::Image::Pointer Read(const char *path)
  {
    auto reader = itk::ImageFileReader<FloatImage>::New();
    reader->SetFileName(path);
    reader->Update();
    FloatImage::Pointer image = reader->GetOutput();
    return vorn::GrabItkImageMemory(image.GetPointer());
  }
} // namespace

int main(int argc, char *argv[])
{
  if (argc != 4)
  {
    std::cerr << "usage: VornPyramidBench FIXED MOVING OUTPUT\n";
    return 2;
  }
  try
  {
    vorn::Image::Pointer fixed = Read(argv[1]);
    vorn::Image::Pointer moving = Read(argv[2]);
    double rigid[6];
    double origin[3];
    vorn::RegistrationWrapper::GetTransformation(fixed, moving, rigid, origin, false, nullptr);
    double *parameters = rigid;
    vorn::RegistrationWrapper::ApplyTransformationToImage(moving, parameters, origin);
    itk::Image<double, 3>::Pointer result;
    vorn::CastToItkImage(moving.GetPointer(), result);
    vorn::bench::WriteImage(result.GetPointer(), argv[3]);
    std::cout << "parameters";
    for (double p : rigid)
      std::cout << ' ' << p;
    std::cout << '\n';
    return 0;
  }
  catch (const std::exception &e)
  {
    std::cerr << "VornPyramidBench: " << e.what() << '\n';
    return 1;
  }
}
