#include "vornNrrdTensorImageReader.h"

#include "vornIOMessage.h"
#include "vornGrabItkImageMemory.h"
#include "vornDiffusionIOMimeTypes.h"
#include "vornException.h"
#include "vornImageCast.h"
#include "vornImageIOGeometryCheck.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornFileExtension.h"
#include "vornNiftiHeader.h"
#include "vornNiftiSformGeometry.h"
#include "vornNrrdTensorSlabReader.h"
#include "vornOnePassNiftiImageIO.h"
#include "vornScopedTemporaryDirectory.h"
#include "vornTensorFileLayout.h"
#include "vornTensorImage.h"

#include <itkImageFileReader.h>
#include <itkNiftiImageIO.h>
#include <itkVectorImage.h>
#include <itksys/SystemTools.hxx>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vorn
{
  namespace
  {
    /** A NIfTI file that is a tensor in an order the reader does not take: refused as it stands, not tried as
     *  NRRD. */
    struct TensorOrderRefusal : std::runtime_error
    {
      using std::runtime_error::runtime_error;
    };
  } // namespace
} // namespace vorn

namespace
{
  using VectorImageType = itk::VectorImage<float, 3>;
  using ScalarImage4DType = itk::Image<float, 4>;
  using TensorImageType = itk::Image<itk::DiffusionTensor3D<float>, 3>;
  using Layout = vorn::TensorFileLayout;

  bool StartsWithNrrdMagic(const std::string &path)
  {
    std::ifstream file(path, std::ios::binary);
    char magic[4] = {};
    return file.read(magic, 4) && std::equal(magic, magic + 4, "NRRD");
  }

  bool HasNiftiName(const std::string &path)
  {
    return vorn::HasFileExtension(path, ".nii") || vorn::HasFileExtension(path, ".nii.gz");
  }

  /** Reads the file through io, whose header reading (with its checks) is done. */
  template <typename TImage>
  typename TImage::Pointer ReadWith(const std::string &path, itk::ImageIOBase *io)
  {
    auto reader = itk::ImageFileReader<TImage>::New();
    reader->SetFileName(path);
    reader->SetImageIO(io);
    reader->Update();
    return reader->GetOutput();
  }

  void ApplyFrame(TensorImageType *tensors, const Layout::FrameType &frame)
  {
    TensorImageType::PixelType *voxel = tensors->GetBufferPointer();
    const std::size_t voxels = tensors->GetLargestPossibleRegion().GetNumberOfPixels();
    for (std::size_t v = 0; v < voxels; ++v)
      voxel[v] = Layout::ApplyFrame(voxel[v], frame);
  }

  TensorImageType::Pointer TensorImageLike(const VectorImageType *source)
  {
    auto tensors = TensorImageType::New();
    tensors->SetSpacing(source->GetSpacing());
    tensors->SetOrigin(source->GetOrigin());
    tensors->SetDirection(source->GetDirection());
    tensors->SetRegions(source->GetLargestPossibleRegion());
    tensors->Allocate();
    return tensors;
  }

  /** Fills the tensors from the vector components or, for one component, from
   *  the fourth axis of the same file read as a 4-D image. */
  TensorImageType::Pointer Tensors(const VectorImageType *vectors,
                                   const std::string &path,
                                   const std::string &readPath,
                                   itk::ImageIOBase *io4D,
                                   const char *unknownCountText,
                                   ScalarImage4DType::Pointer volumes = nullptr)
  {
    auto tensors = TensorImageLike(vectors);
    const std::size_t voxels = tensors->GetLargestPossibleRegion().GetNumberOfPixels();
    TensorImageType::PixelType *out = tensors->GetBufferPointer();
    const unsigned int count = vectors->GetNumberOfComponentsPerPixel();
    std::array<unsigned int, 6> indices;
    if (count != 1)
    {
      if (!Layout::ComponentIndices(count, indices))
        vornThrow() << "Image has wrong number of pixel components! (" << count << " in " << path << ")";
      const float *in = vectors->GetBufferPointer();
      for (std::size_t v = 0; v < voxels; ++v)
        out[v] = Layout::TensorFrom(in + v * count, indices);
      return tensors;
    }

    if (volumes.IsNull())
      volumes = ReadWith<ScalarImage4DType>(readPath, io4D);
    const auto size4 = volumes->GetLargestPossibleRegion().GetSize();
    if (!Layout::ComponentIndices(static_cast<unsigned int>(size4[3]), indices))
      vornThrow() << unknownCountText << " (" << size4[3] << " volumes in " << path << ")";
    for (unsigned int d = 0; d < 3; ++d)
      if (size4[d] != tensors->GetLargestPossibleRegion().GetSize(d))
        vornThrow() << "The volumes of " << path << " do not match its image grid.";
    const float *in = volumes->GetBufferPointer();
    float values[9];
    for (std::size_t v = 0; v < voxels; ++v)
    {
      for (unsigned int n = 0; n < size4[3]; ++n)
        values[n] = in[v + n * voxels];
      out[v] = Layout::TensorFrom(values, indices);
    }
    return tensors;
  }

