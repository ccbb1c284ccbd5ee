// The quantification recipes, the envelope segmentation, the fiber
// directions, the lookup-table choice and the DICOM segmentation helper;
// no workbench needed.
#include "vornDICOMSegmentationPropertyHelper.h"
#include "vornFiberQuantification.h"

#include "vornAnatomicalStructureColorPresets.h"
#include "vornDICOMSegmentationConstants.h"
#include "vornDICOMTagPath.h"
#include "vornImageCast.h"
#include "vornLabelSetImage.h"
#include "vornPeakImage.h"
#include "vornPointSet.h"
#include "vornScopedTemporaryDirectory.h"
#include "vornTemporoSpatialStringProperty.h"

#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkRGBAPixel.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

namespace
{
  using FloatImage = itk::Image<float, 3>;
  using UcharImage = itk::Image<unsigned char, 3>;
  using Fiber = std::vector<std::array<double, 3>>;

  vorn::FiberBundle::Pointer Bundle(const std::vector<Fiber> &fibers)
  {
    vtkNew<vtkPolyData> polyData;
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> lines;
    for (const Fiber &fiber : fibers)
    {
      // Every fiber becomes one line cell with points of its own, so fibers that run through the
      // same place stay separate in the bundle.
      lines->InsertNextCell(static_cast<int>(fiber.size()));
      for (const auto &p : fiber)
        lines->InsertCellPoint(points->InsertNextPoint(p[0], p[1], p[2]));
    }
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return vorn::FiberBundle::New(polyData.GetPointer());
  }

  /** Fibers of one, two and three points: five ends. */
  vorn::FiberBundle::Pointer ShortFibers()
  {
    // The single point counts as one end and the longer fibers have two each: 1 + 2 + 2 = 5 ends,
    // against 1 + 2 + 3 = 6 points.
    return Bundle({{{2.2, 2.2, 2.2}},
                   {{1.2, 1.2, 1.2}, {5.2, 1.2, 1.2}},
                   {{1.2, 3.2, 1.2}, {3.2, 3.2, 1.2}, {5.2, 3.2, 1.2}}});
  }

  /** Parallel fibers along x through y, z in {4, 5, 6} x scale, x from 2 to 9 x scale. */
  vorn::FiberBundle::Pointer Rod(double scale)
  {
    std::vector<Fiber> fibers;
    // Nine fibers of eight points each, neighbours one scale unit apart. On a grid whose spacing
    // equals the scale, the points fall on voxel centres.
    for (int y = 4; y <= 6; ++y)
      for (int z = 4; z <= 6; ++z)
      {
        Fiber fiber;
        for (int x = 2; x <= 9; ++x)
          fiber.push_back({x * scale, y * scale, z * scale});
        fibers.push_back(fiber);
      }
    return Bundle(fibers);
  }

  vorn::Image::Pointer Reference(unsigned int n, double spacing, double originValue = 0)
  {
    auto itkImage = FloatImage::New();
    FloatImage::SizeType size = {{n, n, n}};
    itkImage->SetRegions(size);
    itkImage->SetSpacing(spacing);
    // The origin is the centre of the first voxel, so 12 voxels of spacing 1 at origin 0 reach
    // from -0.5 to 11.5 and enclose the whole rod of scale 1.
    const double origin[3] = {originValue, originValue, originValue};
    itkImage->SetOrigin(origin);
    itkImage->Allocate();
    // A non-zero value everywhere lets the same image serve as a mask that covers its full grid.
    itkImage->FillBuffer(3);
    vorn::Image::Pointer image;
    vorn::CastToVornImage(itkImage.GetPointer(), image);
    return image;
  }

  // Takes a plain pointer, so a freshly derived object passed in directly lives until the
  // conversion has returned. The result is a null pointer if the data is no image.
  template <class TImage>
  typename TImage::Pointer AsItk(vorn::BaseData *data)
  {
    auto *image = dynamic_cast<vorn::Image *>(data);
    // A fatal assertion may only be used in functions that return void, so the failure is recorded
    // here and the null case handled below.
    EXPECT_NE(nullptr, image);
    typename TImage::Pointer itkImage;
    if (image != nullptr)
      vorn::CastToItkImage(image, itkImage);
    return itkImage;
  }

