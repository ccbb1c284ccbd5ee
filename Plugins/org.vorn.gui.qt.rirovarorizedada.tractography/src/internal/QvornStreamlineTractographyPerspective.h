#ifndef QvornStreamlineTractographyPerspective_h
#define QvornStreamlineTractographyPerspective_h

#include "ambrelIPerspectiveFactory.h"

#include <QObject>

/** Streamline tractography: the diffusion left column with the streamline
 *  view and the segmentation view in its folder. */
class QvornStreamlineTractographyPerspective : public QObject, public ambrel::IPerspectiveFactory
{
  Q_OBJECT
  Q_INTERFACES(ambrel::IPerspectiveFactory)

public:
  QvornStreamlineTractographyPerspective() = default;
  void CreateInitialLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout) override;
};

#endif
