/*
 * Moves images by a registration and keeps the world vectors in their voxels or properties in step
 * with the new position. KindOf decides which path an image takes: RefineImageGeometry and
 * PlaceImage change only the position of the grid, MapImage resamples volume by volume or
 * component by component, and where there are vectors to turn both ways finish with
 * TurnWorldVectors. Checks for null, ODF images and a missing affine matrix come before the costly
 * work. The results are new images, except in TurnWorldVectors, which changes its argument in
 * place.
 */
#include "vornDwiRegistrationMapping.h"

#include "vornDiffusionImageCorrectionFilter.h"
#include "vornDiffusionModellingHelperFunctions.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornDwiVolumeExtraction.h"
#include "vornException.h"
#include "vornGrabItkImageMemory.h"
#include "vornImageCast.h"
#include "vornImageMappingHelper.h"
#include "vornImageReadAccessor.h"
#include "vornImageWriteAccessor.h"
#include "vornOdfImage.h"
#include "vornPeakImage.h"
#include "vornShImage.h"
#include "vornSpiralDirections.h"
#include "vornTensorImage.h"
#include "vornVORNRegistrationHelper.h"

#include <itkComposeImageFilter.h>
#include <vnl/algo/vnl_svd.h>

#include <cstring>

namespace
{
  using Matrix = vorn::TurnMatrixType;

  // Vectors are turned by one rotation for the whole image, so a registration without an affine
  // matrix cannot serve them. The operation name opens the message to show which call failed.
  vorn::VORNRegistrationHelper::AffineTransformType::Pointer RequireAffine(const vorn::CVNRegistrationWrapper *registration,
                                                                          const std::string &operation)
  {
    auto affine = vorn::VORNRegistrationHelper::getAffineMatrix(registration, false);
    if (affine.IsNull())
      vornThrow() << operation << ": The registration has no affine matrix.";
    return affine;
  }

  /** What an image holds world vectors as. */
  enum class Kind
  {
    Dwi,
    Tensor,
    Sh,
    Peak,
    Odf,
    Plain
  };

