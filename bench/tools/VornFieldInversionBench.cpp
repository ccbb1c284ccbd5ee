// Times the field inversions of the registration framework per grid point:
//
//   VornFieldInversionBench SIZE...
//
// For each SIZE (grid points per axis, 1 mm spacing): the inverse field source
// on a near-identity affine (20 search iterations, the framework default) and
// the field-by-field inversion (20 iterations) of that affine's displacement
// field. One line per size: "SIZE source_s source_us_per_point field_s
// field_us_per_point".
#include "itkAffineTransform.h"
#include "itkGenericVectorFieldTransform.h"
#include "itkTimeProbe.h"

#include "cvnFieldByFieldInversionFunctor.h"
#include "cvnIterativeInverseTransformToDisplacementFieldSource.h"
#include "cvnPreCachedRegistrationKernel.h"

#include <cstdlib>
#include <iomanip>
#include <iostream>

namespace
{
  using Field = itk::Image<itk::Vector<double, 3>, 3>;
  using Source = itk::cvn::IterativeInverseTransformToDisplacementFieldSource<Field, double>;
  using Affine = itk::AffineTransform<double, 3>;

  Affine::Pointer NearIdentity(unsigned int size)
  {
    auto affine = Affine::New();
    Affine::MatrixType matrix;
    matrix.SetIdentity();
    matrix[0][0] = 1.03;
    matrix[0][1] = 0.02;
    matrix[1][2] = -0.015;
    matrix[2][2] = 0.98;
    affine->SetMatrix(matrix);
    Affine::InputPointType centre;
    centre.Fill(size / 2.0);
    affine->SetCenter(centre);
    Affine::OutputVectorType t;
    t[0] = 0.6;
    t[1] = -0.4;
    t[2] = 0.3;
    affine->SetTranslation(t);
    return affine;
  }
} // namespace

int main(int argc, char *argv[])
{
  if (argc < 2)
  {
    std::cerr << "usage: VornFieldInversionBench SIZE...\n";
    return 2;
  }
  std::cout << std::fixed << std::setprecision(4);
  for (int a = 1; a < argc; ++a)
  {
    const unsigned int n = static_cast<unsigned int>(std::atoi(argv[a]));
    const double points = static_cast<double>(n) * n * n;
    auto affine = NearIdentity(n);

    auto source = Source::New();
    source->SetTransform(affine);
    Source::SizeType size;
    size.Fill(n);
    source->SetSize(size);
    source->SetNumberOfIterations(20);
    itk::TimeProbe sourceTime;
    sourceTime.Start();
    source->Update();
    sourceTime.Stop();

    // The forward field of the affine, inverted field by field.
    Field::Pointer forward = Field::New();
    forward->SetRegions(Field::RegionType(size));
    forward->Allocate();
    for (itk::ImageRegionIteratorWithIndex<Field> it(forward, forward->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      Field::PointType p;
      forward->TransformIndexToPhysicalPoint(it.GetIndex(), p);
      it.Set(affine->TransformPoint(p) - p);
    }
    auto model = itk::GenericVectorFieldTransform<double, 3, 3>::New();
    model->SetDisplacementField(forward);
    auto kernel = cvn::core::PreCachedRegistrationKernel<3, 3>::New();
    kernel->setTransformModel(model);
    auto functor = cvn::core::functors::FieldByFieldInversionFunctor<3, 3>::New(kernel, nullptr);
    itk::TimeProbe fieldTime;
    fieldTime.Start();
    functor->generateTransform();
    fieldTime.Stop();

    std::cout << n << ' ' << sourceTime.GetTotal() << ' ' << 1e6 * sourceTime.GetTotal() / points << ' '
              << fieldTime.GetTotal() << ' ' << 1e6 * fieldTime.GetTotal() / points << '\n';
  }
  return 0;
}
