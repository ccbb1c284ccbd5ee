#include "vornOdfMapperTestFixtures.h"

#include "itkOrientationDistributionFunction.h"
#include "itkShToOdfImageFilter.h"
#include "vornCompositeMapper.h"
#include "vornFloatProperty.h"
#include "vornIntProperty.h"
#include "vornOdfImage.h"
#include "vornOdfNormalizationMethodProperty.h"
#include "vornOdfScaleByProperty.h"
#include "vornOdfVtkMapper2D.h"
#include "vornShImage.h"
#include "vornStandaloneDataStorage.h"
#include "vornTensorImage.h"
#include "vornTestObliqueGeometry.h"
#include "vornTestCaptureItkWarnings.h"
#include "vornTestCaptureStdout.h"
#include "vtkOdfSource.h"

#include <vnl/algo/vnl_svd.h>
#include <vnl/algo/vnl_symmetric_eigensystem.h>

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkAppendPolyData.h>
#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <set>
#include <cmath>
#include <string>
#include <vector>

namespace
{
  using namespace vorn::testing::odf;
  using Mapper = vorn::OdfVtkMapper2D<float, 252>;
  using OdfType = itk::OrientationDistributionFunction<float, 252>;

  vtkPolyData *Glyphs(Mapper *mapper, vorn::BaseRenderer *renderer, int index = 0)
  {
    return mapper->GetLocalStorage(renderer)->m_GlyphAppenders[index]->GetOutput();
  }

  vtkIdType GlyphCount(Mapper *mapper, vorn::BaseRenderer *renderer, int index = 0)
  {
    return Glyphs(mapper, renderer, index)->GetNumberOfPoints() / 252;
  }

  itk::ModifiedTimeType SliceTime(Mapper *mapper, vorn::BaseRenderer *renderer)
  {
    return mapper->GetLocalStorage(renderer)->m_SliceUpdateTime.GetMTime();
  }

  struct Scene
  {
    vorn::DataNode::Pointer node;
    Mapper::Pointer mapper;
    vorn::BaseRenderer::Pointer renderer;
  };

  Scene Show(vorn::BaseData *data, const char *view = "stdmulti.widget0",
             vorn::AnatomicalPlane plane = vorn::AnatomicalPlane::Axial)
  {
    Scene scene;
    scene.node = NodeOf<Mapper>(data);
    scene.node->SetBoolProperty("VisibleOdfs_T", true);
    scene.node->SetBoolProperty("VisibleOdfs_S", true);
    scene.node->SetBoolProperty("VisibleOdfs_C", true);
    scene.node->SetIntProperty("ShowMaxNumber", 100000);
    scene.node->SetBoolProperty("DiffusionCore.Rendering.OdfVtkMapper.RandomModeBit", false);
    scene.mapper = Mapper::New();
    scene.mapper->SetDataNode(scene.node);
    scene.renderer = ViewOf(data, view, plane);
    return scene;
  }

  /** The scene as the workbench shows it: the view of that plane (by its
   *  renderer name) through the middle of the world-aligned box around the
   *  data. */
  Scene ShowInTheWorldBox(vorn::BaseData *data, vorn::AnatomicalPlane plane)
  {
    const char *view = plane == vorn::AnatomicalPlane::Axial      ? "stdmulti.widget0"
                       : plane == vorn::AnatomicalPlane::Sagittal ? "stdmulti.widget1"
                                                                  : "stdmulti.widget2";
    Scene scene = Show(data, view, plane);
    auto storage = vorn::StandaloneDataStorage::New();
    storage->Add(scene.node);
    vorn::SliceNavigationController *navigation = scene.renderer->GetSliceNavigationController();
    navigation->SetInputWorldTimeGeometry(storage->ComputeBoundingGeometry3D(nullptr, "visible"));
    navigation->Update();
    navigation->GetStepper()->SetPos(navigation->GetStepper()->GetSteps() / 2);
    return scene;
  }

  // The one glyph's points relative to its centre, along each ODF direction.
  std::vector<double> Radii(vtkPolyData *glyphs, const double centre[3])
  {
    const auto &directions = *OdfType::InitializeDirections();
    std::vector<double> radii;
    for (vtkIdType i = 0; i < glyphs->GetNumberOfPoints() && i < 252; ++i)
    {
      double p[3];
      glyphs->GetPoint(i, p);
      radii.push_back((p[0] - centre[0]) * directions(0, i) + (p[1] - centre[1]) * directions(1, i) +
                      (p[2] - centre[2]) * directions(2, i));
    }
    return radii;
  }

  void Normalise(std::vector<double> &values)
  {
    double max = -1e300;
    for (double v : values)
      max = std::max(max, v);
    for (double &v : values)
      v /= max;
  }

  void ExpectSameShape(const std::vector<double> &radii, std::vector<double> expected, double scale)
  {
    ASSERT_EQ(radii.size(), 252u);
    Normalise(expected);
    for (std::size_t d = 0; d < 252; ++d)
      EXPECT_NEAR(radii[d], expected[d] * scale, 1e-4) << "direction " << d;
  }

  // One voxel at world (1, 2, 3), "Normalization" Maximum, "ScaleBy" None,
  // "Scaling" 1, spacing 2: radius = value / max * 1 * 2 * 0.5.
  template <class TModel, class TPixel>
  std::vector<double> GlyphOfOneVoxel(const TPixel &pixel, const std::function<void(TModel *)> &prepare = nullptr)
  {
    auto image = Model<TModel, TPixel>({{1, 1, 1}}, {{2, 2, 2}}, [&](auto &) { return pixel; });
    if (prepare)
      prepare(image);
    Scene scene = Show(image);
    auto scaleBy = vorn::OdfScaleByProperty::New();
    scaleBy->SetScaleByNothing();
    scene.node->SetProperty("ScaleBy", scaleBy);
    scene.node->SetFloatProperty("Scaling", 1.0f);
    scene.node->SetBoolProperty("DiffusionCore.Rendering.OdfVtkMapper.SwitchTensorView", false);
    scene.mapper->Update(scene.renderer);
    const double centre[3] = {1, 2, 3};
    return Radii(Glyphs(scene.mapper, scene.renderer), centre);
  }

  std::vector<double> ShToOdf(const itk::Vector<float, 15> &coefficients, vorn::ShConvention::SH_CONVENTION convention)
  {
    using Filter = itk::ShToOdfImageFilter<float, 4>;
    auto image = Filter::InputImageType::New();
    image->SetRegions(Filter::InputImageType::RegionType(Filter::InputImageType::SizeType{{1, 1, 1}}));
    image->Allocate();
    image->FillBuffer(coefficients);
    auto filter = Filter::New();
    filter->SetInput(image);
    filter->SetToolkit(convention);
    filter->Update();
    const auto odf = filter->GetOutput()->GetPixel({{0, 0, 0}});
    return std::vector<double>(odf.Begin(), odf.End());
  }

  itk::Vector<float, 15> SomeOrder4Coefficients()
  {
    return Values<15>([](unsigned int i) { return i == 0 ? 1.0f : 0.1f * static_cast<float>(i % 5) - 0.15f; });
  }
} // namespace

