#ifndef vornDiffusionDataIOHelper_h
#define vornDiffusionDataIOHelper_h

// Loading of the inputs of the command-line apps. load_itk_image is a header
// template; get_file_list and load_vorn_images are compiled into
// libVornDiffusionCmdApps (module "VornDiffusionCmdApps").

#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornImageToItk.h"
#include "vornLog.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace vorn
{
  class DiffusionDataIOHelper
  {
  public:
    /** The entries of `folder` whose extension (from the first dot of the
     *  name, byte-exact) is one of `extensions`, as folder + "/" + name,
     *  sorted; subfolders whose names match are listed too. Empty when the
     *  folder cannot be read. */
    static std::vector<std::string> get_file_list(const std::string &folder, std::vector<std::string> extensions);

    /** The images of a list of image files and folders (a folder's ".nrrd",
     *  ".nii.gz" and ".nii" files in sorted order), in list order. Other
     *  paths, and files whose first object is no image, are skipped. Runs
     *  under the "C" locale with standard output muted (process-wide: not
     *  beside other work writing to it); both are restored on every exit.
     *  `names` (when given) gets the path of each image appended. Logs
     *  "Loaded N images". A reader's failure passes through, and a file that
     *  loads nothing throws std::out_of_range naming it. */
    static std::vector<itk::SmartPointer<Image>> load_vorn_images(std::vector<std::string> files,
                                                                  std::vector<std::string> *names = nullptr);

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
