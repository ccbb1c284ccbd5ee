/*
 * Exercises typed value holders, the accessor that unwraps them, and an algorithm base that stores
 * written values and replays them. A templated check runs the same steps on six value types:
 * construct, copy, set and print. Unwrapping is then tried with matching, mismatching and null
 * properties. Finally, a small host class supplies the hooks for listing, reading and writing
 * properties and records the values that reach it, so the test can tell a rejected write from an
 * applied one and see what a reconfiguration replays.
 */
#include <gtest/gtest.h>

#include "cvnMetaProperty.h"
#include "cvnMetaPropertyAccessor.h"
#include "cvnMetaPropertyAlgorithmBase.h"

using cvn::core::MetaProperty;
using cvn::core::MetaPropertyAccessor;

namespace
{
  // Builds a vector with as many elements as the list and fills it in list order: { 1, 2, 3 }
  // gives size 3 with element 0 equal to 1. T needs a constructor from a size and an index
  // operator.
  template <typename T>
  T makeVector(std::initializer_list<double> values)
  {
    T vector(static_cast<unsigned int>(values.size()));
    unsigned int i = 0;
    for (const double value : values)
      vector[i++] = value;
    return vector;
  }

  /** What PrintSelf writes: Print adds a header line and indents by one level. */
  std::string printedSelf(const itk::LightObject *object)
  {
    std::ostringstream os;
    object->Print(os, itk::Indent(0));
    const std::string text = os.str();
    // Cuts after the first line break. Without one, find gives npos, npos + 1 wraps to 0, and the
    // whole text is returned.
    return text.substr(text.find('\n') + 1);
  }

  /** Checks one instance: name, independence of copies, printing. */
  template <typename T>
  void checkInstance(const T &value, const T &other, const char *typeName, const std::string &printedValue)
  {
    SCOPED_TRACE(typeName);
    T source = value;
    auto property = MetaProperty<T>::New(source);
    EXPECT_STREQ(property->GetNameOfClass(), "MetaProperty");
    EXPECT_STREQ(property->getMetaPropertyTypeName(), typeName);
    EXPECT_EQ(property->getMetaPropertyTypeInfo(), typeid(T));

    source = other; // the caller's change does not reach the property
    EXPECT_EQ(property->getValue(), value);

    // The cast yields a raw pointer to an object held by the temporary from CreateAnother. Storing
    // it in a smart pointer within the same statement takes a reference before that temporary is
    // released.
    typename MetaProperty<T>::Pointer copy = dynamic_cast<MetaProperty<T> *>(property->CreateAnother().GetPointer());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getValue(), value);
    copy->setValue(other);
    EXPECT_EQ(property->getValue(), value);
    EXPECT_EQ(copy->getValue(), other);

    typename MetaProperty<T>::Pointer clone = dynamic_cast<MetaProperty<T> *>(property->Clone().GetPointer());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getValue(), value);

    property->setValue(property->getValue()); // harmless
    EXPECT_EQ(property->getValue(), value);

    // Two lines and nothing of the base: the type, then the value one level deeper.
    EXPECT_EQ(printedSelf(property), std::string("  MetaProperty [") + typeName + "]: \n    " + printedValue + "\n");
  }
} // namespace

TEST(MetaProperty, SixInstances)
{
  // The expected names are mangled as in the Itanium C++ ABI (b for bool, j for unsigned int, m
  // for unsigned long), so they hold with GCC and Clang but not with MSVC.
  checkInstance<bool>(true, false, "b", "1");
  checkInstance<double>(0.5, 2.0, "d", "0.5");
  checkInstance<unsigned int>(7u, 9u, "j", "7");
  checkInstance<unsigned long>(7ul, 9ul, "m", "7");
  using Array = itk::Array<double>;
  using Parameters = itk::OptimizerParameters<double>;
  // The two arrays differ in length, so the copies and setters inside the check must carry the
  // size along with the elements.
  checkInstance<Array>(makeVector<Array>({ 1, 2, 3 }), makeVector<Array>({ 4, 5, 6, 7, 8 }), "N3itk5ArrayIdEE",
                       "[1, 2, 3]");
  checkInstance<Parameters>(makeVector<Parameters>({ 1, 2 }), makeVector<Parameters>({ 3, 4, 5 }),
                            "N3itk19OptimizerParametersIdEE", "[1, 2]");
}

TEST(MetaProperty, VectorsResizeOnSet)
{
  auto property = MetaProperty<itk::Array<double>>::New(makeVector<itk::Array<double>>({ 1, 2, 3 }));
  property->setValue(makeVector<itk::Array<double>>({ 5, 4, 3, 2, 1 }));
  // Stops the test on a wrong size, because element 4 exists only if the setter grew the array
  // from 3 to 5.
  ASSERT_EQ(property->getValue().Size(), 5u);
  EXPECT_EQ(property->getValue()[0], 5.0);
  EXPECT_EQ(property->getValue()[4], 1.0);
}

