/*
 * Declares a perspective factory as a QObject, so that it can be registered by class name and cast
 * to its interface.
 */
#ifndef QvornSegmentationPerspective_h
#define QvornSegmentationPerspective_h

#include "ambrelIPerspectiveFactory.h"

#include <QObject>

class QvornSegmentationPerspective : public QObject, public ambrel::IPerspectiveFactory
{
  Q_OBJECT
  Q_INTERFACES(ambrel::IPerspectiveFactory)

public:
  QvornSegmentationPerspective() = default;
  void CreateInitialLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout) override;
};

#endif
