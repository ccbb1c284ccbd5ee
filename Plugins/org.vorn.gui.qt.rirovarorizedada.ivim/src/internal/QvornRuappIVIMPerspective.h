#ifndef QvornRuappIVIMPerspective_h
#define QvornRuappIVIMPerspective_h

#include "ambrelIPerspectiveFactory.h"

#include <QObject>

/** The perspective "Intra-Voxel Incoherent Motion (IVIM)": data manager and
 *  pixel value on the left, below them a folder that opens with the IVIM view. */
class QvornRuappIVIMPerspective : public QObject, public ambrel::IPerspectiveFactory
{
  Q_OBJECT
  Q_INTERFACES(ambrel::IPerspectiveFactory)

public:
  QvornRuappIVIMPerspective() = default;
  void CreateInitialLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout) override;
};

#endif
