/*
 * Declares a stateless perspective factory; the activator registers it under its Qt class name and
 * creates it with the default constructor.
 */
#ifndef QvornReconstructionPerspective_h
#define QvornReconstructionPerspective_h

#include "ambrelIPerspectiveFactory.h"

#include <QObject>

class QvornReconstructionPerspective : public QObject, public ambrel::IPerspectiveFactory
{
  Q_OBJECT
  Q_INTERFACES(ambrel::IPerspectiveFactory)

public:
  QvornReconstructionPerspective() = default;
  void CreateInitialLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout) override;
};

#endif