TEST(OdfVtkMapper2D, ViewIndexByRendererName)
{
  auto mapper = Mapper::New();
  struct Case
  {
    const char *name;
    int index;
  };
  for (const Case &c : {Case{"stdmulti.widget0", 0}, Case{"stdmulti.widget1", 1}, Case{"stdmulti.widget2", 2},
                        Case{"stdmulti.widget3", 0}, Case{"unnamed", 0}})
    EXPECT_EQ(mapper->GetIndex(vorn::BaseRenderer::New(c.name)), c.index) << c.name;
  EXPECT_STREQ(mapper->GetNameOfClass(), "OdfVtkMapper2D");
  EXPECT_TRUE(mapper->IsLODEnabled(nullptr));

  // The 3-D window's renderer follows "VisibleOdfs_T".
  auto image = Model<vorn::OdfImage, itk::Vector<float, 252>>({{3, 3, 3}}, {{1, 1, 1}}, [](auto &) {
    return Values<252>([](unsigned int d) { return 1.0f + d % 3; });
  });
  Scene scene = Show(image, "stdmulti.widget3");
  scene.node->SetBoolProperty("VisibleOdfs_T", false);
  EXPECT_FALSE(scene.mapper->IsVisibleOdfs(scene.renderer));
  scene.node->SetBoolProperty("VisibleOdfs_T", true);
  scene.node->SetBoolProperty("VisibleOdfs_S", false);
  scene.node->SetBoolProperty("VisibleOdfs_C", false);
  EXPECT_TRUE(scene.mapper->IsVisibleOdfs(scene.renderer));
}

TEST(OdfVtkMapper2D, DefaultProperties)
{
  auto tensors = Model<vorn::TensorImage, Tensor>({{1, 1, 1}}, {{1, 1, 1}}, [](auto &) { return MakeTensor(1, 0, 0, 1, 0, 1); });
  auto odfs = Model<vorn::OdfImage, itk::Vector<float, 252>>({{1, 1, 1}}, {{1, 1, 1}}, [](auto &) {
    return Values<252>([](unsigned int) { return 1.0f; });
  });
  for (vorn::BaseData *data : {static_cast<vorn::BaseData *>(tensors), static_cast<vorn::BaseData *>(odfs)})
  {
    const bool tensor = data == tensors.GetPointer();
    auto node = vorn::DataNode::New();
    node->SetData(data);
    node->GetPropertyList()->Clear();
    Mapper::SetDefaultProperties(node);
    int showMax = 0;
    EXPECT_TRUE(node->GetIntProperty("ShowMaxNumber", showMax));
    EXPECT_EQ(showMax, 500);
    auto *normalization = dynamic_cast<vorn::OdfNormalizationMethodProperty *>(node->GetProperty("Normalization"));
    ASSERT_NE(normalization, nullptr);
    EXPECT_EQ(normalization->GetValueAsString(), "Maximum");
    auto *scaleBy = dynamic_cast<vorn::OdfScaleByProperty *>(node->GetProperty("ScaleBy"));
    ASSERT_NE(scaleBy, nullptr);
    EXPECT_EQ(scaleBy->GetValueAsString(), "GFA");
    float value = 0;
    node->GetFloatProperty("Scaling", value);
    EXPECT_EQ(value, tensor ? 3.0f : 1.5f);
    node->GetFloatProperty("IndexParam1", value);
    EXPECT_EQ(value, 2.0f);
    node->GetFloatProperty("IndexParam2", value);
    EXPECT_EQ(value, 1.0f);
    struct BoolDefault
    {
      const char *key;
      bool value;
    };
    for (const BoolDefault &b : {BoolDefault{"visible", true}, BoolDefault{"VisibleOdfs_T", false},
                                 BoolDefault{"VisibleOdfs_C", false}, BoolDefault{"VisibleOdfs_S", false},
                                 BoolDefault{"DoRefresh", true},
                                 BoolDefault{"DiffusionCore.Rendering.OdfVtkMapper.ColourisationModeBit", tensor},
                                 BoolDefault{"DiffusionCore.Rendering.OdfVtkMapper.SwitchTensorView", true},
                                 BoolDefault{"DiffusionCore.Rendering.OdfVtkMapper.RandomModeBit", true}})
    {
      bool flag = !b.value;
      EXPECT_TRUE(node->GetBoolProperty(b.key, flag)) << b.key;
      EXPECT_EQ(flag, b.value) << b.key;
    }
    int layer = 0;
    node->GetIntProperty("layer", layer);
    EXPECT_EQ(layer, 100);
  }
}

// When the glyphs are made again: table of changes.
TEST(OdfVtkMapper2D, ChangeDetection)
{
  auto image = Model<vorn::OdfImage, itk::Vector<float, 252>>({{4, 4, 3}}, {{1, 1, 1}}, [](auto &) {
    return Values<252>([](unsigned int d) { return 1.0f + d % 7; });
  });
  Scene scene = Show(image);
  auto *storage = scene.mapper->GetLocalStorage(scene.renderer);

  scene.mapper->Update(scene.renderer);
  itk::ModifiedTimeType last = SliceTime(scene.mapper, scene.renderer);
  ASSERT_NE(last, 0u);
  EXPECT_EQ(GlyphCount(scene.mapper, scene.renderer), 16);

  struct Case
  {
    const char *change;
    std::function<void()> apply;
    bool regenerates;
    bool visible;
  };
  vorn::Vector2D pan;
  pan[0] = 0.25;
  pan[1] = 0;
  const Case cases[] = {
    {"no change", [] {}, false, true},
    {"no change again", [] {}, false, true},
    {"pan", [&] { scene.renderer->MoveViewportMM(pan); }, true, true},
    {"zoom", [&] { scene.renderer->SetScaleFactorMMPerDisplayUnit(scene.renderer->GetScaleFactorMMPerDisplayUnit() * 0.5); }, true, true},
    {"node property", [&] { scene.node->SetFloatProperty("Scaling", 2.0f); }, true, true},
    {"renderer property", [&] { scene.node->SetIntProperty("some", 1, scene.renderer); }, true, true},
    {"slice", [&] { scene.renderer->GetSliceNavigationController()->GetStepper()->SetPos(0); }, true, true},
    {"visibility off", [&] { scene.node->SetBoolProperty("VisibleOdfs_T", false); }, true, false},
    {"visibility on", [&] { scene.node->SetBoolProperty("VisibleOdfs_T", true); }, true, true},
    {"no change after all", [] {}, false, true},
  };
  for (const Case &c : cases)
  {
    c.apply();
    scene.mapper->Update(scene.renderer);
    const itk::ModifiedTimeType now = SliceTime(scene.mapper, scene.renderer);
    EXPECT_EQ(now != last, c.regenerates) << c.change;
    EXPECT_EQ(storage->m_Actors[0]->GetVisibility() != 0, c.visible) << c.change;
    last = now;
  }

  // Through the composite mapper, whose image slice is made after the glyphs.
  auto composite = vorn::CompositeMapper::New();
  composite->SetDataNode(scene.node);
  composite->Update(scene.renderer);
  auto *odfMapper = composite->GetOdfMapper();
  const itk::ModifiedTimeType first = SliceTime(odfMapper, scene.renderer);
  composite->Update(scene.renderer);
  composite->GetVtkProp(scene.renderer);
  composite->Update(scene.renderer);
  EXPECT_EQ(SliceTime(odfMapper, scene.renderer), first) << "an unchanged view is made once";
}

