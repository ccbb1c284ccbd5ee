/*
 * Keeps the diffusion metadata of an image as properties in its property list and derives the
 * parts that depend on each other. Two direction sets exist: the stored (original) one and the
 * world (corrected) one, linked by the measurement frame and the image rotation. InitializeImage
 * fills in whichever set can be derived, then rebuilds the b-value map from the corrected set. The
 * setters replace one property and recompute nothing, so InitializeImage or UpdateBValueMap has to
 * follow a change of inputs. Averaging merges volumes with like directions and ends in the same
 * initialisation.
 */
#include "vornDiffusionPropertyHelper.h"

#include "usGetModuleContext.h"
#include "vornBValueConversion.h"
#include "vornBValueMapProperty.h"
#include "vornBoolProperty.h"
#include "vornCoreServices.h"
#include "vornDataNode.h"
#include "vornException.h"
#include "vornFloatProperty.h"
#include "vornGradientDirectionsProperty.h"
#include "vornGrabItkImageMemory.h"
#include "vornImage.h"
#include "vornImageCast.h"
#include "vornLog.h"
#include "vornMeasurementFrameProperty.h"
#include "vornPropertyDescriptions.h"
#include "vornPropertyPersistence.h"
#include "vornPropertyPersistenceInfo.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkVectorImage.h>
#include <vnl/algo/vnl_svd.h>

#include <cmath>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string>

// Keys into the property list. None starts with "DICOM.", so CopyDICOMProperties leaves these
// properties alone; CopyProperties carries them over.
const std::string vorn::DiffusionPropertyHelper::GRADIENTCONTAINERPROPERTYNAME = "DWMRI.GradientDirections";
const std::string vorn::DiffusionPropertyHelper::ORIGINALGRADIENTCONTAINERPROPERTYNAME =
    "DWMRI.OriginalGradientDirections";
const std::string vorn::DiffusionPropertyHelper::MEASUREMENTFRAMEPROPERTYNAME = "DWMRI.MeasurementFrame";
const std::string vorn::DiffusionPropertyHelper::REFERENCEBVALUEPROPERTYNAME = "DWMRI.ReferenceBValue";
const std::string vorn::DiffusionPropertyHelper::BVALUEMAPPROPERTYNAME = "DWMRI.BValueMap";
const std::string vorn::DiffusionPropertyHelper::MODALITY = "DWMRI.Modality";
const std::string vorn::DiffusionPropertyHelper::APPLY_MATRIX_TO_GRADIENTS = "DWMRI.ApplyMatrixToGradients";
const std::string vorn::DiffusionPropertyHelper::APPLY_MF_TO_GRADIENTS = "DWMRI.ApplyMfToGradients";

namespace
{
  using Helper = vorn::DiffusionPropertyHelper;
  using vorn::GradientDirectionsContainerType;
  using vorn::MeasurementFrameType;

  // Gives null for null data, for a missing property and for a property of another type alike, so
  // the getters built on it fall back to their defaults in all three cases.
  template <typename TProperty>
  TProperty *Lookup(const vorn::BaseData *data, const std::string &key)
  {
    return data != nullptr ? dynamic_cast<TProperty *>(data->GetPropertyList()->GetProperty(key)) : nullptr;
  }

  // Tests presence only, whatever the property's type, and needs non-null data, unlike Lookup.
  bool Has(const vorn::BaseData *data, const std::string &key)
  {
    return data->GetPropertyList()->GetProperty(key) != nullptr;
  }

  // Null when the property is missing or of another type; callers have to test for it.
  GradientDirectionsContainerType *Directions(const vorn::Image *image, const std::string &key)
  {
    const auto *property = Lookup<vorn::GradientDirectionsProperty>(image, key);
    return property != nullptr ? property->GetGradientDirectionsContainer() : nullptr;
  }

