// Prints the size of a PNG picture and the share of its pixels that differ
// from the background (the colour of its corner pixel).
#include <vtkImageData.h>
#include <vtkPNGReader.h>
#include <vtkSmartPointer.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

// Checks that the file is a PNG, loads it, and accepts only 8-bit data with at least three
// components before scanning the raw buffer. The first pixel in that buffer serves as the
// background for the whole picture.
int main(int argc, char *argv[])
{
  if (argc != 2)
  {
    std::cerr << "usage: " << argv[0] << " <png file>" << std::endl;
    return EXIT_FAILURE;
  }
  auto reader = vtkSmartPointer<vtkPNGReader>::New();
  if (!reader->CanReadFile(argv[1]))
  {
    std::cerr << argv[1] << " is no PNG file" << std::endl;
    return EXIT_FAILURE;
  }
  reader->SetFileName(argv[1]);
  reader->Update();
  vtkImageData *image = reader->GetOutput();
  int dims[3];
  image->GetDimensions(dims);
  const int components = image->GetNumberOfScalarComponents();
  // The scan reads bytes and three channels per pixel, so 16-bit and greyscale pictures are turned
  // away; positive dimensions also keep the final division from having a zero divisor.
  if (dims[0] <= 0 || dims[1] <= 0 || components < 3 || image->GetScalarType() != VTK_UNSIGNED_CHAR)
  {
    std::cerr << argv[1] << " holds no 8-bit colour picture" << std::endl;
    return EXIT_FAILURE;
  }
  const auto *pixels = static_cast<const unsigned char *>(image->GetScalarPointer());
  // The cast comes before the product so that it is computed as long, not int.
  const long count = static_cast<long>(dims[0]) * dims[1];
  long drawn = 0;
  for (long p = 0; p < count; ++p)
    for (int c = 0; c < 3; ++c)
      if (pixels[p * components + c] != pixels[c])
      {
        // Leaving the channel loop at the first difference counts a pixel once, even if all three
        // channels differ.
        ++drawn;
        break;
      }
  std::printf("picture: %d x %d pixels, %.2f %% drawn\n", dims[0], dims[1], 100.0 * drawn / count);
  return EXIT_SUCCESS;
}