// Scanners tilt their slices: under world-aligned views (the workbench's
// planes when several images share the scene) an oblique image is cut by the
// view plane, and its glyphs sit on that plane, drawn along world directions.
TEST(OdfVtkMapper2D, ObliqueImagesAreGlyphedOnTheViewPlaneAlongWorldDirections)
{
  // One lobe along a world direction in every voxel.
  double d[3] = {-0.80, -0.50, 0.33};
  const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (double &c : d)
    c /= n;
  const auto &directions = *OdfType::InitializeDirections();
  const auto lobe = Values<252>([&](unsigned int i) {
    const double c = directions(0, i) * d[0] + directions(1, i) * d[1] + directions(2, i) * d[2];
    return static_cast<float>(std::exp(-10 * (1 - c * c)));
  });
  const auto fill = [&](auto &) { return lobe; };
  const vorn::testing::GridDirection layout = vorn::testing::ObliquePermutedDirection();
  const auto axes = vorn::testing::AsItkDirection<itk::Matrix<double, 3, 3>>(layout);
  auto oblique = Model<vorn::OdfImage, itk::Vector<float, 252>>({{7, 6, 8}}, {{1, 1, 1}}, fill, &axes);

  for (auto plane : {vorn::AnatomicalPlane::Axial, vorn::AnatomicalPlane::Sagittal, vorn::AnatomicalPlane::Coronal})
  {
    SCOPED_TRACE(static_cast<int>(plane));
    Scene scene = ShowInTheWorldBox(oblique, plane);
    auto scaleBy = vorn::OdfScaleByProperty::New();
    scaleBy->SetScaleByNothing();
    scene.node->SetProperty("ScaleBy", scaleBy);
    scene.node->SetFloatProperty("Scaling", 1.0f);

    EXPECT_TRUE(scene.mapper->IsPlaneRotated(scene.renderer));
    EXPECT_TRUE(scene.mapper->IsVisibleOdfs(scene.renderer));
    scene.mapper->Update(scene.renderer);
    const int index = scene.mapper->GetIndex(scene.renderer);
    vtkPolyData *glyphs = Glyphs(scene.mapper, scene.renderer, index);
    const vtkIdType count = glyphs->GetNumberOfPoints() / 252;
    EXPECT_GT(count, 20);

    const vorn::PlaneGeometry *viewPlane = scene.renderer->GetCurrentWorldPlaneGeometry();
    ASSERT_NE(viewPlane, nullptr);
    vorn::Vector3D normal = viewPlane->GetNormal();
    normal.Normalize();
    const vorn::Point3D origin = viewPlane->GetOrigin();
    for (vtkIdType g = 0; g < count; ++g)
    {
      // The glyph of an antipodally symmetric ODF is centred on its mean point.
      double centre[3] = {0, 0, 0};
      for (vtkIdType i = 0; i < 252; ++i)
        for (int c = 0; c < 3; ++c)
          centre[c] += glyphs->GetPoint(252 * g + i)[c] / 252.0;
      double distance = 0;
      for (int c = 0; c < 3; ++c)
        distance += (centre[c] - origin[c]) * normal[c];
      ASSERT_NEAR(distance, 0.0, 1e-3) << "glyph " << g;
      if (g == 0)
      {
        auto one = vtkSmartPointer<vtkPolyData>::New();
        auto points = vtkSmartPointer<vtkPoints>::New();
        for (vtkIdType i = 0; i < 252; ++i)
          points->InsertNextPoint(glyphs->GetPoint(i));
        one->SetPoints(points);
        // radius = value / max * 1 (Scaling) * 1 (in-plane spacing) * 0.5, along each world direction
        ExpectSameShape(Radii(one, centre), std::vector<double>(lobe.Begin(), lobe.End()), 0.5);
      }
    }
  }
}