  void StoreDirections(vorn::Image *image, const std::string &key, GradientDirectionsContainerType *directions)
  {
    image->GetPropertyList()->ReplaceProperty(key, vorn::GradientDirectionsProperty::New(directions));
  }

  /** The flags, a missing one counting as true. */
  void ReadFlags(const vorn::Image *image, bool &applyMatrix, bool &applyMf)
  {
    // The defaults are set first because a lookup that finds no flag leaves its variable as it
    // was.
    applyMatrix = true;
    applyMf = true;
    image->GetPropertyList()->GetBoolProperty(Helper::APPLY_MATRIX_TO_GRADIENTS, applyMatrix);
    image->GetPropertyList()->GetBoolProperty(Helper::APPLY_MF_TO_GRADIENTS, applyMf);
  }

  /** Moore-Penrose pseudo-inverse (all singular values used): the inverse
   *  of an invertible matrix, and still defined for a degenerate frame. */
  MeasurementFrameType PseudoInverse(const MeasurementFrameType &m)
  {
    // The tolerance 0.0 keeps every non-zero singular value, however small. For a singular matrix
    // the result is no true inverse: a component the matrix removed does not come back when
    // directions are reverted.
    return MeasurementFrameType(vnl_svd<double>(m.as_ref(), 0.0).pinverse());
  }

  /** The matrix as the end of a log sentence, row by row: "(0 -1 0) (1 0 0)
   *  (0 0 1)", numbers in the stream's default format, a negative zero as 0. */
  std::string MatrixText(const MeasurementFrameType &m)
  {
    std::ostringstream text;
    // The classic locale keeps the decimal point a point, whatever global locale the application
    // has set.
    text.imbue(std::locale::classic());
    // Adding 0.0 turns -0.0 into 0.0 and leaves other numbers as they are, so a rotation does not
    // print as "-0".
    for (unsigned int r = 0; r < 3; ++r)
      text << (r == 0 ? "(" : " (") << m(r, 0) + 0.0 << ' ' << m(r, 1) + 0.0 << ' ' << m(r, 2) + 0.0 << ')';
    return text.str();
  }

  /** g * first, then g * second (row vectors), each only when asked for. */
  GradientDirectionsContainerType::Pointer Transform(const GradientDirectionsContainerType *directions,
                                                     bool useFirst,
                                                     const MeasurementFrameType &first,
                                                     bool useSecond,
                                                     const MeasurementFrameType &second)
  {
    // The result is a new container with the order and count of the source, because a direction's
    // position is its volume index. With both switches off it is a plain copy.
    auto result = GradientDirectionsContainerType::New();
    result->Reserve(directions->Size());
    unsigned int index = 0;
    // The loop variable is a copy, so the source directions stay untouched while g is multiplied.
    for (vorn::GradientDirectionType g : directions->CastToSTLConstContainer())
    {
      if (useFirst)
        g = g * first;
      if (useSecond)
        g = g * second;
      result->SetElement(index++, g);
    }
    return result;
  }

