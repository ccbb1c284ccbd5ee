/*
 * Arranges the workbench windows for tractography. A shared function places the common views and
 * puts the caller's views into a folder, and the perspective class calls it with the Gibbs
 * tracking view alone. Views are positioned relative to ones placed earlier, so the order of the
 * calls matters.
 */
#include "QvornGibbsTractographyPerspective.h"

#include "ambrelIFolderLayout.h"
#include "ambrelIPageLayout.h"

#include <QStringList>

void CreateTractographyPerspectiveLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout, const QStringList &views)
{
  const QString editorArea = layout->GetEditorArea();
  layout->AddView("org.vorn.views.viewnavigator", ambrel::IPageLayout::LEFT, 0.3f, editorArea, false);
  layout->AddStandaloneView("org.vorn.views.datamanager", false, ambrel::IPageLayout::LEFT, 0.3f, editorArea);
  layout->AddStandaloneView("org.vorn.views.controlvisualizationpropertiesview",
                            false,
                            ambrel::IPageLayout::BOTTOM,
                            0.15f,
                            "org.vorn.views.datamanager");
  // The folder needs the visualization controls above it as its reference, and the image navigator
  // below refers to the folder by this same id.
  ambrel::SmartPointer<ambrel::IFolderLayout> folder =
    layout->CreateFolder("org.kesp.diffusionimaginginternal.leftcontrols",
                         ambrel::IPageLayout::BOTTOM,
                         0.15f,
                         "org.vorn.views.controlvisualizationpropertiesview");
  layout->AddView("org.vorn.views.imagenavigator",
                  ambrel::IPageLayout::BOTTOM,
                  0.7f,
                  "org.kesp.diffusionimaginginternal.leftcontrols",
                  false);
  // The views go into the folder in list order; an empty list leaves it without views.
  for (const QString &view : views)
    folder->AddView(view);
  folder.reset();
}

void QvornGibbsTractographyPerspective::CreateInitialLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout)
{
  CreateTractographyPerspectiveLayout(layout, QStringList{"org.vorn.views.gibbstracking"});
}
