// The plug-in's activator, declarations, form and reflection.
#include "vornPreprocessingPluginTest.h"

#include "QvornPreprocessingView.h"
#include "ambrelExtensionType.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QPixmap>

#include <cstdlib>

namespace
{
  using PreprocessingShell = vorn::PreprocessingPluginTest;
  // Used both to find the plug-in and to build the path of its resources.
  const char *const SymbolicName = "org.vorn.gui.qt.rirovarorizedada.preprocessing";
} // namespace

TEST_F(PreprocessingShell, RegistersTheViewAndDeclaresIt)
{
  ASSERT_TRUE(plugins->GetStartedSymbolicNames().contains(SymbolicName));
  ASSERT_TRUE(ambrel::ExtensionType::isRegistered("QvornPreprocessingView"));
  const ambrel::PluginDescription *plugin = nullptr;
  for (const auto &description : plugins->GetStartedPlugins())
    if (description.SymbolicName() == SymbolicName)
      plugin = &description;
  // The loop leaves the pointer null when no started plug-in has this name, and the lines below
  // dereference it.
  ASSERT_NE(nullptr, plugin);
  EXPECT_EQ("Vorn Preprocessing", plugin->headers.value("Plugin-Name"));
  EXPECT_EQ("1.0.0", plugin->headers.value("Plugin-Version"));
  EXPECT_EQ(QStringList{"org.vorn.gui.qt.common"}, plugin->RequiredPlugins());
  ASSERT_EQ(1, plugin->views.size());
  EXPECT_EQ("org.vorn.views.diffusionpreprocessing", plugin->views[0].id);
  EXPECT_EQ("QvornPreprocessingView", plugin->views[0].className);
  EXPECT_TRUE(plugin->perspectives.isEmpty());
  // The files are compiled into the plug-in as Qt resources under its symbolic name, so QFile
  // finds them only while its library is loaded.
  const QString root = QString(":/") + SymbolicName + "/resources/";
  for (const char *file : {"dwi2.png", "help/org_vorn_views_diffusionpreprocessing.html", "help/PreprocessingGUI_1.png",
                           "help/PreprocessingGUI_4.png"})
    EXPECT_TRUE(QFile::exists(root + file)) << file;

  // The class lives in the plug-in: reached through its virtual functions only.
  ASSERT_STREQ("QvornPreprocessingView", view->metaObject()->className());
  // A static_cast checks nothing at run time. The class name was therefore asserted first, which
  // stops the test if another view was created.
  auto *preprocessing = static_cast<QvornPreprocessingView *>(view);
  EXPECT_EQ("ambrel::ViewPart", preprocessing->GetTypeInfo().GetName());
  EXPECT_TRUE(preprocessing->GetSuperclasses().empty());
  // The two casts test different things: qobject_cast needs the interface to be declared to Qt's
  // meta-object system, dynamic_cast needs only the C++ inheritance.
  EXPECT_NE(nullptr, qobject_cast<vorn::ILifecycleAwarePart *>(view));
  EXPECT_NE(nullptr, dynamic_cast<vorn::ILifecycleAwarePart *>(view));
  // A second call builds nothing more.
  const int children = harness.GetViewWidget(view)->findChildren<QWidget *>().size();
  view->CreateQtPartControl(harness.GetViewWidget(view));
  EXPECT_EQ(children, harness.GetViewWidget(view)->findChildren<QWidget *>().size());
}

