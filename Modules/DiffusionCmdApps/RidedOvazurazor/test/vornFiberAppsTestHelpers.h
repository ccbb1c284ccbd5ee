#ifndef vornFiberAppsTestHelpers_h
#define vornFiberAppsTestHelpers_h

// Tractograms and images written for the fiber app tests, and the apps' results read back.

#include "../../../FiberBundle/test/vornFiberBundleTestHelpers.h"
#include "vornFiberBundle.h"
#include "vornFiberBundleVtkReader.h"
#include "vornFiberBundleVtkWriter.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <itkImage.h>
#include <vtkFloatArray.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace vorn
{
  namespace testing
  {
    inline std::vector<float> WeightsOf(FiberBundle *bundle)
    {
      std::vector<float> weights;
      for (unsigned int i = 0; i < bundle->GetNumFibers(); ++i)
        weights.push_back(bundle->GetFiberWeight(i));
      return weights;
    }

    /** Writes and reads .fib files in the test process with the VTK tractogram reader and writer. */
    inline void WriteTractogram(const FiberBundle *bundle, const std::string &path)
    {
      FiberBundleVtkWriter writer;
      writer.SetInput(bundle);
      writer.SetOutputLocation(path);
      writer.Write();
    }

    inline FiberBundle::Pointer ReadTractogram(const std::string &path)
    {
      FiberBundleVtkReader reader;
      reader.SetInput(path);
      const auto data = reader.Read();
      return dynamic_cast<FiberBundle *>(data.at(0).GetPointer());
    }

    template <typename TImage>
    void SaveImage(const TImage *image, const std::string &path)
    {
      Image::Pointer vornImage;
      CastToVornImage(image, vornImage);
      IOUtil::Save(vornImage, path, false);
    }

    /** A 10 x 10 x 10 image of 1 mm voxels at the origin with value(x, y, z) per voxel. */
    template <typename TPixel>
    typename itk::Image<TPixel, 3>::Pointer GridImage(const std::function<TPixel(int, int, int)> &value)
    {
      using ImageType = itk::Image<TPixel, 3>;
      auto image = ImageType::New();
      typename ImageType::SizeType size;
      size.Fill(10);
      image->SetRegions(size);
      image->Allocate();
      for (int z = 0; z < 10; ++z)
        for (int y = 0; y < 10; ++y)
          for (int x = 0; x < 10; ++x)
            image->SetPixel({{x, y, z}}, value(x, y, z));
      return image;
    }

    /** The names of the files in a folder, sorted. */
    inline std::vector<std::string> FilesIn(const std::string &folder)
    {
      std::vector<std::string> names;
      for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
      std::sort(names.begin(), names.end());
      return names;
    }

    inline std::string ReadText(const std::string &path)
    {
      std::ifstream in(path);
      std::ostringstream text;
      text << in.rdbuf();
      return text.str();
    }
  } // namespace testing
} // namespace vorn

#endif
