#ifndef vornNrrdTensorSlabReader_h
#define vornNrrdTensorSlabReader_h

#include <itkDiffusionTensor3D.h>
#include <itkImage.h>
#include <itkImageIOBase.h>
#include <itkMatrix.h>

#include <memory>
#include <string>

namespace vorn
{
  class NrrdPixelStream;

  /** The NRRD tensor file (".dti") as the tensor reader reads it: its header
   *  checked as every image read is, the tensor image's geometry and the
   *  measurement frame, decided here for the whole-image read and for reading
   *  it in slabs. A file of the layout the tensor writer makes (3-D, six float
   *  values per voxel stored first, "3D-symmetric-matrix"; raw or gzip, its
   *  data attached or in one data file; either byte order) is streamed: its
   *  tensors are handed over a few slices at a time as they are read, the
   *  file inflated once and never held whole, with its completeness checked
   *  on that pass. Other layouts are left to GetImageIO()'s whole read. */
  class NrrdTensorSlabReader
  {
  public:
    using TensorType = itk::DiffusionTensor3D<float>;
    using TensorImageType = itk::Image<TensorType, 3>;
    using FrameType = itk::Matrix<double, 3, 3>;

    /** Whether the NRRD at path is of the streamed layout, by its header
     *  alone (nothing is checked or logged): false for any other file. */
    static bool Streams(const std::string &path);

    /** Reads and checks the header of the NRRD at path; throws naming the
     *  file. */
    explicit NrrdTensorSlabReader(const std::string &path);
    ~NrrdTensorSlabReader();
    NrrdTensorSlabReader(const NrrdTensorSlabReader &) = delete;
    NrrdTensorSlabReader &operator=(const NrrdTensorSlabReader &) = delete;

    /** Whether the tensors are streamed (ReadSlices); otherwise the file is
     *  read whole through GetImageIO(). */
    bool IsStreamed() const { return m_Stream != nullptr; }
    /** The NRRD IO that read the header. */
    itk::ImageIOBase *GetImageIO() const { return m_IO; }

    /** For a streamed file: the tensor image's geometry, regions and the
     *  header's dictionary, without pixels. */
    const TensorImageType *GetInformation() const { return m_Information; }

    /** For a streamed file: the next `slices` slices (along the third axis)
     *  of tensors into `target`, in the measurement frame's image
     *  coordinates where the file has one. */
    void ReadSlices(TensorType *target, unsigned int slices);
    /** After the last slice: the rest of the file, verified. */
    void Finish();

  private:
    std::string m_Path;
    itk::ImageIOBase::Pointer m_IO;
    TensorImageType::Pointer m_Information;
    std::unique_ptr<NrrdPixelStream> m_Stream;
    bool m_HasFrame = false;
    FrameType m_Frame;
  };
} // namespace vorn

#endif