  template <class TImage>
  double Sum(TImage *image)
  {
    double sum = 0;
    for (itk::ImageRegionConstIteratorWithIndex<TImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      sum += it.Get();
    return sum;
  }

  template <class TImage>
  double Max(TImage *image)
  {
    double max = -1e300;
    // The template argument is spelled out because the pixel type differs from double and std::max
    // could not deduce one common type.
    for (itk::ImageRegionConstIteratorWithIndex<TImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      max = std::max<double>(max, it.Get());
    return max;
  }

  // An absent property yields a marker text, so a comparison fails with a readable message, and a
  // test can also ask for the absence itself.
  std::string Property(const vorn::Label *label, const vorn::DICOMTagPath &path)
  {
    const vorn::BaseProperty *property = label->GetProperty(vorn::DICOMTagPathToPropertyName(path));
    return property == nullptr ? std::string("<none>") : property->GetValueAsString();
  }
} // namespace

TEST(FiberQuantificationRecipes, EachKindHasItsSuffixAndDataType)
{
  using Check = std::function<bool(vorn::BaseData *)>;
  auto image = [](const vorn::PixelType &type)
  {
    return Check(
      [type](vorn::BaseData *data)
      {
        // A segmentation passes the cast to an image as well, so it has to be excluded by a cast
        // of its own; otherwise the envelope row could not tell a plain binary image from a
        // segmentation.
        auto *image = dynamic_cast<vorn::Image *>(data);
        return image != nullptr && dynamic_cast<vorn::LabelSetImage *>(data) == nullptr && image->GetDimension() == 3 &&
               image->GetPixelType() == type;
      });
  };
  const Check pointSet = [](vorn::BaseData *data) { return dynamic_cast<vorn::PointSet *>(data) != nullptr; };
  // The suffix alone does not identify a kind: 0 and 1 share one, 4 and 5 share one although the
  // first is an image and the second a point set, and 3 has none. The number and the data type are
  // therefore checked together.
  const struct
  {
    int kind;
    const char *suffix;
    Check check;
  } cases[] = {
    {0, "_TDI", image(vorn::MakePixelType<FloatImage>(1))},
    {1, "_TDI", image(vorn::MakePixelType<FloatImage>(1))},
    {2, "_envelope", image(vorn::MakePixelType<UcharImage>(1))},
    {3, "", image(vorn::MakePixelType<itk::Image<itk::RGBAPixel<unsigned char>, 3>>(4))},
    {4, "_fiber_endings", image(vorn::MakePixelType<itk::Image<unsigned int, 3>>(1))},
    {5, "_fiber_endings", pointSet},
    {6, "_distance_map", image(vorn::MakePixelType<FloatImage>(1))},
    {7, "_skeleton", image(vorn::MakePixelType<UcharImage>(1))},
    {8, "_visitations", image(vorn::MakePixelType<FloatImage>(1))},
    {9, "_fiber_points", pointSet},
  };
  auto bundle = ShortFibers();
  for (const auto &c : cases)
  {
    EXPECT_EQ(c.suffix, vorn::FiberDerivedSuffix(c.kind)) << c.kind;
    // No reference is passed, so image kinds take their grid from the tractogram and the envelope
    // stays a plain image.
    vorn::BaseData::Pointer data = vorn::DeriveFromTractogram(bundle, c.kind, 1.0f, nullptr, "fib");
    ASSERT_TRUE(data.IsNotNull()) << c.kind;
    EXPECT_TRUE(c.check(data)) << c.kind << " " << data->GetNameOfClass();
  }
  // Kinds on either side of 0 to 9 yield a null pointer instead of an exception, so callers have
  // to test the result.
  EXPECT_TRUE(vorn::DeriveFromTractogram(bundle, 10, 1.0f, nullptr, "fib").IsNull());
  EXPECT_TRUE(vorn::DeriveFromTractogram(bundle, -1, 1.0f, nullptr, "fib").IsNull());
  EXPECT_EQ("", vorn::FiberDerivedSuffix(10));
}

TEST(FiberQuantificationRecipes, ReferenceGridAndUpsampling)
{
  auto bundle = Rod(1.0);
  auto reference = Reference(12, 1.0);
  // The factor refines the reference grid and keeps its extent: 12 voxels of 1.0 become 24 of 0.5.
  auto onReference = AsItk<FloatImage>(vorn::DeriveFromTractogram(bundle, 0, 2.0f, reference, "rod"));
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(24u, onReference->GetLargestPossibleRegion().GetSize()[i]);
    EXPECT_DOUBLE_EQ(0.5, onReference->GetSpacing()[i]);
  }
  // Without a reference the grid comes from the tractogram, refined as well.
  auto coarse = AsItk<FloatImage>(vorn::DeriveFromTractogram(bundle, 0, 1.0f, nullptr, "rod"));
  auto fine = AsItk<FloatImage>(vorn::DeriveFromTractogram(bundle, 0, 2.0f, nullptr, "rod"));
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_DOUBLE_EQ(coarse->GetSpacing()[i] / 2, fine->GetSpacing()[i]);
    // Twelve is the size of the reference used above, so a different count shows that this grid
    // was taken from elsewhere.
    EXPECT_NE(12u, coarse->GetLargestPossibleRegion().GetSize()[i]);
  }
}