  // A DWI is known by IsDiffusionWeightedImage, the others by their C++ class, so tensor voxels
  // held in a plain vorn::Image count as Plain and would not be turned. Callers rule out null
  // first.
  Kind KindOf(const vorn::Image *image)
  {
    if (vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image))
      return Kind::Dwi;
    if (dynamic_cast<const vorn::TensorImage *>(image) != nullptr)
      return Kind::Tensor;
    if (dynamic_cast<const vorn::ShImage *>(image) != nullptr)
      return Kind::Sh;
    if (dynamic_cast<const vorn::PeakImage *>(image) != nullptr)
      return Kind::Peak;
    if (dynamic_cast<const vorn::OdfImage *>(image) != nullptr)
      return Kind::Odf;
    return Kind::Plain;
  }



  /** Float components per voxel of a tensor or SH image (one channel, one
   *  time step, the components interleaved). */
  unsigned int ComponentsOf(const vorn::Image *image)
  {
    const vorn::PixelType type = image->GetPixelType(0);
    if (type.GetComponentType() != itk::IOComponentEnum::FLOAT)
      vornThrow() << image->GetNameOfClass() << ": turning its vectors needs float components, not "
                  << type.GetComponentTypeAsString() << ".";
    return type.GetNumberOfComponents();
  }

  std::size_t VoxelsOf(const vorn::Image *image)
  {
    // The first factor is widened so that the product is formed in std::size_t and not in 32 bits:
    // 2048 * 2048 * 2048 is already beyond them. Time steps and the fourth axis are not counted.
    return static_cast<std::size_t>(image->GetDimension(0)) * image->GetDimension(1) * image->GetDimension(2);
  }

  void TurnTensors(vorn::Image *image, const Matrix &r)
  {
    if (ComponentsOf(image) != 6)
      vornThrow() << "TensorImage: 6 components per voxel expected, not " << ComponentsOf(image) << ".";
    vorn::ImageWriteAccessor access(image);
    auto *values = static_cast<float *>(access.GetData());
    const std::size_t voxels = VoxelsOf(image);
    for (std::size_t v = 0; v < voxels; ++v)
    {
      float *d = values + 6 * v; // xx, xy, xz, yy, yz, zz
      Matrix t;
      t(0, 0) = d[0];
      t(0, 1) = t(1, 0) = d[1];
      t(0, 2) = t(2, 0) = d[2];
      t(1, 1) = d[3];
      t(1, 2) = t(2, 1) = d[4];
      t(2, 2) = d[5];
      // D' = R D Rt. A quarter turn about z takes diag(3, 1, 1) to diag(1, 3, 1): the long axis
      // goes from x to y. The result stays symmetric, so six values are enough to store it.
      const Matrix turned = r * t * r.transpose();
      d[0] = static_cast<float>(turned(0, 0));
      d[1] = static_cast<float>(turned(0, 1));
      d[2] = static_cast<float>(turned(0, 2));
      d[3] = static_cast<float>(turned(1, 1));
      d[4] = static_cast<float>(turned(1, 2));
      d[5] = static_cast<float>(turned(2, 2));
    }
  }

  void TurnPeaks(vorn::Image *image, const Matrix &r)
  {
    const unsigned int values = image->GetDimension() == 4 ? image->GetDimension(3) : 0;
    if (values == 0 || values % 3 != 0)
      vornThrow() << "PeakImage: the fourth axis must hold three values a peak, not " << values << ".";
    vorn::ImageWriteAccessor access(image);
    auto *data = static_cast<float *>(access.GetData());
    const std::size_t voxels = VoxelsOf(image);
    // value (x, y, z, 3p + c): the fourth axis runs slowest.
    for (unsigned int p = 0; p < values / 3; ++p)
      for (std::size_t v = 0; v < voxels; ++v)
      {
        // With two peaks and 1000 voxels, the y value of peak 1 in voxel 7 is at (3 * 1 + 1) *
        // 1000 + 7 = 4007.
        float *c[3] = {data + (3 * p) * voxels + v, data + (3 * p + 1) * voxels + v, data + (3 * p + 2) * voxels + v};
        // All three values are read before one is written, since each turned value needs all the
        // old ones.
        const vnl_vector_fixed<double, 3> turned = r * vnl_vector_fixed<double, 3>(*c[0], *c[1], *c[2]);
        for (unsigned int k = 0; k < 3; ++k)
          *c[k] = static_cast<float>(turned[k]);
      }
  }

  /** The coefficient map of a turned function: f'(u) = f(R^T u) sampled on
   *  many directions and fitted again in the same basis. A rotation keeps
   *  every degree in its own band, so the fit is exact. */
  vnl_matrix<double> ShTurnMatrix(unsigned int order, bool mrtrix, const Matrix &r)
  {
    const vnl_matrix<double> directions = vorn::SpiralDirections(600);
    const auto basisOn = [&](const vnl_matrix<double> &on) {
      const vnl_matrix<float> basis = vorn::sh::CalcShBasisForDirections(order, on, mrtrix);
      vnl_matrix<double> result(basis.rows(), basis.cols());
      for (unsigned int i = 0; i < basis.rows(); ++i)
        for (unsigned int j = 0; j < basis.cols(); ++j)
          result(i, j) = basis(i, j);
      return result;
    };
    // From B(u) c' = B(Rt u) c follows c' = pinv(B(u)) B(Rt u) c. Each row of B is a direction and
    // each column a coefficient, so 15 coefficients give a 15 x 15 matrix.
    return vnl_svd<double>(basisOn(directions)).pinverse() * basisOn(r.transpose().as_matrix() * directions);
  }

  void TurnSh(vorn::ShImage *image, const Matrix &r)
  {
    const unsigned int count = ComponentsOf(image);
    const int order = vorn::sh::ShOrder(static_cast<int>(count));
    // An order n has (n + 1)(n + 2) / 2 coefficients: order 4 needs 15, so 16 fit no order. A
    // wrong count would make the matrix and the voxel stride disagree.
    if (order < 2 || static_cast<unsigned int>((order + 1) * (order + 2) / 2) != count)
      vornThrow() << "ShImage: " << count << " coefficients a voxel are no complete even order.";
    // Worked out once for the image, because the singular value decomposition is far dearer than
    // the product in each voxel. The convention must be the one the coefficients were fitted with,
    // as it chooses the basis.
    const vnl_matrix<double> turn =
      ShTurnMatrix(static_cast<unsigned int>(order), image->GetShConvention() == vorn::ShImage::MRTRIX, r);
    vorn::ImageWriteAccessor access(image);
    auto *values = static_cast<float *>(access.GetData());
    const std::size_t voxels = VoxelsOf(image);
    vnl_vector<double> c(count);
    for (std::size_t v = 0; v < voxels; ++v)
    {
      float *d = values + count * v;
      for (unsigned int k = 0; k < count; ++k)
        c[k] = d[k];
      const vnl_vector<double> turned = turn * c;
      for (unsigned int k = 0; k < count; ++k)
        d[k] = static_cast<float>(turned[k]);
    }
  }

  /** A new image of model's class (a tensor, SH or peak image) holding
   *  content's voxels, geometry and properties: a clone of the base class
   *  would lose what the writers and mappers choose by. */
  vorn::Image::Pointer AsKindOf(const vorn::Image *model, const vorn::Image *content)
  {
    // CreateAnother makes an empty object of model's real class, which the dynamic_casts in KindOf
    // depend on later.
    vorn::Image::Pointer result = dynamic_cast<vorn::Image *>(model->CreateAnother().GetPointer());
    result->Initialize(content->GetPixelType(0), content->GetDimension(), content->GetDimensions());
    for (unsigned int t = 0; t < result->GetTimeSteps(); ++t)
      result->GetGeometry(t)->SetIndexToWorldTransform(content->GetGeometry(t)->GetIndexToWorldTransform());
    {
      const vorn::ImageReadAccessor in(const_cast<vorn::Image *>(content));
      result->SetChannel(in.GetData(), 0);
    }
    result->SetPropertyList(content->GetPropertyList()->Clone());
    // The convention is set separately, since TurnSh reads it from the image to choose its basis.
    // The static_cast holds because result has model's class.
    if (auto *sh = dynamic_cast<vorn::ShImage *>(result.GetPointer()))
      sh->SetShConvention(static_cast<const vorn::ShImage *>(model)->GetShConvention());
    return result;
  }

  /** Component k of a tensor, SH or peak image as a 3-D float image on its grid. */
  vorn::Image::Pointer ComponentVolume(const vorn::Image *image, Kind kind, unsigned int k, unsigned int components)
  {
    using Volume = itk::Image<float, 3>;
    auto volume = Volume::New();
    Volume::RegionType region;
    for (unsigned int i = 0; i < 3; ++i)
      region.SetSize(i, image->GetDimension(i));
    volume->SetRegions(region);
    volume->Allocate();
    const std::size_t voxels = VoxelsOf(image);
    const vorn::ImageReadAccessor access(const_cast<vorn::Image *>(image));
    const auto *data = static_cast<const float *>(access.GetData());
    float *out = volume->GetBufferPointer();
    // Peak values lie in one block per component; tensor and SH values are interleaved, so
    // component 3 of voxel 10 in a tensor image is at 6 * 10 + 3 = 63.
    if (kind == Kind::Peak)
      std::memcpy(out, data + k * voxels, voxels * sizeof(float));
    else
      for (std::size_t v = 0; v < voxels; ++v)
        out[v] = data[components * v + k];
    vorn::Image::Pointer result = vorn::GrabItkImageMemory(volume.GetPointer(), nullptr, nullptr, false);
    // The new volume has ITK's default origin and spacing, so without the image's own transform
    // the registration would act on wrong world positions.
    result->GetGeometry(0)->SetIndexToWorldTransform(image->GetGeometry(0)->GetIndexToWorldTransform());
    return result;
  }

  /** A tensor, SH or peak image mapped component by component. */
  vorn::Image::Pointer MapComponents(const vorn::Image *image,
                                     Kind kind,
                                     const vorn::CVNRegistrationWrapper *registration,
                                     const vorn::BaseGeometry *grid)
  {
    const unsigned int components = kind == Kind::Peak ? image->GetDimension(3) : ComponentsOf(image);
    if (kind == Kind::Peak && (image->GetDimension() != 4 || components % 3 != 0))
      vornThrow() << "PeakImage: the fourth axis must hold three values a peak.";
    // Linear interpolation could cancel peaks: (1, 0, 0) and (-1, 0, 0) average to zero although
    // they mean the same axis. With the nearest neighbour all three components come from one
    // voxel.
    const auto interpolator =
      kind == Kind::Peak ? vorn::ImageMappingInterpolator::NearestNeighbor : vorn::ImageMappingInterpolator::Linear;

    vorn::Image::Pointer result;
    float *out = nullptr;
    std::size_t voxels = 0;
    std::unique_ptr<vorn::ImageWriteAccessor> access;
    for (unsigned int k = 0; k < components; ++k)
    {
      const vorn::Image::Pointer mapped = vorn::ImageMappingHelper::map(
        ComponentVolume(image, kind, k, components), registration, false, 0.0, grid, false, 0.0, interpolator);
      // The result is made from the first mapped component, since the output size is known only
      // then: grid may be null or differ from the image's own.
      if (result.IsNull())
      {
        result = dynamic_cast<vorn::Image *>(image->CreateAnother().GetPointer());
        unsigned int dimensions[4] = {mapped->GetDimension(0), mapped->GetDimension(1), mapped->GetDimension(2),
                                      components};
        result->Initialize(image->GetPixelType(0), image->GetDimension(), dimensions);
        for (unsigned int t = 0; t < result->GetTimeSteps(); ++t)
          result->GetGeometry(t)->SetIndexToWorldTransform(mapped->GetGeometry(0)->GetIndexToWorldTransform());
        voxels = VoxelsOf(result);
        access = std::make_unique<vorn::ImageWriteAccessor>(result);
        out = static_cast<float *>(access->GetData());
      }
      const vorn::ImageReadAccessor in(mapped);
      const auto *values = static_cast<const float *>(in.GetData());
      if (kind == Kind::Peak)
        std::memcpy(out + k * voxels, values, voxels * sizeof(float));
      else
        for (std::size_t v = 0; v < voxels; ++v)
          out[components * v + k] = values[v];
    }
    // Ends the write access once all components are stored; TurnWorldVectors opens its own on this
    // image later.
    access.reset();
    result->SetPropertyList(image->GetPropertyList()->Clone());
    if (auto *sh = dynamic_cast<vorn::ShImage *>(result.GetPointer()))
      sh->SetShConvention(static_cast<const vorn::ShImage *>(image)->GetShConvention());
    return result;
  }

  /** A DWI mapped volume by volume, its properties but the original directions. */
  vorn::Image::Pointer MapDwiVolumes(const vorn::Image *dwi,
                                     const vorn::CVNRegistrationWrapper *registration,
                                     const vorn::BaseGeometry *grid)
  {
    using VolumeType = itk::Image<short, 3>;
    using DwiType = itk::VectorImage<short, 3>;
    auto compose = itk::ComposeImageFilter<VolumeType, DwiType>::New();
    DwiType::Pointer volumes = vorn::DiffusionPropertyHelper::GetItkVectorImage(const_cast<vorn::Image *>(dwi));
    for (unsigned int i = 0; i < volumes->GetVectorLength(); ++i)
    {
      vorn::Image::Pointer mapped = vorn::ImageMappingHelper::map(vorn::ExtractDwiVolume(volumes, i).image,
                                                                  registration,
                                                                  false,
                                                                  0.0,
                                                                  grid,
                                                                  false,
                                                                  0.0,
                                                                  vorn::ImageMappingInterpolator::Linear);
      VolumeType::Pointer volume;
      vorn::CastToItkImage(mapped.GetPointer(), volume);
      compose->SetInput(i, volume);
    }
    vorn::Image::Pointer result = vorn::GrabItkImageMemory(compose->GetOutput(), nullptr, nullptr, true);
    // The copied directions are still the unturned ones; MapImage turns them next.
    vorn::DiffusionPropertyHelper::CopyProperties(const_cast<vorn::Image *>(dwi), result, true);
    return result;
  }
} // namespace

