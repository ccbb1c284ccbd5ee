/*
 * Ties the registration of a class with ITK's factory list to the lifetime of a static object.
 * Expanding the macro generates a factory that knows how to create the class, and a holder whose
 * constructor hands that factory to ITK and whose destructor takes it back. The holder's smart
 * pointer keeps the factory alive in between, so the same object that was registered is the one
 * unregistered. Afterwards a request to ITK by the class's name reaches the generated factory,
 * which calls the class's New() and returns the result as a generic ITK object.
 */
#ifndef vornSerializerMacros_h
#define vornSerializerMacros_h

// VORN_REGISTER_SERIALIZER(ClassName): makes a serializer class creatable by
// its name through ITK's object factory (itk::ObjectFactoryBase::CreateInstance
// ("ClassName")) while its library is loaded. Use once, in the serializer's
// .cpp, in the serializer's namespace. ClassName needs New().
//
// It defines ClassName##Factory, an itk::ObjectFactoryBase whose one override
// has class and override name "ClassName" and the description "Generated
// factory for ClassName", and a static ClassName##RegistrationMethod object
// that registers such a factory at the back of ITK's list when the library
// loads and unregisters it when the library unloads.

#include <itkObjectFactoryBase.h>
#include <itkVersion.h>

// For FooSerializer this yields FooSerializerFactory, FooSerializerRegistrationMethod and the
// static FooSerializerRegistrationMethodInstance, and the lookup string is "FooSerializer". The
// argument must be an unqualified name, because it is pasted into identifiers and turned into that
// string as written. The factory uses itkFactorylessNewMacro so that its own creation doesn't
// search the factory list. Copying the holder is deleted, as a copy would unregister the same
// factory twice. Each body line needs its trailing backslash, and a // comment inside would
// swallow the rest of the macro, since continued lines are joined before comments are removed.
#define VORN_REGISTER_SERIALIZER(classname)                                                                            \
  class classname##Factory : public ::itk::ObjectFactoryBase                                                           \
  {                                                                                                                    \
  public:                                                                                                              \
    using Self = classname##Factory;                                                                                   \
    using Superclass = ::itk::ObjectFactoryBase;                                                                       \
    using Pointer = ::itk::SmartPointer<Self>;                                                                         \
    using ConstPointer = ::itk::SmartPointer<const Self>;                                                              \
    itkFactorylessNewMacro(Self);                                                                                      \
    const char *GetNameOfClass() const override { return #classname "Factory"; }                                      \
    const char *GetITKSourceVersion() const override { return ITK_SOURCE_VERSION; }                                    \
    const char *GetDescription() const override { return "Generated factory for " #classname; }                       \
                                                                                                                       \
  protected:                                                                                                           \
    classname##Factory()                                                                                               \
    {                                                                                                                  \
      this->RegisterOverride(#classname,                                                                               \
                             #classname,                                                                               \
                             "Generated factory for " #classname,                                                      \
                             true,                                                                                     \
                             ::itk::CreateObjectFunction<classname>::New());                                           \
    }                                                                                                                  \
  };                                                                                                                   \
                                                                                                                       \
  class classname##RegistrationMethod                                                                                  \
  {                                                                                                                    \
  public:                                                                                                              \
    classname##RegistrationMethod() : m_Factory(classname##Factory::New())                                            \
    {                                                                                                                  \
      ::itk::ObjectFactoryBase::RegisterFactory(m_Factory);                                                            \
    }                                                                                                                  \
    ~classname##RegistrationMethod() { ::itk::ObjectFactoryBase::UnRegisterFactory(m_Factory); }                       \
    classname##RegistrationMethod(const classname##RegistrationMethod &) = delete;                                     \
    classname##RegistrationMethod &operator=(const classname##RegistrationMethod &) = delete;                          \
                                                                                                                       \
  private:                                                                                                             \
    classname##Factory::Pointer m_Factory;                                                                             \
  };                                                                                                                   \
  static classname##RegistrationMethod classname##RegistrationMethodInstance;

#endif
