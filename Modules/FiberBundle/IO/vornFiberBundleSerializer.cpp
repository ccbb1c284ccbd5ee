/*
 * Saves fiber bundles for a scene and makes the serializer creatable by its class name. A static
 * object registers an ITK factory when the library loads, and that factory maps the name to a
 * creation function. Serialize then checks the type of its data, composes the file name and leaves
 * the writing to SaveSceneFile.
 */
#include "vornFiberBundleSerializer.h"

#include "vornFiberBundle.h"
#include "vornLog.h"
#include "vornSceneFileSave.h"

#include <itkObjectFactoryBase.h>
#include <itkVersion.h>

namespace vorn
{
  /** Makes FiberBundleSerializer creatable by name through ITK's object
   *  factory while the library is loaded. */
  class FiberBundleSerializerFactory : public itk::ObjectFactoryBase
  {
  public:
    using Self = FiberBundleSerializerFactory;
    using Superclass = itk::ObjectFactoryBase;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;
    // Creates the factory directly, without asking ITK's registered factories for a replacement
    // first.
    itkFactorylessNewMacro(Self);
    const char *GetNameOfClass() const override { return "FiberBundleSerializerFactory"; }
    // The ITK the build uses: ITK warns at registration about any other text.
    const char *GetITKSourceVersion() const override { return ITK_SOURCE_VERSION; }
    const char *GetDescription() const override { return "Generated factory for FiberBundleSerializer"; }

  protected:
    FiberBundleSerializerFactory()
    {
      // The first string is the name that is looked up and the second the class that answers it.
      // They are equal here, so asking ITK for "FiberBundleSerializer" yields this class. The flag
      // enables the override.
      this->RegisterOverride("FiberBundleSerializer",
                             "FiberBundleSerializer",
                             "Generated factory for FiberBundleSerializer",
                             true,
                             itk::CreateObjectFunction<FiberBundleSerializer>::New());
    }
  };

  // Ties the registration to the lifetime of an object. Copying is deleted because the destructor
  // of a copy would unregister the shared factory while the first object still counts on it.
  class FiberBundleSerializerRegistrationMethod
  {
  public:
    FiberBundleSerializerRegistrationMethod() : m_Factory(FiberBundleSerializerFactory::New())
    {
      itk::ObjectFactoryBase::RegisterFactory(m_Factory);
    }
    ~FiberBundleSerializerRegistrationMethod() { itk::ObjectFactoryBase::UnRegisterFactory(m_Factory); }
    FiberBundleSerializerRegistrationMethod(const FiberBundleSerializerRegistrationMethod &) = delete;
    FiberBundleSerializerRegistrationMethod &operator=(const FiberBundleSerializerRegistrationMethod &) = delete;

  private:
    // Kept because unregistering needs the same factory object that was registered.
    FiberBundleSerializerFactory::Pointer m_Factory;
  };

  static FiberBundleSerializerRegistrationMethod FiberBundleSerializerRegistrationMethodInstance;
} // namespace vorn

vorn::FiberBundleSerializer::FiberBundleSerializer() = default;
vorn::FiberBundleSerializer::~FiberBundleSerializer() = default;

std::string vorn::FiberBundleSerializer::Serialize()
{
  // Null for missing data too, which then takes the same error path as a wrong class.
  const auto *bundle = dynamic_cast<const FiberBundle *>(this->GetData());
  if (!bundle)
  {
    VORN_ERROR << " Object at " << static_cast<const void *>(this->GetData())
               << " is not an vorn::FiberBundle. Cannot serialize as FiberBundle.";
    return std::string();
  }
  // With the unique name "a1" and the hint "tract" the file is "a1_tract.fib". The directory is
  // passed separately and is not part of the name.
  return SaveSceneFile(
    bundle, this->GetUniqueFilenameInWorkingDirectory() + "_" + this->GetFilenameHint() + ".fib", this->GetWorkingDirectory());
}
