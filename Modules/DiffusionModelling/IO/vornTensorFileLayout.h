#ifndef vornTensorFileLayout_h
#define vornTensorFileLayout_h

#include <itkDiffusionTensor3D.h>
#include <itkMatrix.h>
#include <itkMetaDataDictionary.h>

#include <array>
#include <string>

namespace vorn
{
  struct NiftiHeaderBytes;
}

namespace vorn
{
  /** How tensor files store a tensor: which of 6 or 9 values per voxel hold
   *  (xx, xy, xz, yy, yz, zz), the NRRD measurement frame, and the frame of
   *  NIfTI tensors. */
  class TensorFileLayout
  {
  public:
    using TensorType = itk::DiffusionTensor3D<float>;
    using FrameType = itk::Matrix<double, 3, 3>;

    /** The positions of (xx, xy, xz, yy, yz, zz) among `count` stored values:
     *  0..5 for 6 values, 0, 1, 2, 4, 5, 8 for a full 3x3 matrix (9 values,
     *  row by row; the lower triangle is ignored). False for other counts. */
    static bool ComponentIndices(unsigned int count, std::array<unsigned int, 6> &indices);

    /** The tensor of one voxel whose `count` values start at `values`. The
     *  count must be one that ComponentIndices accepts. */
    template <typename TValue>
    static TensorType TensorFrom(const TValue *values, const std::array<unsigned int, 6> &indices)
    {
      TensorType tensor;
      for (unsigned int c = 0; c < 6; ++c)
        tensor[c] = static_cast<float>(values[indices[c]]);
      return tensor;
    }

    /** Parses the NRRD text form "(a,b,c) (d,e,f) (g,h,i)" (blanks allowed
     *  around every token). Triple j becomes column j of the frame, as NRRD
     *  gives its frame vectors. False, frame untouched, unless all nine
     *  numbers were read. */
    static bool ParseFrame(const std::string &text, FrameType &frame);

    /** The measurement frame of an NRRD header: the keys whose name contains
     *  "measurement frame", as ITK's list of three vectors or as text, the
     *  last usable one in key order. A key that does not give nine numbers is
     *  skipped with a warning naming `fileName`; a frame without an entry of
     *  magnitude above 1e-9 is ignored. False when no frame applies. */
    static bool FrameFromDictionary(const itk::MetaDataDictionary &dictionary,
                                    const std::string &fileName,
                                    FrameType &frame);

    /** F T F^T: the tensor from measurement to image coordinates. */
    static TensorType ApplyFrame(const TensorType &tensor, const FrameType &frame);

    /** NIfTI files hold FSL's tensors, as dtifit writes them: in the frame of
     *  FSL's bvecs, along the voxel axes, x negated when the voxel-to-world
     *  matrix has a positive determinant (gradients::FslAxesFlip). For an
     *  image of direction `direction` (world LPS) the matrix that takes them
     *  to world LPS (ApplyFrame with it reads, with its inverse writes). */
    static FrameType NiftiFrame(const FrameType &direction);

    /** How a NIfTI file holds its tensors, by its header. */
    enum class NiftiTensorForm
    {
      /** No symmetric-matrix intent: six or nine values in FSL's order and
       *  frame (NiftiFrame), as vector components or volumes. */
      Unmarked,
      /** The intent's own layout (NIFTI_INTENT_SYMMATRIX, dim[0] 5, dim[4] 1,
       *  dim[5] 6, intent_p1 3): the lower triangle row by row, which ITK's
       *  NIfTI IO turns into (xx, xy, xz, yy, yz, zz); world LPS tensors, as
       *  ITK writes and reads a DiffusionTensor3D image. */
      SymmetricMatrix,
      /** The intent on a 4-D image of six volumes, as the tensor NIfTI
       *  writer marked FSL's form for a while: FSL's order and frame. */
      MarkedFslVolumes,
      /** The intent on any other shape: which value is which cannot be told. */
      Unknown
    };

    /** The form of the NIfTI file whose header record is `read`; for
     *  Unknown, `shape` says what the header gives. */
    static NiftiTensorForm NiftiForm(const NiftiHeaderBytes &read, std::string *shape = nullptr);

    /** Gives `target` (not allocated) the spacing, origin, direction and
     *  extents of the first three axes of `source`: a tensor image's grid and
     *  that of the 4-D volumes of its file, either way. A fourth axis of
     *  target gets spacing 1, origin 0, identity direction, `fourthExtent`. */
    template <class TSource, class TTarget>
    static void CopySpatialGrid(const TSource *source, TTarget *target, unsigned int fourthExtent = 1)
    {
      typename TTarget::SpacingType spacing;
      typename TTarget::PointType origin;
      typename TTarget::DirectionType direction;
      typename TTarget::SizeType size;
      spacing.Fill(1.0);
      origin.Fill(0.0);
      direction.SetIdentity();
      size.Fill(fourthExtent);
      for (unsigned int r = 0; r < 3; ++r)
      {
        spacing[r] = source->GetSpacing()[r];
        origin[r] = source->GetOrigin()[r];
        size[r] = source->GetLargestPossibleRegion().GetSize(r);
        for (unsigned int c = 0; c < 3; ++c)
          direction(r, c) = source->GetDirection()(r, c);
      }
      target->SetSpacing(spacing);
      target->SetOrigin(origin);
      target->SetDirection(direction);
      target->SetRegions(typename TTarget::RegionType(size));
    }

    TensorFileLayout() = delete;
  };
} // namespace vorn

#endif