TEST_F(PreprocessingShell, FormStartsAsDesigned)
{
  // These controls work on a chosen image, so they must stay disabled while the form has no input.
  // The two buttons checked after the loop are enabled from the start.
  const std::vector<const char *> disabled{
    "m_ButtonAverageGradients", "m_ButtonExtractB0", "m_MergeDwisButton", "m_ModifyHeader", "m_ReduceGradientsButton",
    "m_ShowGradientsButton", "m_MirrorGradientToHalfSphereButton", "m_CreateLengthCorrectedDwi",
    "m_ResampleImageButton", "m_RemoveGradientButton", "m_ExtractGradientButton", "m_FlipAxis",
    "m_FlipGradientsButton", "m_ClearRotationButton", "m_SwapGradientsButton", "m_B_ValueMap_Rounder_SpinBox",
    "m_DirectionMatrixTable", "m_MeasurementFrameTable"};
  for (const char *name : disabled)
    EXPECT_FALSE(Control<QWidget>(name)->isEnabled()) << name;
  EXPECT_TRUE(Control<QWidget>("m_CropImageButton")->isEnabled());
  EXPECT_TRUE(Control<QWidget>("m_AlignImageButton")->isEnabled());

  auto *tabs = Control<QTabWidget>("tabWidget");
  EXPECT_EQ(0, tabs->currentIndex());
  EXPECT_EQ((QStringList{"Gradients", "Image Values", "Header", "Other"}),
            (QStringList{tabs->tabText(0), tabs->tabText(1), tabs->tabText(2), tabs->tabText(3)}));
  EXPECT_EQ("Please Select Input Data", Control<QGroupBox>("m_InputData")->title());
  EXPECT_EQ("Measurment frame", Control<QGroupBox>("groupBox_4")->title());
  EXPECT_EQ("y x z", Control<QLineEdit>("m_SwapGradientsEdit")->text());
  // With automatic selection off, an image added to the storage does not become the input by
  // itself.
  EXPECT_FALSE(Control<QvornDataStorageComboBox>("m_SelctedImageComboBox")->GetAutoSelectNewItems());

  auto *rounder = Control<QSpinBox>("m_B_ValueMap_Rounder_SpinBox");
  // Minimum, maximum, step and value in one comparison, so that a failure prints all four
  // together.
  EXPECT_EQ((std::vector<int>{1, 10000, 10, 1}),
            (std::vector<int>{rounder->minimum(), rounder->maximum(), rounder->singleStep(), rounder->value()}));
  auto *blur = Control<QDoubleSpinBox>("m_Blur");
  // A QDoubleSpinBox rounds its value to the number of decimals it shows. With the default of two,
  // 0.001 would turn into 0 and a step of 0.0001 would have no effect.
  EXPECT_EQ(6, blur->decimals());
  EXPECT_DOUBLE_EQ(0.001, blur->value());
  EXPECT_DOUBLE_EQ(0.0001, blur->singleStep());
  EXPECT_DOUBLE_EQ(2, blur->maximum());
  EXPECT_EQ(blur->toolTip(), blur->statusTip());
  EXPECT_EQ(blur->toolTip(), blur->whatsThis());
  for (const char *name : {"m_ResampleDoubleX", "m_ResampleDoubleY", "m_ResampleDoubleZ"})
  {
    auto *box = Control<QDoubleSpinBox>(name);
    EXPECT_DOUBLE_EQ(2, box->value()) << name;
    // The lower limit lies above 0, so the form cannot ask for an empty voxel size when
    // resampling.
    EXPECT_DOUBLE_EQ(0.01, box->minimum()) << name;
    EXPECT_DOUBLE_EQ(99.99, box->maximum()) << name;
  }
  for (const char *name : {"m_ResampleIntX", "m_XstartBox"})
    EXPECT_LE(1, Control<QSpinBox>(name)->maximum()) << name;
  EXPECT_EQ(10000, Control<QSpinBox>("m_ResampleIntX")->maximum());
  // The limits for x and y differ by a factor of ten, so each is checked against its own number.
  EXPECT_DOUBLE_EQ(-99999999, Control<QDoubleSpinBox>("m_HeaderOriginY")->minimum());
  EXPECT_DOUBLE_EQ(-999999999, Control<QDoubleSpinBox>("m_HeaderOriginX")->minimum());
  // Four decimals limit how exactly a spacing survives the form: 1.23456 would be shown, and
  // applied, as 1.2346.
  EXPECT_EQ(4, Control<QDoubleSpinBox>("m_HeaderSpacingZ")->decimals());
  // Zero can be entered here, so a zero voxel size has to be caught when the header is applied.
  EXPECT_DOUBLE_EQ(0, Control<QDoubleSpinBox>("m_HeaderSpacingZ")->minimum());
  // isHidden() tells whether a widget was hidden explicitly. Unlike isVisible(), it gives the same
  // answer when the window itself is not on screen. Of the two resampling frames only the one with
  // decimal values starts shown.
  EXPECT_TRUE(Control<QWidget>("m_ResampleIntFrame")->isHidden());
  EXPECT_FALSE(Control<QWidget>("m_ResampleDoubleFrame")->isHidden());
  auto *interpolators = Control<QComboBox>("m_InterpolatorBox");
  EXPECT_EQ(4, interpolators->count());
  EXPECT_EQ("Windowed sinc", interpolators->itemText(3));
  for (const char *name : {"m_DirectionMatrixTable", "m_MeasurementFrameTable"})
  {
    auto *table = Control<QTableWidget>(name);
    EXPECT_EQ(3, table->rowCount());
    EXPECT_EQ(3, table->columnCount());
    EXPECT_TRUE(table->horizontalHeader()->isHidden());
    // Stretched rows share the height of the table evenly, so the three rows fill it without a
    // scroll bar.
    EXPECT_EQ(QHeaderView::Stretch, table->verticalHeader()->sectionResizeMode(0));
  }
  // The focus chain starts at the chooser and runs through the tabs' widgets in order.
  QWidget *chooser = Control<QWidget>("m_SelctedImageComboBox");
  // Only the first link of the chain is checked: the tab widget must follow the image chooser
  // directly.
  EXPECT_EQ(Control<QWidget>("tabWidget"), chooser->nextInFocusChain());
  EXPECT_EQ("monospace", Control<QWidget>("m_WorkingGradientsText")->font().family());
}

// The help page's four screenshots are grabbed offscreen, one per page, with a DWI chosen:
// VORN_HELP_SCREENSHOTS=<folder> writes them as PreprocessingGUI_<n>.png.
TEST_F(PreprocessingShell, GrabsEachPageForTheHelp)
{
  // With a DWI chosen, the pages show their controls enabled and filled in.
  Pick(vorn::PreprocessingTestData::Dwi({}, vorn::PreprocessingTestData::Shell(6)), "dwi");
  QWidget *widget = harness.GetViewWidget(view);
  // Must come before the grab, since the picture takes the size of the widget. The size check
  // below counts device pixels and so expects a pixel ratio of 1.
  widget->resize(503, 1001);
  auto *tabs = Control<QTabWidget>("tabWidget");
  // Null when the variable is not set. The pages are then still drawn and checked, but nothing is
  // written.
  const char *folder = std::getenv("VORN_HELP_SCREENSHOTS");
  for (int page = 0; page < 4; ++page)
  {
    tabs->setCurrentIndex(page);
    const QPixmap picture = widget->grab();
    EXPECT_FALSE(picture.isNull()) << page;
    EXPECT_EQ(QSize(503, 1001), picture.size()) << page;
    if (folder != nullptr)
    {
      // Pages count from 0 and files from 1, so page 0 becomes PreprocessingGUI_1.png. Saving does
      // not create the folder, so a missing one fails here.
      EXPECT_TRUE(picture.save(QString("%1/PreprocessingGUI_%2.png").arg(folder).arg(page + 1))) << page;
    }
  }
}
