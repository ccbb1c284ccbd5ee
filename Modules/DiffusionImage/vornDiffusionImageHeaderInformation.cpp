/*
 * Defines the defaulted constructor and destructor and lists the class hierarchy, in which
 * itk::Object appears under its compiler-dependent type name.
 */
#include "vornDiffusionImageHeaderInformation.h"

#include "vornDiffusionHeaderHelpers.h"

#include <typeinfo>

vorn::DiffusionImageHeaderInformation::DiffusionImageHeaderInformation() = default;

vorn::DiffusionImageHeaderInformation::~DiffusionImageHeaderInformation() = default;

std::vector<std::string> vorn::DiffusionImageHeaderInformation::GetClassHierarchy() const
{
  return {"DiffusionImageHeaderInformation", diffusionheader::ExternalClassName(typeid(itk::Object))};
}