// Across an oblique image the view plane passes one voxel of each voxel column
// along the image axis nearest its normal: each such voxel in the visible part
// of the view gets one glyph, inside the voxel and on the plane, made of that
// voxel's own values (a checkerboard of lobes along world x and world y keeps
// its colours: nothing is mixed between voxels), and no two glyphs crowd
// together. Anisotropic voxels, two oblique layouts, all three views.
TEST(OdfVtkMapper2D, ObliqueCutGivesOneGlyphPerVoxelThePlanePasses)
{
  const auto &directions = *OdfType::InitializeDirections();
  const auto lobe = [&](int axis) {
    return Values<252>([&, axis](unsigned int i) {
      const double c = directions(axis, i);
      return static_cast<float>(std::exp(-10 * (1 - c * c)));
    });
  };
  const auto alongX = lobe(0), alongY = lobe(1);
  const auto fill = [&](const itk::Index<3> &i) { return (i[0] + i[1] + i[2]) % 2 == 0 ? alongX : alongY; };
  const Size size{{11, 9, 10}};
  const Spacing spacing{{1.0, 1.5, 1.2}};
  const double origin[3] = {1, 2, 3}; // the fixture's

  for (const vorn::testing::GridDirection &layout :
       {vorn::testing::TestGridDirections()[3], vorn::testing::ObliquePermutedDirection()})
  {
    const auto axes = vorn::testing::AsItkDirection<itk::Matrix<double, 3, 3>>(layout);
    auto image = Model<vorn::OdfImage, itk::Vector<float, 252>>(size, spacing, fill, &axes);
    for (auto plane : {vorn::AnatomicalPlane::Axial, vorn::AnatomicalPlane::Sagittal, vorn::AnatomicalPlane::Coronal})
    {
      SCOPED_TRACE(layout.name + " view " + std::to_string(static_cast<int>(plane)));
      Scene scene = ShowInTheWorldBox(image, plane);
      scene.node->SetBoolProperty("DiffusionCore.Rendering.OdfVtkMapper.ColourisationModeBit", true);
      ASSERT_TRUE(scene.mapper->IsPlaneRotated(scene.renderer));
      scene.mapper->Update(scene.renderer);
      vtkPolyData *glyphs = Glyphs(scene.mapper, scene.renderer, scene.mapper->GetIndex(scene.renderer));
      vtkDataArray *colours = glyphs->GetPointData()->GetArray("ODF_COLORS");
      ASSERT_NE(colours, nullptr);

      const vorn::PlaneGeometry *viewPlane = scene.renderer->GetCurrentWorldPlaneGeometry();
      vorn::Vector3D n = viewPlane->GetNormal();
      n.Normalize();
      const vorn::Point3D o = viewPlane->GetOrigin();
      // World position of a continuous voxel index, and back.
      const auto toWorld = [&](const double index[3], double world[3]) {
        for (int r = 0; r < 3; ++r)
        {
          world[r] = origin[r];
          for (int c = 0; c < 3; ++c)
            world[r] += layout.m[r][c] * spacing[c] * index[c];
        }
      };
      const auto toIndex = [&](const double world[3], double index[3]) {
        for (int c = 0; c < 3; ++c)
        {
          index[c] = 0;
          for (int r = 0; r < 3; ++r)
            index[c] += layout.m[r][c] * (world[r] - origin[r]);
          index[c] /= spacing[c];
        }
      };
      // The voxel axis nearest the normal; a voxel is passed when the plane
      // crosses its column within half a voxel of its centre.
      int a = 0;
      for (int c = 1; c < 3; ++c)
        if (std::abs(n[0] * layout.m[0][c] + n[1] * layout.m[1][c] + n[2] * layout.m[2][c]) >
            std::abs(n[0] * layout.m[0][a] + n[1] * layout.m[1][a] + n[2] * layout.m[2][a]))
          a = c;
      const double na = n[0] * layout.m[0][a] + n[1] * layout.m[1][a] + n[2] * layout.m[2][a];
      const auto along = [&](const double world[3]) { // from the plane to world, along axis a, in mm
        return ((world[0] - o[0]) * n[0] + (world[1] - o[1]) * n[1] + (world[2] - o[2]) * n[2]) / na;
      };
      // The visible part of the view, less a margin of the largest voxel.
      const Mapper::OdfDisplayGeometry g = scene.mapper->MeasureDisplayedGeometry(scene.renderer);
      double right[3], up[3];
      for (int c = 0; c < 3; ++c)
        right[c] = (g.center[c] - g.leftMiddle[c]) / g.halfWidth, up[c] = (g.topMiddle[c] - g.center[c]) / g.halfHeight;
      const auto deepInside = [&](const double world[3]) {
        double x = 0, y = 0;
        for (int c = 0; c < 3; ++c)
          x += (world[c] - g.center[c]) * right[c], y += (world[c] - g.center[c]) * up[c];
        return std::abs(x) < g.halfWidth - 1.5 && std::abs(y) < g.halfHeight - 1.5;
      };

      // Every glyph: on the plane, inside a voxel the plane passes, alone in it, with its colour.
      const vtkIdType count = glyphs->GetNumberOfPoints() / 252;
      std::vector<std::array<double, 3>> centres;
      std::vector<long> voxels;
      for (vtkIdType k = 0; k < count; ++k)
      {
        std::array<double, 3> centre{{0, 0, 0}};
        for (vtkIdType i = 0; i < 252; ++i)
          for (int c = 0; c < 3; ++c)
            centre[c] += glyphs->GetPoint(252 * k + i)[c] / 252.0;
        double index[3];
        toIndex(centre.data(), index);
        int voxel[3];
        for (int c = 0; c < 3; ++c)
        {
          voxel[c] = static_cast<int>(std::lround(index[c]));
          ASSERT_TRUE(voxel[c] >= 0 && voxel[c] < static_cast<int>(size[c])) << "glyph " << k << " outside the image";
        }
        const double middle[3] = {double(voxel[0]), double(voxel[1]), double(voxel[2])};
        double world[3];
        toWorld(middle, world);
        EXPECT_LE(std::abs(along(world)), 0.5 * spacing[a] + 1e-6) << "glyph " << k << " in a voxel the plane misses";
        EXPECT_NEAR((centre[0] - o[0]) * n[0] + (centre[1] - o[1]) * n[1] + (centre[2] - o[2]) * n[2], 0.0, 1e-3);
        const bool even = (voxel[0] + voxel[1] + voxel[2]) % 2 == 0;
        const double red = colours->GetComponent(252 * k, 0), green = colours->GetComponent(252 * k, 1);
        EXPECT_GT(even ? red : green, 200.0) << "glyph " << k << ": not its own voxel's value";
        EXPECT_LT(even ? green : red, 80.0) << "glyph " << k << ": not its own voxel's value";
        voxels.push_back(voxel[0] + 100L * (voxel[1] + 100L * voxel[2]));
        centres.push_back(centre);
      }
      std::vector<long> sorted = voxels;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "two glyphs in one voxel";
      double closest = 1e300;
      for (std::size_t i = 0; i < centres.size(); ++i)
        for (std::size_t j = i + 1; j < centres.size(); ++j)
        {
          double dd = 0;
          for (int c = 0; c < 3; ++c)
            dd += (centres[i][c] - centres[j][c]) * (centres[i][c] - centres[j][c]);
          closest = std::min(closest, std::sqrt(dd));
        }
      EXPECT_GE(closest, 0.5 * spacing[0]) << "glyphs crowd together";

      // Every voxel the plane passes, well inside the view, has its glyph.
      int expected = 0;
      for (unsigned int z = 0; z < size[2]; ++z)
        for (unsigned int y = 0; y < size[1]; ++y)
          for (unsigned int x = 0; x < size[0]; ++x)
          {
            const double middle[3] = {double(x), double(y), double(z)};
            double world[3];
            toWorld(middle, world);
            const double s = along(world);
            if (std::abs(s) >= 0.5 * spacing[a])
              continue;
            double crossing[3];
            for (int c = 0; c < 3; ++c)
              crossing[c] = world[c] - s * layout.m[c][a];
            if (!deepInside(crossing))
              continue;
            ++expected;
            EXPECT_NE(std::find(voxels.begin(), voxels.end(), long(x) + 100L * (y + 100L * z)), voxels.end())
              << "no glyph in voxel " << x << " " << y << " " << z;
          }
      EXPECT_GT(expected, 30);

      // Zoomed in: only what the view shows, and the cap still holds.
      if (plane != vorn::AnatomicalPlane::Axial)
        continue;
      scene.renderer->SetScaleFactorMMPerDisplayUnit(scene.renderer->GetScaleFactorMMPerDisplayUnit() * 0.5);
      scene.mapper->Update(scene.renderer);
      const Mapper::OdfDisplayGeometry zoomed = scene.mapper->MeasureDisplayedGeometry(scene.renderer);
      const vtkIdType shown = GlyphCount(scene.mapper, scene.renderer);
      EXPECT_GT(shown, 5);
      EXPECT_LT(shown, count);
      for (vtkIdType k = 0; k < shown; ++k)
      {
        double x = 0, y = 0;
        for (int c = 0; c < 3; ++c)
        {
          const double p = Glyphs(scene.mapper, scene.renderer)->GetPoint(252 * k)[c];
          x += (p - zoomed.center[c]) * right[c], y += (p - zoomed.center[c]) * up[c];
        }
        // A glyph's point lies within its glyph's reach (0.5 mm here) of its centre.
        EXPECT_LT(std::abs(x), zoomed.halfWidth + 0.6) << "glyph " << k;
        EXPECT_LT(std::abs(y), zoomed.halfHeight + 0.6) << "glyph " << k;
      }
      scene.node->SetIntProperty("ShowMaxNumber", 5);
      scene.mapper->Update(scene.renderer);
      EXPECT_EQ(GlyphCount(scene.mapper, scene.renderer), 5);
    }
  }
}

