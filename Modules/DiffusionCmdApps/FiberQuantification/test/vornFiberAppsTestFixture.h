#ifndef vornFiberAppsTestFixture_h
#define vornFiberAppsTestFixture_h

// Files the fiber app tests run on: two parallel bundles of 40 fibers along x
// and one stray diagonal fiber (b.fib), two masks around the bundles (l, r),
// an all-ones mask (m) and a label image with 1 and 2 at the bundle ends (lab).

#include "../../../RidedOvazurazor/test/vornFiberDerivedImagesTestHelpers.h"
#include "vornFiberBundle.h"
#include "vornIOUtil.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageIOBase.h>
#include <itkImageIOFactory.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    class FiberAppFiles
    {
    public:
      static constexpr unsigned int BundleFibers = 40;

      TemporaryDirectory folder;
      std::string bundle = folder.File("b.fib");
      std::string left = folder.File("l.nii.gz");
      std::string right = folder.File("r.nii.gz");
      std::string mask = folder.File("m.nii.gz");
      std::string labels = folder.File("lab.nii.gz");
      std::string out = folder.File("out");

      FiberAppFiles()
      {
        std::filesystem::create_directory(out);
        auto points = vtkSmartPointer<vtkPoints>::New();
        auto lines = vtkSmartPointer<vtkCellArray>::New();
        auto addFiber = [&](const std::vector<std::array<double, 3>> &fiber)
        {
          lines->InsertNextCell(static_cast<int>(fiber.size()));
          for (const auto &p : fiber)
            lines->InsertCellPoint(points->InsertNextPoint(p.data()));
        };
        // Bundle A in voxel row y = 2, z = 1, bundle B in y = 5, z = 2, both
        // of the bundle's own grid (voxel k spans [k, k + 1]) and of the
        // images below (voxel k spans [k - 0.5, k + 0.5]); no point on a face.
        for (const double y0 : {2.05, 5.05})
          for (unsigned int i = 0; i < BundleFibers; ++i)
          {
            std::vector<std::array<double, 3>> fiber;
            for (int x = 0; x < 10; ++x)
              fiber.push_back({x + 0.3, y0 + 0.01 * i, y0 < 3 ? 1.25 : 2.25});
            addFiber(fiber);
          }
        addFiber({{0, 0, 0}, {5, 4, 2}, {10, 8, 4}}); // the stray fiber, spanning the bounds
        auto polyData = vtkSmartPointer<vtkPolyData>::New();
        polyData->SetPoints(points);
        polyData->SetLines(lines);
        IOUtil::Save(FiberBundle::New(polyData), bundle);

        WriteGrid<float>(left, [](int, int y, int) { return y == 2 || y == 3 ? 1.0f : 0.0f; });
        WriteGrid<float>(right, [](int, int y, int) { return y == 5 || y == 6 ? 1.0f : 0.0f; });
        WriteGrid<unsigned char>(mask, [](int, int, int) { return 1; });
        WriteGrid<short>(labels, [](int x, int y, int) { return x <= 1 ? 1 : (x >= 9 && y <= 7 ? 2 : 0); });
      }

      /** An 11 x 9 x 5 image of 1 mm voxels, index = world position. */
      template <typename TPixel>
      static void WriteGrid(const std::string &path, const std::function<TPixel(int, int, int)> &value)
      {
        using ImageType = itk::Image<TPixel, 3>;
        auto image = ImageType::New();
        typename ImageType::RegionType region;
        region.SetSize({{11, 9, 5}});
        image->SetRegions(region);
        image->Allocate();
        itk::ImageRegionIteratorWithIndex<ImageType> it(image, region);
        for (; !it.IsAtEnd(); ++it)
          it.Set(value(it.GetIndex()[0], it.GetIndex()[1], it.GetIndex()[2]));
        auto writer = itk::ImageFileWriter<ImageType>::New();
        writer->SetInput(image);
        writer->SetFileName(path);
        writer->Update();
      }
    };

    template <typename TImage>
    typename TImage::Pointer ReadImage(const std::string &path)
    {
      auto reader = itk::ImageFileReader<TImage>::New();
      reader->SetFileName(path);
      reader->Update();
      return reader->GetOutput();
    }

    /** The component type a file stores. */
    inline itk::IOComponentEnum StoredComponentType(const std::string &path)
    {
      auto io = itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::ImageIOFactory::IOFileModeEnum::ReadMode);
      io->SetFileName(path);
      io->ReadImageInformation();
      return io->GetComponentType();
    }

    inline unsigned int FiberCount(const std::string &path)
    {
      return IOUtil::Load<FiberBundle>(path)->GetNumFibers();
    }
  } // namespace testing
} // namespace vorn

#endif
