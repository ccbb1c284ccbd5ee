#ifndef vornDiffusionDataIOHelper_h
#define vornDiffusionDataIOHelper_h

// Loading of the inputs of the command-line apps.

#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornImageToItk.h"
#include "vornLog.h"

#include <filesystem>
#include <iostream>
#include <string>

namespace vorn
{
  class DiffusionDataIOHelper
  {
  public:
    /** The image in `file` as an ITK image of type TImage, or null when there
     *  is no such file, it holds no image, or the image is not of that type
     *  and dimension. Never throws: a failure's text is printed on standard
     *  output (no line end), which is otherwise kept quiet while the readers run. */
    template <typename TImage>
    static typename TImage::Pointer load_itk_image(const std::string &file)
    {
      std::cout.setstate(std::ios::failbit);
      std::error_code error;
      if (!file.empty() && std::filesystem::exists(file, error))
      {
        try
        {
          const std::vector<BaseData::Pointer> data = IOUtil::Load(file, nullptr);
          if (auto *image = dynamic_cast<Image *>(data.at(0).GetPointer()))
          {
            auto converter = ImageToItk<TImage>::New();
            converter->SetInput(image);
            converter->Update();
            typename TImage::Pointer result = converter->GetOutput();
            std::cout.clear();
            VORN_INFO << "Loaded 1 image";
            return result;
          }
        }
        catch (const itk::ExceptionObject &e)
        {
          std::cout.clear();
          std::cout << e.what();
          return nullptr;
        }
        catch (const std::exception &e)
        {
          std::cout.clear();
          std::cout << e.what();
          return nullptr;
        }
        catch (...)
        {
          std::cout.clear();
          std::cout << "ERROR!?!";
          return nullptr;
        }
      }
      std::cout.clear();
      VORN_INFO << "Loaded 0 images";
      return nullptr;
    }
  };
} // namespace vorn

#endif
