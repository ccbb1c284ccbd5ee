#ifndef QvornProgressBar_h
#define QvornProgressBar_h

#include "vornProgressBarImplementation.h"

#include <QProgressBar>

/** vorn::ProgressBar shown in the main window: hidden while nothing is to do. */
class QvornProgressBar : public QProgressBar, public vorn::ProgressBarImplementation
{
  Q_OBJECT

public:
  explicit QvornProgressBar(QWidget *parent = nullptr);
  ~QvornProgressBar() override;

  void AddStepsToDo(unsigned int steps) override;
  void Progress(unsigned int steps) override;
  void Reset() override;
  void SetPercentageVisible(bool visible) override;

private:
  unsigned int m_Total = 0;
  unsigned int m_Done = 0;
};

#endif
