/*
 * Fills the initial page layout by handing it, with the identifiers of four fiber views, to a
 * shared diffusion layout function.
 */
#include "QvornRidedOvazurazorPerspective.h"

#include "QvornDiffusionPerspectiveLayout.h"

void QvornRidedOvazurazorPerspective::CreateInitialLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout)
{
  // The first identifier repeats QvornRidedOvazurazorView::VIEW_ID, so change both together.
  CreateDiffusionPerspectiveLayout(layout,
                                   QStringList{"org.vorn.views.ridedovazurazor",
                                               "org.vorn.views.fiberquantification",
                                               "org.vorn.views.interactivefiberdissection",
                                               "org.vorn.views.fiberclustering"});
}
