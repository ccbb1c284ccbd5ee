// Nerosim parameter files from the view: save, load back into the form,
// the conversions of loading, the "Warning!" box, side images as nodes and
// saving with prototype signal sampling.
#include "vornNerosimViewTest.h"

#include "vornBoolProperty.h"
#include "vornRawShModel.h"
#include "vornViewFixtures.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace
{
  using NerosimFiles = vorn::NerosimViewTest;

  // A file that cannot be opened gives an empty string, so it shows up later as failed
  // expectations on the text and not as an error here.
  QString Read(const QString &path)
  {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  // A fatal gtest failure returns only from the function it stands in, so a failed open leaves
  // this helper while the calling test carries on with whatever the file held before.
  void Write(const QString &path, const QString &text)
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
  }

  /** Replaces the value of the first element <tag>...</tag>. */
  QString WithValue(QString xml, const QString &tag, const QString &value)
  {
    // [^<]* cannot run past the next tag, so a match stays within one element that holds plain
    // text. replace() changes each match, and hands the text back unchanged when there is none.
    return xml.replace(QRegularExpression("<" + tag + ">[^<]*</" + tag + ">"), "<" + tag + ">" + value + "</" + tag + ">");
  }

  // Reads the file into fresh parameters, apart from the view and its form, and adds up the
  // prototypes over both model lists. Models of other kinds fail the cast and add nothing, so a
  // file without prototype models gives 0.
  int Prototypes(const QString &file)
  {
    vorn::NerosimParameters parameters;
    parameters.LoadParameters(file.toStdString(), true);
    int count = 0;
    for (const auto &list : {parameters.m_FiberModelList, parameters.m_NonFiberModelList})
      for (const auto &model : list)
        if (auto *prototype = dynamic_cast<vorn::RawShModel<double> *>(model.get()))
          count += int(prototype->GetNumberOfPrototypes());
    return count;
  }
} // namespace

