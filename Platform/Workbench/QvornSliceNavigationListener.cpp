/*
 * Follows one render window part at a time and re-emits its slice changes as a Qt signal; binding
 * another part first drops the listener on the old one.
 */
#include "QvornSliceNavigationListener.h"

#include "vornIRenderWindowPart.h"

QvornSliceNavigationListener::QvornSliceNavigationListener(QObject *parent) : QObject(parent) {}

QvornSliceNavigationListener::~QvornSliceNavigationListener()
{
  // The listener captures this, so it must not outlive the object.
  this->RenderWindowPartActivated(nullptr);
}

void QvornSliceNavigationListener::RenderWindowPartActivated(vorn::IRenderWindowPart *part)
{
  if (part == m_Part)
    return;
  if (m_Part != nullptr)
    m_Part->RemoveSliceChangedListener(m_Tag);
  m_Part = part;
  m_Tag = 0;
  if (m_Part != nullptr)
    m_Tag = m_Part->AddSliceChangedListener([this]() { emit SliceChanged(); });
}

void QvornSliceNavigationListener::RenderWindowPartDeactivated(vorn::IRenderWindowPart *part)
{
  // A late call for a part no longer bound leaves the current binding alone.
  if (part == m_Part)
    this->RenderWindowPartActivated(nullptr);
}