TEST(FiberQuantificationRecipes, RawAndNormalisedDensity)
{
  // Two fibers on one line: the voxels they share hold twice the length.
  auto bundle = Bundle({{{1, 1, 1}, {6, 1, 1}}, {{1, 1, 1}, {6, 1, 1}}, {{1, 3, 1}, {6, 3, 1}}});
  // At spacing 1 the lines at y = 1 and y = 3 fall into different voxel rows, so the doubled row
  // sets the maximum and the single one stays below it.
  auto reference = Reference(8, 1.0);
  auto raw = AsItk<FloatImage>(vorn::DeriveFromTractogram(bundle, 0, 1.0f, reference, "b"));
  auto normalised = AsItk<FloatImage>(vorn::DeriveFromTractogram(bundle, 1, 1.0f, reference, "b"));
  const double max = Max(raw.GetPointer());
  EXPECT_GT(max, 1.0);
  EXPECT_FLOAT_EQ(1.0f, static_cast<float>(Max(normalised.GetPointer())));
  // Normalising divides every voxel by the one maximum, so the sums must have the same ratio. This
  // catches a version that only clips at 1, which the check of the maximum alone would let
  // through.
  EXPECT_NEAR(Sum(raw.GetPointer()) / max, Sum(normalised.GetPointer()), 1e-3);
  auto visits = AsItk<FloatImage>(vorn::DeriveFromTractogram(bundle, 8, 1.0f, reference, "b"));
  // Two fibers pass through the same voxels, so at least one voxel has to count two visits.
  EXPECT_GE(Max(visits.GetPointer()), 2.0);
}

TEST(FiberQuantificationRecipes, EndingsPointSetAndImageCountTheSameEnds)
{
  auto bundle = ShortFibers();
  auto endings = dynamic_cast<vorn::PointSet *>(vorn::DeriveFromTractogram(bundle, 5, 1.0f, nullptr, "b").GetPointer());
  ASSERT_NE(nullptr, endings);
  EXPECT_EQ(5, endings->GetSize(0));
  // Ids from 0, the two-point fiber with both ends.
  for (int id = 0; id < 5; ++id)
    EXPECT_TRUE(endings->IndexExists(id, 0)) << id;
  EXPECT_NEAR(5.2, endings->GetPoint(2)[0], 1e-6);
  auto reference = Reference(8, 1.0);
  auto image =
    AsItk<itk::Image<unsigned int, 3>>(vorn::DeriveFromTractogram(bundle, 4, 1.0f, reference, "b").GetPointer());
  // Each end adds one to its voxel, so the sum over the image is the number of ends, wherever they
  // lie on the grid.
  EXPECT_EQ(5.0, Sum(image.GetPointer()));

  auto points = dynamic_cast<vorn::PointSet *>(vorn::DeriveFromTractogram(bundle, 9, 1.0f, nullptr, "b").GetPointer());
  ASSERT_NE(nullptr, points);
  EXPECT_EQ(6, points->GetSize(0));

  auto empty = vorn::FiberBundle::New();
  for (int kind : {5, 9})
  {
    auto set = dynamic_cast<vorn::PointSet *>(vorn::DeriveFromTractogram(empty, kind, 1.0f, nullptr, "e").GetPointer());
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(0, set->GetSize(0));
  }
}