// The steps build on each other: dialog calls, data nodes and form values pile up over three
// loads, so the counts and the TE of 85 at the end depend on the loads before them.
TEST_F(NerosimFiles, SaveChangeLoadRestoresTheForm)
{
  // Removes the folder with all files in it when the test ends, also when an ASSERT leaves early.
  QTemporaryDir temp;
  const QString file = temp.path() + "/param.nsx";
  Control<QComboBox>("m_Compartment1Box")->setCurrentIndex(1); // zeppelin
  Panel<QDoubleSpinBox>("m_ZeppelinWidget1", "m_D1box")->setValue(0.0016);
  Panel<QDoubleSpinBox>("m_ZeppelinWidget1", "m_D2box")->setValue(0.0003);
  Control<QComboBox>("m_Compartment4Box")->setCurrentIndex(2); // astrosticks
  Control<QCheckBox>("m_AddNoise")->setChecked(true);
  Control<QComboBox>("m_NoiseDistributionBox")->setCurrentIndex(1);
  Control<QDoubleSpinBox>("m_NoiseLevel")->setValue(25);
  Control<QCheckBox>("m_AddAliasing")->setChecked(true);
  Control<QCheckBox>("m_AddDrift")->setChecked(true);
  Control<QSpinBox>("m_TEbox")->setValue(90);
  auto mask = harness.AddNode(vorn::ViewFixtures::BinaryMask({20, 20, 3}, {2, 2, 0}, {10, 10, 2}), "mask");
  mask->SetProperty("binary", vorn::BoolProperty::New(true));
  Selector("m_MaskComboBox")->SetSelectedNode(mask);

  // The answer has to be queued before the click, because the slot asks for its path while click()
  // is still running. The capture encloses just the click, so the printed text is that of the
  // save.
  harness.Dialogs().pathAnswers << file;
  testing::internal::CaptureStdout();
  Control<QCommandLinkButton>("m_SaveParametersButton")->click();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, printed.find("b-values: 0 1000 \n")) << printed;
  ASSERT_TRUE(QFile::exists(file));
  QString parameterFile;
  // The method is looked up by name at run time. If it is renamed or no longer invokable, this
  // still compiles, the string stays empty and the comparison below fails.
  QMetaObject::invokeMethod(view, "GetParameterFile", Q_RETURN_ARG(QString, parameterFile));
  EXPECT_EQ(file, parameterFile);
  EXPECT_EQ("Save Parameters", harness.Dialogs().calls.last().title);

  // Change the form, then load: the form comes back; the zeppelin returns as a tensor.
  Control<QComboBox>("m_Compartment1Box")->setCurrentIndex(0);
  Control<QComboBox>("m_Compartment4Box")->setCurrentIndex(0);
  Control<QCheckBox>("m_AddNoise")->setChecked(false);
  Control<QComboBox>("m_NoiseDistributionBox")->setCurrentIndex(0);
  // Wrap and drift were saved with their defaults, 40 and 6. Moving them to 10 and 50 proves that
  // the values checked after loading come from the file.
  Control<QDoubleSpinBox>("m_WrapBox")->setValue(10);
  Control<QDoubleSpinBox>("m_DriftFactor")->setValue(50);
  Control<QSpinBox>("m_TEbox")->setValue(200);
  Selector("m_MaskComboBox")->SetSelectedNode(nullptr);
  harness.Dialogs().pathAnswers << file;
  Control<QCommandLinkButton>("m_LoadParametersButton")->click();
  EXPECT_TRUE(harness.Dialogs().CallsOf("Information").isEmpty());
  // Index 2 is the tensor entry. The zeppelin's second value, 0.0003, has to turn up in the
  // tensor's third box, as a zeppelin has the same diffusivity along both perpendicular axes.
  EXPECT_EQ(2, Control<QComboBox>("m_Compartment1Box")->currentIndex());
  EXPECT_FALSE(Control<QWidget>("m_TensorWidget1")->isHidden());
  EXPECT_DOUBLE_EQ(0.0016, Panel<QDoubleSpinBox>("m_TensorWidget1", "m_D1box")->value());
  EXPECT_DOUBLE_EQ(0.0003, Panel<QDoubleSpinBox>("m_TensorWidget1", "m_D3box")->value());
  EXPECT_EQ(2, Control<QComboBox>("m_Compartment4Box")->currentIndex());
  EXPECT_TRUE(Control<QCheckBox>("m_AddNoise")->isChecked());
  EXPECT_EQ(1, Control<QComboBox>("m_NoiseDistributionBox")->currentIndex());
  EXPECT_EQ(25.0, Control<QDoubleSpinBox>("m_NoiseLevel")->value());
  // The box shows the part that is cut off in percent: (1 - 0.6) * 100 = 40. Drift is a plain
  // percentage: 0.06 * 100 = 6.
  EXPECT_DOUBLE_EQ(40.0, Control<QDoubleSpinBox>("m_WrapBox")->value()); // aliasing factor 0.6
  EXPECT_DOUBLE_EQ(6.0, Control<QDoubleSpinBox>("m_DriftFactor")->value()); // drift 0.06
  EXPECT_EQ(90, Control<QSpinBox>("m_TEbox")->value());
  // Loading switches the form to gradients from files and points it at the side file, which is
  // named after the parameter file with ".bvals" appended.
  EXPECT_TRUE(Control<QCheckBox>("m_UseBvalsBvecsBox")->isChecked());
  EXPECT_EQ(file + ".bvals", Control<QLineEdit>("m_LoadBvalsEdit")->text());
  auto maskNode = Selector("m_MaskComboBox")->GetSelectedNode();
  ASSERT_TRUE(maskNode.IsNotNull());
  // The selected node is the one that loading created; the node added above is called "mask".
  EXPECT_EQ("Tissue mask", maskNode->GetName());

  // Truncations: TE 85.9 ms shows 85, b 700.5 shows 700; a missing key gives the "Warning!" box.
  QString xml = Read(file);
  xml = WithValue(xml, "tEcho", "85.9");
  // The whole element goes, not just its value, so the key itself is missing.
  xml.replace(QRegularExpression("<tInhom>[^<]*</tInhom>"), QString());
  Write(file, xml);
  Write(file + ".bvals", Read(file + ".bvals").replace("1000", "700.5"));
  harness.Dialogs().pathAnswers << file;
  Control<QCommandLinkButton>("m_LoadParametersButton")->click();
  // Rounding to the nearest integer would show 86 here.
  EXPECT_EQ(85, Control<QSpinBox>("m_TEbox")->value());
  EXPECT_EQ(700, Control<QSpinBox>("m_BvalueBox")->value());
  // CallsOf counts from the start of the test, so this is the first box of all; the broken file
  // below makes it two.
  ASSERT_EQ(1, harness.Dialogs().CallsOf("Information").size());
  const auto warning = harness.Dialogs().CallsOf("Information")[0];
  EXPECT_EQ("Warning!", warning.title);
  EXPECT_TRUE(warning.text.startsWith("Parameter file might be corrupted. The following parameters could not be read: "));
  EXPECT_TRUE(warning.text.contains("tInhom")) << warning.text.toStdString();
  EXPECT_TRUE(warning.text.endsWith("\nDefault values have been assigned to the missing parameters."));

  // Every load adds its side images anew.
  int masks = 0;
  auto all = harness.GetDataStorage()->GetAll();
  // Each match adds 1. The two successful loads give 2, and the node named "mask" does not count.
  for (auto it = all->Begin(); it != all->End(); ++it)
    masks += it->Value()->GetName() == "Tissue mask";
  EXPECT_EQ(2, masks);

  // A file that cannot be read is reported; the form stays as it was.
  Write(temp.path() + "/broken.nsx", "not a parameter file");
  harness.Dialogs().pathAnswers << temp.path() + "/broken.nsx";
  Control<QCommandLinkButton>("m_LoadParametersButton")->click();
  ASSERT_EQ(2, harness.Dialogs().CallsOf("Information").size());
  EXPECT_EQ("Parameter file not loaded", harness.Dialogs().CallsOf("Information")[1].title);
  // 85 is left from the load before, so the failed load has not reset this box.
  EXPECT_EQ(85, Control<QSpinBox>("m_TEbox")->value());
}