  /** Derives one direction set from the other. World (corrected) directions
   *  come from the stored (original) ones as D * (M * g) in column terms, that
   *  is g * MF * D^T for row vectors, each matrix when its flag is set; the way
   *  back is w * (D^T)^-1 * MF^-1. Nothing happens without source directions. */
  void CorrectDirections(vorn::Image *image, bool revert)
  {
    // Source and target are always different properties, so the set that is read survives the
    // update of the other one.
    const std::string &from =
        revert ? Helper::GRADIENTCONTAINERPROPERTYNAME : Helper::ORIGINALGRADIENTCONTAINERPROPERTYNAME;
    const std::string &to =
        revert ? Helper::ORIGINALGRADIENTCONTAINERPROPERTYNAME : Helper::GRADIENTCONTAINERPROPERTYNAME;
    if (!Has(image, from))
      return;
    const GradientDirectionsContainerType *source = Directions(image, from);
    MeasurementFrameType mf = Helper::GetMeasurementFrame(image);
    MeasurementFrameType d = Helper::GetImageRotation(image);
    if (revert)
    {
      // Both matrices are inverted here and d is transposed further down, which gives the (D^T)^-1
      // of the way back, since inverse and transpose can be swapped.
      mf = PseudoInverse(mf);
      d = PseudoInverse(d);
    }
    // An empty source leaves the target property as it was; it is not replaced by an empty set.
    if (source == nullptr || source->Size() == 0)
      return;

    // The same flags steer both ways. Going forth and back restores the directions only if flags,
    // frame and geometry are unchanged in between and the matrices used are invertible.
    bool applyMatrix, applyMf;
    ReadFlags(image, applyMatrix, applyMf);
    const char *verb = revert ? "Reverting" : "Applying";
    // The matrix goes into the same record: a line of numbers of its own
    // would say nothing of what it is.
    if (applyMatrix)
      VORN_INFO << verb << " image rotation to diffusion-gradient directions: " << MatrixText(d);
    if (applyMf)
      VORN_INFO << verb << " measurement frame to diffusion-gradient directions: " << MatrixText(mf);
    // The frame takes a stored direction to the voxel axes (or straight to the
    // world when no rotation follows), the rotation takes voxel axes to the
    // world; the way back undoes them in the reverse order.
    const MeasurementFrameType dTransposed = d.transpose();
    // Example with an identity frame and D = (0 -1 0) (1 0 0) (0 0 1): the stored g = (1, 0, 0)
    // times D^T gives (0, 1, 0), the first column of D. On the way back (0, 1, 0) is multiplied by
    // D itself, as a rotation's inverse transposed is the rotation, and gives (1, 0, 0) again.
    StoreDirections(image,
                    to,
                    revert ? Transform(source, applyMatrix, dTransposed, applyMf, mf)
                           : Transform(source, applyMf, mf, applyMatrix, dTransposed));
  }

  // Multiplies each direction as a row vector, g * matrix, so component j of the result is the dot
  // product of g with column j. The matrix is taken by value because its columns may be rescaled
  // here.
  GradientDirectionsContainerType::Pointer
  Rotate(const GradientDirectionsContainerType *directions, MeasurementFrameType matrix, bool normalizeColumns)
  {
    // Scaling the columns to length 1 takes a scale factor out of the matrix. It matters because a
    // direction's length encodes its b-value: a uniform factor of 2 left in would double the
    // lengths and make the b-values four times as large.
    if (normalizeColumns)
      for (unsigned int j = 0; j < 3; ++j)
      {
        const double s = matrix.get_column(j).squared_magnitude();
        if (s != 0) // a NaN sum also counts as different; a zero column stays zero
          matrix.set_column(j, matrix.get_column(j) / std::sqrt(s));
      }
    // The second matrix is switched off; it is passed only to fill the parameter.
    return Transform(directions, true, matrix, false, matrix);
  }
} // namespace

vorn::DiffusionPropertyHelper::DiffusionPropertyHelper() = default;

vorn::DiffusionPropertyHelper::~DiffusionPropertyHelper() = default;

// The b-value map is not rebuilt here; it depends on this value, so call UpdateBValueMap
// afterwards.
void vorn::DiffusionPropertyHelper::SetReferenceBValue(Image *image, float referenceBValue)
{
  image->GetPropertyList()->ReplaceProperty(REFERENCEBVALUEPROPERTYNAME, FloatProperty::New(referenceBValue));
}

void vorn::DiffusionPropertyHelper::SetBValueMap(Image *image, const BValueMapType &map)
{
  image->GetPropertyList()->ReplaceProperty(BVALUEMAPPROPERTYNAME, BValueMapProperty::New(map));
}

void vorn::DiffusionPropertyHelper::SetGradientContainer(Image *image,
                                                         const GradientDirectionsContainerType *directions)
{
  image->GetPropertyList()->ReplaceProperty(GRADIENTCONTAINERPROPERTYNAME, GradientDirectionsProperty::New(directions));
}

