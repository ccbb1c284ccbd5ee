#ifndef QvornDiffusionPerspectiveLayout_h
#define QvornDiffusionPerspectiveLayout_h

#include "ambrelIPageLayout.h"

#include <QStringList>

/** The left column the diffusion perspectives share: navigator, data
 *  manager, visualization controls, a folder of the perspective's views and
 *  the image navigator. */
void CreateDiffusionPerspectiveLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout, const QStringList &folderViews);

#endif