TEST(FiberQuantificationRecipes, DistanceMapIsSignedAndInMillimetres)
{
  auto small = AsItk<FloatImage>(vorn::DeriveFromTractogram(Rod(1.0), 6, 1.0f, Reference(12, 1.0), "rod"));
  // Rod and voxel size are doubled together, so both images show the same voxels and an index
  // means the same place in each. Only distances measured in millimetres double; distances in
  // voxels would come out equal.
  auto large = AsItk<FloatImage>(vorn::DeriveFromTractogram(Rod(2.0), 6, 1.0f, Reference(12, 2.0), "rod"));
  const itk::Index<3> inside = {{5, 5, 5}};
  // This voxel is 4 below the lowest fibers at z = 4. The far one is 2, 5 and 5 voxels away along
  // x, y and z, about 7.3 in all, so its value must be more negative.
  const itk::Index<3> outside = {{5, 5, 0}};
  const itk::Index<3> far = {{0, 11, 11}};
  // The sign is positive inside the bundle and negative outside, which is the reverse of what some
  // distance filters deliver.
  EXPECT_GT(small->GetPixel(inside), 0.0f);
  EXPECT_LT(small->GetPixel(outside), 0.0f);
  EXPECT_LT(small->GetPixel(far), small->GetPixel(outside));
  for (const auto &index : {inside, outside, far})
    EXPECT_NEAR(2.0 * small->GetPixel(index), large->GetPixel(index), 1e-4) << index;
}

TEST(FiberQuantificationRecipes, SkeletonLiesInsideTheEnvelope)
{
  auto reference = Reference(12, 1.0);
  auto skeleton = AsItk<UcharImage>(vorn::DeriveFromTractogram(Rod(1.0), 7, 1.0f, reference, "rod"));
  // The envelope on the same grid (a segmentation with a reference; its voxels are the labels).
  auto envelope = AsItk<UcharImage>(vorn::DeriveFromTractogram(Rod(1.0), 2, 1.0f, reference, "rod"));
  unsigned int skeletonVoxels = 0;
  for (itk::ImageRegionConstIteratorWithIndex<UcharImage> it(skeleton, skeleton->GetLargestPossibleRegion());
       !it.IsAtEnd();
       ++it)
  {
    if (it.Get() == 0)
      continue;
    ++skeletonVoxels;
    // The same index means the same place only because both images were derived on one reference
    // with the same factor.
    EXPECT_EQ(1, envelope->GetPixel(it.GetIndex())) << it.GetIndex();
  }
  // An empty skeleton would pass the loop above without a single check, so at least one voxel is
  // demanded.
  EXPECT_GT(skeletonVoxels, 0u);
  // The envelope holds only 0 and 1 here, so its sum is its voxel count. The skeleton has to be
  // strictly smaller, otherwise nothing was thinned.
  EXPECT_LT(skeletonVoxels, Sum(envelope.GetPointer()));
}

TEST(FiberQuantificationRecipes, EnvelopeBecomesASegmentationOnlyWithAReference)
{
  auto plain = vorn::DeriveFromTractogram(Rod(1.0), 2, 1.0f, nullptr, "rod");
  EXPECT_EQ(nullptr, dynamic_cast<vorn::LabelSetImage *>(plain.GetPointer()));
  EXPECT_NE(nullptr, dynamic_cast<vorn::Image *>(plain.GetPointer()));

  auto data = vorn::DeriveFromTractogram(Rod(1.0), 2, 1.0f, Reference(12, 1.0), "My Rod");
  auto *segmentation = dynamic_cast<vorn::LabelSetImage *>(data.GetPointer());
  ASSERT_NE(nullptr, segmentation);
  ASSERT_EQ(1u, segmentation->GetLabels().size());
  vorn::Label *label = segmentation->GetActiveLabel();
  ASSERT_NE(nullptr, label);
  EXPECT_EQ(1, label->GetValue());
  // The label name is fixed, while the name passed in ends up as the meaning of the segment type
  // below.
  EXPECT_EQ("Tractogram", label->GetName());
  using C = vorn::DICOMSegmentationConstants;
  EXPECT_EQ("T-D000A", Property(label, C::SEGMENT_CATEGORY_CODE_VALUE_PATH()));
  EXPECT_EQ("SRT", Property(label, C::SEGMENT_CATEGORY_CODE_SCHEME_PATH()));
  EXPECT_EQ("Anatomical Structure", Property(label, C::SEGMENT_CATEGORY_CODE_MEANING_PATH()));
  EXPECT_EQ("DUMMY", Property(label, C::SEGMENT_TYPE_CODE_VALUE_PATH()));
  EXPECT_EQ("SRT", Property(label, C::SEGMENT_TYPE_CODE_SCHEME_PATH()));
  EXPECT_EQ("My Rod", Property(label, C::SEGMENT_TYPE_CODE_MEANING_PATH()));
  // The six codes checked above are the whole list, so a property added to the recipe has to be
  // added here as well.
  EXPECT_EQ(6u, label->GetPropertyList()->GetMap()->size());
  EXPECT_EQ(12u, segmentation->GetDimension(0));

  // A tractogram beside the reference leaves no voxel 1: the binary image is kept.
  auto outside = vorn::DeriveFromTractogram(Rod(1.0), 2, 1.0f, Reference(4, 1.0, 100.0), "rod");
  ASSERT_TRUE(outside.IsNotNull());
  EXPECT_EQ(nullptr, dynamic_cast<vorn::LabelSetImage *>(outside.GetPointer()));
  // The caller still gets an image, filled with zeros, and not a null pointer.
  EXPECT_EQ(0.0, Sum(AsItk<UcharImage>(outside).GetPointer()));
}

