// The Q-ball view driven as a user would: choose the DWI, pick a method, press start.
#include "vornReconstructionPluginTest.h"

#include "itkPointShell.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornImageCast.h"
#include "vornOdfImage.h"
#include "vornShImage.h"
#include "vornProgressBar.h"
#include "vornProgressBarImplementation.h"
#include "vornViewFixtures.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QTimer>

#include <cmath>
#include <memory>

namespace
{
  namespace data = vorn::ReconstructionTestData;

  class QBallView : public vorn::ReconstructionPluginTest
  {
  protected:
    void SetUp() override { ASSERT_NE(nullptr, Open("QvornQBallReconstructionView")); }

    // A 2 x 2 x 2 DWI of one fibre along x with a baseline signal of 1000. The default 30
    // directions are enough for the 15 coefficients of order 4, the view's default, but not for
    // order 12.
    vorn::DataNode::Pointer AddDwi(const std::string &name,
                                   const std::vector<unsigned int> &shells = {1000},
                                   unsigned int perShell = 30,
                                   bool withB0 = true)
    {
      auto dwi = data::Dwi({{2, 2, 2}}, {{data::Prolate({{1, 0, 0}}), 1}}, shells, perShell, 1000, withB0);
      return harness.AddNode(dwi, name);
    }

    void Choose(const vorn::DataNode *node)
    {
      auto *box = Control<QvornDataStorageComboBox>("m_ImageBox");
      box->SetSelectedNode(node);
    }

    // The click returns only when the run is over, so callers can look for result nodes or dialogs
    // right after it.
    void Start(int method)
    {
      Control<QComboBox>("m_QBallReconstructionMethodComboBox")->setCurrentIndex(method);
      Control<QAbstractButton>("m_ButtonStandard")->click();
    }

    // Flattens the shell group into one list that a test can compare in one go: the label with the
    // image's name gets the prefix "label:", and a checked shell ends in "*". A DWI with shell
    // 2000 unchecked reads "label:a", "1000*", "2000", "3000*".
    QStringList ShellTexts()
    {
      QStringList texts;
      for (QWidget *w : Control<QGroupBox>("m_QBallSelectionBox")->findChildren<QWidget *>())
        if (auto *label = qobject_cast<QLabel *>(w))
          texts << "label:" + label->text();
        else if (auto *box = qobject_cast<QCheckBox *>(w))
          texts << box->text() + (box->isChecked() ? "*" : "");
      return texts;
    }

    // Returns null when there is no box with that text; the tests use the result directly, so they
    // ask only for shells that the chosen DWI has.
    QCheckBox *ShellBox(const QString &text)
    {
      for (QCheckBox *box : Control<QGroupBox>("m_QBallSelectionBox")->findChildren<QCheckBox *>())
        if (box->text() == text)
          return box;
      return nullptr;
    }

    // The number of values per voxel: 252 for an ODF image, one per direction, and (L + 1)(L + 2)
    // / 2 for SH coefficients of even order L.
    static unsigned int Components(const vorn::DataNode *node)
    {
      return static_cast<vorn::Image *>(node->GetData())->GetPixelType().GetNumberOfComponents();
    }
  };
} // namespace

TEST_F(QBallView, Defaults)
{
  EXPECT_EQ("Solid Angle", Control<QComboBox>("m_QBallReconstructionMethodComboBox")->currentText());
  EXPECT_EQ("SH recon. with solid angle consideration", Control<QLabel>("m_Description")->text());
  // The second of six entries. The tests choose by index, so index 0 is order 2 and index 5 is
  // order 12; a change to this list would shift them all.
  EXPECT_EQ("4", Control<QComboBox>("m_QBallReconstructionMaxLLevelComboBox")->currentText());
  EXPECT_EQ(6, Control<QComboBox>("m_QBallReconstructionMaxLLevelComboBox")->count());
  EXPECT_DOUBLE_EQ(0.006, Control<QDoubleSpinBox>("m_QBallReconstructionLambdaLineEdit")->value());
  EXPECT_EQ(0, Control<QSpinBox>("m_QBallReconstructionThreasholdEdit")->value());
  EXPECT_EQ(10000, Control<QSpinBox>("m_QBallReconstructionThreasholdEdit")->maximum());
  EXPECT_FALSE(Control<QCheckBox>("m_OutputOdfImage")->isChecked());
  EXPECT_TRUE(Shown("m_OutputOdfImage"));
  EXPECT_FALSE(Shown("m_QBallSelectionBox"));
  // Neither box has an image yet, so both start and convert are disabled.
  EXPECT_FALSE(Control<QWidget>("m_ButtonStandard")->isEnabled());
  EXPECT_FALSE(Control<QWidget>("m_ConvertButton")->isEnabled());
  EXPECT_EQ(QSize(372, 844), harness.GetViewWidget(view)->size());
}

