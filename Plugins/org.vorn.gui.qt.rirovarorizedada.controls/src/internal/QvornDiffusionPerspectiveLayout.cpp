/*
 * Builds the left column of a perspective from top to bottom, placing parts relative to the editor
 * area or to a part named by its id. The caller supplies only the views that go into the folder.
 */
#include "QvornDiffusionPerspectiveLayout.h"

void CreateDiffusionPerspectiveLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout, const QStringList &folderViews)
{
  const QString editorArea = layout->GetEditorArea();
  layout->AddStandaloneViewPlaceholder(
    "org.vorn.views.viewnavigator", ambrel::IPageLayout::LEFT, 0.3f, editorArea, false);
  // The order of the calls matters: the properties view is placed below the data manager, the
  // folder below the properties view and the image navigator below the folder, so each anchor id
  // has to be in the layout first.
  layout->AddStandaloneView("org.vorn.views.datamanager", false, ambrel::IPageLayout::LEFT, 0.3f, editorArea);
  layout->AddStandaloneView("org.vorn.views.controlvisualizationpropertiesview",
                            false,
                            ambrel::IPageLayout::BOTTOM,
                            0.15f,
                            "org.vorn.views.datamanager");
  ambrel::SmartPointer<ambrel::IFolderLayout> folder =
    layout->CreateFolder("org.kesp.diffusionimaginginternal.leftcontrols",
                         ambrel::IPageLayout::BOTTOM,
                         0.15f,
                         "org.vorn.views.controlvisualizationpropertiesview");
  layout->AddStandaloneViewPlaceholder("org.vorn.views.imagenavigator",
                                       ambrel::IPageLayout::BOTTOM,
                                       0.7f,
                                       "org.kesp.diffusionimaginginternal.leftcontrols",
                                       false);
  for (const QString &view : folderViews)
    folder->AddView(view);
  folder.reset();
}
