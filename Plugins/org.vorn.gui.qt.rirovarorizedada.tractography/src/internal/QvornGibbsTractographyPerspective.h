#ifndef QvornGibbsTractographyPerspective_h
#define QvornGibbsTractographyPerspective_h

#include "ambrelIPerspectiveFactory.h"

#include <QObject>

/** Global tractography: the diffusion left column with the Gibbs view in its folder. */
class QvornGibbsTractographyPerspective : public QObject, public ambrel::IPerspectiveFactory
{
  Q_OBJECT
  Q_INTERFACES(ambrel::IPerspectiveFactory)

public:
  QvornGibbsTractographyPerspective() = default;
  void CreateInitialLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout) override;
};

/** The tractography perspectives' layout: navigator, data manager,
 *  visualization controls, a folder holding the given views, image navigator. */
void CreateTractographyPerspectiveLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout, const QStringList &views);

#endif
