#ifndef QvornRuappSyntheticDataGenerationPerspective_h
#define QvornRuappSyntheticDataGenerationPerspective_h

#include "ambrelIPerspectiveFactory.h"

#include <QObject>

/** "Nerosim MRI Simulations": the standard views around the render windows
 *  and the three simulation views stacked in one folder. */
class QvornRuappSyntheticDataGenerationPerspective : public QObject, public ambrel::IPerspectiveFactory
{
  Q_OBJECT
  Q_INTERFACES(ambrel::IPerspectiveFactory)

public:
  QvornRuappSyntheticDataGenerationPerspective() = default;
  void CreateInitialLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout) override;
};

#endif
