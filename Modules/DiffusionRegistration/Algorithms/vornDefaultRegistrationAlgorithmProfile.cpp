/*
 * Joins a fixed list of profile elements with ";" into one string, in which only the description
 * and the transform model vary.
 */
#include "vornRegistrationAlgorithmBuildTag.h"

#include <initializer_list>

namespace vorn
{
  // The model goes into two elements, TransformModel and a Keyword, so "rigid" shows up twice in
  // the rigid profile. Both arguments are inserted verbatim.
  std::string ComposeDefaultRegistrationAlgorithmProfile(const std::string &description, const std::string &model)
  {
    const std::initializer_list<std::string> tokens = {
      "<Profile>",
      "<Description>" + description + "</Description>",
      "<Contact>Vorn registration maintainers (see the project README)</Contact>",
      "<Characteristics>",
      "<DataType>Image</DataType>",
      "<ResolutionStyle>3 (multi res)</ResolutionStyle>",
      "<DimMoving>3</DimMoving>",
      "<ModalityMoving>any</ModalityMoving>",
      "<DimTarget>3</DimTarget>",
      "<ModalityTarget>any</ModalityTarget>",
      "<Subject>any</Subject>",
      "<Object>any</Object>",
      "<TransformModel>" + model + "</TransformModel>",
      "<TransformDomain>global</TransformDomain>",
      "<Metric>Mattes mutual information</Metric>",
      "<Optimization>Regular Step Gradient Descent</Optimization>",
      "</Characteristics>",
      "<Keywords>",
      "<Keyword>basic</Keyword>",
      "<Keyword>pre initialization</Keyword>",
      "<Keyword>multimodal</Keyword>",
      "<Keyword>" + model + "</Keyword>",
      "<Keyword>generic</Keyword>",
      "<Keyword>multipurpose</Keyword>",
      "</Keywords>",
      "</Profile>"};
    std::string profile;
    for (const auto &token : tokens)
    {
      // The separator goes in front of each token but the first, so the text begins with
      // "<Profile>" and ends with "</Profile>", without a ";" at either end.
      if (!profile.empty())
        profile += ";";
      profile += token;
    }
    return profile;
  }
} // namespace vorn
