#include "QvornDiffusionDefaultPerspective.h"

#include "QvornDiffusionPerspectiveLayout.h"

void QvornDiffusionDefaultPerspective::CreateInitialLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout)
{
  // The preprocessing view comes with another plug-in; the layout names it
  // whether that one is loaded or not.
  CreateDiffusionPerspectiveLayout(
    layout, QStringList{"org.vorn.views.diffusiondicomimport", "org.vorn.views.diffusionpreprocessing"});
}