bool vorn::HoldsWorldVectors(const Image *image)
{
  // Null gives false. An ODF image gives true although it cannot be turned, so a true result does
  // not mean that RequireTurnableVectors passes.
  return image != nullptr && KindOf(image) != Kind::Plain;
}

// Null passes without a throw; the callers report it with their own message.
void vorn::RequireTurnableVectors(const Image *image, const std::string &operation)
{
  // An ODF image's values lie on fixed world directions: moving the grid
  // alone would leave them pointing the old way.
  if (image != nullptr && KindOf(image) == Kind::Odf)
    vornThrow() << operation << ": an ODF image holds its values on fixed world directions, which are not turned "
                << "with the grid; register its SH image instead.";
}

void vorn::TurnWorldVectors(Image *image, const TurnMatrixType &matrix)
{
  if (image == nullptr)
    vornThrow() << "TurnWorldVectors: no image.";
  const Kind kind = KindOf(image);
  // A plain image returns before the matrix is looked at, so a singular matrix throws only where
  // there are vectors to turn.
  if (kind == Kind::Plain)
    return;
  RequireTurnableVectors(image, "TurnWorldVectors");
  // Only the rotation is applied: scaling and shear in the affine matrix would otherwise change
  // tensor sizes and peak lengths.
  const Matrix rotation = DiffusionImageCorrectionFilter::GetRotationComponent(matrix);
  switch (kind)
  {
    case Kind::Dwi:
    {
      // The original directions belong to the unturned image and would contradict the new ones, so
      // they go before InitializeImage refreshes the derived properties.
      image->GetPropertyList()->RemoveProperty(DiffusionPropertyHelper::ORIGINALGRADIENTCONTAINERPROPERTYNAME);
      auto correction = DiffusionImageCorrectionFilter::New();
      correction->SetImage(image);
      correction->CorrectDirections(rotation);
      DiffusionPropertyHelper::InitializeImage(image);
      break;
    }
    case Kind::Tensor:
      TurnTensors(image, rotation);
      break;
    case Kind::Sh:
      TurnSh(static_cast<ShImage *>(image), rotation);
      break;
    case Kind::Peak:
      TurnPeaks(image, rotation);
      static_cast<PeakImage *>(image)->ConstructPolydata();
      break;
    // Never reached: ODF images have thrown and plain ones returned above. The cases are listed so
    // that the switch covers every Kind.
    case Kind::Odf:
    case Kind::Plain:
      break;
  }
  image->Modified();
}