// Replaces the corrected directions only. The original directions and the b-value map keep their
// old content, and if originals are present the next InitializeImage overwrites what is set here.
void vorn::DiffusionPropertyHelper::SetGradientContainer(Image *image, GradientDirectionsContainerType *directions)
{
  StoreDirections(image, GRADIENTCONTAINERPROPERTYNAME, directions);
}

void vorn::DiffusionPropertyHelper::SetOriginalGradientContainer(Image *image,
                                                                 const GradientDirectionsContainerType *directions)
{
  image->GetPropertyList()->ReplaceProperty(ORIGINALGRADIENTCONTAINERPROPERTYNAME,
                                            GradientDirectionsProperty::New(directions));
}

void vorn::DiffusionPropertyHelper::SetOriginalGradientContainer(Image *image,
                                                                 GradientDirectionsContainerType *directions)
{
  // The corrected directions do not follow until ApplyMeasurementFrameAndRotationMatrix or
  // InitializeImage runs.
  StoreDirections(image, ORIGINALGRADIENTCONTAINERPROPERTYNAME, directions);
}

void vorn::DiffusionPropertyHelper::SetMeasurementFrame(Image *image, const MeasurementFrameType &frame)
{
  image->GetPropertyList()->ReplaceProperty(MEASUREMENTFRAMEPROPERTYNAME, MeasurementFrameProperty::New(frame));
}

// The flag takes effect the next time directions are derived; those already stored are not
// recomputed.
void vorn::DiffusionPropertyHelper::SetApplyMatrixToGradients(Image *image, bool apply)
{
  image->GetPropertyList()->SetBoolProperty(APPLY_MATRIX_TO_GRADIENTS, apply);
}

void vorn::DiffusionPropertyHelper::SetApplyMfToGradients(Image *image, bool apply)
{
  image->GetPropertyList()->SetBoolProperty(APPLY_MF_TO_GRADIENTS, apply);
}

vorn::GradientDirectionsContainerType *vorn::DiffusionPropertyHelper::GetGradientContainer(const Image *image)
{
  return Directions(image, GRADIENTCONTAINERPROPERTYNAME);
}

vorn::GradientDirectionsContainerType *vorn::DiffusionPropertyHelper::GetOriginalGradientContainer(const Image *image)
{
  return Directions(image, ORIGINALGRADIENTCONTAINERPROPERTYNAME);
}

const vorn::BValueMapType &vorn::DiffusionPropertyHelper::GetBValueMap(const Image *image)
{
  // Static because the function returns a reference, which has to stay valid after the call when
  // there is no map.
  static const BValueMapType empty;
  const auto *property = Lookup<BValueMapProperty>(image, BVALUEMAPPROPERTYNAME);
  return property != nullptr ? property->GetBValueMap() : empty;
}

// Gives 0 both for a missing property and for a stored 0; IsDiffusionWeightedImage looks the
// property up itself to tell the two apart.
float vorn::DiffusionPropertyHelper::GetReferenceBValue(const Image *image)
{
  const auto *property = Lookup<FloatProperty>(image, REFERENCEBVALUEPROPERTYNAME);
  return property != nullptr ? property->GetValue() : 0.0f;
}

vorn::MeasurementFrameType vorn::DiffusionPropertyHelper::GetMeasurementFrame(const Image *image)
{
  const auto *property = Lookup<MeasurementFrameProperty>(image, MEASUREMENTFRAMEPROPERTYNAME);
  if (property != nullptr)
    return property->GetMeasurementFrame();
  // Without a stored frame the identity is used, which leaves directions unchanged when they are
  // multiplied by it.
  MeasurementFrameType identity;
  identity.set_identity();
  return identity;
}