TEST_F(QBallView, MethodTable)
{
  auto dwi = AddDwi("dwi");
  Choose(dwi);
  EXPECT_TRUE(Control<QWidget>("m_ButtonStandard")->isEnabled());
  // Makes the SH methods add a sampled ODF image below their result as well.
  Control<QCheckBox>("m_OutputOdfImage")->setChecked(true);
  struct Case
  {
    int method;
    bool shFrame, output, shells;
    QString description;
    std::string result;  // the first node below the DWI
    std::string sampled; // below the result, or empty
    unsigned int components;
  };
  // Method 0 produces an ODF image directly, so it has no sampled child and hides the SH settings.
  // The others give 15 coefficients at order 4. The empty result in the last row marks the run
  // that must be refused.
  const std::vector<Case> cases{
    {0, false, false, false, "Numerical recon.", "dwi_Numerical_Qball", "", 252},
    {1, true, true, false, "Spherical harmonics recon.", "dwi_Qball_SH", "dwi_Qball_Sampeld", 15},
    {2, true, true, false, "SH recon. with solid angle consideration", "dwi_CSA_Qball_SH", "dwi_CSA_Qball_Sampeld", 15},
    {3, true, true, false, "SH recon. of the plain ADC-profiles", "dwi_AdcProfile_SH", "dwi_AdcProfile_Sampeld", 15},
    {4, true, true, false, "SH recon. of the raw diffusion signal", "dwi_RawSignal_SH", "dwi_RawSignal_Sampeld", 15},
    {5, true, true, true, "SH recon. of the multi shell diffusion signal", "", "", 0}};
  for (const Case &c : cases)
  {
    // Results of earlier methods stay below the DWI, so only the growth by one is checked. The
    // sampled image hangs below the result and does not count here.
    const auto before = ChildNames(dwi).size();
    Start(c.method);
    EXPECT_EQ(c.shFrame, Shown("m_ShFrame")) << c.method;
    EXPECT_EQ(c.output, Shown("m_OutputOdfImage")) << c.method;
    EXPECT_EQ(c.shells, Shown("m_QBallSelectionBox")) << c.method;
    EXPECT_EQ(c.description, Control<QLabel>("m_Description")->text());
    // The controls were checked above even for the refused method; only the node checks are
    // skipped.
    if (c.result.empty())
      continue;
    ASSERT_EQ(before + 1, ChildNames(dwi).size()) << c.method;
    auto result = Child(dwi, c.result);
    ASSERT_TRUE(result.IsNotNull()) << c.result;
    EXPECT_EQ(c.components, Components(result));
    if (!c.sampled.empty())
    {
      auto sampled = Child(result, c.sampled);
      ASSERT_TRUE(sampled.IsNotNull()) << c.sampled;
      EXPECT_NE(nullptr, dynamic_cast<vorn::OdfImage *>(sampled->GetData()));
      EXPECT_NE(nullptr, dynamic_cast<vorn::ShImage *>(result->GetData()));
    }
    else
      EXPECT_NE(nullptr, dynamic_cast<vorn::OdfImage *>(result->GetData()));
  }
  // A single-shell DWI cannot give three shells.
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_EQ("Reconstruction not possible:", harness.Dialogs().calls[0].title);
  EXPECT_EQ("Only three equidistant shells are supported. (ImageName: dwi)", harness.Dialogs().calls[0].text);
}

