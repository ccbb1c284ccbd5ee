/*
 * Builds the starting layout as a chain down the left side of the editor area: data manager, pixel
 * value view, then a folder of tabbed views.
 */
#include "QvornRuappIVIMPerspective.h"

void QvornRuappIVIMPerspective::CreateInitialLayout(ambrel::SmartPointer<ambrel::IPageLayout> layout)
{
  const QString editorArea = layout->GetEditorArea();
  // A placeholder only reserves the position; the view shows up there once it is opened.
  layout->AddStandaloneViewPlaceholder(
    "org.vorn.views.viewnavigator", ambrel::IPageLayout::LEFT, 0.3f, editorArea, false);
  layout->AddStandaloneView("org.vorn.views.datamanager", false, ambrel::IPageLayout::LEFT, 0.3f, editorArea);
  // Placed relative to the data manager's id, so that view has to be added first.
  layout->AddStandaloneView(
    "org.vorn.views.pixelvalue", false, ambrel::IPageLayout::BOTTOM, 0.025f, "org.vorn.views.datamanager");
  ambrel::SmartPointer<ambrel::IFolderLayout> folder = layout->CreateFolder(
    "org.kesp.diffusionimaginginternal.leftcontrols", ambrel::IPageLayout::BOTTOM, 0.15f, "org.vorn.views.pixelvalue");
  layout->AddStandaloneViewPlaceholder("org.vorn.views.imagenavigator",
                                       ambrel::IPageLayout::BOTTOM,
                                       0.7f,
                                       "org.kesp.diffusionimaginginternal.leftcontrols",
                                       false);
  // Tabs follow the order of these calls, which puts IVIM first.
  folder->AddView("org.vorn.views.ivim");
  folder->AddView("org.vorn.views.segmentation");
  folder->AddView("org.vorn.views.imagestatistics");
  folder->AddView("org.vorn.views.diffusionpreprocessing");
}