// Saves three times with a prototype model selected. The method is called directly with a path, so
// only the questions need queued answers, one for each save.
TEST_F(NerosimFiles, SavingWithPrototypeSignals)
{
  QTemporaryDir temp;
  Control<QComboBox>("m_Compartment1Box")->setCurrentIndex(3);
  Control<QSpinBox>("m_NumGradientsBox")->setValue(6);

  // No: the file is written without prototypes; nothing is computed.
  harness.Dialogs().questionAnswers << QMessageBox::No;
  SaveParametersToFile(temp.path() + "/no.nsx");
  ASSERT_EQ(1, harness.Dialogs().CallsOf("Question").size());
  EXPECT_EQ("Prototype signal sampling", harness.Dialogs().CallsOf("Question")[0].title);
  EXPECT_EQ("Do you want to sample prototype signals from the selected diffusion-weighted imag and save them?",
            harness.Dialogs().CallsOf("Question")[0].text);
  ASSERT_TRUE(QFile::exists(temp.path() + "/no.nsx"));
  EXPECT_EQ(0, Prototypes(temp.path() + "/no.nsx"));

  // Yes with a scalar template: nothing is written.
  auto scalar = harness.AddNode(vorn::ViewFixtures::Scalars({3, 3, 3}), "t1");
  Selector("m_TemplateComboBox")->SetSelectedNode(scalar);
  harness.Dialogs().questionAnswers << QMessageBox::Yes;
  SaveParametersToFile(temp.path() + "/scalar.nsx");
  // An ASSERT, because the lines below index the first call.
  ASSERT_EQ(1, harness.Dialogs().CallsOf("Information").size());
  EXPECT_EQ("Parameter file not saved", harness.Dialogs().CallsOf("Information")[0].title);
  EXPECT_EQ("No diffusion-weighted image selected to sample signal from.",
            harness.Dialogs().CallsOf("Information")[0].text);
  EXPECT_FALSE(QFile::exists(temp.path() + "/scalar.nsx"));

  // Yes with a DWI of single-fiber voxels: the prototypes are in the file.
  auto dwi = harness.AddNode(vorn::ViewFixtures::DwiFromTensor({4, 4, 2}), "dwi");
  Selector("m_TemplateComboBox")->SetSelectedNode(dwi);
  harness.Dialogs().questionAnswers << QMessageBox::Yes;
  SaveParametersToFile(temp.path() + "/yes.nsx");
  // Still the one box from the scalar template, so this save raised none.
  EXPECT_EQ(1, harness.Dialogs().CallsOf("Information").size());
  ASSERT_TRUE(QFile::exists(temp.path() + "/yes.nsx"));
  EXPECT_GT(Prototypes(temp.path() + "/yes.nsx"), 0);
  EXPECT_EQ(3, harness.Dialogs().CallsOf("Question").size());
}