// One fibre stored in two layouts (identity and oblique, permuted, mirrored):
// in every view the same colour and glyphs along the same world direction,
// and the glyphs are drawn pressed onto the view plane just in front of the
// node's slice, so that one crossing the plane is not cut in half by it.
TEST(OdfVtkMapper2D, OneFibreInTwoLayoutsSameColourAndGlyphsDrawnWholeOverTheSlice)
{
  double d[3] = {-0.80, -0.50, 0.33};
  const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (double &c : d)
    c /= n;
  const double l1 = 1.7e-3, l2 = 0.3e-3;
  const auto t = [&](int i, int j) { return static_cast<float>((i == j ? l2 : 0.0) + (l1 - l2) * d[i] * d[j]); };
  const Tensor fibre = MakeTensor(t(0, 0), t(0, 1), t(0, 2), t(1, 1), t(1, 2), t(2, 2));
  const auto fill = [&](auto &) { return fibre; };
  const auto oblique = vorn::testing::AsItkDirection<itk::Matrix<double, 3, 3>>(vorn::testing::ObliquePermutedDirection());

  std::vector<unsigned char> colours;
  for (const itk::Matrix<double, 3, 3> *direction : {static_cast<const itk::Matrix<double, 3, 3> *>(nullptr), &oblique})
  {
    auto image = Model<vorn::TensorImage, Tensor>({{7, 6, 8}}, {{1, 1.5, 1}}, fill, direction);
    vtkImageData *rgba = image->GetVtkImageData(0, 0);
    for (int c = 0; c < 4; ++c)
      colours.push_back(static_cast<unsigned char>(rgba->GetPointData()->GetScalars()->GetComponent(0, c)));

    for (auto plane : {vorn::AnatomicalPlane::Axial, vorn::AnatomicalPlane::Sagittal, vorn::AnatomicalPlane::Coronal})
    {
      SCOPED_TRACE(std::string(direction ? "oblique " : "identity ") + std::to_string(static_cast<int>(plane)));
      Scene scene = ShowInTheWorldBox(image, plane);
      scene.mapper->Update(scene.renderer);
      const int index = scene.mapper->GetIndex(scene.renderer);
      vtkPolyData *glyphs = Glyphs(scene.mapper, scene.renderer, index);
      ASSERT_GT(glyphs->GetNumberOfPoints() / 252, 10);

      // The first glyph's long axis runs along the fibre, within 1 degree. A
      // tensor's glyph is its ellipsoid: q' A q = 1 for every point q about
      // the centre, and the long axis is the eigenvector of A's smallest
      // eigenvalue (A fitted to the points by least squares; any glyph that is
      // no such ellipsoid fails the residual). The longest of the 252 radii
      // alone lies on the nearest sampled direction, up to 7 degrees away.
      double centre[3] = {0, 0, 0};
      for (vtkIdType i = 0; i < 252; ++i)
        for (int c = 0; c < 3; ++c)
          centre[c] += glyphs->GetPoint(i)[c] / 252.0;
      vnl_matrix<double> terms(252, 6);
      for (vtkIdType i = 0; i < 252; ++i)
      {
        double q[3];
        for (int c = 0; c < 3; ++c)
          q[c] = glyphs->GetPoint(i)[c] - centre[c];
        const double row[6] = {q[0] * q[0], 2 * q[0] * q[1], 2 * q[0] * q[2], q[1] * q[1], 2 * q[1] * q[2], q[2] * q[2]};
        for (int k = 0; k < 6; ++k)
          terms(static_cast<unsigned>(i), static_cast<unsigned>(k)) = row[k];
      }
      const vnl_vector<double> a = vnl_svd<double>(terms).solve(vnl_vector<double>(252, 1.0));
      EXPECT_LT((terms * a - vnl_vector<double>(252, 1.0)).inf_norm(), 1e-3) << "the glyph is the tensor's ellipsoid";
      vnl_matrix<double> quadric(3, 3);
      quadric(0, 0) = a[0], quadric(0, 1) = quadric(1, 0) = a[1], quadric(0, 2) = quadric(2, 0) = a[2];
      quadric(1, 1) = a[3], quadric(1, 2) = quadric(2, 1) = a[4], quadric(2, 2) = a[5];
      const vnl_vector<double> axis = vnl_symmetric_eigensystem<double>(quadric).get_eigenvector(0);
      const double cosine = std::min(1.0, std::abs(axis[0] * d[0] + axis[1] * d[1] + axis[2] * d[2]));
      EXPECT_LT(std::acos(cosine) * 180.0 / M_PI, 1.0) << "degrees between the glyph's long axis and the fibre";

      // As drawn: every point where the view shows it, between the node's
      // slice (0.05 mm behind the plane, 0.001 mm nearer per layer) and
      // 0.1 mm in front of that.
      vtkPolyData *drawn = vtkPolyData::SafeDownCast(
        scene.mapper->GetLocalStorage(scene.renderer)->m_PolyMappers[index]->GetInput());
      ASSERT_NE(drawn, nullptr);
      ASSERT_EQ(drawn->GetNumberOfPoints(), glyphs->GetNumberOfPoints());
      // The plane's normal, turned towards the viewer.
      const vorn::PlaneGeometry *viewPlane = scene.renderer->GetCurrentWorldPlaneGeometry();
      vorn::Vector3D normal = viewPlane->GetNormal();
      normal.Normalize();
      double camera[3];
      scene.renderer->GetVtkRenderer()->GetActiveCamera()->GetDirectionOfProjection(camera);
      const double side = camera[0] * normal[0] + camera[1] * normal[1] + camera[2] * normal[2] > 0 ? -1 : 1;
      const double towards[3] = {side * normal[0], side * normal[1], side * normal[2]};
      const vorn::Point3D origin = viewPlane->GetOrigin();
      int layer = 0;
      scene.node->GetIntProperty("layer", layer);
      const double slice = 1e-3 * layer - 0.05;
      double lowest = 1e300, highest = -1e300, moved = 0;
      for (vtkIdType i = 0; i < drawn->GetNumberOfPoints(); ++i)
      {
        double height = 0, shift[3];
        for (int c = 0; c < 3; ++c)
          height += (drawn->GetPoint(i)[c] - origin[c]) * towards[c];
        lowest = std::min(lowest, height);
        highest = std::max(highest, height);
        for (int c = 0; c < 3; ++c)
          shift[c] = drawn->GetPoint(i)[c] - glyphs->GetPoint(i)[c];
        const double along = shift[0] * towards[0] + shift[1] * towards[1] + shift[2] * towards[2];
        for (int c = 0; c < 3; ++c)
          moved = std::max(moved, std::abs(shift[c] - along * towards[c]));
      }
      EXPECT_GT(lowest, slice);
      EXPECT_LT(highest, slice + 0.1);
      EXPECT_LT(moved, 1e-6) << "moved across the view";
    }
  }
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(colours[c], colours[4 + c]) << "colour component " << c;
  EXPECT_GT(colours[0], colours[1]);
  EXPECT_GT(colours[1], colours[2]);
}

// The additional glyph scale is the smaller spacing of the view's two image axes.
TEST(OdfVtkMapper2D, AdditionalScaleFromTheInPlaneSpacing)
{
  auto image = Model<vorn::OdfImage, itk::Vector<float, 252>>({{3, 3, 3}}, {{2, 1, 3}}, [](auto &) {
    return Values<252>([](unsigned int d) { return 1.0f + d % 5; });
  });
  struct Case
  {
    const char *view;
    vorn::AnatomicalPlane plane;
    double scale;
  };
  for (const Case &c : {Case{"stdmulti.widget0", vorn::AnatomicalPlane::Axial, 1.0},
                        Case{"stdmulti.widget1", vorn::AnatomicalPlane::Sagittal, 1.0},
                        Case{"stdmulti.widget2", vorn::AnatomicalPlane::Coronal, 2.0}})
  {
    Scene scene = Show(image, c.view, c.plane);
    scene.mapper->Update(scene.renderer);
    EXPECT_EQ(Mapper::GetOdfSource()->GetAdditionalScale(), c.scale) << c.view;
    EXPECT_EQ(GlyphCount(scene.mapper, scene.renderer, scene.mapper->GetIndex(scene.renderer)), 9) << c.view;
  }
}