TEST(MetaProperty, UnwrapTable)
{
  auto doubleProperty = MetaProperty<double>::New(0.25);
  auto boolProperty = MetaProperty<bool>::New(true);
  auto uintProperty = MetaProperty<unsigned int>::New(3u);
  auto ulongProperty = MetaProperty<unsigned long>::New(4ul);

  bool flag = false;
  EXPECT_FALSE(MetaPropertyAccessor<bool>::unwrapPropertyValue(nullptr, flag));
  EXPECT_FALSE(MetaPropertyAccessor<bool>::unwrapPropertyValue(doubleProperty, flag));
  // Converting 0.25 would have given true, so false shows that a rejected unwrap leaves the output
  // alone.
  EXPECT_FALSE(flag);
  EXPECT_TRUE(MetaPropertyAccessor<bool>::unwrapPropertyValue(boolProperty, flag));
  EXPECT_TRUE(flag);

  // The start value 11 differs from both stored counts, 3 and 4, so an unwanted write would show.
  unsigned long count = 11;
  EXPECT_FALSE(MetaPropertyAccessor<unsigned long>::unwrapPropertyValue(uintProperty, count)); // no conversion
  EXPECT_EQ(count, 11ul);
  EXPECT_TRUE(MetaPropertyAccessor<unsigned long>::unwrapPropertyValue(ulongProperty, count));
  EXPECT_EQ(count, 4ul);

  double value = 1.5;
  EXPECT_FALSE(MetaPropertyAccessor<double>::unwrapPropertyValue(boolProperty, value));
  EXPECT_EQ(value, 1.5);
  EXPECT_TRUE(MetaPropertyAccessor<double>::unwrapPropertyValue(doubleProperty, value));
  EXPECT_EQ(value, 0.25);
}

namespace
{
  /** An algorithm with one writable double ("Value") and one read-only count. */
  class PropertyHost : public cvn::algorithm::MetaPropertyAlgorithmBase
  {
  public:
    double value = 1.0;
    // Values taken over by doSetProperty, in order; a rejected one leaves no entry.
    std::vector<double> applied;

    using MetaPropertyAlgorithmBase::configureAlgorithmByMetaProperties;

  protected:
    void compileInfos(MetaPropertyVectorType &infos) const override
    {
      infos.push_back(cvn::algorithm::MetaPropertyInfo::New("Value", typeid(double), true, true).GetPointer());
      infos.push_back(cvn::algorithm::MetaPropertyInfo::New("Count", typeid(unsigned int), true, false).GetPointer());
    }

    // Builds a new property from the present state on each call, so altering the returned object
    // does not alter the host. Other names yield null.
    MetaPropertyPointer doGetProperty(const MetaPropertyNameType &name) const override
    {
      if (name == "Value")
        return MetaProperty<double>::New(value).GetPointer();
      if (name == "Count")
        return MetaProperty<unsigned int>::New(3u).GetPointer();
      return nullptr;
    }

    // The name is tested first, so a property meant for another name cannot overwrite the member.
    // The unwrap itself stores the new value and fails on a wrong type, in which case nothing is
    // recorded.
    void doSetProperty(const MetaPropertyNameType &name, const cvn::core::MetaPropertyBase *property) override
    {
      if (name == "Value" && MetaPropertyAccessor<double>::unwrapPropertyValue(property, value))
        applied.push_back(value);
    }
  };
} // namespace

TEST(MetaPropertyAlgorithmBase, CachesAndReappliesWrites)
{
  PropertyHost host;
  EXPECT_EQ(host.GetMTime(), 0u);
  ASSERT_EQ(host.getPropertyInfos().size(), 2u);

  auto property = MetaProperty<double>::New(2.5);
  EXPECT_TRUE(host.setProperty("Value", property));
  EXPECT_EQ(host.value, 2.5); // applied at once
  const auto written = host.GetMTime();
  EXPECT_GT(written, 0u);

  property->setValue(9.0); // the base keeps its own copy
  host.value = 1.0;        // a reconfiguration ...
  host.configureAlgorithmByMetaProperties();
  EXPECT_EQ(host.value, 2.5); // ... and the written value is back

  double read = 0.0;
  EXPECT_TRUE(MetaPropertyAccessor<double>::unwrapPropertyValue(host.getProperty("Value"), read));
  EXPECT_EQ(read, 2.5);
  EXPECT_EQ(host.GetMTime(), written); // reads leave the time alone

  EXPECT_FALSE(host.setProperty("Count", MetaProperty<unsigned int>::New(5u))); // read-only
  EXPECT_FALSE(host.setProperty("Unknown", property));
  EXPECT_FALSE(host.setProperty("Value", nullptr));
  EXPECT_FALSE(host.setProperty("Value", MetaProperty<unsigned int>::New(5u))); // mistyped
  EXPECT_EQ(host.value, 2.5);
  // None of the four rejected writes may count as a modification, or dependent pipeline steps
  // would see a change that did not happen.
  EXPECT_EQ(host.GetMTime(), written);
  EXPECT_TRUE(host.getProperty("Unknown").IsNull());

  // Written again: applied once more, re-applied in setting order.
  EXPECT_TRUE(host.setProperty("Value", MetaProperty<double>::New(4.0)));
  EXPECT_GT(host.GetMTime(), written);
  // Drops the entries of the earlier writes, so that the list shows just what one reconfiguration
  // applies.
  host.applied.clear();
  host.configureAlgorithmByMetaProperties();
  // One entry means the second write replaced the stored 2.5; keeping both would give { 2.5, 4.0
  // }.
  EXPECT_EQ(host.applied, std::vector<double>({ 4.0 }));
}
