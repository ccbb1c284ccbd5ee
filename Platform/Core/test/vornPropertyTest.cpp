/*
 * Exercises single-value properties and the list that stores them under string keys. A property
 * takes a new value through its setter, through assignment from another property or from JSON, and
 * the tests check both the accepted value and that a refused one leaves the old value in place.
 * The list tests then cover which object ends up under a key, what the typed getters do on a
 * mismatch, and how a change inside a stored property reaches the list's modification time.
 */
#include "vornBoolProperty.h"
#include "vornDoubleProperty.h"
#include "vornFloatProperty.h"
#include "vornIntProperty.h"
#include "vornPropertyList.h"
#include "vornStringProperty.h"
#include "vornUIntProperty.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

TEST(GenericProperty, SetValueMarksModifiedOnlyOnChange)
{
  auto p = vorn::FloatProperty::New(1.5f);
  EXPECT_EQ(p->GetValue(), 1.5f);
  const auto before = p->GetMTime();
  p->SetValue(1.5f);
  EXPECT_EQ(p->GetMTime(), before);
  p->SetValue(2.25f);
  EXPECT_GT(p->GetMTime(), before);
  EXPECT_EQ(p->GetValue(), 2.25f);

  auto s = vorn::StringProperty::New("a");
  const auto stringTime = s->GetMTime();
  s->SetValue("a");
  // A null pointer is ignored and keeps "a", whereas the empty string below is a real value and
  // replaces it.
  s->SetValue(static_cast<const char *>(nullptr));
  EXPECT_EQ(s->GetMTime(), stringTime);
  EXPECT_EQ(s->GetValue(), "a");
  s->SetValue("");
  EXPECT_EQ(s->GetValue(), "");
  EXPECT_EQ(vorn::StringProperty::New(static_cast<const char *>(nullptr))->GetValue(), "");
}

TEST(GenericProperty, EqualityAndAssignmentCheckTheClassFirst)
{
  auto i = vorn::IntProperty::New(1);
  auto u = vorn::UIntProperty::New(1u);
  // Both hold 1, but an int and an unsigned int property are different classes and so never
  // compare equal.
  EXPECT_FALSE(*i == *u);
  EXPECT_TRUE(*i == *vorn::IntProperty::New(1));
  EXPECT_FALSE(*i == *vorn::IntProperty::New(2));

  // Assignment reports a class mismatch by returning false instead of converting, and i keeps its
  // 1.
  EXPECT_FALSE(i->AssignProperty(*u));
  EXPECT_EQ(i->GetValue(), 1);
  EXPECT_TRUE(i->AssignProperty(*vorn::IntProperty::New(7)));
  EXPECT_EQ(i->GetValue(), 7);

  auto clone = i->Clone();
  clone->SetValue(8);
  EXPECT_EQ(i->GetValue(), 7);
  EXPECT_STREQ(clone->GetNameOfClass(), "IntProperty");
  EXPECT_EQ(vorn::BoolProperty::New(true)->GetValueAsString(), "true");
  EXPECT_EQ(vorn::DoubleProperty::New(0.25)->GetValueAsString(), "0.25");
}

TEST(GenericProperty, JsonRoundTripRefusesValuesThatDoNotFit)
{
  nlohmann::json j;
  ASSERT_TRUE(vorn::DoubleProperty::New(2.5)->ToJSON(j));
  auto d = vorn::DoubleProperty::New();
  ASSERT_TRUE(d->FromJSON(j));
  EXPECT_EQ(d->GetValue(), 2.5);

  auto u = vorn::UIntProperty::New(3u);
  // A negative number, a fraction and a numeric string are each refused for an unsigned property;
  // nothing is wrapped, truncated or parsed.
  EXPECT_FALSE(u->FromJSON(nlohmann::json(-1)));
  EXPECT_FALSE(u->FromJSON(nlohmann::json(1.5)));
  EXPECT_FALSE(u->FromJSON(nlohmann::json("3")));
  EXPECT_EQ(u->GetValue(), 3u);
  auto i = vorn::IntProperty::New(0);
  // 5000000000 is above 2147483647, the largest 32-bit int, so it is refused rather than cut down.
  EXPECT_FALSE(i->FromJSON(nlohmann::json(5000000000LL)));
  EXPECT_TRUE(i->FromJSON(nlohmann::json(-12)));
  EXPECT_EQ(i->GetValue(), -12);
  auto s = vorn::StringProperty::New("x");
  EXPECT_FALSE(s->FromJSON(nlohmann::json(true)));
  EXPECT_TRUE(s->FromJSON(nlohmann::json("y")));
  EXPECT_EQ(s->GetValue(), "y");
}

