/*
 * Checks the core services for property descriptions and property persistence, and how one
 * implementation is chosen among several. Callers get a plain pointer from CoreServices and then
 * add entries and read them back by name, key or class. The services live as long as the process,
 * so entries added by one case are still there for the next, and each case uses its own property
 * names. Persistence entries go in as copies, together with their functions and file type.
 */
#include "usGetModuleContext.h"
#include "usModuleContext.h"
#include "vornCoreServices.h"
#include "vornPropertyDescriptions.h"
#include "vornPropertyPersistence.h"
#include "vornFloatProperty.h"
#include "vornStringProperty.h"

#include <gtest/gtest.h>

TEST(CoreServicesTest, DescriptionsReadBackWithClassFallback)
{
  vorn::PropertyDescriptions *descriptions = vorn::CoreServices::GetPropertyDescriptions(us::GetModuleContext());
  ASSERT_NE(descriptions, nullptr);
  // A null context reaches the same service as the module's own context.
  EXPECT_EQ(descriptions, vorn::CoreServices::GetPropertyDescriptions(nullptr)) << "one built-in service";

  EXPECT_TRUE(descriptions->AddDescription("Test.Key", "general text"));
  EXPECT_FALSE(descriptions->AddDescription("Test.Key", "replaced?")) << "no overwrite unless asked";
  EXPECT_TRUE(descriptions->AddDescription("Test.Key", "image text", "Image"));
  EXPECT_FALSE(descriptions->AddDescription("", "no key"));

  EXPECT_EQ(descriptions->GetDescription("Test.Key"), "general text");
  EXPECT_EQ(descriptions->GetDescription("Test.Key", "Image"), "image text");
  // No text was added for FiberBundle, so the lookup falls back to the general one; the Image text
  // is used for Image alone.
  EXPECT_EQ(descriptions->GetDescription("Test.Key", "FiberBundle"), "general text");
  EXPECT_EQ(descriptions->GetDescription("Test.Unknown"), "");

  // The last argument allows overwriting. Without it the same key was refused above and kept its
  // old text.
  EXPECT_TRUE(descriptions->AddDescription("Test.Key", "new text", "", true));
  EXPECT_EQ(descriptions->GetDescription("Test.Key"), "new text");
}

TEST(CoreServicesTest, PersistenceInfosReadBackAsCopies)
{
  vorn::PropertyPersistence *persistence = vorn::CoreServices::GetPropertyPersistence();
  ASSERT_NE(persistence, nullptr);

  auto info = vorn::PropertyPersistenceInfo::New();
  EXPECT_EQ(info->GetName(), "");
  info->SetNameAndKey("Test.ReferenceBValue", "Test_b-value");
  // Overwriting is allowed, so the result does not depend on an entry that is already there under
  // this name.
  EXPECT_TRUE(persistence->AddInfo(info, true));

  info->SetNameAndKey("Test.ReferenceBValue", "changed later"); // the registry kept its own copy
  auto found = persistence->GetInfo("Test.ReferenceBValue");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->GetKey(), "Test_b-value");
  ASSERT_EQ(persistence->GetInfoByKey("Test_b-value").size(), 1u);
  EXPECT_EQ(persistence->GetInfoByKey("Test_b-value")[0]->GetName(), "Test.ReferenceBValue");

  // At this point info carries the key "changed later"; the refused call must leave "Test_b-value"
  // in place, and the call with true then replaces it.
  EXPECT_FALSE(persistence->AddInfo(info, false)) << "no overwrite unless asked";
  EXPECT_EQ(persistence->GetInfo("Test.ReferenceBValue")[0]->GetKey(), "Test_b-value");
  EXPECT_TRUE(persistence->AddInfo(info, true));
  EXPECT_EQ(persistence->GetInfo("Test.ReferenceBValue")[0]->GetKey(), "changed later");

  auto plain = vorn::PropertyPersistenceInfo::New();
  plain->SetName("Test.Modality");
  // With only a name set, the name also serves as the key.
  EXPECT_EQ(plain->GetKey(), "Test.Modality");
  EXPECT_FALSE(persistence->AddInfo(nullptr));
  // An info that was never given a name is refused just like null.
  EXPECT_FALSE(persistence->AddInfo(vorn::PropertyPersistenceInfo::New()));
  EXPECT_TRUE(persistence->GetInfo("Test.None").empty());
}

TEST(CoreServicesTest, PersistenceInfosKeepTheirFileTypeAndValueFunctions)
{
  auto info = vorn::PropertyPersistenceInfo::New();
  info->SetNameAndKey("Test.FloatDefault", "Test_float");
  EXPECT_EQ(info->GetMimeTypeName(), vorn::PropertyPersistenceInfo::ANY_MIMETYPE_NAME());
  EXPECT_EQ(info->GetMimeTypeName(), "any");
  auto value = vorn::FloatProperty::New(1000.0f);
  // The default writer uses the property's own text and turns a null property into an empty
  // string.
  EXPECT_EQ(info->GetSerializationFunction()(value), value->GetValueAsString());
  EXPECT_EQ(info->GetSerializationFunction()(nullptr), "");
  auto back = info->GetDeserializationFunction()("1000");
  // The default reader does not restore the original type: a float written as text comes back as a
  // StringProperty.
  ASSERT_TRUE(dynamic_cast<vorn::StringProperty *>(back.GetPointer()));
  EXPECT_EQ(back->GetValueAsString(), "1000");

  // Own functions and file type survive the registry's copy.
  info->SetMimeTypeName("DWI_NRRD");
  info->SetSerializationFunction([](const vorn::BaseProperty *) { return std::string("written"); });
  vorn::PropertyPersistence *persistence = vorn::CoreServices::GetPropertyPersistence();
  ASSERT_TRUE(persistence->AddInfo(info, true));
  auto stored = persistence->GetInfo("Test.FloatDefault");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->GetMimeTypeName(), "DWI_NRRD");
  EXPECT_EQ(stored[0]->GetSerializationFunction()(value), "written");
  // Only the writer was replaced, so the copy still reads with the default function.
  EXPECT_EQ(stored[0]->GetDeserializationFunction()("x")->GetValueAsString(), "x");

  info->SetSerializationFunction(nullptr); // back to the default
  EXPECT_EQ(info->GetSerializationFunction()(value), value->GetValueAsString());
}

TEST(CoreServicesTest, AHigherRankedServiceIsPreferred)
{
  us::ModuleContext *context = us::GetModuleContext();
  // Registered by address and owned by this case, so it has to be unregistered before it goes out
  // of scope.
  vorn::PropertyDescriptions own;
  auto registration = context->RegisterService<vorn::PropertyDescriptions>(
    &own, {{us::ServiceConstants::SERVICE_RANKING(), 10}});
  EXPECT_EQ(vorn::CoreServices::GetPropertyDescriptions(context), &own);
  registration.Unregister();
  // The choice is made anew on each request; a remembered pointer would still lead to the
  // withdrawn service.
  EXPECT_NE(vorn::CoreServices::GetPropertyDescriptions(context), &own);
}
