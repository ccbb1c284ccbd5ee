/*
 * Holds what the writers share: the data to write, its destination and a default answer to whether
 * the writer suits that data. The input has to be set before GetConfidenceLevel() can give
 * anything but Unsupported.
 */
#include "vornAbstractFileWriter.h"

#include <algorithm>

vorn::AbstractFileWriter::AbstractFileWriter(const std::string &baseDataType,
                                             const CustomMimeType &mimeType,
                                             const std::string &description)
  : AbstractFileIO(mimeType, description), m_BaseDataType(baseDataType)
{
}

// The copy refers to the same input object; the data itself is not duplicated.
vorn::AbstractFileWriter::AbstractFileWriter(const AbstractFileWriter &other)
  : AbstractFileIO(other),
    m_BaseDataType(other.m_BaseDataType),
    m_Input(other.m_Input),
    m_OutputLocation(other.m_OutputLocation)
{
}

vorn::AbstractFileWriter::~AbstractFileWriter() = default;

vorn::AbstractFileIO::ConfidenceLevel vorn::AbstractFileWriter::GetConfidenceLevel() const
{
  if (!m_Input)
    return Unsupported;
  const std::vector<std::string> hierarchy = m_Input->GetClassHierarchy();
  // Names are compared whole and by case, so "Image" matches an entry "Image" but not
  // "TensorImage".
  return std::find(hierarchy.begin(), hierarchy.end(), m_BaseDataType) != hierarchy.end() ? Supported : Unsupported;
}

us::ServiceRegistration<vorn::AbstractFileWriter> vorn::AbstractFileWriter::RegisterService(us::ModuleContext *context)
{
  return us::ServiceRegistration<AbstractFileWriter>(RegisterAs<AbstractFileWriter>(this, context));
}