TEST(FiberQuantificationRecipes, DirectionsAndTheirCosine)
{
  // Exact equality works because the cosine is taken in double precision and narrowed once at the
  // end. At 90 degrees the rounded pi leaves a tiny remainder, so that check needs a tolerance.
  EXPECT_EQ(static_cast<float>(std::cos(30.0 * 3.141592653589793 / 180.0)), vorn::FiberDirectionCosine(30));
  EXPECT_EQ(1.0f, vorn::FiberDirectionCosine(0));
  EXPECT_NEAR(0.0f, vorn::FiberDirectionCosine(90), 1e-7);

  vorn::FiberDirectionSettings settings;
  // The image with the number of directions per voxel is an extra result that has to be asked for.
  settings.numDirectionsImage = true;
  const vorn::FiberDirections directions = vorn::ExtractFiberDirections(Rod(1.0), Reference(12, 1.0), settings);
  ASSERT_TRUE(directions.numDirections.IsNotNull());
  ASSERT_NE(nullptr, dynamic_cast<vorn::PeakImage *>(directions.directions.GetPointer()));
  // The fourth axis holds the peak components one after another, x, y and z for each possible
  // peak, so its length is three times the allowed number of directions.
  EXPECT_EQ(4u, directions.directions->GetDimension());
  EXPECT_EQ(12u, directions.directions->GetDimension(0)); // the mask's grid
  EXPECT_EQ(9u, directions.directions->GetDimension(3));  // three peaks of three values
  auto count = AsItk<UcharImage>(directions.numDirections);
  // All nine fibers run along x, so a voxel in the middle of the rod must end up with one
  // direction, however many fibers cross it.
  EXPECT_EQ(1, count->GetPixel({{5, 5, 5}}));

  settings.maxDirections = 0;
  EXPECT_ANY_THROW(vorn::ExtractFiberDirections(Rod(1.0), nullptr, settings));
}

TEST(FiberQuantificationRecipes, LookupTableChoices)
{
  // The valid choices are 0 to 7; any other index tried here, negative or too large, falls back to
  // the table of choice 0.
  const std::pair<int, vorn::LookupTable::LookupTableType> cases[] = {
    {0, vorn::LookupTable::JET},      {1, vorn::LookupTable::HOT_IRON}, {2, vorn::LookupTable::PLASMA},
    {3, vorn::LookupTable::INFERNO},  {4, vorn::LookupTable::VIRIDIS},  {5, vorn::LookupTable::MAGMA},
    {6, vorn::LookupTable::GRAYSCALE}, {7, vorn::LookupTable::MULTILABEL}, {8, vorn::LookupTable::JET},
    {-1, vorn::LookupTable::JET},     {42, vorn::LookupTable::JET}};
  for (const auto &c : cases)
    EXPECT_EQ(c.second, vorn::LookupTableTypeForIndex(c.first)) << c.first;
  // The index is a position in a list and not the enum value: 0 stands for 3, 6 for 0 and 7 for
  // 11. Casting one to the other would pick the wrong table, and renumbering the enum would break
  // these checks.
  EXPECT_EQ(3, vorn::LookupTableTypeForIndex(0));
  EXPECT_EQ(0, vorn::LookupTableTypeForIndex(6));
  EXPECT_EQ(11, vorn::LookupTableTypeForIndex(7));
}