void vorn::TurnWorldVectors(Image *dwi, const std::vector<TurnMatrixType> &matricesWithoutReference)
{
  if (dwi == nullptr || !DiffusionPropertyHelper::IsDiffusionWeightedImage(dwi))
    vornThrow() << "TurnWorldVectors: one matrix a volume needs a diffusion-weighted image.";
  auto correction = DiffusionImageCorrectionFilter::New();
  correction->SetImage(dwi);
  // Comes before the originals are removed, so that too few matrices or a singular one throw with
  // the image unchanged.
  correction->CorrectDirections(matricesWithoutReference);
  dwi->GetPropertyList()->RemoveProperty(DiffusionPropertyHelper::ORIGINALGRADIENTCONTAINERPROPERTYNAME);
  DiffusionPropertyHelper::InitializeImage(dwi);
}

vorn::Image::Pointer vorn::PlaceImage(const Image *image, const AffineTransform3D *affine)
{
  if (image == nullptr || affine == nullptr)
    vornThrow() << "PlaceImage: no " << (image == nullptr ? "image" : "transform") << ".";
  RequireTurnableVectors(image, "PlaceImage");
  const Kind kind = KindOf(image);
  const bool model = kind == Kind::Tensor || kind == Kind::Sh || kind == Kind::Peak;
  // AsKindOf keeps the class of tensor, SH and peak images, by which KindOf finds them again in
  // TurnWorldVectors; an image that lost its class would come back as Plain and stay unturned.
  Image::Pointer result = model ? AsKindOf(image, image) : image->Clone();
  ImageMappingHelper::refineGeometryInPlace(result, affine);
  TurnWorldVectors(result, affine->GetMatrix().GetVnlMatrix());
  return result;
}