TEST_F(QBallView, StandardAtOrder12)
{
  // Order 12 has 13 * 14 / 2 = 91 coefficients, so the usual 30 directions would not do.
  auto dwi = AddDwi("dwi", {1000}, 100);
  Choose(dwi);
  Control<QComboBox>("m_QBallReconstructionMaxLLevelComboBox")->setCurrentIndex(5);
  Control<QCheckBox>("m_OutputOdfImage")->setChecked(true);
  Start(1);
  auto sh = Child(dwi, "dwi_Qball_SH");
  ASSERT_TRUE(sh.IsNotNull());
  EXPECT_EQ(91u, Components(sh));
  EXPECT_TRUE(Child(sh, "dwi_Qball_Sampeld").IsNotNull());

  // Too few directions for the order: the filter's text in the box, nothing added.
  auto few = AddDwi("few");
  Choose(few);
  Start(1);
  // The order is still 12 from the first run: 30 directions against 91 unknowns.
  EXPECT_TRUE(ChildNames(few).empty());
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_EQ("Reconstruction not possible:", harness.Dialogs().calls[0].title);
  EXPECT_TRUE(harness.Dialogs().calls[0].text.contains("Not enough gradient directions supplied"))
    << harness.Dialogs().calls[0].text.toStdString();
}

TEST_F(QBallView, NumericalOdfPeaksAlongTheFibre)
{
  // A unit vector (0.36 + 0.64 = 1) off the coordinate axes, so a mix-up of x and y would show.
  const data::Direction axis{{0.6, 0.8, 0}};
  auto image = data::Dwi({{1, 1, 1}}, {{data::Prolate(axis), 1}}, {1000}, 60, 1000);
  auto dwi = harness.AddNode(image, "dwi");
  Choose(dwi);
  Start(0);
  auto odfNode = Child(dwi, "dwi_Numerical_Qball");
  ASSERT_TRUE(odfNode.IsNotNull());
  itk::Image<itk::Vector<float, 252>, 3>::Pointer odf;
  vorn::CastToItkImage(static_cast<vorn::Image *>(odfNode->GetData()), odf);
  const auto values = odf->GetPixel({{0, 0, 0}});
  unsigned int best = 0;
  for (unsigned int i = 1; i < 252; ++i)
    if (values[i] > values[best])
      best = i;
  // The shell is allocated for the caller, so the unique_ptr frees it. Column i is the direction
  // of ODF value i, which lets the index of the largest value be turned into an axis.
  std::unique_ptr<vnl_matrix_fixed<double, 3, 252>> directions(
    itk::PointShell<252, vnl_matrix_fixed<double, 3, 252>>::DistributePointShell());
  // The absolute value accepts the opposite direction too, since the ODF is symmetric.
  const double cosine = std::abs((*directions)(0, best) * axis[0] + (*directions)(1, best) * axis[1] +
                                 (*directions)(2, best) * axis[2]);
  // Within 10 degrees of the fibre: the cosine must exceed 0.985. The maximum can only fall on one
  // of the 252 sampled directions, so an exact hit is not expected.
  EXPECT_GT(cosine, std::cos(10 * M_PI / 180));
}

TEST_F(QBallView, MultiShell)
{
  // Three steps of 1000 from b = 0, the layout the method accepts.
  auto dwi = AddDwi("dwi", {1000, 2000, 3000}, 16);
  Control<QComboBox>("m_QBallReconstructionMethodComboBox")->setCurrentIndex(5);
  Choose(dwi);
  EXPECT_EQ((QStringList{"label:dwi", "1000*", "2000*", "3000*"}), ShellTexts());
  Control<QCheckBox>("m_OutputOdfImage")->setChecked(true);
  // Order 2, hence the 6 coefficients expected below.
  Control<QComboBox>("m_QBallReconstructionMaxLLevelComboBox")->setCurrentIndex(0);
  Start(5);
  auto sh = Child(dwi, "dwi_SH_MultiShell_Qball_SH");
  ASSERT_TRUE(sh.IsNotNull());
  EXPECT_EQ(6u, Components(sh));
  EXPECT_TRUE(Child(sh, "dwi_SH_MultiShell_Qball_Sampled").IsNotNull());
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());

  // An unchecked shell, then shells that are not equidistant: a box each, no node.
  ShellBox("2000")->setChecked(false);
  // Counted before the refused runs, so that any node they added would show in the total.
  const unsigned int nodes = NodeCount();
  Start(5);
  ShellBox("2000")->setChecked(true);
  // Steps of 1000 and 1100: a difference of 100 is already refused.
  auto uneven = AddDwi("uneven", {1000, 2000, 3100}, 16);
  Choose(uneven);
  Start(5);
  auto wide = AddDwi("wide", {1000, 2000, 3500}, 16);
  Choose(wide);
  Start(5);
  // Three equidistant shells, but without b = 0 only two of them get a box, so this ends in the
  // message about three shells and not the one about distances.
  auto noB0 = AddDwi("nob0", {1000, 2000, 3000}, 16, false);
  Choose(noB0);
  Start(5);
  EXPECT_EQ(nodes + 3, NodeCount()); // the three DWIs only
  QStringList texts;
  for (const auto &call : harness.Dialogs().calls)
  {
    EXPECT_EQ("Reconstruction not possible:", call.title);
    texts << call.text;
  }
  // One text for each refused start, in order. Too few selected shells and uneven distances have
  // separate messages, and each names the image concerned.
  EXPECT_EQ((QStringList{"Only three equidistant shells are supported. (ImageName: dwi)",
                         "Selected Shells are not in a equidistant configuration. (ImageName: uneven)",
                         "Selected Shells are not in a equidistant configuration. (ImageName: wide)",
                         "Only three equidistant shells are supported. (ImageName: nob0)"}),
            texts);
  // Without b = 0 the smallest shell gets no box.
  EXPECT_EQ((QStringList{"label:nob0", "2000*", "3000*"}), ShellTexts());
}

