// The form follows the chosen image: enabling, gradient texts, b-value table, header fields.
#include "vornPreprocessingPluginTest.h"

#include "vornImageCast.h"
#include "vornViewFixtures.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>

#include <itkImage.h>

namespace
{
  namespace data = vorn::PreprocessingTestData;
  using PreprocessingFrame = vorn::PreprocessingPluginTest;

  QStringList Column(QTableWidget *table, int column)
  {
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
      texts << (table->item(r, column) ? table->item(r, column)->text() : QString("<none>"));
    return texts;
  }

  // One text per row made of columns 0, 1 and 2 with single spaces between them, so an identity
  // matrix reads "1 0 0", "0 1 0", "0 0 1". A row of three empty items gives two spaces, not an
  // empty text.
  QStringList Cells(QTableWidget *table)
  {
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
      texts << Column(table, 0)[r] + " " + Column(table, 1)[r] + " " + Column(table, 2)[r];
    return texts;
  }
} // namespace

// Follows one DWI through the displays that depend on its gradients, then changes the rounding box
// and picks a second DWI to see which of them are refreshed.
TEST_F(PreprocessingFrame, ShowsTheShellsAndGradientsOfADwi)
{
  // The expectations below take this as 7 volumes: one zero direction, which comes first, and 6
  // directions at b = 1000.
  auto dwi = data::Dwi({}, data::Shell(6), 1000);
  Pick(dwi, "dwi");
  auto *table = Control<QTableWidget>("m_B_ValueMap_TableWidget");
  ASSERT_EQ(2, table->rowCount());
  EXPECT_EQ((QStringList{"0", "1000"}), Column(table, 0));
  EXPECT_EQ((QStringList{"1", "6"}), Column(table, 1));
  EXPECT_EQ("b-Value", table->horizontalHeaderItem(0)->text());
  EXPECT_EQ("Number of gradients", table->horizontalHeaderItem(1)->text());
  // The b-values are fixed by the image. The counts stay editable because a gradient reduction
  // reads its wanted numbers from that column.
  EXPECT_FALSE(table->item(0, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(table->item(0, 1)->flags() & Qt::ItemIsEditable);
  for (const char *name : {"m_WorkingGradientsText", "m_OriginalGradientsText"})
  {
    // The text ends with a newline, so splitting without SkipEmptyParts would give a fourth, empty
    // line. The three lines are the x, y and z components, each with one value per volume.
    const QStringList lines = Control<QPlainTextEdit>(name)->toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(3, lines.size()) << name;
    for (const QString &line : lines)
      EXPECT_EQ(7, line.split(' ', Qt::SkipEmptyParts).size()) << name;
    // The leading space is the sign column of a non-negative value, and the 0 is the x component
    // of the zero direction.
    EXPECT_TRUE(lines[0].startsWith(" 0 ")) << lines[0].toStdString();
  }
  // The gradient boxes hold an index counted from 0, so 7 volumes end at 6. In the same way 3
  // voxels along x end at 2.
  EXPECT_EQ(6, Control<QSpinBox>("m_RemoveGradientBox")->maximum());
  EXPECT_EQ(6, Control<QSpinBox>("m_ExtractGradientBox")->maximum());
  EXPECT_EQ(2, Control<QSpinBox>("m_XendBox")->maximum());
  EXPECT_EQ("Input Data", Control<QGroupBox>("m_InputData")->title());
  EXPECT_EQ((QStringList{"1 0 0", "0 1 0", "0 0 1"}), Cells(Control<QTableWidget>("m_MeasurementFrameTable")));
  EXPECT_EQ(Qt::AlignCenter, Control<QTableWidget>("m_MeasurementFrameTable")->item(1, 1)->textAlignment());

  // The rounding box only refreshes: the table keeps the stored b-values.
  Control<QSpinBox>("m_B_ValueMap_Rounder_SpinBox")->setValue(1000);
  EXPECT_EQ((QStringList{"0", "1000"}), Column(table, 0));

  // A longer direction is shown normalised, a space before each non-negative value; another pick resets the box.
  Pick(data::Dwi({}, {{{0, 0, 2}}, {{-0.6, 0, 0.8}}}), "long");
  EXPECT_EQ(1, Control<QSpinBox>("m_B_ValueMap_Rounder_SpinBox")->value());
  // The text has one column per direction: (0, 0, 2) is divided by its length 2 and gives 0, 0, 1,
  // while (-0.6, 0, 0.8) already has unit length and keeps its values.
  EXPECT_EQ(" 0 -0.6\n 0  0\n 1  0.8\n", Control<QPlainTextEdit>("m_WorkingGradientsText")->toPlainText());
}

// Picks four kinds of image in turn on the same form and compares the enabled state of three
// groups of controls with what each kind allows.
TEST_F(PreprocessingFrame, EnablesOperationsByTheKindOfImage)
{
  const std::vector<const char *> dwiOnly{"m_ButtonAverageGradients", "m_ButtonExtractB0", "m_CheckExtractAll",
                                          "m_MeasurementFrameTable", "m_ReduceGradientsButton", "m_ShowGradientsButton",
                                          "m_MirrorGradientToHalfSphereButton", "m_SwapGradientsButton",
                                          "m_MergeDwisButton", "m_B_ValueMap_Rounder_SpinBox",
                                          "m_CreateLengthCorrectedDwi", "m_RemoveGradientButton",
                                          "m_ExtractGradientButton", "m_FlipGradientsButton", "m_ClearRotationButton"};
  const std::vector<const char *> always{"m_DirectionMatrixTable", "m_ModifyHeader", "m_AlignImageBox",
                                         "m_AlignImageButton"};
  const std::vector<const char *> geometry{"m_FlipAxis", "m_CropImageButton", "m_ResampleImageButton"};

  // The pixel values of this image and of the series below are left unset, as the test looks at
  // the component count and the dimension, not at the content.
  auto rgb = vorn::Image::New();
  {
    auto image = itk::Image<itk::Vector<float, 3>, 3>::New();
    image->SetRegions(itk::Size<3>{{2, 2, 2}});
    image->Allocate();
    vorn::Image::Pointer converted;
    vorn::CastToVornImage(image.GetPointer(), converted);
    rgb = converted;
  }
  auto series = vorn::Image::New();
  {
    auto image = itk::Image<short, 4>::New();
    image->SetRegions(itk::Size<4>{{2, 2, 2, 3}});
    image->Allocate();
    vorn::Image::Pointer converted;
    vorn::CastToVornImage(image.GetPointer(), converted);
    series = converted;
  }
  // One image with the two groups it should enable. The third group is expected to be enabled for
  // each case, so it has no flag.
  struct Case
  {
    const char *name;
    vorn::Image::Pointer image;
    bool dwi;
    bool geometry;
  };
  // The DWI has to stay first: the later cases expect the "Input Data" title that it leaves
  // behind.
  const std::vector<Case> cases{{"dwi", data::Dwi({}, data::Shell(6)), true, true},
                                {"scalar", data::Scalars({}), false, true},
                                {"rgb", rgb, false, false},
                                {"series", series, false, false}};
  for (const Case &c : cases)
  {
    Pick(c.image, c.name);
    for (const char *name : dwiOnly)
      EXPECT_EQ(c.dwi, Control<QWidget>(name)->isEnabled()) << c.name << " " << name;
    for (const char *name : always)
      EXPECT_TRUE(Control<QWidget>(name)->isEnabled()) << c.name << " " << name;
    for (const char *name : geometry)
      EXPECT_EQ(c.geometry, Control<QWidget>(name)->isEnabled()) << c.name << " " << name;
    if (!c.dwi)
    {
      // Without a DWI the table is not empty but keeps a single placeholder row.
      EXPECT_EQ((QStringList{"-"}), Column(Control<QTableWidget>("m_B_ValueMap_TableWidget"), 1)) << c.name;
      EXPECT_TRUE(Control<QPlainTextEdit>("m_WorkingGradientsText")->toPlainText().isEmpty()) << c.name;
      EXPECT_TRUE(Control<QPlainTextEdit>("m_OriginalGradientsText")->toPlainText().isEmpty()) << c.name;
      // The title stays once a DWI was shown.
      EXPECT_EQ("Input Data", Control<QGroupBox>("m_InputData")->title());
    }
  }
}

// Reads the header fields of a plain and an oblique image, switches the resample type, and then
// removes both nodes to see what remains on the form.
TEST_F(PreprocessingFrame, ShowsTheHeaderAndEmptiesOnlyTheTablesWithoutANode)
{
  data::Grid grid;
  grid.spacing = {{2, 2, 3}};
  grid.origin = {{1.5, -2, 7.25}};
  auto node = Pick(data::Scalars(grid), "scalar");
  auto *matrix = Control<QTableWidget>("m_DirectionMatrixTable");
  EXPECT_EQ((QStringList{"1 0 0", "0 1 0", "0 0 1"}), Cells(matrix));
  EXPECT_DOUBLE_EQ(3, Control<QDoubleSpinBox>("m_HeaderSpacingZ")->value());
  EXPECT_DOUBLE_EQ(-2, Control<QDoubleSpinBox>("m_HeaderOriginY")->value());

  // An oblique grid shows its direction cosines.
  grid.direction = data::Rotation({{0, 0, 1}}, M_PI / 6);
  Pick(data::Scalars(grid), "oblique");
  // A turn of 30 degrees about z has cos 30 = 0.866025 in cell (0, 0), shown with 6 significant
  // digits, and -sin 30 = -0.5 in cell (0, 1).
  EXPECT_EQ(QString::number(std::cos(M_PI / 6), 'g', 6), matrix->item(0, 0)->text());
  EXPECT_EQ("-0.5", matrix->item(0, 1)->text());

  // Resample frames: the size boxes show the voxel counts, the factor boxes keep the spacing.
  auto *type = Control<QComboBox>("m_ResampleTypeBox");
  type->setCurrentIndex(1);
  EXPECT_DOUBLE_EQ(3, Control<QDoubleSpinBox>("m_ResampleDoubleZ")->value());
  type->setCurrentIndex(2);
  EXPECT_EQ(3, Control<QSpinBox>("m_ResampleIntX")->value());
  // isHidden tells whether the frame itself was hidden. isVisible would also be false when the
  // form around it is not on screen, whatever the resample type.
  EXPECT_FALSE(Control<QWidget>("m_ResampleIntFrame")->isHidden());
  EXPECT_TRUE(Control<QWidget>("m_ResampleDoubleFrame")->isHidden());
  type->setCurrentIndex(0);
  EXPECT_DOUBLE_EQ(3, Control<QDoubleSpinBox>("m_ResampleDoubleZ")->value());
  EXPECT_TRUE(Control<QWidget>("m_ResampleIntFrame")->isHidden());

  // Without a node only the tables are emptied.
  harness.GetDataStorage()->Remove(harness.GetDataStorage()->GetNamedNode("oblique"));
  // Both nodes have to go, or the form could still find an image to show.
  harness.GetDataStorage()->Remove(node);
  harness.Deactivate(view); // the second notification refreshes
  EXPECT_EQ((QStringList{"  ", "  ", "  "}), Cells(matrix));
  EXPECT_TRUE(Control<QWidget>("m_ModifyHeader")->isEnabled());
  // The spin box keeps the z spacing of the last image, in contrast to the tables.
  EXPECT_DOUBLE_EQ(3, Control<QDoubleSpinBox>("m_HeaderSpacingZ")->value());
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());
}