TEST(OdfVtkMapper2D, SnapOntoTheDominantAxis)
{
  struct Case
  {
    double origin[3];
    double normal[3];
    double snappedOrigin[3];
    double snappedNormal[3];
  };
  const int dims[3] = {10, 10, 10};
  const double spacing[3] = {1, 2, 1};
  const Case cases[] = {
    {{0, 0, 0.1}, {0, 0, 1}, {0, 0, 0.4}, {0, 0, 1}},       // index 0.1 -> 0.4 voxels
    {{0, 19, 0}, {0.6, 0.8, 0}, {0, 17.2, 0}, {0, 0.8, 0}}, // beyond d - 1.4 -> (d - 1.4) spacing; y dominates
    {{5, 5, 5}, {0.1, 0.2, -0.9}, {5, 5, 5}, {0, 0, -0.9}}, // inside: only the normal
    {{0, 0, 0}, {0.6, 0.6, 0.1}, {0, 0, 0}, {0.6, 0.6, 0.1}}, // no strictly largest: unchanged
  };
  for (const Case &c : cases)
  {
    double origin[3] = {c.origin[0], c.origin[1], c.origin[2]};
    double normal[3] = {c.normal[0], c.normal[1], c.normal[2]};
    Mapper::SnapToDominantAxis(origin, normal, dims, spacing);
    for (int i = 0; i < 3; ++i)
    {
      EXPECT_NEAR(origin[i], c.snappedOrigin[i], 1e-12) << i;
      EXPECT_EQ(normal[i], c.snappedNormal[i]) << i;
    }
  }
}

// Glyph counts: one per shown voxel up to "ShowMaxNumber", also for images one
// voxel thick, a single row and a single voxel.
TEST(OdfVtkMapper2D, GlyphCounts)
{
  const auto fill = [](auto &) { return Values<252>([](unsigned int d) { return 1.0f + d % 4; }); };
  struct Case
  {
    Size size;
    int showMax;
    vtkIdType glyphs;
  };
  const Case cases[] = {{{{5, 5, 1}}, 100000, 25},   {{{5, 1, 1}}, 100000, 5},   {{{1, 1, 1}}, 100000, 1},
                        {{{100, 100, 1}}, 500, 500}, {{{100, 100, 3}}, 500, 500}, {{{20, 15, 3}}, 500, 300},
                        {{{20, 15, 3}}, 0, 0},       {{{20, 15, 3}}, -3, 0}};
  for (const Case &c : cases)
  {
    auto image = Model<vorn::OdfImage, itk::Vector<float, 252>>(c.size, {{1, 1, 1}}, fill);
    Scene scene = Show(image);
    scene.node->SetIntProperty("ShowMaxNumber", c.showMax);
    scene.mapper->Update(scene.renderer);
    EXPECT_EQ(GlyphCount(scene.mapper, scene.renderer), c.glyphs)
      << c.size[0] << " x " << c.size[1] << " x " << c.size[2] << ", at most " << c.showMax;
  }

  // Random placement also stays within the cap.
  auto image = Model<vorn::OdfImage, itk::Vector<float, 252>>({{100, 100, 3}}, {{1, 1, 1}}, fill);
  Scene scene = Show(image);
  scene.node->SetIntProperty("ShowMaxNumber", 500);
  scene.node->SetBoolProperty("DiffusionCore.Rendering.OdfVtkMapper.RandomModeBit", true);
  scene.mapper->Update(scene.renderer);
  EXPECT_LE(GlyphCount(scene.mapper, scene.renderer), 500);
  EXPECT_GT(GlyphCount(scene.mapper, scene.renderer), 300);
}

// The glyph of one voxel: SH (both conventions, order 4 and 2), tensor and ODF values.
TEST(OdfVtkMapper2D, GlyphShapes)
{
  const double scale = 1.0; // 1 (Scaling) * 2 (spacing) * 0.5
  for (auto convention : {vorn::ShConvention::MRTRIX, vorn::ShConvention::FSL})
  {
    const auto coefficients = SomeOrder4Coefficients();
    const auto radii = GlyphOfOneVoxel<vorn::ShImage, itk::Vector<float, 15>>(
      coefficients, [&](vorn::ShImage *image) { image->SetShConvention(convention); });
    SCOPED_TRACE(convention == vorn::ShConvention::MRTRIX ? "MRtrix" : "FSL");
    ExpectSameShape(radii, ShToOdf(coefficients, convention), scale);
  }

  // Order 2: six SH coefficients follow the SH rule, six tensor values the tensor rule.
  const auto six = Values<6>([](unsigned int i) { return i == 0 ? 1.0f : 0.2f * static_cast<float>(i) - 0.5f; });
  {
    using Filter = itk::ShToOdfImageFilter<float, 2>;
    auto image = Filter::InputImageType::New();
    image->SetRegions(Filter::InputImageType::RegionType(Filter::InputImageType::SizeType{{1, 1, 1}}));
    image->Allocate();
    image->FillBuffer(six);
    auto filter = Filter::New();
    filter->SetInput(image);
    filter->Update();
    const auto odf = filter->GetOutput()->GetPixel({{0, 0, 0}});
    SCOPED_TRACE("order 2");
    ExpectSameShape(GlyphOfOneVoxel<vorn::ShImage, itk::Vector<float, 6>>(six),
                    std::vector<double>(odf.Begin(), odf.End()), scale);
  }

  const Tensor tensor = MakeTensor(3e-3f, 1e-3f, 0, 2e-3f, -0.5e-3f, 1e-3f);
  std::vector<double> expected;
  const auto &directions = *OdfType::InitializeDirections();
  for (unsigned int d = 0; d < 252; ++d)
  {
    double value = 0;
    for (unsigned int i = 0; i < 3; ++i)
      for (unsigned int j = 0; j < 3; ++j)
        value += directions(i, d) * tensor(i, j) * directions(j, d);
    expected.push_back(value);
  }
  {
    SCOPED_TRACE("tensor");
    ExpectSameShape(GlyphOfOneVoxel<vorn::TensorImage, Tensor>(tensor), expected, scale);
  }

  const auto values = Values<252>([](unsigned int d) { return 1.0f + static_cast<float>((d * 7) % 11); });
  {
    SCOPED_TRACE("ODF");
    ExpectSameShape(GlyphOfOneVoxel<vorn::OdfImage, itk::Vector<float, 252>>(values),
                    std::vector<double>(values.Begin(), values.End()), scale);
  }
}

