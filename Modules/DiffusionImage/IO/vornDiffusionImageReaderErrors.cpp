/*
 * Turns whatever a DWI reader caught into a single ITK reader exception that names the file.
 */
#include "vornDiffusionImageReaderErrors.h"

#include "vornIOMessage.h"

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
    // Rethrows the exception in flight to sort it by type; with none being handled, this would
    // call std::terminate.
    throw;
  }
  catch (const std::exception &e)
  {
    text = IOReason(e);
  }
  catch (...)
  {
    text = "Sorry, an error occurred while reading the requested file!";
  }
  // Keeps the name from appearing twice.
  if (text.find(fileName) == std::string::npos)
    text = fileName + ": " + text;
  throw itk::ImageFileReaderException(__FILE__, __LINE__, text.c_str(), "Unknown");
}