  /** MRtrix3 writes its tensors (dwi2tensor) as six volumes too, in its own
   *  order (D11, D22, D33, D12, D13, D23) and frame, and marks its files only
   *  by their description; a NIfTI tensor is read in FSL's order, so such a
   *  file is refused unless its intent names it a symmetric matrix. */
  void RefuseMrtrixTensorOrder(const std::string &path, unsigned int values)
  {
    const vorn::NiftiHeaderBytes read = vorn::ReadNiftiHeader(path);
    if (read.fields == nullptr || values != 6)
      return;
    const vorn::NiftiHeader header = read.Header();
    const std::string description = header.Description();
    if (header.IntentCode() != vorn::DiffusionIOMimeTypes::NIFTI_INTENT_SYMMATRIX &&
        description.compare(0, 6, "MRtrix") == 0)
      throw vorn::TensorOrderRefusal("its six volumes hold MRtrix3's tensor order (the header says \"" + description +
                                     "\"); a NIfTI tensor is read in FSL's order (xx, xy, xz, yy, yz, zz)");
  }

  TensorImageType::Pointer ReadNifti(const std::string &path)
  {
    // The NIfTI IO goes by the name: a file named otherwise is read through a
    // link named *.nii.gz in a private folder, removed on every way out.
    std::unique_ptr<vorn::ScopedTemporaryDirectory> folder;
    std::string readPath = path;
    if (!HasNiftiName(path))
    {
      folder = std::make_unique<vorn::ScopedTemporaryDirectory>("vorn-dti-XXXXXX");
      readPath = folder->GetPath() + "/dti.nii.gz";
      std::error_code error;
      std::filesystem::create_symlink(std::filesystem::absolute(path), readPath, error);
      if (error)
        std::filesystem::copy_file(path, readPath);
    }
    auto io = vorn::OnePassNiftiImageIO::New();
    // Refusals name the link; the caller refuses a damaged file by its own name.
    vorn::ImageIOGeometryCheck::ReadImageInformation(io, readPath);
    std::string shape;
    const Layout::NiftiTensorForm form = Layout::NiftiForm(vorn::ReadNiftiHeader(readPath), &shape);
    if (form == Layout::NiftiTensorForm::Unknown)
      throw vorn::TensorOrderRefusal(
        "it is marked as symmetric matrices (NIfTI intent 1005) but its header gives " + shape +
        ", neither the intent's tensor layout (dim[0] = 5, dim[4] = 1, dim[5] = 6, intent_p1 = 3) nor six volumes "
        "of a 4-D image, so which value is which cannot be told");
    VectorImageType::Pointer vectors;
    ScalarImage4DType::Pointer volumes;
    if (io->GetNumberOfDimensions() == 4 && io->GetNumberOfComponents() == 1)
    {
      // Values along the fourth axis (as FSL and MRtrix3 write tensors): the
      // file is read once, as 4-D; its first three axes are the tensor grid.
      volumes = ReadWith<ScalarImage4DType>(readPath, io);
      vectors = VectorImageType::New();
      Layout::CopySpatialGrid(volumes.GetPointer(), vectors.GetPointer());
      vectors->SetNumberOfComponentsPerPixel(1);
    }
    else
      vectors = ReadWith<VectorImageType>(readPath, io);
    vorn::NiftiSformGeometry::Place(path, vectors.GetPointer());
    const unsigned int count = vectors->GetNumberOfComponentsPerPixel();
    // One value a voxel without a fourth axis (a 2-D or 3-D scalar image)
    // holds no tensors: Tensors refuses it.
    unsigned int values = count;
    if (count == 1)
      values = volumes.IsNull() ? 1u : static_cast<unsigned int>(volumes->GetLargestPossibleRegion().GetSize(3));
    RefuseMrtrixTensorOrder(path, values);
    if (count == 6)
      VORN_INFO << "Trying to load dti as 6-comp nifti ...";
    else if (count == 9)
      VORN_INFO << "Trying to load dti as 9-comp nifti ...";
    else if (count == 1)
      VORN_INFO << "Trying to load dti as 4D nifti ...";
    auto tensors = Tensors(vectors, path, readPath, io, "Unknown number of components for DTI file. Should be 6 or 9!",
                           volumes);
    // The intent's layout holds world tensors, as ITK writes and reads them;
    // every other form FSL's, whichever way it holds the values.
    if (form != Layout::NiftiTensorForm::SymmetricMatrix)
      ApplyFrame(tensors, Layout::NiftiFrame(tensors->GetDirection()));
    return tensors;
  }