TEST(OdfVtkMapper2D, GfaScaleAndColours)
{
  const auto values = Values<252>([](unsigned int d) { return 1.0f + static_cast<float>((d * 5) % 9); });
  auto image = Model<vorn::OdfImage, itk::Vector<float, 252>>({{1, 1, 1}}, {{1, 1, 1}}, [&](auto &) { return values; });
  Scene scene = Show(image);
  scene.node->SetFloatProperty("Scaling", 2.0f);
  scene.mapper->Update(scene.renderer);
  // The glyph's values are normalised to their maximum before the GFA is taken.
  double max = 0;
  for (float v : values)
    max = std::max<double>(max, v);
  double sum = 0, squares = 0;
  for (float v : values)
  {
    sum += v / max;
    squares += (v / max) * (v / max);
  }
  const double mean = sum / 252;
  double deviation = 0;
  for (float v : values)
    deviation += (v / max - mean) * (v / max - mean);
  const double gfa = std::sqrt(252 * deviation / (251 * squares));
  EXPECT_NEAR(Mapper::GetOdfSource()->GetScale(), 2.0 * gfa, 1e-6);

  // A flat ODF in colourisation mode takes the colour of direction 251.
  auto flat = Model<vorn::OdfImage, itk::Vector<float, 252>>({{1, 1, 1}}, {{1, 1, 1}}, [](auto &) {
    return Values<252>([](unsigned int) { return 2.0f; });
  });
  Scene flatScene = Show(flat);
  flatScene.node->SetBoolProperty("DiffusionCore.Rendering.OdfVtkMapper.ColourisationModeBit", true);
  flatScene.mapper->Update(flatScene.renderer);
  vtkDataArray *colours = Glyphs(flatScene.mapper, flatScene.renderer)->GetPointData()->GetArray("ODF_COLORS");
  ASSERT_NE(colours, nullptr);
  const auto &directions = *OdfType::InitializeDirections();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(colours->GetComponent(0, i), std::floor(255.0 * std::abs(directions(i, 251)))) << i;
  EXPECT_EQ(colours->GetComponent(0, 3), 255);
  // And "ScaleBy" GFA of a flat ODF gives scale 0.
  EXPECT_EQ(Mapper::GetOdfSource()->GetScale(), 0.0);
}

// Values that are neither tensor, ODF nor SH of order 2 to 12: one message, no glyphs, no throw.
TEST(OdfVtkMapper2D, UnsupportedComponentCount)
{
  auto image = Model<vorn::ShImage, itk::Vector<float, 120>>({{2, 2, 1}}, {{1, 1, 1}}, [](auto &) {
    return Values<120>([](unsigned int i) { return i == 0 ? 1.0f : 0.0f; });
  });
  Scene scene = Show(image);
  vorn::testing::CaptureStdout capture;
  EXPECT_NO_THROW(scene.mapper->Update(scene.renderer));
  const std::string out = capture.Stop();
  EXPECT_NE(out.find("SH order larger 12 not supported in current ODF mapper version"), std::string::npos) << out;
  EXPECT_EQ(GlyphCount(scene.mapper, scene.renderer), 0);
}

// Data that is no model image: the earlier image is not kept, a warning follows.
TEST(OdfVtkMapper2D, OtherDataWarns)
{
  auto image = Model<vorn::OdfImage, itk::Vector<float, 252>>({{2, 2, 2}}, {{1, 1, 1}}, [](auto &) {
    return Values<252>([](unsigned int d) { return 1.0f + d % 2; });
  });
  Scene scene = Show(image);
  scene.mapper->Update(scene.renderer);
  ASSERT_NE(scene.mapper->GetVtkImage(), nullptr);
  auto plain = Model<vorn::Image, float>({{2, 2, 2}}, {{1, 1, 1}}, [](auto &) { return 1.0f; });
  scene.node->SetData(plain);
  image = nullptr;
  vorn::testing::ScopedWarnings warnings;
  scene.mapper->Update(scene.renderer);
  EXPECT_EQ(scene.mapper->GetVtkImage(), nullptr);
  bool warned = false;
  for (const std::string &text : warnings.Texts())
    warned = warned || text.find("m_VtkImage is NULL!") != std::string::npos;
  EXPECT_TRUE(warned);
}

// Four voxels of DIPY's small_64D (a real, noisy scan; tensors by least
// squares on the log signal, outside this toolkit): two whose smallest
// eigenvalue is negative, two whose smallest is tiny. At the default display
// settings ("ScaleBy" GFA, "Scaling" 3 for tensors, Min-Max, ellipsoids) a
// negative eigenvalue gives no glyph; a tiny one gives the flat ellipsoid it
// is, along its eigenvectors, scaled exactly as the settings say: largest
// radius = GFA of the radii x 3 x in-plane spacing x 0.5. With a GFA above
// 1/3 that is wider than the voxel; the defaults make it so, not the source.
TEST(OdfVtkMapper2D, NegativeAndTinyEigenvaluesOfARealScan)
{
  const std::array<std::array<float, 6>, 4> voxels = {{
    {-1.1226e-04f, 2.9349e-04f, 1.0003e-04f, 1.9895e-04f, 3.0558e-05f, 1.8698e-04f}, // (0, 7, 0): -3.0e-4
    {3.8762e-04f, 4.8794e-04f, -4.7942e-04f, 5.2455e-04f, -3.5612e-04f, 3.3261e-04f}, // (1, 0, 6): -1.4e-4
    {5.1565e-04f, 5.1987e-04f, -5.3614e-04f, 5.8263e-04f, -4.9015e-04f, 7.7524e-04f}, // (0, 0, 2): 1.6e-5
    {7.2214e-04f, 5.3819e-04f, -5.1376e-04f, 7.2029e-04f, -3.7009e-04f, 3.6723e-04f}, // (0, 0, 6): 7.8e-7
  }};
  auto image = Model<vorn::TensorImage, Tensor>({{4, 1, 1}}, {{2, 2, 2}},
                                                [&](const itk::Index<3> &i)
                                                {
                                                  const auto &v = voxels[static_cast<std::size_t>(i[0])];
                                                  return MakeTensor(v[0], v[1], v[2], v[3], v[4], v[5]);
                                                });
  Scene scene = Show(image); // default settings but for visibility and placement
  scene.mapper->Update(scene.renderer);
  vtkPolyData *glyphs = Glyphs(scene.mapper, scene.renderer);
  ASSERT_EQ(4, glyphs->GetNumberOfPoints() / 252);
  const auto &directions = *OdfType::InitializeDirections();
  for (vtkIdType k = 0; k < 4; ++k)
  {
    SCOPED_TRACE("voxel " + std::to_string(k));
    const auto &v = voxels[static_cast<std::size_t>(k)];
    const double centre[3] = {1.0 + 2.0 * static_cast<double>(k), 2, 3};
    std::vector<double> radii;
    for (int d = 0; d < 252; ++d)
    {
      double p[3];
      glyphs->GetPoint(k * 252 + d, p);
      radii.push_back((p[0] - centre[0]) * directions(0, d) + (p[1] - centre[1]) * directions(1, d) +
                      (p[2] - centre[2]) * directions(2, d));
    }
    const double largest = *std::max_element(radii.begin(), radii.end());
    if (k < 2)
    {
      EXPECT_LT(largest, 1e-9) << "a negative eigenvalue: no glyph";
      continue;
    }
    // The ellipsoid's radii (double precision) and their GFA.
    vnl_matrix_fixed<double, 3, 3> d;
    d(0, 0) = v[0], d(0, 1) = d(1, 0) = v[1], d(0, 2) = d(2, 0) = v[2];
    d(1, 1) = v[3], d(1, 2) = d(2, 1) = v[4], d(2, 2) = v[5];
    vnl_symmetric_eigensystem<double> eigen(d.as_matrix());
    std::vector<double> ellipsoid;
    for (unsigned int j = 0; j < 252; ++j)
    {
      double k2 = 0;
      for (unsigned int e = 0; e < 3; ++e)
      {
        const double along = eigen.V(0, e) * directions(0, j) + eigen.V(1, e) * directions(1, j) +
                             eigen.V(2, e) * directions(2, j);
        k2 += (along / eigen.D(e, e)) * (along / eigen.D(e, e));
      }
      ellipsoid.push_back(1.0 / std::sqrt(k2));
    }
    double sum = 0, squares = 0;
    for (double r : ellipsoid)
      sum += r, squares += r * r;
    double deviation = 0;
    for (double r : ellipsoid)
      deviation += (r - sum / 252) * (r - sum / 252);
    const double gfa = std::sqrt(252 * deviation / (251 * squares));
    EXPECT_NEAR(largest, gfa * 3.0 * 2.0 * 0.5, 1e-3 * largest) << "the default scaling, no more";
    EXPECT_LE(largest, 3.0 * 2.0 * 0.5) << "never beyond Scaling x spacing / 2";
    // Flat: thin along the smallest eigenvector, widest along the largest.
    const auto thinnest = std::min_element(ellipsoid.begin(), ellipsoid.end()) - ellipsoid.begin();
    const auto widest = std::max_element(ellipsoid.begin(), ellipsoid.end()) - ellipsoid.begin();
    EXPECT_LT(radii[static_cast<std::size_t>(thinnest)], 0.05 * largest);
    EXPECT_NEAR(radii[static_cast<std::size_t>(widest)], largest, 1e-3 * largest);
  }
}