// The rotation part of the voxel-to-world matrix of time step 0. Each matrix column is a voxel
// axis times its spacing, so dividing by the spacing leaves the axis: with spacing 3 along z, the
// column (0, 0, 3) becomes (0, 0, 1). If the spacing stayed in, the correction would change the
// directions' lengths and with them their b-values.
vorn::MeasurementFrameType vorn::DiffusionPropertyHelper::GetImageRotation(const Image *image)
{
  const vorn::BaseGeometry *geometry = image->GetGeometry(0);
  const vorn::Vector3D spacing = geometry->GetSpacing();
  MeasurementFrameType d;
  for (unsigned int j = 0; j < 3; ++j)
    d.set_column(j, geometry->GetMatrixColumn(j) / spacing[j]);
  return d;
}

float vorn::DiffusionPropertyHelper::GetB_Value(const Image *image, unsigned int index)
{
  return BValueMapProperty::GetBValueOfGradientDirection(index, GetReferenceBValue(image), GetGradientContainer(image));
}

// One entry per corrected direction, in volume order, so that index i belongs to volume i. An
// image without corrected directions gives an empty vector.
std::vector<int> vorn::DiffusionPropertyHelper::GetBValueVector(const Image *image)
{
  std::vector<int> result;
  const GradientDirectionsContainerType *directions = GetGradientContainer(image);
  if (directions == nullptr)
    return result;
  const float referenceBValue = GetReferenceBValue(image);
  result.reserve(directions->Size());
  for (unsigned int i = 0; i < directions->Size(); ++i)
    result.push_back(static_cast<int>(
        BValueToInt64(BValueMapProperty::GetBValueOfGradientDirection(i, referenceBValue, directions))));
  return result;
}

bool vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(const Image *image)
{
  // The presence of the reference b-value is what counts here, not its size: a stored 0 passes
  // this test.
  if (image == nullptr || Lookup<FloatProperty>(image, REFERENCEBVALUEPROPERTYNAME) == nullptr)
    return false;
  const auto *property = Lookup<GradientDirectionsProperty>(image, GRADIENTCONTAINERPROPERTYNAME);
  if (property == nullptr || property->GetGradientDirectionsContainer() == nullptr)
    return false;
  // An image without channels (never initialised) has pixels of no components.
  const std::size_t components = image->GetNumberOfChannels() > 0 ? image->GetPixelType(0).GetNumberOfComponents() : 0;
  // Every volume needs its own direction, and the volumes are the components of a pixel: 65
  // directions on an image with 64 components give false.
  return static_cast<std::int32_t>(property->GetGradientDirectionsContainer()->Size()) ==
         static_cast<std::int32_t>(components);
}

bool vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(const DataNode *node)
{
  if (node == nullptr)
    return false;
  // The cast gives null for a node that holds no data or something other than an image, and the
  // overload for images answers false to null.
  return IsDiffusionWeightedImage(dynamic_cast<const Image *>(node->GetData()));
}

// Brings the derived properties into line with the stored ones. It can be called repeatedly: once
// originals exist, each call computes the corrected directions afresh from them, so rotations do
// not pile up.
void vorn::DiffusionPropertyHelper::InitializeImage(Image *image)
{
  // Only missing flags are set, so a choice made earlier through the setters is kept. Both have to
  // be in place before the directions are derived below, where they are read.
  if (!Has(image, APPLY_MATRIX_TO_GRADIENTS))
    image->SetProperty(APPLY_MATRIX_TO_GRADIENTS, BoolProperty::New(true));
  if (!Has(image, APPLY_MF_TO_GRADIENTS))
    image->SetProperty(APPLY_MF_TO_GRADIENTS, BoolProperty::New(true));

  // Original directions, when present, win.
  if (Has(image, ORIGINALGRADIENTCONTAINERPROPERTYNAME))
    ApplyMeasurementFrameAndRotationMatrix(image);
  else
    UnApplyMeasurementFrameAndRotationMatrix(image);

  // Has to come after the directions are derived, because the map is built from the corrected set.
  UpdateBValueMap(image);

  // Storing the identity now agrees with the directions derived above, as GetMeasurementFrame
  // already returned it for the missing property.
  if (Lookup<MeasurementFrameProperty>(image, MEASUREMENTFRAMEPROPERTYNAME) == nullptr)
    SetMeasurementFrame(image, GetMeasurementFrame(image));
}

