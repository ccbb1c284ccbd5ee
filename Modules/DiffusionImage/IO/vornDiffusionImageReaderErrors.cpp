#include "vornDiffusionImageReaderErrors.h"

#include "vornIOMessage.h"
#include "vornLog.h"

#include <itkImageFileReader.h>

#include <exception>

void vorn::DiffusionImageReaderErrors::ThrowEmptyFileName()
{
  throw itk::ImageFileReaderException(__FILE__, __LINE__, "Sorry, the filename to be read is empty!", "Unknown");
}

void vorn::DiffusionImageReaderErrors::RethrowCurrent(const std::string &fileName)
{
  std::string text;
  try
  {
    throw;
  }
  catch (const itk::ExceptionObject &e)
  {
    VORN_INFO << "Std::Exception while reading file!!";
    VORN_INFO << e.what();
    text = IOReason(e);
  }
  catch (const std::exception &e)
  {
    VORN_INFO << "Std::Exception while reading file!!";
    VORN_INFO << e.what();
    text = IOReason(e);
  }
  catch (...)
  {
    VORN_INFO << "Exception while reading file!!";
    text = "Sorry, an error occurred while reading the requested file!";
  }
  if (text.find(fileName) == std::string::npos)
    text = fileName + ": " + text;
  throw itk::ImageFileReaderException(__FILE__, __LINE__, text.c_str(), "Unknown");
}