namespace
{
  // Where the glyphs of a slice stand: each glyph's first point, to 1e-6 mm,
  // and its centre (the mean of its points; the glyphs here are spheres).
  struct GlyphPositions
  {
    std::set<std::array<long long, 3>> firstPoints;
    std::vector<std::array<double, 3>> centres;
  };

  GlyphPositions PositionsOf(vtkPolyData *glyphs)
  {
    GlyphPositions positions;
    for (vtkIdType g = 0; g + 1 <= glyphs->GetNumberOfPoints() / 252; ++g)
    {
      std::array<double, 3> centre{{0, 0, 0}};
      for (vtkIdType i = 0; i < 252; ++i)
      {
        double p[3];
        glyphs->GetPoint(g * 252 + i, p);
        if (i == 0)
          positions.firstPoints.insert({{std::llround(p[0] * 1e6), std::llround(p[1] * 1e6), std::llround(p[2] * 1e6)}});
        for (int c = 0; c < 3; ++c)
          centre[c] += p[c] / 252.0;
      }
      positions.centres.push_back(centre);
    }
    return positions;
  }

  // The world rectangle (x and y) that an axial view shows.
  std::array<double, 4> VisibleXY(vorn::BaseRenderer *renderer)
  {
    const vorn::Point2D origin = renderer->GetOriginInMM();
    const vorn::Vector2D size = renderer->GetViewportSizeInMM();
    vorn::Point2D low, high;
    low[0] = origin[0], low[1] = origin[1];
    high[0] = origin[0] + size[0], high[1] = origin[1] + size[1];
    vorn::Point3D a, b;
    renderer->GetCurrentWorldPlaneGeometry()->Map(low, a);
    renderer->GetCurrentWorldPlaneGeometry()->Map(high, b);
    return {{std::min(a[0], b[0]), std::max(a[0], b[0]), std::min(a[1], b[1]), std::max(a[1], b[1])}};
  }
} // namespace

// Resizing a window changes nothing the user asked for: the capped subset of
// glyphs stays where it was, in random and in regular placement. Shrinking a
// zoomed-in window keeps every glyph that is still in view.
TEST(OdfVtkMapper2D, ResizingKeepsTheGlyphSubset)
{
  auto image = Model<vorn::TensorImage, Tensor>({{100, 100, 3}}, {{1, 1, 1}},
                                                [](auto &) { return MakeTensor(1e-3f, 0, 0, 1e-3f, 0, 1e-3f); });
  for (const bool random : {true, false})
  {
    SCOPED_TRACE(random ? "random placement" : "regular placement");
    Scene scene = Show(image);
    scene.node->SetIntProperty("ShowMaxNumber", 500);
    scene.node->SetBoolProperty("DiffusionCore.Rendering.OdfVtkMapper.RandomModeBit", random);

    // The whole slice in view (the view fitted to it) at three window sizes.
    scene.renderer->Resize(300, 300);
    scene.mapper->Update(scene.renderer);
    const GlyphPositions fitted = PositionsOf(Glyphs(scene.mapper, scene.renderer));
    ASSERT_EQ(fitted.centres.size(), 500u);
    for (const auto &size : {std::array<int, 2>{{640, 400}}, std::array<int, 2>{{250, 700}}, std::array<int, 2>{{300, 300}}})
    {
      scene.renderer->Resize(size[0], size[1]);
      scene.mapper->Update(scene.renderer);
      EXPECT_EQ(PositionsOf(Glyphs(scene.mapper, scene.renderer)).firstPoints, fitted.firstPoints)
        << size[0] << " x " << size[1];
    }

    // Zoomed in (about 50 x 50 voxels in view), then the window made narrower.
    scene.renderer->Resize(400, 400);
    scene.renderer->SetScaleFactorMMPerDisplayUnit(0.125);
    vorn::Vector2D pan;
    pan[0] = 25, pan[1] = 25;
    scene.renderer->MoveViewportMM(pan);
    scene.mapper->Update(scene.renderer);
    const GlyphPositions wide = PositionsOf(Glyphs(scene.mapper, scene.renderer));
    ASSERT_EQ(wide.centres.size(), 500u);
    scene.renderer->Resize(200, 400);
    scene.mapper->Update(scene.renderer);
    const GlyphPositions narrow = PositionsOf(Glyphs(scene.mapper, scene.renderer));
    EXPECT_EQ(narrow.centres.size(), 500u);
    const std::array<double, 4> view = VisibleXY(scene.renderer);
    std::size_t kept = 0;
    for (const auto &c : wide.centres)
    {
      if (c[0] < view[0] + 1 || c[0] > view[1] - 1 || c[1] < view[2] + 1 || c[1] > view[3] - 1)
        continue; // near or beyond the new edge
      ++kept;
      const bool stillShown = std::any_of(narrow.centres.begin(), narrow.centres.end(), [&](const auto &n) {
        return std::abs(n[0] - c[0]) < 1e-6 && std::abs(n[1] - c[1]) < 1e-6 && std::abs(n[2] - c[2]) < 1e-6;
      });
      EXPECT_TRUE(stillShown) << "the glyph at (" << c[0] << ", " << c[1] << ") went";
    }
    EXPECT_GT(kept, 150u);
    scene.renderer->Resize(400, 400);
    scene.mapper->Update(scene.renderer);
    EXPECT_EQ(PositionsOf(Glyphs(scene.mapper, scene.renderer)).firstPoints, wide.firstPoints);
  }
}
