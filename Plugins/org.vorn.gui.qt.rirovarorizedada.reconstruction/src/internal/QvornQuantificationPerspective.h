/*
 * Declares a perspective factory as a QObject with a public default constructor, which the plugin
 * activator needs to create it by class name.
 */
#ifndef QvornQuantificationPerspective_h
#define QvornQuantificationPerspective_h

#include "ambrelIPerspectiveFactory.h"

#include <QObject>

class QvornQuantificationPerspective : public QObject, public ambrel::IPerspectiveFactory
{
  Q_OBJECT
  Q_INTERFACES(ambrel::IPerspectiveFactory)

public:
  QvornQuantificationPerspective() = default;
  void CreateInitialLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout) override;
};

#endif
