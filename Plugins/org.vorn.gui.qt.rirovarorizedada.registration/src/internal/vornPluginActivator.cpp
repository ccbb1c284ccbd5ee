/*
 * Registers the two view classes in the extension registry when the plug-in starts, and keeps the
 * plug-in context in a static pointer that GetContext returns; after stop that pointer is null
 * again.
 */
#include "vornPluginActivator.h"

#include "QvornHeadMotionCorrectionView.h"
#include "QvornSimpleRegistrationView.h"
#include "ambrelExtensionType.h"

ambrel::PluginContext *vorn::PluginActivator::m_Context = nullptr;

void vorn::PluginActivator::start(ambrel::PluginContext *context)
{
  ambrel::ExtensionType::registerClass<QvornHeadMotionCorrectionView>();
  ambrel::ExtensionType::registerClass<QvornSimpleRegistrationView>();
  m_Context = context;
}

void vorn::PluginActivator::stop(ambrel::PluginContext *)
{
  m_Context = nullptr;
}

ambrel::PluginContext *vorn::PluginActivator::GetContext()
{
  return m_Context;
}