vorn::Image::Pointer vorn::RefineImageGeometry(const Image *image,
                                               const CVNRegistrationWrapper *registration,
                                               const std::string &operation)
{
  // Null and ODF images are checked here as well as in PlaceImage, so that the message carries the
  // caller's operation name.
  if (image == nullptr)
    vornThrow() << operation << ": no image.";
  RequireTurnableVectors(image, operation);
  const auto affine = RequireAffine(registration, operation);
  return PlaceImage(image, affine);
}

vorn::Image::Pointer vorn::MapImage(const Image *image,
                                    const CVNRegistrationWrapper *registration,
                                    const BaseGeometry *grid,
                                    const std::string &operation)
{
  if (image == nullptr)
    vornThrow() << operation << ": no image.";
  RequireTurnableVectors(image, operation);
  const Kind kind = KindOf(image);
  // Plain images go through without an affine matrix, so a registration that has none can still
  // map them.
  if (kind == Kind::Plain)
    return ImageMappingHelper::map(
      image, registration, false, 0.0, grid, false, 0.0, ImageMappingInterpolator::Linear);
  const auto affine = RequireAffine(registration, operation);
  const Image::Pointer result =
    kind == Kind::Dwi ? MapDwiVolumes(image, registration, grid) : MapComponents(image, kind, registration, grid);
  // Turning after the interpolation is as good as before it for tensor and SH images, since both
  // steps are linear in the components.
  TurnWorldVectors(result, affine->GetMatrix().GetVnlMatrix());
  return result;
}
