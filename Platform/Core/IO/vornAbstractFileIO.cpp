/*
 * Manages the options of a file reader or writer and its registration as a service. Defaults
 * declare which option names exist and which type each takes; values set by callers are kept apart
 * in m_Options and laid over the defaults when read. CheckOption and SetDefaultOptions together
 * ensure that m_Options holds only declared names with matching types. Registration covers two
 * services, the object and its mime type, which are withdrawn together.
 */
#include "vornAbstractFileIO.h"

#include "usServiceProperties.h"
#include "vornException.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace
{
  std::string TypeName(const std::type_info &type)
  {
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter. If
    // demangling fails, the raw type name is returned.
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : type.name();
  }
} // namespace

vorn::AbstractFileIO::AbstractFileIO(const CustomMimeType &mimeType, const std::string &description)
  : m_MimeType(mimeType.Clone()), m_Description(description)
{
}

// The registration handles are not copied: otherwise destroying the copy would withdraw the
// service of the original.
vorn::AbstractFileIO::AbstractFileIO(const AbstractFileIO &other)
  : m_MimeType(other.m_MimeType->Clone()),
    m_Description(other.m_Description),
    m_Ranking(other.m_Ranking),
    m_DefaultOptions(other.m_DefaultOptions),
    m_Options(other.m_Options)
{
}

vorn::AbstractFileIO::~AbstractFileIO()
{
  UnregisterService();
}

void vorn::AbstractFileIO::SetDefaultOptions(const Options &defaults)
{
  m_DefaultOptions = defaults;
  for (auto it = m_Options.begin(); it != m_Options.end();)
  {
    auto declared = m_DefaultOptions.find(it->first);
    // A value set as int under a name now declared as double is dropped, and the new default
    // applies.
    const bool keep = declared != m_DefaultOptions.end() && declared->second.Type() == it->second.Type();
    it = keep ? std::next(it) : m_Options.erase(it);
  }
}

vorn::AbstractFileIO::Options vorn::AbstractFileIO::GetOptions() const
{
  Options options = m_DefaultOptions;
  // Every name in m_Options is also declared, so this overwrites defaults and adds no keys.
  for (const auto &[name, value] : m_Options)
    options[name] = value;
  return options;
}

us::Any vorn::AbstractFileIO::GetOption(const std::string &name) const
{
  auto set = m_Options.find(name);
  if (set != m_Options.end())
    return set->second;
  auto declared = m_DefaultOptions.find(name);
  return declared == m_DefaultOptions.end() ? us::Any() : declared->second;
}

void vorn::AbstractFileIO::CheckOption(const std::string &name, const us::Any &value) const
{
  auto declared = m_DefaultOptions.find(name);
  if (declared == m_DefaultOptions.end())
    vornThrow() << "\"" << m_Description << "\" (" << m_MimeType->GetName() << ") has no option \"" << name << "\"";
  // Types must match exactly, with no conversion: an int given for a double option throws.
  if (declared->second.Type() != value.Type())
    vornThrow() << "Option \"" << name << "\" of \"" << m_Description << "\" takes a value of type "
                << TypeName(declared->second.Type()) << ", not "
                << TypeName(value.Type());
}

void vorn::AbstractFileIO::SetOptions(const Options &options)
{
  // All entries are checked before the first is stored, so one bad entry leaves every option
  // unchanged.
  for (const auto &[name, value] : options)
    CheckOption(name, value);
  for (const auto &[name, value] : options)
    m_Options[name] = value;
}

void vorn::AbstractFileIO::SetOption(const std::string &name, const us::Any &value)
{
  CheckOption(name, value);
  m_Options[name] = value;
}

void vorn::AbstractFileIO::UnregisterService()
{
  // The object is withdrawn before the mime type it serves. The handles are then emptied, so
  // IsRegistered gives false and RegisterAs can register the object again.
  m_Registration.Unregister();
  m_MimeTypeRegistration.Unregister();
  m_Registration = us::ServiceRegistrationBase();
  m_MimeTypeRegistration = us::ServiceRegistrationBase();
}

bool vorn::AbstractFileIO::IsRegistered() const
{
  return m_Registration && m_Registration.GetReferenceBase().IsRegistered();
}

void vorn::AbstractFileIO::CheckContext(const us::ModuleContext *context) const
{
  // RegisterAs calls this before it registers anything, so a null context does not leave the mime
  // type registered alone.
  if (context == nullptr)
    vornThrow() << "Cannot register \"" << m_Description << "\" (" << m_MimeType->GetName()
                << ") without a module context";
}

us::ServiceProperties vorn::AbstractFileIO::ServicePropertiesForRegistration() const
{
  return {{us::ServiceConstants::SERVICE_RANKING(), m_Ranking}};
}
