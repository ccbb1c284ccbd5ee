/*
 * Checks the two enumeration properties that steer ODF display, normalization and scaling,
 * together with their XML serializers. The property tests pin down the pairing of ids and names,
 * the defaults and the fallbacks for unknown input. The serializer tests create their objects by
 * class name through the ITK object factory, so they pass only while the serializers are
 * registered. Reading is tested from literal XML and again as a round trip from property to
 * element and back.
 */
#include "vornOdfNormalizationMethodProperty.h"
#include "vornOdfNormalizationMethodPropertySerializer.h"
#include "vornOdfScaleByProperty.h"
#include "vornOdfScaleByPropertySerializer.h"

#include <gtest/gtest.h>

#include <itkObjectFactoryBase.h>
#include <tinyxml2.h>

#include <string>

namespace
{
  // Relies on the naming rule that a serializer is called after its property class with
  // "Serializer" appended: "OdfScaleByProperty" leads to "OdfScaleByPropertySerializer". The
  // result is null when no factory knows that name, because the cast of a null object is null.
  vorn::BasePropertySerializer::Pointer SerializerFor(const vorn::BaseProperty *property)
  {
    const std::string name = std::string(property->GetNameOfClass()) + "Serializer";
    itk::LightObject::Pointer object = itk::ObjectFactoryBase::CreateInstance(name.c_str());
    return dynamic_cast<vorn::BasePropertySerializer *>(object.GetPointer());
  }

  // Parses the text and lets the named serializer read its root element. The checks are EXPECT,
  // since ASSERT cannot be used in a function that returns a value; a missing serializer therefore
  // yields null, which the caller must test.
  vorn::BaseProperty::Pointer Read(const char *serializer, const char *xml)
  {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
    itk::LightObject::Pointer object = itk::ObjectFactoryBase::CreateInstance(serializer);
    auto *reader = dynamic_cast<vorn::BasePropertySerializer *>(object.GetPointer());
    EXPECT_NE(reader, nullptr) << serializer;
    return reader ? reader->Deserialize(document.RootElement()) : nullptr;
  }
} // namespace

TEST(OdfDisplayProperties, IdsNamesAndDefaults)
{
  using N = vorn::OdfNormalizationMethodProperty;
  using S = vorn::OdfScaleByProperty;
  EXPECT_EQ(N::New()->GetNormalization(), 1u);
  EXPECT_EQ(N::New()->GetValueAsString(), "Maximum");
  EXPECT_EQ(S::New()->GetScaleBy(), 0u);
  EXPECT_EQ(S::New()->GetValueAsString(), "None");

  // An id outside 0 to 3 falls back to "Min-Max", id 0, and not to the default "Maximum".
  const std::pair<unsigned int, const char *> normalization[] = {
    {0, "Min-Max"}, {1, "Maximum"}, {2, "None"}, {3, "Global Maximum"}, {7, "Min-Max"}};
  for (const auto &[id, name] : normalization)
    EXPECT_EQ(N::New(id)->GetValueAsString(), name) << id;
  // Names must match exactly, case and spaces included; any of these mismatches gives id 0.
  const std::pair<std::string, unsigned int> normalizationNames[] = {
    {"Global Maximum", 3}, {"None", 2}, {"global maximum", 0}, {"GlobalMaximum", 0}, {"", 0}};
  for (const auto &[name, id] : normalizationNames)
    EXPECT_EQ(N::New(name)->GetNormalization(), id) << name;

  // Here the fallback for the unknown id 3 is "None", which is also the default.
  const std::pair<unsigned int, const char *> scaleBy[] = {
    {0, "None"}, {1, "GFA"}, {2, "Principal Curvature"}, {3, "None"}};
  for (const auto &[id, name] : scaleBy)
    EXPECT_EQ(S::New(id)->GetValueAsString(), name) << id;
  EXPECT_EQ(S::New(std::string("gfa"))->GetScaleBy(), 0u);

  // Each call changes the current value, from the default 1 to 3, 0, 2 and back to 1, so a setter
  // without effect would be noticed. The scaling setters below go from 0 to 2, 1 and 0 for the
  // same reason.
  auto n = N::New();
  n->SetNormalizationToGlobalMax();
  EXPECT_EQ(n->GetNormalization(), 3u);
  n->SetNormalizationToMinMax();
  EXPECT_EQ(n->GetNormalization(), 0u);
  n->SetNormalizationToNone();
  EXPECT_EQ(n->GetNormalization(), 2u);
  n->SetNormalizationToMax();
  EXPECT_EQ(n->GetNormalization(), 1u);
  auto s = S::New();
  s->SetScaleByPrincipalCurvature();
  EXPECT_EQ(s->GetScaleBy(), 2u);
  s->SetScaleByGFA();
  EXPECT_EQ(s->GetScaleBy(), 1u);
  s->SetScaleByNothing();
  EXPECT_EQ(s->GetScaleBy(), 0u);
}

TEST(OdfDisplayProperties, ACloneKeepsItsClassAndChoice)
{
  auto n = vorn::OdfNormalizationMethodProperty::New();
  // A value other than the default: a clone that was merely a new object would report 1 instead of
  // 2. GFA plays this part for the scaling property below.
  n->SetNormalizationToNone();
  vorn::BaseProperty::Pointer copy = n->Clone().GetPointer();
  auto *asClass = dynamic_cast<vorn::OdfNormalizationMethodProperty *>(copy.GetPointer());
  ASSERT_NE(asClass, nullptr);
  EXPECT_EQ(asClass->GetNormalization(), 2u);

  auto s = vorn::OdfScaleByProperty::New();
  s->SetScaleByGFA();
  vorn::BaseProperty::Pointer scaleCopy = s->Clone().GetPointer();
  auto *scaleAsClass = dynamic_cast<vorn::OdfScaleByProperty *>(scaleCopy.GetPointer());
  ASSERT_NE(scaleAsClass, nullptr);
  EXPECT_EQ(scaleAsClass->GetScaleBy(), 1u);
}