TEST(PropertyList, SetPropertyAssignsIntoAPropertyOfTheSameClass)
{
  auto list = vorn::PropertyList::New();
  auto stored = vorn::IntProperty::New(1);
  list->SetProperty("k", stored);
  // The value 5 is copied into the object already stored, so code that holds a pointer to that
  // property keeps seeing the list's current value.
  list->SetProperty("k", vorn::IntProperty::New(5));
  EXPECT_EQ(list->GetProperty("k"), stored.GetPointer());
  EXPECT_EQ(stored->GetValue(), 5);

  // Another class takes the key.
  auto other = vorn::FloatProperty::New(2.0f);
  list->SetProperty("k", other);
  EXPECT_EQ(list->GetProperty("k"), other.GetPointer());

  // ReplaceProperty always stores the object given.
  auto replacement = vorn::FloatProperty::New(3.0f);
  list->ReplaceProperty("k", replacement);
  EXPECT_EQ(list->GetProperty("k"), replacement.GetPointer());

  // Setting null removes the key, which is why the removal that follows finds nothing and returns
  // false.
  list->SetProperty("k", nullptr);
  EXPECT_EQ(list->GetProperty("k"), nullptr);
  EXPECT_FALSE(list->RemoveProperty("k"));
}

TEST(PropertyList, TypedGettersLeaveTheOutputAloneWhenMissingOrOfAnotherType)
{
  auto list = vorn::PropertyList::New();
  list->SetBoolProperty("b", true);
  list->SetStringProperty("s", "text");
  list->SetDoubleProperty("d", 0.5);

  bool b = false;
  EXPECT_TRUE(list->GetBoolProperty("b", b));
  EXPECT_TRUE(b);
  int i = 42;
  EXPECT_FALSE(list->GetIntProperty("b", i));
  EXPECT_FALSE(list->GetIntProperty("missing", i));
  EXPECT_EQ(i, 42);
  float f = -1.0f;
  // There is no conversion between number types: a double is not handed out as a float, and f
  // keeps its -1.
  EXPECT_FALSE(list->GetFloatProperty("d", f));
  EXPECT_EQ(f, -1.0f);
  std::string s;
  EXPECT_TRUE(list->GetStringProperty("s", s));
  EXPECT_EQ(s, "text");
}

TEST(PropertyList, IteratesInKeyOrderClonesDeeplyAndTracksChanges)
{
  auto list = vorn::PropertyList::New();
  list->SetIntProperty("c", 3);
  list->SetIntProperty("a", 1);
  list->SetIntProperty("b", 2);
  std::string keys;
  for (const auto &entry : *list->GetMap())
    keys += entry.first;
  EXPECT_EQ(keys, "abc");

  auto copy = list->Clone();
  // The clone owns its own properties, so writing 10 into its "a" leaves the original's 1.
  dynamic_cast<vorn::IntProperty *>(copy->GetProperty("a"))->SetValue(10);
  int a = 0;
  list->GetIntProperty("a", a);
  EXPECT_EQ(a, 1);

  const auto before = list->GetMTime();
  // The property is changed directly, not through the list, yet the list's modification time must
  // still rise.
  dynamic_cast<vorn::IntProperty *>(list->GetProperty("b"))->SetValue(20);
  EXPECT_GT(list->GetMTime(), before);
}
