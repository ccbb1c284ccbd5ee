/*
 * Keeps two running counters, steps announced and steps finished, and shows the bar from an
 * announcement until the finished count reaches the total.
 */
#include "QvornProgressBar.h"

#include "vornProgressBar.h"

QvornProgressBar::QvornProgressBar(QWidget *parent) : QProgressBar(parent)
{
  this->hide();
  vorn::ProgressBar::GetInstance()->RegisterImplementationInstance(this);
}

QvornProgressBar::~QvornProgressBar()
{
  vorn::ProgressBar::GetInstance()->UnregisterImplementationInstance(this);
}

void QvornProgressBar::AddStepsToDo(unsigned int steps)
{
  m_Total += steps;
  this->setMaximum(static_cast<int>(m_Total));
  this->setValue(static_cast<int>(m_Done));
  this->show();
}

void QvornProgressBar::Progress(unsigned int steps)
{
  m_Done += steps;
  // Reset zeroes both counters, so the next batch starts afresh: 3 of 5 done, then 2 more, hides
  // the bar.
  if (m_Done >= m_Total)
  {
    this->Reset();
    return;
  }
  this->setValue(static_cast<int>(m_Done));
}

void QvornProgressBar::Reset()
{
  m_Total = m_Done = 0;
  this->reset();
  this->hide();
}

void QvornProgressBar::SetPercentageVisible(bool visible)
{
  this->setTextVisible(visible);
}