// Needed after every change of the corrected directions or the reference b-value, as the map is
// stored and not computed on demand.
void vorn::DiffusionPropertyHelper::UpdateBValueMap(Image *image)
{
  SetBValueMap(image, BValueMapProperty::CreateBValueMap(GetGradientContainer(image), GetReferenceBValue(image)));
}

// The target's own property list is replaced as a whole, not merged. With the originals dropped, a
// later InitializeImage on the target works them out from the corrected directions, using the
// target's geometry.
void vorn::DiffusionPropertyHelper::CopyProperties(BaseData *source, BaseData *target, bool dropOriginalDirections)
{
  PropertyList::Pointer properties = source->GetPropertyList()->Clone();
  if (dropOriginalDirections)
    properties->RemoveProperty(ORIGINALGRADIENTCONTAINERPROPERTYNAME);
  target->SetPropertyList(properties);
}

// Adds to the target's list and replaces entries of the same name; its other properties stay, in
// contrast to CopyProperties.
void vorn::DiffusionPropertyHelper::CopyDICOMProperties(const BaseData *source, BaseData *target)
{
  const PropertyList *from = source->GetPropertyList();
  PropertyList *to = target->GetPropertyList();
  // The keys are sorted: the "DICOM." ones form one run.
  const std::string prefix = "DICOM.";
  // lower_bound jumps to the first key not less than the prefix, and the loop ends at the first
  // key that does not start with it, so the rest of the map is not visited.
  for (auto it = from->GetMap()->lower_bound(prefix); it != from->GetMap()->end(); ++it)
  {
    if (it->first.compare(0, prefix.size(), prefix) != 0)
      break;
    to->ReplaceProperty(it->first, from->GetProperty(it->first));
  }
}

itk::SmartPointer<vorn::DiffusionPropertyHelper::ItkDwiType>
vorn::DiffusionPropertyHelper::GetItkVectorImage(Image *image)
{
  ItkDwiType::Pointer itkImage = ItkDwiType::New();
  CastToItkImage(image, itkImage);
  return itkImage;
}

// Registers the descriptions and the persistence keys with the application's services, so both
// services have to be available when it is called.
void vorn::DiffusionPropertyHelper::SetupProperties()
{
  us::ModuleContext *context = us::GetModuleContext();
  PropertyDescriptions *descriptions = CoreServices::GetPropertyDescriptions(context);
  descriptions->AddDescription(
      BVALUEMAPPROPERTYNAME, "This map stores which b values belong to which gradients.", "", false);
  descriptions->AddDescription(ORIGINALGRADIENTCONTAINERPROPERTYNAME,
                               "The original gradients used during acquisition. This property may be empty.",
                               "",
                               false);
  descriptions->AddDescription(
      REFERENCEBVALUEPROPERTYNAME, "The reference b value the gradients are normalized to.", "", false);
  descriptions->AddDescription(
      MEASUREMENTFRAMEPROPERTYNAME, "The measurment frame used during acquisition.", "", false);
  descriptions->AddDescription(
      GRADIENTCONTAINERPROPERTYNAME, "The gradients after applying measurement frame and image matrix.", "", false);
  descriptions->AddDescription(
      MODALITY, "Defines the modality used for acquisition. DWMRI signifies diffusion weighted images.", "", false);

  PropertyPersistence *persistence = CoreServices::GetPropertyPersistence(context);
  // Pairs a property name with the key it is stored under. The original directions and the b-value
  // map are not in this table; InitializeImage can derive both from the corrected directions, the
  // frame and the reference b-value.
  const std::pair<const std::string *, const char *> infos[] = {{&REFERENCEBVALUEPROPERTYNAME, "DWMRI_b-value"},
                                                                {&MEASUREMENTFRAMEPROPERTYNAME, "measurement frame"},
                                                                {&GRADIENTCONTAINERPROPERTYNAME, "DWMRI_gradient"},
                                                                {&MODALITY, "modality"}};
  for (const auto &nameAndKey : infos)
  {
    PropertyPersistenceInfo::Pointer info = PropertyPersistenceInfo::New();
    info->SetNameAndKey(*nameAndKey.first, nameAndKey.second);
    persistence->AddInfo(info, true);
  }
}