TEST_F(QBallView, ShellSelectionFollowsTheChosenDwi)
{
  auto a = AddDwi("a", {1000, 2000, 3000}, 16);
  auto b = AddDwi("b", {1000, 2000}, 16);
  Choose(a);
  ShellBox("2000")->setChecked(false);
  // The method is still the default one, so the group is hidden; its boxes are filled for the
  // chosen DWI all the same.
  EXPECT_EQ((QStringList{"label:a", "1000*", "2000", "3000*"}), ShellTexts());
  harness.Select({b}); // the view follows the data manager's selection of a DWI
  EXPECT_EQ((QStringList{"label:b", "1000*", "2000*"}), ShellTexts());
  Choose(a);
  // The unchecked 2000 is not remembered: coming back to an image starts again with every shell
  // checked.
  EXPECT_EQ((QStringList{"label:a", "1000*", "2000*", "3000*"}), ShellTexts());

  // The chosen DWI leaves the storage; a new DWI (perhaps at the same
  // address) gets a fresh selection of its own shells.
  harness.GetDataStorage()->Remove(a);
  // Gives up the test's own reference. While it was held, the node would stay alive and its
  // address could not be used again.
  a = nullptr;
  auto c = AddDwi("c", {1000, 2000, 3000}, 16);
  Choose(c);
  EXPECT_EQ((QStringList{"label:c", "1000*", "2000*", "3000*"}), ShellTexts());
  Control<QComboBox>("m_QBallReconstructionMaxLLevelComboBox")->setCurrentIndex(0);
  // A run is the real check here: it needs the selection to belong to the new DWI, not only the
  // texts of the boxes.
  Start(5);
  EXPECT_TRUE(Child(c, "c_SH_MultiShell_Qball_SH").IsNotNull());
}

TEST_F(QBallView, AnalyticalWithoutB0ShowsTheFilterText)
{
  auto dwi = AddDwi("dwi", {1000}, 30, false);
  Choose(dwi);
  Start(2);
  EXPECT_TRUE(ChildNames(dwi).empty());
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  // Only the title is compared, because the text comes from the filter.
  EXPECT_EQ("Reconstruction not possible:", harness.Dialogs().calls[0].title);
}

