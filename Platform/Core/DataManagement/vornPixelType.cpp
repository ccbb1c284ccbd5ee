/*
 * Builds and compares the pixel descriptions that the MakePixelType template fills in. The
 * constructor stores its arguments as given, so component count and component size must already
 * agree with the codes.
 */
#include "vornPixelType.h"

#include <itkImageIOBase.h>

vorn::PixelType::PixelType(ItkIOComponentType componentType,
                           ItkIOPixelType pixelType,
                           std::size_t bytesPerComponent,
                           std::size_t numberOfComponents,
                           const std::string &componentTypeName,
                           const std::string &pixelTypeName)
    : m_ComponentType(componentType), m_PixelType(pixelType), m_BytesPerComponent(bytesPerComponent),
      m_NumberOfComponents(numberOfComponents), m_ComponentTypeName(componentTypeName), m_PixelTypeName(pixelTypeName)
{
}

std::string vorn::PixelType::GetPixelTypeAsString() const
{
  // A name given at construction wins outright; the kind, component type and count are then left
  // out of the text.
  if (!m_PixelTypeName.empty())
    return m_PixelTypeName;
  std::string text = itk::ImageIOBase::GetPixelTypeAsString(m_PixelType) + " (" + m_ComponentTypeName + ")";
  if (m_NumberOfComponents != 1)
    text += ", " + std::to_string(m_NumberOfComponents) + " components";
  return text;
}

bool vorn::PixelType::operator==(const PixelType &other) const
{
  // The two names take no part: descriptions that differ only in their message text compare equal.
  return m_ComponentType == other.m_ComponentType && m_PixelType == other.m_PixelType &&
         m_BytesPerComponent == other.m_BytesPerComponent && m_NumberOfComponents == other.m_NumberOfComponents;
}

std::string vorn::ComponentTypeAsString(PixelType::ItkIOComponentType componentType)
{
  return itk::ImageIOBase::GetComponentTypeAsString(componentType);
}
