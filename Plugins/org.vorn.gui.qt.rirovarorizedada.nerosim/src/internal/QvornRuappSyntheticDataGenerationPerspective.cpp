/*
 * Builds the perspective's start layout by passing the page layout and three view ids on to
 * CreateDiffusionPerspectiveLayout, which does the placing for it.
 */
#include "QvornRuappSyntheticDataGenerationPerspective.h"

#include "QvornDiffusionPerspectiveLayout.h"

void QvornRuappSyntheticDataGenerationPerspective::CreateInitialLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout)
{
  CreateDiffusionPerspectiveLayout(layout,
                                   QStringList{"org.vorn.views.nerosimview",
                                               "org.vorn.views.fibergenerationview",
                                               "org.vorn.views.fieldmapgenerator"});
}
