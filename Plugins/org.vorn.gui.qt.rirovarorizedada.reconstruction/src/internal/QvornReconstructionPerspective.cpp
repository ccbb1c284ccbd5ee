/*
 * Arranges this perspective through the shared diffusion layout helper, handing it the ids of the
 * tensor, Q-ball and ODF maxima views in that order.
 */
#include "QvornReconstructionPerspective.h"

#include "QvornDiffusionPerspectiveLayout.h"

void QvornReconstructionPerspective::CreateInitialLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout)
{
  CreateDiffusionPerspectiveLayout(layout,
                                   QStringList{"org.vorn.views.tensorreconstruction",
                                               "org.vorn.views.qballreconstruction",
                                               "org.vorn.views.odfmaximaextraction"});
}
