/*
 * Gives classes built on ITK objects their type aliases, names, class hierarchy and
 * reference-counted creation and copying. The macros put static functions into a class, and the
 * GetClassHierarchy template links them: a class's static list starts with its own name and asks
 * the template for its base, which either calls that base's static list or, for plain ITK classes,
 * follows the Superclass aliases. The two detail traits make this choice at compile time, so the
 * chain is built from types alone and needs no object. The virtual GetClassHierarchy member makes
 * the same list available through a base pointer.
 */
#ifndef vornCommon_h
#define vornCommon_h

// Class macros of the toolkit's objects. Every class declares
//
//   vornClassMacro(ThisClass, ItsBase);        // base is a toolkit class
//   vornClassMacroItkParent(ThisClass, ItkBase); // base is an ITK class
//   itkFactorylessNewMacro(Self);                // New() and CreateAnother()
//
// which gives Self, Superclass, Pointer, ConstPointer, GetNameOfClass() and
// GetClassHierarchy(): the class's own name, then its base's hierarchy.

#include "vornException.h"

#include <itkMacro.h>
#include <itkSmartPointer.h>

#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace vorn
{
  namespace detail
  {
    // The general case, taken when the call tested in the specialization below is not valid for T;
    // the answer is then false instead of a compile error.
    template <typename T, typename = void>
    struct HasStaticClassHierarchy : std::false_type
    {
    };
    // Chosen when T::GetStaticClassHierarchy() is a valid call, and an inherited function counts
    // too. A class derived from a toolkit class but without its own macro is therefore listed
    // under its base's name.
    template <typename T>
    struct HasStaticClassHierarchy<T, std::void_t<decltype(T::GetStaticClassHierarchy())>> : std::true_type
    {
    };

    // False for a class without a Superclass alias, which is where the walk up the bases ends.
    template <typename T, typename = void>
    struct HasSuperclass : std::false_type
    {
    };
    // An alias that names T itself counts as no superclass; otherwise the hierarchy walk would
    // call itself for the same T without end.
    template <typename T>
    struct HasSuperclass<T, std::void_t<typename T::Superclass>>
        : std::bool_constant<!std::is_same_v<typename T::Superclass, T>>
    {
    };
  } // namespace detail

  /** The class names of T and its bases, most derived first. Toolkit classes
   *  give their own names; for classes without the toolkit's class macro
   *  (itk::Object, itk::LightObject ...) the run-time type name stands in,
   *  with a leading '*' (the compiler's mark for local types) dropped. */
  template <typename T>
  std::vector<std::string> GetClassHierarchy()
  {
    // This has to be "if constexpr": the branch not taken is discarded for the given T, so a class
    // without the static function still compiles.
    if constexpr (detail::HasStaticClassHierarchy<T>::value)
    {
      return T::GetStaticClassHierarchy();
    }
    else
    {
      // The text of a type name is up to the compiler. GCC, for example, gives "N3itk6ObjectE" for
      // itk::Object, so these entries should not be compared across compilers.
      std::string name = typeid(T).name();
      if (!name.empty() && name[0] == '*')
        name.erase(0, 1);
      std::vector<std::string> result{name};
      // Tested at compile time as well, because T::Superclass names no type when the trait is
      // false.
      if constexpr (detail::HasSuperclass<T>::value)
      {
        // Goes through the template again rather than staying in this branch, so the choice
        // between static list and type name is made afresh for each base.
        const std::vector<std::string> bases = GetClassHierarchy<typename T::Superclass>();
        // Appending the bases after the own name keeps the most derived class first:
        // itk::DataObject yields its own name, then itk::Object, then itk::LightObject.
        result.insert(result.end(), bases.begin(), bases.end());
      }
      return result;
    }
  }
} // namespace vorn

// Shared part of the two class macros below, which add GetClassHierarchy() themselves because one
// overrides it and the other introduces it. The name is the macro argument as text, without a
// namespace: vorn::DataNode gives "DataNode", followed in its hierarchy by the type names of its
// three ITK bases. GetNameOfClass is an override, so the base must already have it as a virtual
// function. A base type with a comma in its template arguments needs an alias, since the
// preprocessor would split it into two arguments.
#define vornClassMacroCommon_(className, SuperClassName)                                                               \
  using Self = className;                                                                                              \
  using Superclass = SuperClassName;                                                                                   \
  using Pointer = itk::SmartPointer<Self>;                                                                             \
  using ConstPointer = itk::SmartPointer<const Self>;                                                                  \
  static const char *GetStaticNameOfClass()                                                                            \
  {                                                                                                                    \
    return #className;                                                                                                 \
  }                                                                                                                    \
  const char *GetNameOfClass() const override                                                                          \
  {                                                                                                                    \
    return #className;                                                                                                 \
  }                                                                                                                    \
  static std::vector<std::string> GetStaticClassHierarchy()                                                            \
  {                                                                                                                    \
    std::vector<std::string> result{#className};                                                                       \
    const std::vector<std::string> bases = ::vorn::GetClassHierarchy<SuperClassName>();                                \
    result.insert(result.end(), bases.begin(), bases.end());                                                           \
    return result;                                                                                                     \
  }

/** For a class whose base is itself a toolkit class. */
#define vornClassMacro(className, SuperClassName)                                                                      \
  vornClassMacroCommon_(className, SuperClassName) std::vector<std::string> GetClassHierarchy() const override         \
  {                                                                                                                    \
    return Self::GetStaticClassHierarchy();                                                                            \
  }

/** For the first toolkit class below an ITK class: declares GetClassHierarchy. */
#define vornClassMacroItkParent(className, SuperClassName)                                                             \
  vornClassMacroCommon_(className, SuperClassName) virtual std::vector<std::string> GetClassHierarchy() const          \
  {                                                                                                                    \
    return Self::GetStaticClassHierarchy();                                                                            \
  }

/** Clone() through the copy constructor (which must make an independent copy). */
#define vornCloneMacro(className)                                                                                      \
  itkCloneMacro(className);                                                                                            \
                                                                                                                       \
protected:                                                                                                             \
  itk::LightObject::Pointer InternalClone() const override                                                             \
  {                                                                                                                    \
    Pointer copy = new className(*this);                                                                               \
    copy->UnRegister();                                                                                                \
    return copy.GetPointer();                                                                                          \
  }                                                                                                                    \
                                                                                                                       \
public:

/** New(argument) for classes with a one-argument constructor. */
#define vornNewMacro1Param(classname, type)                                                                            \
  static Pointer New(type _arg)                                                                                        \
  {                                                                                                                    \
    Pointer smartPtr = new classname(_arg);                                                                            \
    smartPtr->UnRegister();                                                                                            \
    return smartPtr;                                                                                                   \
  }

// New(first, second) for classes with a two-argument constructor. An ITK object starts with a
// reference count of 1 and the smart pointer adds its own, which makes 2; UnRegister takes the
// first one back, so the count is 1 and the object is destroyed with its last pointer. Without
// that call it would never be freed. The one-argument macro and InternalClone above balance the
// count in the same way.
#define vornNewMacro2Param(classname, typea, typeb)                                                                    \
  static Pointer New(typea _arga, typeb _argb)                                                                         \
  {                                                                                                                    \
    Pointer smartPtr = new classname(_arga, _argb);                                                                    \
    smartPtr->UnRegister();                                                                                            \
    return smartPtr;                                                                                                   \
  }

#endif