TEST(DICOMSegmentationPropertyHelper, SegmentAndImagePropertiesFromPresets)
{
  vorn::ScopedTemporaryDirectory folder;
  const std::string presets = folder.GetPath() + "/presets.txt";
  {
    std::ofstream file(presets);
    // Fields are separated by tabs: the kind of entry, the structure name, then value, scheme and
    // meaning of the code. A type line may add the same three for a modifier. The two tabs in a
    // row leave the scheme of the last entry empty.
    file << "# test presets\n"
            "category\tLiver\tT-D000A\tSRT\tAnatomical Structure\n"
            "type\tLiver\tT-62000\tSRT\tLiver\tG-A100\tSRT\tRight\n"
            "category\tHalf\tC1\t\tCategory without scheme\n";
  }
  // The path belongs to the class and not to an object, so it reaches the presets the helper loads
  // on its own, and it would stay in force for later tests.
  vorn::AnatomicalStructureColorPresets::SetPresetFile(presets);

  // Label values 1 (Liver), 12 (no preset), 3 ("Half": an empty code is not written).
  auto labels = itk::Image<unsigned short, 3>::New();
  itk::Image<unsigned short, 3>::SizeType size = {{4, 4, 4}};
  labels->SetRegions(size);
  labels->Allocate();
  // The background value 0 does not become a label, which is why three labels are expected from
  // the four values in the image.
  labels->FillBuffer(0);
  labels->SetPixel({{0, 0, 0}}, 1);
  labels->SetPixel({{1, 0, 0}}, 12);
  labels->SetPixel({{2, 0, 0}}, 3);
  vorn::Image::Pointer labelImage;
  vorn::CastToVornImage(labels.GetPointer(), labelImage);
  auto segmentation = vorn::LabelSetImage::New();
  segmentation->InitializeByLabeledImage(labelImage);
  ASSERT_EQ(3u, segmentation->GetLabels().size());
  // Presets are found by the name of the label, so the names have to be set before the properties
  // are derived.
  segmentation->GetLabel(1)->SetName("Liver");
  segmentation->GetLabel(12)->SetName("Unknown structure");
  segmentation->GetLabel(3)->SetName("Half");

  vorn::DICOMSegmentationPropertyHelper::DeriveDICOMSegmentationProperties(segmentation);
  vorn::AnatomicalStructureColorPresets::SetPresetFile("");

  using C = vorn::DICOMSegmentationConstants;
  const vorn::Label *liver = segmentation->GetLabel(1);
  // Four groups of three: number, label and algorithm type, then value, scheme and meaning for
  // each of category, type and modifier.
  EXPECT_EQ(12u, liver->GetPropertyList()->GetMap()->size());
  EXPECT_EQ("1", Property(liver, C::SEGMENT_NUMBER_PATH()));
  EXPECT_EQ("Liver", Property(liver, C::SEGMENT_LABEL_PATH()));
  EXPECT_EQ("SEMIAUTOMATIC", Property(liver, C::SEGMENT_ALGORITHM_TYPE_PATH()));
  EXPECT_EQ("T-D000A", Property(liver, C::SEGMENT_CATEGORY_CODE_VALUE_PATH()));
  EXPECT_EQ("Anatomical Structure", Property(liver, C::SEGMENT_CATEGORY_CODE_MEANING_PATH()));
  EXPECT_EQ("T-62000", Property(liver, C::SEGMENT_TYPE_CODE_VALUE_PATH()));
  EXPECT_EQ("Liver", Property(liver, C::SEGMENT_TYPE_CODE_MEANING_PATH()));
  EXPECT_EQ("G-A100", Property(liver, C::SEGMENT_MODIFIER_CODE_VALUE_PATH()));
  EXPECT_EQ("SRT", Property(liver, C::SEGMENT_MODIFIER_CODE_SCHEME_PATH()));
  EXPECT_EQ("Right", Property(liver, C::SEGMENT_MODIFIER_CODE_MEANING_PATH()));

  const vorn::Label *unknown = segmentation->GetLabel(12);
  EXPECT_EQ(3u, unknown->GetPropertyList()->GetMap()->size());
  // The segment number is the label value written as text; a running number could not reach 12
  // with three labels.
  EXPECT_EQ("12", Property(unknown, C::SEGMENT_NUMBER_PATH()));
  EXPECT_EQ("Unknown structure", Property(unknown, C::SEGMENT_LABEL_PATH()));
  EXPECT_EQ("SEMIAUTOMATIC", Property(unknown, C::SEGMENT_ALGORITHM_TYPE_PATH()));

  const vorn::Label *half = segmentation->GetLabel(3);
  // The three basic properties plus value and meaning of the category. Leaving out the empty
  // scheme does not suppress the rest of the group.
  EXPECT_EQ(5u, half->GetPropertyList()->GetMap()->size());
  EXPECT_EQ("<none>", Property(half, C::SEGMENT_CATEGORY_CODE_SCHEME_PATH()));

  // These properties sit on the segmentation itself and not on its labels. In the names, group and
  // element are written as four hexadecimal digits, with capitals as in 103E.
  const struct
  {
    unsigned int group, element;
    const char *name, *value;
  } image[] = {{0x0008, 0x0060, "DICOM.0008.0060", "SEG"},
               {0x0008, 0x103E, "DICOM.0008.103E", "Vorn Segmentation"},
               {0x0070, 0x0084, "DICOM.0070.0084", "Vorn"},
               {0x0012, 0x0071, "DICOM.0012.0071", "Session 1"},
               {0x0012, 0x0050, "DICOM.0012.0050", "0"},
               {0x0012, 0x0060, "DICOM.0012.0060", "Unknown"}};
  for (const auto &entry : image)
  {
    EXPECT_EQ(entry.name, vorn::GeneratePropertyNameForDICOMTag(entry.group, entry.element));
    const vorn::BaseProperty *property = segmentation->GetPropertyList()->GetProperty(entry.name);
    // The property is dereferenced further down, so a missing one has to end the test here.
    ASSERT_NE(nullptr, property) << entry.name;
    EXPECT_NE(nullptr, dynamic_cast<const vorn::TemporoSpatialStringProperty *>(property));
    EXPECT_EQ(entry.value, property->GetValueAsString()) << entry.name;
  }
  // The star in brackets stands for any item of the segment sequence, so one name serves every
  // label.
  EXPECT_EQ("DICOM.0062.0002.[*].0062.0004", vorn::DICOMTagPathToPropertyName(C::SEGMENT_NUMBER_PATH()));
}