  TensorImageType::Pointer ReadNrrd(const std::string &path)
  {
    vorn::NrrdTensorSlabReader file(path);
    itk::ImageIOBase *io = file.GetImageIO();
    if (file.IsStreamed())
    {
      // The layout the writer makes: the tensors are read straight into the
      // image that is kept, the file inflated once.
      const TensorImageType *information = file.GetInformation();
      auto tensors = TensorImageType::New();
      tensors->CopyInformation(information);
      tensors->SetRegions(information->GetLargestPossibleRegion());
      tensors->SetMetaDataDictionary(information->GetMetaDataDictionary());
      tensors->Allocate();
      file.ReadSlices(tensors->GetBufferPointer(),
                      static_cast<unsigned int>(information->GetLargestPossibleRegion().GetSize(2)));
      file.Finish();
      return tensors;
    }
    // Other layouts through the IO whose header the slab reader read and checked.
    VectorImageType::Pointer vectors;
    vorn::ImageIOGeometryCheck::ReadOnce(io, path, [&] { vectors = ReadWith<VectorImageType>(path, io); });
    auto tensors = Tensors(vectors, path, path, io, "Unknown number of komponents for DTI file. Should be 6 or 9!");
    Layout::FrameType frame;
    if (Layout::FrameFromDictionary(vectors->GetMetaDataDictionary(), path, frame))
      ApplyFrame(tensors, frame);
    return tensors;
  }
} // namespace

vorn::NrrdTensorImageReader::NrrdTensorImageReader()
  : AbstractFileReader(DiffusionIOMimeTypes::DTI_MIMETYPE(), DiffusionIOMimeTypes::DTI_MIMETYPE_DESCRIPTION())
{
  m_ServiceRegistration = RegisterService();
}

vorn::NrrdTensorImageReader::NrrdTensorImageReader(const NrrdTensorImageReader &other) : AbstractFileReader(other)
{
}

vorn::NrrdTensorImageReader::~NrrdTensorImageReader() = default;

vorn::NrrdTensorImageReader *vorn::NrrdTensorImageReader::Clone() const
{
  return new NrrdTensorImageReader(*this);
}

std::vector<vorn::BaseData::Pointer> vorn::NrrdTensorImageReader::DoRead()
{
  const std::string path = GetInputLocation();
  if (path.empty())
    throw itk::ImageFileReaderException(__FILE__, __LINE__, "Sorry, the filename is empty!", "Unknown");

  LocaleSwitch localeSwitch("C");
  try
  {
    TensorImageType::Pointer tensors;
    // NRRD content never reads as NIfTI: skip that attempt.
    if (!StartsWithNrrdMagic(path))
    {
      try
      {
        tensors = ReadNifti(path);
      }
      catch (const TensorOrderRefusal &)
      {
        throw;
      }
      catch (...)
      {
        // A NIfTI file cut short is refused as such, not tried as NRRD.
        ImageIOGeometryCheck::CheckDataComplete(path);
        tensors = nullptr;
      }
    }
    if (tensors.IsNull())
      tensors = ReadNrrd(path);

    // The tensors are held once.
    auto image = TensorImage::New();
    GrabItkImageMemory(tensors.GetPointer(), image.GetPointer(), nullptr, false);
    return {image.GetPointer()};
  }
  catch (const itk::ExceptionObject &e)
  {
    // The reason alone, without the source location of where it was found.
    throw itk::ImageFileReaderException(__FILE__, __LINE__, IOReason(e).c_str(), "Unknown");
  }
  catch (const std::exception &e)
  {
    throw itk::ImageFileReaderException(__FILE__, __LINE__, IOReason(e).c_str(), "Unknown");
  }
  catch (...)
  {
    throw itk::ImageFileReaderException(
      __FILE__, __LINE__, "Sorry, an error occurred while reading the requested DTI file!", "Unknown");
  }
}
