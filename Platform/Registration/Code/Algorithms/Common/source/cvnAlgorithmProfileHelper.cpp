/*
 * Pulls the description text out of an algorithm profile given as XML, and returns an empty string
 * for unparsable XML or a missing description.
 */
#include "cvnAlgorithmProfileHelper.h"

#include <tinyxml2.h>

namespace cvn
{
  namespace algorithm
  {
    namespace profile
    {
      std::string getDescription(const std::string &profile)
      {
        tinyxml2::XMLDocument document;
        if (document.Parse(profile.c_str(), profile.size()) != tinyxml2::XML_SUCCESS)
          return std::string();
        const tinyxml2::XMLElement *parent = document.FirstChildElement("Profile");
        const tinyxml2::XMLElement *description =
          parent ? parent->FirstChildElement("Description") : document.FirstChildElement("Description");
        // GetText() returns null for an element without text, and building a std::string from a
        // null pointer is undefined.
        if (!description || !description->GetText())
          return std::string();
        return description->GetText();
      }
    } // namespace profile
  } // namespace algorithm
} // namespace cvn
