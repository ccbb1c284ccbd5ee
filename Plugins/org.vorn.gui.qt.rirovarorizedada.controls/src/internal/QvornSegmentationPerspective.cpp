/*
 * Supplies three view ids to the shared diffusion layout, which puts them into its folder in this
 * order.
 */
#include "QvornSegmentationPerspective.h"

#include "QvornDiffusionPerspectiveLayout.h"

void QvornSegmentationPerspective::CreateInitialLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout)
{
  CreateDiffusionPerspectiveLayout(
    layout,
    QStringList{"org.vorn.views.segmentation", "org.vorn.views.segmentationutilities", "org.vorn.views.measurement"});
}
