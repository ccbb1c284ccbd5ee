/*
 * Checks the XML serializers for b-value maps, gradient directions and measurement frames. Each is
 * created by its class name and used through the common base class: a property is set, serialized
 * into an element that belongs to an XML document, and read back as a new property. A null element
 * means that there is nothing to save, while malformed input makes reading throw. Hand-written XML
 * covers input that the serializers would not write themselves.
 */
#include "vornBValueMapProperty.h"
#include "vornBValueMapPropertySerializer.h"
#include "vornDiffusionTestSupport.h"
#include "vornException.h"
#include "vornGradientDirectionsProperty.h"
#include "vornGradientDirectionsPropertySerializer.h"
#include "vornMeasurementFrameProperty.h"
#include "vornMeasurementFramePropertySerializer.h"

#include <gtest/gtest.h>

#include <itkObjectFactoryBase.h>
#include <tinyxml2.h>

#include <cmath>

namespace
{
  // Returns null when no factory knows the name or the object is not a property serializer. The
  // returned smart pointer takes its own reference, so the object outlives the local one.
  vorn::BasePropertySerializer::Pointer Create(const char *name)
  {
    itk::LightObject::Pointer object = itk::ObjectFactoryBase::CreateInstance(name);
    return dynamic_cast<vorn::BasePropertySerializer *>(object.GetPointer());
  }

  // The returned element belongs to the document and is valid only until that document is parsed
  // into again or destroyed. A parse error is recorded with EXPECT because the fatal assertions
  // cannot be used in a function that returns a value.
  const tinyxml2::XMLElement *Parse(tinyxml2::XMLDocument &document, const char *xml)
  {
    EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
    return document.RootElement();
  }
} // namespace

TEST(DiffusionPropertySerializers, AreCreatedByNameThroughItksFactory)
{
  for (const char *name :
       {"BValueMapPropertySerializer", "GradientDirectionsPropertySerializer", "MeasurementFramePropertySerializer"})
  {
    auto serializer = Create(name);
    ASSERT_TRUE(serializer) << name;
    EXPECT_STREQ(serializer->GetNameOfClass(), name);
  }
}

TEST(DiffusionPropertySerializers, BValueMapTextAndStrtolRules)
{
  auto serializer = Create("BValueMapPropertySerializer");
  tinyxml2::XMLDocument document;
  serializer->SetProperty(vorn::BValueMapProperty::New());
  EXPECT_EQ(serializer->Serialize(document), nullptr) << "empty map";
  serializer->SetProperty(vorn::GradientDirectionsProperty::New());
  EXPECT_EQ(serializer->Serialize(document), nullptr) << "other type";

  const vorn::BValueMapType map = {{0, {0, 5}}, {1000, {1, 2, 3, 4}}};
  serializer->SetProperty(vorn::BValueMapProperty::New(map));
  tinyxml2::XMLElement *element = serializer->Serialize(document);
  ASSERT_NE(element, nullptr);
  EXPECT_STREQ(element->Name(), "bvaluemap");
  EXPECT_STREQ(element->FirstChildElement("entry")->Attribute("key"), "0");
  // Every index is followed by a comma, the last one included. Entries follow the order of the
  // map, so the first is for b = 0 and the last for b = 1000.
  EXPECT_STREQ(element->FirstChildElement("entry")->Attribute("value"), "0,5,");
  EXPECT_STREQ(element->LastChildElement("entry")->Attribute("value"), "1,2,3,4,");
  // The smart pointer keeps the new property alive; the result of the cast is a plain pointer that
  // would dangle after this statement without it.
  const vorn::BaseProperty::Pointer read0 = serializer->Deserialize(element);
  auto back = dynamic_cast<vorn::BValueMapProperty *>(read0.GetPointer());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetBValueMap(), map);

  tinyxml2::XMLDocument other;
  // A repeated key replaces the earlier entry, so 5 ends with {3} and not {9, 3}. The empty piece
  // in "1,,2" is read as 0, a trailing comma adds no index, and an empty value gives a key with an
  // empty list.
  auto read = serializer->Deserialize(Parse(other,
                                            "<bvaluemap><entry key=\"5\" value=\"9,\"/><entry key=\"7\" value=\"1,,2\"/>"
                                            "<entry key=\"8\" value=\"\"/><entry key=\"5\" value=\"3,\"/></bvaluemap>"));
  const vorn::BValueMapType expected = {{5, {3}}, {7, {1, 0, 2}}, {8, {}}};
  EXPECT_EQ(dynamic_cast<vorn::BValueMapProperty *>(read.GetPointer())->GetBValueMap(), expected);
  // A missing value attribute is an error, in contrast to the empty one above.
  EXPECT_THROW(serializer->Deserialize(Parse(other, "<bvaluemap><entry key=\"5\"/></bvaluemap>")), vorn::Exception);
}

