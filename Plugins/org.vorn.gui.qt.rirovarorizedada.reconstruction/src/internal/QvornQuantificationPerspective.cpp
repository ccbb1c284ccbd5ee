/*
 * Arranges this perspective through the shared diffusion layout helper, handing it the ids of the
 * quantification, image statistics and segmentation views in that order.
 */
#include "QvornQuantificationPerspective.h"

#include "QvornDiffusionPerspectiveLayout.h"

void QvornQuantificationPerspective::CreateInitialLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout)
{
  CreateDiffusionPerspectiveLayout(layout,
                                   QStringList{"org.vorn.views.diffusionquantification",
                                               "org.vorn.views.imagestatistics",
                                               "org.vorn.views.segmentation"});
}