TEST_F(QBallView, ConvertAndThresholdPreview)
{
  auto sh = harness.AddNode(vorn::ViewFixtures::ShCoefficients({{2, 2, 2}}), "sh");
  auto *shBox = Control<QvornDataStorageComboBox>("m_ShImageBox");
  // The convert button depends on this box alone; no DWI is needed.
  shBox->SetSelectedNode(sh);
  ASSERT_TRUE(Control<QWidget>("m_ConvertButton")->isEnabled());
  Control<QAbstractButton>("m_ConvertButton")->click();
  // The ODF node says what it is: it does not take the SH node's name.
  ASSERT_EQ(std::vector<std::string>{"sh_ODF"}, ChildNames(sh));
  EXPECT_NE(nullptr, dynamic_cast<vorn::OdfImage *>(Child(sh, "sh_ODF")->GetData()));
  // A reconstruction's "..._SH" becomes "..._ODF".
  auto named = harness.AddNode(vorn::ViewFixtures::ShCoefficients({{2, 2, 2}}), "phantom_CSA_Qball_SH");
  shBox->SetSelectedNode(named);
  Control<QAbstractButton>("m_ConvertButton")->click();
  EXPECT_EQ(std::vector<std::string>{"phantom_CSA_Qball_ODF"}, ChildNames(named));

  auto dwi = AddDwi("dwi");
  Choose(dwi);
  // The loop variable is a short because invokeMethod finds the slot by the exact argument type.
  for (short threshold : {500, 2000})
    ASSERT_TRUE(QMetaObject::invokeMethod(view, "PreviewThreshold", Q_ARG(short, threshold)));
  // Two previews leave one overlay: the second call updates the node and does not add another.
  ASSERT_EQ(std::vector<std::string>{"ThresholdOverlay"}, ChildNames(dwi));
  auto overlay = Child(dwi, "ThresholdOverlay");
  bool helper = false;
  // GetBoolProperty returns whether the property exists and writes its value to helper, so both
  // have to be true.
  EXPECT_TRUE(overlay->GetBoolProperty("helper object", helper) && helper);
  itk::Image<short, 3>::Pointer marks;
  vorn::CastToItkImage(static_cast<vorn::Image *>(overlay->GetData()), marks);
  // At the first threshold, 500, this voxel would not be marked, so the 1 also proves that the
  // overlay was refreshed.
  EXPECT_EQ(1, marks->GetPixel({{1, 1, 1}})); // b0 of 1000 lies below 2000
}

namespace
{
  /** Sums what reaches the workbench's progress bar. */
  class ProgressRecorder : public vorn::ProgressBarImplementation
  {
  public:
    // The progress bar keeps a pointer to the recorder, so it must be unregistered before it goes
    // away; the destructor does that even when an assertion leaves the test early.
    ProgressRecorder() { vorn::ProgressBar::GetInstance()->RegisterImplementationInstance(this); }
    ~ProgressRecorder() override { vorn::ProgressBar::GetInstance()->UnregisterImplementationInstance(this); }
    void AddStepsToDo(unsigned int steps) override { toDo += steps; }
    void Progress(unsigned int steps) override { done += steps; }
    // Does nothing on purpose for the sums: a reset at the end of a run would otherwise clear them
    // before the test reads them.
    void Reset() override {}
    void SetPercentageVisible(bool) override {}
    unsigned int toDo = 0, done = 0;
  };
} // namespace

TEST_F(QBallView, WindowStaysResponsiveWhileRunning)
{
  // 216000 voxels make the run last long enough for a 10 ms timer to fire many times.
  auto image = data::Dwi({{60, 60, 60}}, {{data::Prolate({{1, 0, 0}}), 1}}, {1000}, 30);
  auto dwi = harness.AddNode(image, "dwi");
  Choose(dwi);
  ProgressRecorder progress;
  int ticks = 0, ticksWhileDisabled = 0;
  // The timer lives in the test's own thread and fires only when events are processed there.
  // Start() does not return before the run ends, so ticks during it show that the event loop was
  // served.
  QTimer timer;
  QObject::connect(&timer,
                   &QTimer::timeout,
                   [&]()
                   {
                     ++ticks;
                     // Only ticks during the busy phase count, when the view has disabled its
                     // widget; those before or after it would prove nothing.
                     if (!harness.GetViewWidget(view)->isEnabled())
                       ++ticksWhileDisabled;
                   });
  timer.start(10);
  QElapsedTimer clock;
  clock.start();
  Start(0);
  const qint64 elapsed = clock.elapsed();
  timer.stop();
  ASSERT_TRUE(Child(dwi, "dwi_Numerical_Qball").IsNotNull());
  // The timer kept firing while the view was busy (about every 10 ms of a run of some seconds).
  EXPECT_GT(ticksWhileDisabled, 5) << ticks << " ticks in " << elapsed << " ms";
  // The view has to be usable again by the time the click returns.
  EXPECT_TRUE(harness.GetViewWidget(view)->isEnabled());
  // The run must announce its work in fine steps; a bar with a single step would not show
  // progress.
  EXPECT_GE(progress.toDo, 100u);
  EXPECT_GE(progress.done, progress.toDo); // the run's steps all done, plus the node step
}