TEST(DiffusionPropertySerializers, DirectionsAndFramesWithSixDigitsAndCheckedReads)
{
  auto directions = Create("GradientDirectionsPropertySerializer");
  auto frames = Create("MeasurementFramePropertySerializer");
  tinyxml2::XMLDocument document;

  const double s = 0.7071067811865476;
  directions->SetProperty(vorn::GradientDirectionsProperty::New(vorn::testing::Directions({{s, 0, -s}, {1, 2, 3}})));
  tinyxml2::XMLElement *element = directions->Serialize(document);
  ASSERT_NE(element, nullptr);
  EXPECT_STREQ(element->Name(), "gradientdirections");
  // Numbers are written with six significant digits, so a round trip is not exact. Here 0.70710678
  // becomes 0.707107, off by about 2.2e-7, which is why the value read back is compared with a
  // tolerance of 1e-6.
  EXPECT_STREQ(element->FirstChildElement("entry")->Attribute("value"), "0.707107 0 -0.707107");
  const vorn::BaseProperty::Pointer read = directions->Deserialize(element);
  auto back = dynamic_cast<vorn::GradientDirectionsProperty *>(read.GetPointer());
  ASSERT_EQ(back->GetGradientDirectionsContainer()->Size(), 2u);
  EXPECT_NEAR(back->GetGradientDirectionsContainer()->ElementAt(0)[0], s, 1e-6);
  // The container exists but has no elements, which counts as nothing to save, just like the empty
  // map.
  directions->SetProperty(vorn::GradientDirectionsProperty::New(vorn::GradientDirectionsContainerType::New().GetPointer()));
  EXPECT_EQ(directions->Serialize(document), nullptr);

  frames->SetProperty(vorn::MeasurementFrameProperty::New(vorn::testing::Identity()));
  element = frames->Serialize(document);
  ASSERT_NE(element, nullptr);
  EXPECT_STREQ(element->Name(), "measurementframe");
  // The whole frame goes into one entry, with three numbers to a line and a line break after each
  // line, including the last.
  EXPECT_STREQ(element->FirstChildElement("entry")->Attribute("value"), "1 0 0\n0 1 0\n0 0 1\n");
  const vorn::BaseProperty::Pointer frame = frames->Deserialize(element);
  EXPECT_EQ(dynamic_cast<vorn::MeasurementFrameProperty *>(frame.GetPointer())->GetMeasurementFrame(),
            vorn::testing::Identity());
  frames->SetProperty(vorn::MeasurementFrameProperty::New());
  EXPECT_EQ(frames->Serialize(document), nullptr) << "the zero frame is not saved";

  tinyxml2::XMLDocument bad;
  // A direction needs three numbers and a frame nine, so two and eight are refused. A direction
  // entry without a value and a frame without an entry throw as well; neither is replaced by a
  // default.
  EXPECT_THROW(directions->Deserialize(Parse(bad, "<gradientdirections><entry value=\"1 0\"/></gradientdirections>")),
               vorn::Exception);
  EXPECT_THROW(directions->Deserialize(Parse(bad, "<gradientdirections><entry/></gradientdirections>")),
               vorn::Exception);
  EXPECT_THROW(frames->Deserialize(Parse(bad, "<measurementframe><entry value=\"1 0 0 0 1 0 0 0\"/></measurementframe>")),
               vorn::Exception);
  EXPECT_THROW(frames->Deserialize(Parse(bad, "<measurementframe/>")), vorn::Exception);
}
