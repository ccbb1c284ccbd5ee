/*
 * Loads event configurations from module resources and either replaces or extends the one a
 * handler already holds. The two public entry points differ only in the append flag they pass on;
 * the shared loader fetches the text, parses it and only then touches the member. The stage that
 * fails writes the log entry, so callers need only look at the returned bool.
 */
#include "vornInteractionEventHandler.h"

#include "usGetModuleContext.h"
#include "usModule.h"
#include "usModuleContext.h"
#include "vornLog.h"

vorn::InteractionEventHandler::InteractionEventHandler() = default;

vorn::InteractionEventHandler::~InteractionEventHandler() = default;

bool vorn::InteractionEventHandler::ReadInteractionResource(const std::string &file,
                                                            const us::Module *module,
                                                            std::string &text,
                                                            std::string &moduleName)
{
  if (!module)
    module = us::GetModuleContext()->GetModule();
  // Handed back so that the caller can name the module in its own messages even when it passed
  // null.
  moduleName = module->GetName();
  const us::ModuleResource resource = module->GetResource("Interactions/" + file);
  if (!resource.IsValid())
  {
    VORN_ERROR << "Module " << moduleName << " has no interaction resource " << file;
    return false;
  }
  text = resource.GetData();
  return true;
}

bool vorn::InteractionEventHandler::SetEventConfig(const std::string &file, const us::Module *module)
{
  return LoadEventConfig(file, module, false);
}

bool vorn::InteractionEventHandler::AddEventConfig(const std::string &file, const us::Module *module)
{
  return LoadEventConfig(file, module, true);
}

bool vorn::InteractionEventHandler::LoadEventConfig(const std::string &file, const us::Module *module, bool append)
{
  std::string text;
  std::string moduleName;
  if (!ReadInteractionResource(file, module, text, moduleName))
    return false;
  // Parsing goes into a local object, so a file that fails halfway leaves m_EventConfig as it was.
  EventConfig config;
  std::string error;
  if (!config.ReadXml(text, "event configuration " + file + " of module " + moduleName, error))
  {
    VORN_ERROR << "Cannot read event configuration " << file << " of module " << moduleName << ": " << error;
    return false;
  }
  if (append)
    m_EventConfig.Append(config);
  else
    m_EventConfig = config;
  this->Modified();
  return true;
}
