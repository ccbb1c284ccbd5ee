#ifndef usModuleResource_h
#define usModuleResource_h

#include <memory>
#include <string>

namespace us
{
  /** A file embedded into a library at build time, found through its
   *  module by its path inside the module (for example
   *  "Interactions/DisplayInteraction.xml"). A resource that was not found is
   *  invalid and has no bytes. The bytes stay valid as long as the object,
   *  even when the library that embedded them is unloaded meanwhile. */
  class ModuleResource
  {
  public:
    ModuleResource() = default;
    ModuleResource(std::string moduleName, std::string path, std::shared_ptr<const std::string> data)
      : m_ModuleName(std::move(moduleName)), m_Path(std::move(path)), m_Data(std::move(data))
    {
    }

    bool IsValid() const { return m_Data != nullptr; }
    explicit operator bool() const { return IsValid(); }

    /** The module the resource was looked up in, and its path there. */
    const std::string &GetModuleName() const { return m_ModuleName; }
    const std::string &GetResourcePath() const { return m_Path; }

    /** The bytes of the file (empty for an invalid resource). */
    const std::string &GetData() const
    {
      static const std::string none;
      return m_Data ? *m_Data : none;
    }
    std::size_t GetSize() const { return GetData().size(); }

  private:
    std::string m_ModuleName;
    std::string m_Path;
    std::shared_ptr<const std::string> m_Data;
  };

  /** Registers one embedded file under a module name for the lifetime of the
   *  object. The generated sources of vorn_add_resources hold one each as a
   *  static object, so a library's resources come with it and go with it; a
   *  companion library may serve another module's name. Creating the module
   *  starts nothing. */
  class ModuleResourceRegistration
  {
  public:
    ModuleResourceRegistration(const std::string &moduleName,
                               const std::string &path,
                               const void *data,
                               std::size_t size);
    ModuleResourceRegistration(const std::string &moduleName, const std::string &path, std::string bytes);
    ~ModuleResourceRegistration();

    ModuleResourceRegistration(const ModuleResourceRegistration &) = delete;
    ModuleResourceRegistration &operator=(const ModuleResourceRegistration &) = delete;

  private:
    std::string m_ModuleName;
    std::string m_Path;
    std::shared_ptr<const std::string> m_Data;
  };
} // namespace us

#endif