// Compares vectors and their opposites, as (1, 0, 0) and (-1, 0, 0) measure the same diffusion
// axis: their sum has length 0. Lengths count too, so equal orientations in different shells stay
// apart if the precision is fine enough: lengths 1 and 0.95 differ by 0.05, which is alike at
// precision 0.1 but not at 0.01. The comparison is strict, so at precision 0 a vector is not even
// alike itself.
bool vorn::DiffusionPropertyHelper::AreAlike(GradientDirectionType a, GradientDirectionType b, double precision)
{
  return (a - b).magnitude() < precision || (a + b).magnitude() < precision;
}

// Keeps the first of each run of like directions, unchanged and in input order; no mean direction
// is computed. Each direction is compared with those kept so far, so the result depends on the
// order of the input.
vorn::GradientDirectionsContainerType::Pointer
vorn::DiffusionPropertyHelper::CalcAveragedDirectionSet(double precision,
                                                        const GradientDirectionsContainerType *directions)
{
  auto result = GradientDirectionsContainerType::New();
  for (const GradientDirectionType &d : directions->CastToSTLConstContainer())
  {
    bool known = false;
    for (const GradientDirectionType &r : result->CastToSTLConstContainer())
      if (AreAlike(r, d, precision))
      {
        known = true;
        break;
      }
    // The append waits until the inner loop is over, because growing the container while iterating
    // over it would invalidate the iterators.
    if (!known)
      result->push_back(d);
  }
  return result;
}

// Changes the corrected directions only. If originals are present, the next InitializeImage
// recomputes the corrected set from them and this rotation is lost; RotateOriginalGradients is the
// one that lasts.
void vorn::DiffusionPropertyHelper::RotateGradients(Image *image, MeasurementFrameType matrix, bool normalizeColumns)
{
  // An image without corrected directions has nothing to rotate.
  if (const GradientDirectionsContainerType *directions = GetGradientContainer(image))
    SetGradientContainer(image, Rotate(directions, matrix, normalizeColumns).GetPointer());
}

// The corrected directions are not updated here; apply the correction afterwards to carry the
// rotation over to them.
void vorn::DiffusionPropertyHelper::RotateOriginalGradients(Image *image,
                                                            MeasurementFrameType matrix,
                                                            bool normalizeColumns)
{
  if (const GradientDirectionsContainerType *directions = GetOriginalGradientContainer(image))
    SetOriginalGradientContainer(image, Rotate(directions, matrix, normalizeColumns).GetPointer());
}

void vorn::DiffusionPropertyHelper::ApplyMeasurementFrameAndRotationMatrix(Image *image)
{
  CorrectDirections(image, false);
}

void vorn::DiffusionPropertyHelper::UnApplyMeasurementFrameAndRotationMatrix(Image *image)
{
  CorrectDirections(image, true);
}