TEST(OdfDisplayProperties, SerializersReadTheSelectedName)
{
  struct Case
  {
    const char *serializer, *xml;
    const char *expectedClass;
    unsigned int id;
  };
  // An unknown or absent name leaves the reader's property at its class default: "maximum" gives 1
  // here, whereas the string constructor turns an unmatched name into 0. For scaling the default
  // is 0, so "Curvature" reads as 0.
  const Case cases[] = {
    {"OdfNormalizationMethodPropertySerializer", "<enum value=\"Global Maximum\"/>", "OdfNormalizationMethodProperty", 3},
    {"OdfNormalizationMethodPropertySerializer", "<enum value=\"Min-Max\"/>", "OdfNormalizationMethodProperty", 0},
    {"OdfNormalizationMethodPropertySerializer", "<enum value=\"maximum\"/>", "OdfNormalizationMethodProperty", 1},
    {"OdfNormalizationMethodPropertySerializer", "<enum/>", "OdfNormalizationMethodProperty", 1},
    {"OdfScaleByPropertySerializer", "<enum value=\"GFA\"/>", "OdfScaleByProperty", 1},
    {"OdfScaleByPropertySerializer", "<enum value=\"Principal Curvature\"/>", "OdfScaleByProperty", 2},
    {"OdfScaleByPropertySerializer", "<enum value=\"Curvature\"/>", "OdfScaleByProperty", 0},
  };
  for (const Case &c : cases)
  {
    vorn::BaseProperty::Pointer property = Read(c.serializer, c.xml);
    ASSERT_NE(property, nullptr) << c.xml;
    EXPECT_STREQ(property->GetNameOfClass(), c.expectedClass);
    // The reference cast throws if the property is not an enumeration, and the null check above
    // must come first because the pointer is dereferenced here.
    EXPECT_EQ(dynamic_cast<vorn::EnumerationProperty &>(*property).GetValueAsId(), c.id) << c.xml;
  }
  for (const char *name : {"OdfNormalizationMethodPropertySerializer", "OdfScaleByPropertySerializer"})
  {
    itk::LightObject::Pointer object = itk::ObjectFactoryBase::CreateInstance(name);
    auto *serializer = dynamic_cast<vorn::BasePropertySerializer *>(object.GetPointer());
    ASSERT_NE(serializer, nullptr);
    // A null element is answered with a null property rather than with a default one.
    EXPECT_EQ(serializer->Deserialize(nullptr), nullptr);
  }
}

TEST(OdfDisplayProperties, RoundTripThroughTheSerializerFoundByClassName)
{
  auto n = vorn::OdfNormalizationMethodProperty::New();
  n->SetNormalizationToGlobalMax();
  auto s = vorn::OdfScaleByProperty::New();
  s->SetScaleByPrincipalCurvature();
  // The casts give both entries the same pointer type, which the braced list needs. The smart
  // pointers n and s keep the objects alive during the loop.
  for (const vorn::BaseProperty *property : {static_cast<vorn::BaseProperty *>(n), static_cast<vorn::BaseProperty *>(s)})
  {
    auto writer = SerializerFor(property);
    ASSERT_NE(writer, nullptr) << property->GetNameOfClass();
    writer->SetProperty(property);
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement *element = writer->Serialize(document);
    ASSERT_NE(element, nullptr);
    // Serialize creates the element without linking it into the document; only after this
    // insertion does RootElement below find it.
    document.InsertEndChild(element);
    EXPECT_STREQ(element->Attribute("value"), property->GetValueAsString().c_str());

    // A second serializer does the reading, so nothing the writer remembers, such as its property,
    // can influence the result.
    auto reader = SerializerFor(property);
    vorn::BaseProperty::Pointer read = reader->Deserialize(document.RootElement());
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->GetNameOfClass(), property->GetNameOfClass());
    EXPECT_EQ(read->GetValueAsString(), property->GetValueAsString());
  }

  itk::LightObject::Pointer object = itk::ObjectFactoryBase::CreateInstance("OdfScaleByPropertySerializer");
  auto *writer = dynamic_cast<vorn::BasePropertySerializer *>(object.GetPointer());
  tinyxml2::XMLDocument document;
  // SetProperty was not called on this writer, so there is nothing to write and the result is
  // null.
  EXPECT_EQ(writer->Serialize(document), nullptr) << "no property set";
}

// Looks through the registered ITK factories for the two serializer factories and compares their
// descriptions. Each flag starts as false, so a factory that is absent fails just like one with
// another description.
TEST(OdfDisplayProperties, SerializerFactoriesAreRegistered)
{
  bool normalization = false, scaleBy = false;
  for (itk::ObjectFactoryBase *factory : itk::ObjectFactoryBase::GetRegisteredFactories())
  {
    const std::string name = factory->GetNameOfClass();
    if (name == "OdfNormalizationMethodPropertySerializerFactory")
      normalization = std::string(factory->GetDescription()) ==
                      "Generated factory for OdfNormalizationMethodPropertySerializer";
    if (name == "OdfScaleByPropertySerializerFactory")
      scaleBy = std::string(factory->GetDescription()) == "Generated factory for OdfScaleByPropertySerializer";
  }
  EXPECT_TRUE(normalization);
  EXPECT_TRUE(scaleBy);
}
