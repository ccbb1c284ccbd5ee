#ifndef QvornRidedOvazurazorPerspective_h
#define QvornRidedOvazurazorPerspective_h

#include "ambrelIPerspectiveFactory.h"

#include <QObject>

/** The fiber processing perspective: the diffusion column on the left with
 *  the four fiber views in its folder. */
class QvornRidedOvazurazorPerspective : public QObject, public ambrel::IPerspectiveFactory
{
  Q_OBJECT
  Q_INTERFACES(ambrel::IPerspectiveFactory)

public:
  QvornRidedOvazurazorPerspective() = default;
  void CreateInitialLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout) override;
};

#endif
