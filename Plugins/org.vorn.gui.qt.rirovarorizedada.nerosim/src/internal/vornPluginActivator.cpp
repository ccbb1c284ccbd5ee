/*
 * On start, registers the perspective and the three views by class, so that they can be
 * constructed by name, and keeps the context for GetPluginContext. That context is null before
 * start and again after stop.
 */
#include "vornPluginActivator.h"

#include "QvornFiberGenerationView.h"
#include "QvornFieldmapGeneratorView.h"
#include "QvornNerosimView.h"
#include "QvornRuappSyntheticDataGenerationPerspective.h"
#include "ambrelExtensionType.h"

ambrel::PluginContext *vorn::PluginActivator::m_Context = nullptr;

void vorn::PluginActivator::start(ambrel::PluginContext *context)
{
  ambrel::ExtensionType::registerClass<QvornRuappSyntheticDataGenerationPerspective>();
  ambrel::ExtensionType::registerClass<QvornNerosimView>();
  ambrel::ExtensionType::registerClass<QvornFieldmapGeneratorView>();
  ambrel::ExtensionType::registerClass<QvornFiberGenerationView>();
  m_Context = context;
}

void vorn::PluginActivator::stop(ambrel::PluginContext *)
{
  m_Context = nullptr;
}

ambrel::PluginContext *vorn::PluginActivator::GetPluginContext()
{
  return m_Context;
}
