#ifndef vornStagedItkImageWrite_h
#define vornStagedItkImageWrite_h

#include "vornWriteBesideTarget.h"

#include <itkImageFileWriter.h>

#include <string>

namespace vorn
{
  /** Writes an ITK image through ITK's writer into a staging folder beside
   *  `path` and moves it into place once it is whole (WriteBesideTarget): a
   *  full disk or a stopped run leaves an older file of that name as it was.
   *  `compress` is the writer's own compression setting. */
  template <class TImage>
  void WriteStagedItkImage(const TImage *image, const std::string &path, bool compress = false)
  {
    auto writer = itk::ImageFileWriter<TImage>::New();
    writer->SetInput(image);
    writer->SetUseCompression(compress);
    WriteBesideTarget(path, [&](const std::string &staged) {
      writer->SetFileName(staged);
      writer->Update();
    });
  }
} // namespace vorn

#endif
