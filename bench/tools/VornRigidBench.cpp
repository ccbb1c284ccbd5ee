// Data and scoring of the rigid registration benchmark.
//
//   VornRigidBench phantom DIR            fixed.nii.gz, moving.nii.gz, mask.nii.gz (fixed space)
//   VornRigidBench ours DIR OUTPUT        scores our output: its geometry o the moving image's geometry^-1
//   VornRigidBench mrtrix DIR MATRIX      scores the peer's matrix (template to moving, RAS)
//
// The moving image shows at x what the fixed one shows at T(x), T the rotation
// (4, -3, 5) degrees about the centre and the translation (3, -2.5, 4) mm. A
// score line: mean and max displacement error over the mask (mm), rotation
// error (degrees).
#include "vornBenchImages.h"
#include "vornHeadPhantom.h"

#include <itkAffineTransform.h>
#include <itkImageFileReader.h>

#include <fstream>
#include <sstream>
#include <iostream>
#include <string>
#include <vector>

using namespace vorn::bench;

namespace
{
  using FloatImage = itk::Image<float, 3>;
  using Affine = itk::AffineTransform<double, 3>;

  const double TruthAngles[3] = {4.0, -3.0, 5.0};
  const double TruthTranslation[3] = {3.0, -2.5, 4.0};

  FloatImage::Pointer Read(const std::string &path)
  {
    auto reader = itk::ImageFileReader<FloatImage>::New();
    reader->SetFileName(path);
    reader->Update();
    return reader->GetOutput();
  }

  /** World points of the mask's foreground. */
  std::vector<itk::Point<double, 3>> MaskPoints(const std::string &dir)
  {
    auto mask = Read(dir + "/mask.nii.gz");
    std::vector<itk::Point<double, 3>> points;
    for (itk::ImageRegionIteratorWithIndex<FloatImage> it(mask, mask->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      if (it.Get() > 0.5f)
      {
        itk::Point<double, 3> p;
        mask->TransformIndexToPhysicalPoint(it.GetIndex(), p);
        points.push_back(p);
      }
    return points;
  }

  /** index -> world of an image as an affine map. */
  Affine::Pointer IndexToWorld(const FloatImage *image)
  {
    auto a = Affine::New();
    Affine::MatrixType m;
    for (unsigned int i = 0; i < 3; ++i)
      for (unsigned int j = 0; j < 3; ++j)
        m(i, j) = image->GetDirection()(i, j) * image->GetSpacing()[j];
    a->SetMatrix(m);
    Affine::OutputVectorType o;
    for (unsigned int d = 0; d < 3; ++d)
      o[d] = image->GetOrigin()[d];
    a->SetOffset(o);
    return a;
  }

  double RotationAngle(const Affine::MatrixType &r)
  {
    const double c = (r(0, 0) + r(1, 1) + r(2, 2) - 1.0) / 2.0;
    return std::acos(std::max(-1.0, std::min(1.0, c))) / Degree;
  }

  /** Scores a map of fixed points to moving points against T^-1. */
  int Score(const std::string &dir, const Affine *fixedToMoving)
  {
    auto truth = RigidMap(TruthAngles, TruthTranslation);
    auto inverse = Affine::New();
    truth->GetInverse(inverse);
    double sum = 0, worst = 0;
    const auto points = MaskPoints(dir);
    for (const auto &y : points)
    {
      const double e = fixedToMoving->TransformPoint(y).EuclideanDistanceTo(inverse->TransformPoint(y));
      sum += e;
      worst = std::max(worst, e);
    }
    const Affine::MatrixType difference = fixedToMoving->GetMatrix() * truth->GetMatrix();
    std::cout << sum / points.size() << " " << worst << " " << RotationAngle(difference) << "\n";
    return 0;
  }
} // namespace

int main(int argc, char *argv[])
{
  const std::string mode = argc > 2 ? argv[1] : "";
  try
  {
    if (mode == "phantom" && argc == 3)
    {
      const std::string dir = argv[2];
      auto truth = RigidMap(TruthAngles, TruthTranslation);
      WriteImage(HeadGrid<FloatImage>([](const itk::Point<double, 3> &p) { return T2Value(p); }).GetPointer(),
                 dir + "/fixed.nii.gz");
      WriteImage(HeadGrid<FloatImage>([&](const itk::Point<double, 3> &p) { return T2Value(truth->TransformPoint(p)); })
                   .GetPointer(),
                 dir + "/moving.nii.gz");
      WriteImage(HeadGrid<FloatImage>([](const itk::Point<double, 3> &p) {
                   const Tissue t = TissueAt(p);
                   return t.scalp + t.brain + t.csf + t.tract > 0.5 ? 1.0f : 0.0f;
                 }).GetPointer(),
                 dir + "/mask.nii.gz");
      return 0;
    }
    if (mode == "ours" && argc == 4)
    {
      // Ours moves the moving image's placement: moving voxel i now sits at
      // W_out(i); the map of moving points to fixed ones is W_out o W_in^-1,
      // and its inverse maps fixed points to moving ones.
      const std::string dir = argv[2];
      auto in = IndexToWorld(Read(dir + "/moving.nii.gz"));
      auto out = IndexToWorld(Read(argv[3]));
      auto inInverse = Affine::New();
      in->GetInverse(inInverse);
      auto movingToFixed = Affine::New();
      movingToFixed->SetMatrix(out->GetMatrix() * inInverse->GetMatrix());
      movingToFixed->SetOffset(out->GetMatrix() * inInverse->GetOffset() + out->GetOffset());
      auto fixedToMoving = Affine::New();
      movingToFixed->GetInverse(fixedToMoving);
      return Score(dir, fixedToMoving);
    }
    if (mode == "mrtrix" && argc == 4)
    {
      // The peer's linear transform maps template (fixed) points to moving
      // points in RAS; LPS = F RAS F with F = diag(-1, -1, 1).
      std::ifstream file(argv[3]);
      std::vector<double> values;
      std::string line;
      while (std::getline(file, line))
      {
        if (line.empty() || line[0] == '#')
          continue;
        std::istringstream row(line);
        double v;
        while (row >> v)
          values.push_back(v);
      }
      if (values.size() < 12)
        throw std::runtime_error(std::string("no 3x4 matrix in ") + argv[3]);
      const double f[3] = {-1, -1, 1};
      Affine::MatrixType m;
      Affine::OutputVectorType o;
      for (unsigned int i = 0; i < 3; ++i)
      {
        for (unsigned int j = 0; j < 3; ++j)
          m(i, j) = f[i] * values[4 * i + j] * f[j];
        o[i] = f[i] * values[4 * i + 3];
      }
      auto fixedToMoving = Affine::New();
      fixedToMoving->SetMatrix(m);
      fixedToMoving->SetOffset(o);
      return Score(argv[2], fixedToMoving);
    }
  }
  catch (const std::exception &e)
  {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: VornRigidBench phantom DIR | ours DIR OUTPUT | mrtrix DIR MATRIX\n";
  return 2;
}
