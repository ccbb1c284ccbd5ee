#include "usModuleActivator.h"
#include "usModuleContext.h"
#include "vornCoreServices.h"
#include "vornIOMimeTypes.h"
#include "vornItkImageReader.h"
#include "vornItkImageWriter.h"
#include "vornPropertyDescriptions.h"
#include "vornPropertyPersistence.h"

#include <memory>
#include <vector>

namespace vorn
{
  /** Starts the core module: offers the built-in core services and the
   *  generic image file types with their reader and writer. The service
   *  registrations are withdrawn when the module stops; the built-in
   *  services live on. */
  class CoreActivator : public us::ModuleActivator
  {
  public:
    void Load(us::ModuleContext *context) override
    {
      context->RegisterService<PropertyDescriptions>(CoreServices::BuiltInPropertyDescriptions());
      context->RegisterService<PropertyPersistence>(CoreServices::BuiltInPropertyPersistence());

      // Below every module's types: a module type that accepts a file (a DWI,
      // an SH image in a .nii.gz) reads it before the generic reader.
      const us::ServiceProperties belowModules{{us::ServiceConstants::SERVICE_RANKING(), -100}};
      for (CustomMimeType mimeType : IOMimeTypes::GetGenericImageMimeTypes())
      {
        context->RegisterService<CustomMimeType>(&mimeType, belowModules);
        m_Readers.push_back(std::make_unique<ItkImageReader>(mimeType, mimeType.GetComment()));
        m_Readers.back()->RegisterService(context);
        m_Writers.push_back(std::make_unique<ItkImageWriter>(mimeType, mimeType.GetComment()));
        m_Writers.back()->RegisterService(context);
      }
    }

    void Unload(us::ModuleContext *) override
    {
      m_Readers.clear();
      m_Writers.clear();
    }

  private:
    std::vector<std::unique_ptr<ItkImageReader>> m_Readers;
    std::vector<std::unique_ptr<ItkImageWriter>> m_Writers;
  };
} // namespace vorn

US_EXPORT_MODULE_ACTIVATOR(vorn::CoreActivator)