// Merges volumes whose original directions are alike into one volume holding their mean. All
// checks come before the first change, so an early return or an exception leaves the image as it
// was.
void vorn::DiffusionPropertyHelper::AverageRedundantGradients(Image *image, double precision)
{
  const GradientDirectionsContainerType *original = GetOriginalGradientContainer(image);
  if (original == nullptr)
    return; // no directions to merge by
  GradientDirectionsContainerType::Pointer averaged = CalcAveragedDirectionSet(precision, original);
  // Equal sizes mean that nothing was merged. Precision 0 ends here too, as no direction is then
  // alike another.
  if (averaged->Size() == original->Size())
    return;

  // The lists index the old voxels: they must be as long as the directions.
  const std::size_t components = image->GetNumberOfChannels() > 0 ? image->GetPixelType(0).GetNumberOfComponents() : 0;
  // Without this check a direction index j could reach past the end of a voxel's values in the
  // loop below.
  if (components != original->Size())
    vornThrow() << "AverageRedundantGradients: the image has " << components << " volumes but " << original->Size()
                << " original gradient directions.";

  // The volumes of each remaining direction. An original volume may fall
  // into several lists; one without any (a NaN direction is not even alike
  // itself) means the data cannot be averaged.
  std::vector<std::vector<unsigned int>> groups(averaged->Size());
  // Likeness is not transitive. At precision 0.1, unit directions in a plane at 0, 0.08 and 0.16
  // radians leave the first and third; the middle one is alike both, so its volume enters both
  // means.
  for (unsigned int i = 0; i < averaged->Size(); ++i)
  {
    for (unsigned int j = 0; j < original->Size(); ++j)
      if (AreAlike(averaged->ElementAt(i), original->ElementAt(j), precision))
        groups[i].push_back(j);
    if (groups[i].empty())
    {
      VORN_ERROR << "VectorImage: Error on averaging. Possibly due to corrupted data";
      return;
    }
  }

  ItkDwiType::Pointer oldImage = GetItkVectorImage(image);
  auto newImage = ItkDwiType::New();
  // Spacing, origin and direction are copied so that the averaged image keeps its place in the
  // world, and with it the rotation the directions are corrected by.
  newImage->SetSpacing(oldImage->GetSpacing());
  newImage->SetOrigin(oldImage->GetOrigin());
  newImage->SetDirection(oldImage->GetDirection());
  newImage->SetLargestPossibleRegion(oldImage->GetLargestPossibleRegion());
  newImage->SetBufferedRegion(oldImage->GetLargestPossibleRegion());
  newImage->SetRequestedRegion(oldImage->GetLargestPossibleRegion());
  // The vector length has to be set before Allocate, which sizes the buffer as pixels times
  // components.
  newImage->SetVectorLength(averaged->Size());
  newImage->Allocate();

  itk::ImageRegionConstIterator<ItkDwiType> in(oldImage, oldImage->GetLargestPossibleRegion());
  itk::ImageRegionIterator<ItkDwiType> out(newImage, newImage->GetLargestPossibleRegion());
  ItkDwiType::PixelType pixel(static_cast<unsigned int>(averaged->Size()));
  for (; !in.IsAtEnd(); ++in, ++out)
  {
    const ItkDwiType::PixelType values = in.Get();
    for (unsigned int i = 0; i < groups.size(); ++i)
    {
      // The sum is wider than the stored short: 30000 + 30000 does not fit into 16 bits, while the
      // mean does.
      std::int32_t sum = 0;
      for (unsigned int j : groups[i])
        sum += values[j];
      // Integer division drops the fraction towards zero: 7 / 2 gives 3 and -7 / 2 gives -3. The
      // group size is cast to a signed type because dividing by the unsigned size would turn a
      // negative sum into a huge positive number.
      pixel[i] = static_cast<short>(sum / static_cast<std::int32_t>(groups[i].size()));
    }
    out.Set(pixel);
  }

  // The toolkit image takes the new buffer over without a copy.
  GrabItkImageMemory(newImage.GetPointer(), image);
  // The old container may go away with the property replaced here, so original is not read from
  // this point on. The reduced set has to be stored before InitializeImage, which computes the
  // corrected directions and the b-value map from it, so that their count matches the new number
  // of volumes.
  SetOriginalGradientContainer(image, averaged.GetPointer());
  InitializeImage(image);
}
