/*
 * Stores gradient directions in a scene as one "entry" element per volume and reads them back into
 * a new container. The entries carry no index: their order in the document is the volume order, so
 * none may be moved or dropped. Text is written and parsed in the classic locale, whatever the
 * global one is.
 */
#include "vornGradientDirectionsPropertySerializer.h"

#include "vornException.h"
#include "vornGradientDirectionsProperty.h"
#include "vornSerializerMacros.h"

#include <tinyxml2.h>

#include <locale>
#include <sstream>

namespace vorn
{
  VORN_REGISTER_SERIALIZER(GradientDirectionsPropertySerializer)
}

tinyxml2::XMLElement *vorn::GradientDirectionsPropertySerializer::Serialize(tinyxml2::XMLDocument &document)
{
  const auto *property = dynamic_cast<const GradientDirectionsProperty *>(GetProperty());
  if (property == nullptr || property->GetGradientDirectionsContainer() == nullptr ||
      property->GetGradientDirectionsContainer()->Size() == 0)
    return nullptr;
  tinyxml2::XMLElement *root = document.NewElement("gradientdirections");
  for (const GradientDirectionType &g : property->GetGradientDirectionsContainer()->CastToSTLConstContainer())
  {
    // Classic locale: scene files stay portable between machines.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << g[0] << ' ' << g[1] << ' ' << g[2];
    tinyxml2::XMLElement *child = document.NewElement("entry");
    child->SetAttribute("value", text.str().c_str());
    root->InsertEndChild(child);
  }
  return root;
}

vorn::BaseProperty::Pointer vorn::GradientDirectionsPropertySerializer::Deserialize(const tinyxml2::XMLElement *element)
{
  if (element == nullptr)
    return nullptr;
  auto directions = GradientDirectionsContainerType::New();
  for (const tinyxml2::XMLElement *entry = element->FirstChildElement("entry"); entry != nullptr;
       entry = entry->NextSiblingElement("entry"))
  {
    const char *value = entry->Attribute("value");
    if (value == nullptr)
      vornThrow() << "gradientdirections entry without \"value\"";
    std::istringstream text(value);
    // Has to precede the extraction: a locale with a decimal comma would stop at the point in
    // "0.5".
    text.imbue(std::locale::classic());
    GradientDirectionType g;
    // Fewer than three numbers throw, with the zero-based entry in the message; text after the
    // third is ignored.
    if (!(text >> g[0] >> g[1] >> g[2]))
      vornThrow() << "gradientdirections entry " << directions->Size() << ": \"" << value
                  << "\" does not hold three numbers";
    // Inserting at the current size appends, so the first entry becomes volume 0.
    directions->InsertElement(directions->Size(), g);
  }
  // The property takes its own reference, which keeps the container alive once the local pointer
  // is gone.
  return GradientDirectionsProperty::New(directions.GetPointer()).GetPointer();
}
