/*
 * Registers the plug-in's two perspectives and two views with the extension registry on start, and
 * keeps the plug-in context in a static member until stop.
 */
#include "vornPluginActivator.h"

#include "QvornGibbsTrackingView.h"
#include "QvornGibbsTractographyPerspective.h"
#include "QvornStreamlineTractographyPerspective.h"
#include "QvornStreamlineTrackingView.h"
#include "ambrelExtensionType.h"

ambrel::PluginContext *vorn::PluginActivator::m_Context = nullptr;

void vorn::PluginActivator::start(ambrel::PluginContext *context)
{
  ambrel::ExtensionType::registerClass<QvornGibbsTractographyPerspective>();
  ambrel::ExtensionType::registerClass<QvornStreamlineTractographyPerspective>();
  ambrel::ExtensionType::registerClass<QvornGibbsTrackingView>();
  ambrel::ExtensionType::registerClass<QvornStreamlineTrackingView>();
  m_Context = context;
}

void vorn::PluginActivator::stop(ambrel::PluginContext *)
{
  m_Context = nullptr;
}

// Null before start and again after stop, so callers must not cache the pointer beyond that.
ambrel::PluginContext *vorn::PluginActivator::GetContext()
{
  return m_Context;
}