TEST(DICOMSegmentationPropertyHelper, BuiltInAndBrokenPresets)
{
  auto presets = vorn::AnatomicalStructureColorPresets::New();
  presets->LoadPreset();
  ASSERT_EQ(1u, presets->GetTypePresets().count("Liver"));
  EXPECT_EQ("T-62000", presets->GetTypePresets().at("Liver").codeValue);

  vorn::ScopedTemporaryDirectory folder;
  const std::string broken = folder.GetPath() + "/broken.txt";
  // The unnamed stream is destroyed at the end of the statement, which writes and closes the file
  // before the presets are loaded from it.
  std::ofstream(broken) << "category\tLiver\tonly two\n";
  vorn::AnatomicalStructureColorPresets::SetPresetFile(broken);
  try
  {
    // The exception is caught by hand because its text matters: it has to name the file and the
    // line. The entry has three fields, where the category lines of the test above have five.
    presets->LoadPreset();
    ADD_FAILURE() << "no exception";
  }
  catch (const std::exception &e)
  {
    EXPECT_NE(std::string::npos, std::string(e.what()).find(broken + ", line 1")) << e.what();
  }
  vorn::AnatomicalStructureColorPresets::SetPresetFile(folder.GetPath() + "/missing.txt");
  EXPECT_ANY_THROW(presets->LoadPreset());
  vorn::AnatomicalStructureColorPresets::SetPresetFile("");
  // No load has succeeded since the first one, so this entry can only come from there: a failing
  // load must leave the presets already held untouched.
  EXPECT_EQ(1u, presets->GetTypePresets().count("Liver")); // kept after the failures
}
