/*
 * Defines two small serializers, registers them, and checks that they can be created from their
 * class name as a string. One writes a data object to a file in a working directory and returns
 * the file's name; the other turns a string property into an XML element and back. The tests set
 * the data, directory and hint before calling Serialize, and also check how a file name hint is
 * cleaned before it becomes part of a path.
 */
#include "vornBaseDataSerializer.h"
#include "vornBasePropertySerializer.h"
#include "vornImage.h"
#include "vornSerializerMacros.h"
#include "vornStringProperty.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <fstream>
#include <set>

namespace vorn
{
  /** Writes the name of its data's class, as a module's serializer writes the data. */
  class ImageTestSerializer : public BaseDataSerializer
  {
  public:
    vornClassMacro(ImageTestSerializer, BaseDataSerializer);
    itkFactorylessNewMacro(Self);

    std::string Serialize() override
    {
      // Without data the empty name is returned before a path is built, so no file is created.
      if (!GetData())
        return std::string();
      // The returned name has no directory, so a caller must join it to the working directory to
      // find the file.
      const std::string name = GetUniqueFilenameInWorkingDirectory() + "_" + GetFilenameHint() + ".txt";
      std::ofstream(GetWorkingDirectory() + "/" + name) << GetData()->GetNameOfClass();
      return name;
    }

  protected:
    ImageTestSerializer() = default;
  };

  /** A string property as an element with a "value" attribute. */
  class StringPropertyTestSerializer : public BasePropertySerializer
  {
  public:
    vornClassMacro(StringPropertyTestSerializer, BasePropertySerializer);
    itkFactorylessNewMacro(Self);

    tinyxml2::XMLElement *Serialize(tinyxml2::XMLDocument &document) override
    {
      const auto *property = dynamic_cast<const StringProperty *>(GetProperty());
      if (!property)
        return nullptr;
      // The document owns the element's memory, so the element is valid only as long as the
      // document. It is not yet linked into the tree; placing it is up to the caller.
      tinyxml2::XMLElement *element = document.NewElement("string");
      element->SetAttribute("value", property->GetValue().c_str());
      return element;
    }

    BaseProperty::Pointer Deserialize(const tinyxml2::XMLElement *element) override
    {
      // The temporary smart pointer lives until the return value has taken its own reference, so
      // handing over the raw pointer does not lose the property. An element without the attribute
      // passes null, which makes an empty string.
      return element ? StringProperty::New(element->Attribute("value")).GetPointer() : nullptr;
    }

  protected:
    StringPropertyTestSerializer() = default;
  };

  // Registration is what lets the test below create these classes from a string alone.
  VORN_REGISTER_SERIALIZER(ImageTestSerializer)
  VORN_REGISTER_SERIALIZER(StringPropertyTestSerializer)
} // namespace vorn

TEST(SerializerTest, SerializersAreFoundByClassNameThroughItksFactory)
{
  // The returned smart pointer must stay in scope, as the cast pointer used below holds no
  // reference of its own.
  auto created = itk::ObjectFactoryBase::CreateInstance("ImageTestSerializer");
  auto *serializer = dynamic_cast<vorn::BaseDataSerializer *>(created.GetPointer());
  ASSERT_NE(serializer, nullptr);
  EXPECT_STREQ(serializer->GetNameOfClass(), "ImageTestSerializer");
  EXPECT_EQ(itk::ObjectFactoryBase::CreateInstance("NoSuchSerializer"), nullptr);

  bool described = false;
  // Other factories may be registered too, so the loop gathers whether one of them has both the
  // expected name and description.
  for (itk::ObjectFactoryBase *factory : itk::ObjectFactoryBase::GetRegisteredFactories())
    described |= std::string(factory->GetNameOfClass()) == "ImageTestSerializerFactory" &&
                 std::string(factory->GetDescription()) == "Generated factory for ImageTestSerializer";
  EXPECT_TRUE(described);

  vorn::testing::TemporaryDirectory folder;
  auto image = vorn::Image::New();
  serializer->SetData(image);
  serializer->SetWorkingDirectory(folder.Path().string());
  serializer->SetFilenameHint("dti_1");
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i)
  {
    const std::string name = serializer->Serialize();
    // Eight unique characters come first, then the hint and extension: 8 + 10 = 18 characters for
    // "_dti_1.txt".
    ASSERT_EQ(name.size(), 8 + std::string("_dti_1.txt").size());
    EXPECT_EQ(name.substr(8), "_dti_1.txt");
    EXPECT_TRUE(names.insert(name.substr(0, 8)).second) << "each name is new in the folder";
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / name));
  }

  auto property = itk::ObjectFactoryBase::CreateInstance("StringPropertyTestSerializer");
  auto *propertySerializer = dynamic_cast<vorn::BasePropertySerializer *>(property.GetPointer());
  ASSERT_NE(propertySerializer, nullptr);
  tinyxml2::XMLDocument document;
  EXPECT_EQ(propertySerializer->Serialize(document), nullptr) << "no property set";
  propertySerializer->SetProperty(vorn::StringProperty::New("DWMRI"));
  const auto *element = propertySerializer->Serialize(document);
  ASSERT_NE(element, nullptr);
  auto back = propertySerializer->Deserialize(element);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetValueAsString(), "DWMRI");
}

TEST(SerializerTest, TheFilenameHintCannotLeaveTheWorkingDirectory)
{
  auto serializer = vorn::ImageTestSerializer::New();
  // Separators and control characters become underscores, and so does a dot that follows a kept
  // dot: in "..." the second is replaced, so the third may stay, giving "._.". Single dots and
  // spaces pass unchanged. The string with a zero byte needs its explicit length of 6, or it would
  // end after "a".
  const std::pair<std::string, std::string> hints[] = {
    {"../a/b", ".__a_b"},
    {"..", "._"},
    {"a\\b", "a_b"},
    {std::string("a\0b\nc\x7f", 6), "a_b_c_"},
    {"dwi 1.5.nii", "dwi 1.5.nii"},
    {"...", "._."},
  };
  for (const auto &[hint, safe] : hints)
  {
    serializer->SetFilenameHint(hint);
    EXPECT_EQ(serializer->GetFilenameHint(), safe);
  }
  // Null is taken as the empty string for both the hint and the directory.
  serializer->SetFilenameHint(static_cast<const char *>(nullptr));
  EXPECT_EQ(serializer->GetFilenameHint(), "");
  serializer->SetWorkingDirectory(static_cast<const char *>(nullptr));
  EXPECT_EQ(serializer->GetWorkingDirectory(), "");
  EXPECT_EQ(vorn::BaseDataSerializer::Pointer(serializer)->Serialize(), "") << "no data, nothing written";
}
