/*
 * Forwards status texts to a Qt status bar, decoding them from the local 8-bit encoding.
 */
#include "QvornStatusBar.h"

#include <QStatusBar>

void QvornStatusBar::DisplayText(const char *text, int timeoutMilliseconds)
{
  m_Bar->showMessage(QString::fromLocal8Bit(text), timeoutMilliseconds);
}

void QvornStatusBar::Clear()
{
  m_Bar->clearMessage();
}
