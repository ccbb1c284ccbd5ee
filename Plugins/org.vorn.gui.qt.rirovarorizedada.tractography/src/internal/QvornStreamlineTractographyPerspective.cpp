/*
 * Lays out the perspective by passing the page layout and two view ids to
 * CreateTractographyPerspectiveLayout, which does the arranging.
 */
#include "QvornStreamlineTractographyPerspective.h"

#include "QvornGibbsTractographyPerspective.h"

#include <QStringList>

void QvornStreamlineTractographyPerspective::CreateInitialLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout)
{
  CreateTractographyPerspectiveLayout(layout,
                                      QStringList{"org.vorn.views.streamlinetracking", "org.vorn.views.segmentation"});
}
