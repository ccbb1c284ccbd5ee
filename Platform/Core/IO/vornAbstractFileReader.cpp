/*
 * Reading goes through the non-virtual Read() to the subclass's DoRead(), and registering
 * publishes this same object under the reader interface through the base class's RegisterAs.
 */
#include "vornAbstractFileReader.h"

vorn::AbstractFileReader::AbstractFileReader(const CustomMimeType &mimeType, const std::string &description)
  : AbstractFileIO(mimeType, description)
{
}

// m_ReadFiles is left to start empty, so a clone reports just what it reads itself.
vorn::AbstractFileReader::AbstractFileReader(const AbstractFileReader &other)
  : AbstractFileIO(other), m_InputLocation(other.m_InputLocation)
{
}

vorn::AbstractFileReader::~AbstractFileReader() = default;

std::vector<vorn::BaseData::Pointer> vorn::AbstractFileReader::Read()
{
  return DoRead();
}

us::ServiceRegistration<vorn::AbstractFileReader> vorn::AbstractFileReader::RegisterService(us::ModuleContext *context)
{
  return us::ServiceRegistration<AbstractFileReader>(RegisterAs<AbstractFileReader>(this, context));
}
