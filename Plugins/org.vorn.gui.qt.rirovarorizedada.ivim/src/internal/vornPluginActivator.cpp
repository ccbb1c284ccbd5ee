/*
 * Registers the plug-in's perspective and view at start, and publishes the plug-in context through
 * one static pointer that start sets and stop clears. The pointer is borrowed, not owned.
 */
#include "vornPluginActivator.h"

#include "QvornIVIMView.h"
#include "QvornRuappIVIMPerspective.h"
#include "ambrelExtensionType.h"

ambrel::PluginContext *vorn::PluginActivator::m_Context = nullptr;

void vorn::PluginActivator::start(ambrel::PluginContext *context)
{
  ambrel::ExtensionType::registerClass<QvornRuappIVIMPerspective>();
  ambrel::ExtensionType::registerClass<QvornIVIMView>();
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
