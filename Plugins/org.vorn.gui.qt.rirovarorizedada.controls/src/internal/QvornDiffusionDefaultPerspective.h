/*
 * Declares a perspective factory that keeps no state: its one method hands the page layout and two
 * view ids to a layout function.
 */
#ifndef QvornDiffusionDefaultPerspective_h
#define QvornDiffusionDefaultPerspective_h

#include "ambrelIPerspectiveFactory.h"

#include <QObject>

class QvornDiffusionDefaultPerspective : public QObject, public ambrel::IPerspectiveFactory
{
  Q_OBJECT
  Q_INTERFACES(ambrel::IPerspectiveFactory)

public:
  QvornDiffusionDefaultPerspective() = default;
  void CreateInitialLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout) override;
};

#endif
