// Every reader the toolkit registers, given a compressed file cut short,
// refuses it with a message that names the file; none returns what it could
// inflate as if it were the data. The readers are taken from the registry, so
// a reader added later fails here until it has cases of its own (or a reason
// why its files hold no compressed data).

#include "vornAbstractFileReader.h"
#include "vornCustomMimeType.h"
#include "vornDiffusionIOMimeTypes.h"
#include "vornDiffusionImageMimeTypes.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornIOMimeTypes.h"
#include "vornIOUtil.h"
#include "vornPlanarFigureIOMimeTypes.h"
#include "vornTestTemporaryDirectory.h"

#include "usGetModuleContext.h"
#include "usModuleContext.h"
#include "usModuleRegistry.h"

#include <gtest/gtest.h>
#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkMetaImageIO.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>
#include <itkVectorImage.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkXMLPolyDataWriter.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using vorn::testing::TemporaryDirectory;

namespace
{
  /** Values that deflate compresses little, so that a cut at a tenth of the
   *  file lies in the pixels, past the header. */
  float Noise(std::uint32_t &state)
  {
    // The caller keeps the state, so the same start value gives the same sequence in each run.
    // Unsigned overflow wraps, which this generator relies on.
    state = state * 1664525u + 1013904223u;
    // Dropping 8 bits leaves 24, which a float holds exactly, so the result lies in [0, 1) and
    // never rounds up to 1. From state 3 the first value is 3980069 / 16777216, about 0.237.
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
  }

  // Writes an image with the given ITK IO, whatever the path's extension suggests. Nothing reaches
  // the disk before Update, which throws if the writing fails.
  template <typename TImage>
  void Write(TImage *image, itk::ImageIOBase *io, const std::string &path)
  {
    auto writer = itk::ImageFileWriter<TImage>::New();
    writer->SetInput(image);
    writer->SetImageIO(io);
    writer->SetFileName(path);
    // Only a request to the IO: the NIfTI one goes by the file name instead, which is why Cases()
    // writes such files under a ".nii.gz" name.
    writer->UseCompressionOn();
    writer->Update();
  }

  /** An oblique grid with spacing, so that no reader refuses it for its geometry. */
  template <typename TImage>
  void Place(TImage *image)
  {
    typename TImage::SpacingType spacing;
    // Covers the fourth axis of the 4D images, which the three assignments below leave alone.
    spacing.Fill(1);
    spacing[0] = 1.5;
    spacing[1] = 2;
    spacing[2] = 2.5;
    image->SetSpacing(spacing);
    typename TImage::DirectionType direction;
    direction.SetIdentity();
    // With the two terms below, a rotation about the third axis: 0.8 * 0.8 + 0.6 * 0.6 = 1, so the
    // columns are of unit length and at right angles. Changing one of the four numbers alone
    // breaks that.
    direction[0][0] = direction[1][1] = 0.8;
    direction[0][1] = -0.6;
    direction[1][0] = 0.6;
    image->SetDirection(direction);
  }

  // A 3D image of 7680 voxels with values from 100 to 3099. The first noise value, about 0.237,
  // becomes 811.
  itk::Image<short, 3>::Pointer Shorts()
  {
    auto image = itk::Image<short, 3>::New();
    image->SetRegions(itk::Size<3>{{24, 20, 16}});
    Place(image.GetPointer());
    image->Allocate();
    std::uint32_t state = 3;
    for (std::size_t i = 0; i < image->GetLargestPossibleRegion().GetNumberOfPixels(); ++i)
      image->GetBufferPointer()[i] = static_cast<short>(100 + 3000 * Noise(state));
    return image;
  }

  // A 4D image with count volumes along the last axis, each of edge x (edge - 1) x (edge - 2)
  // voxels; edge must be at least 3. The values stay at 0.1 or above, so none is zero or negative.
  itk::Image<float, 4>::Pointer Volumes(unsigned int count, unsigned int edge = 10)
  {
    auto image = itk::Image<float, 4>::New();
    image->SetRegions(itk::Size<4>{{edge, edge - 1, edge - 2, count}});
    Place(image.GetPointer());
    image->Allocate();
    std::uint32_t state = 5;
    for (std::size_t i = 0; i < image->GetLargestPossibleRegion().GetNumberOfPixels(); ++i)
      image->GetBufferPointer()[i] = 0.1f + Noise(state);
    return image;
  }

  // An image whose pixels are vectors, with the components of a pixel side by side in the buffer.
  itk::VectorImage<float, 3>::Pointer Vectors(unsigned int components, unsigned int edge)
  {
    auto image = itk::VectorImage<float, 3>::New();
    image->SetRegions(itk::Size<3>{{edge, edge, edge - 1}});
    // The length has to be set before Allocate, which sizes the buffer by voxels times components.
    image->SetVectorLength(components);
    Place(image.GetPointer());
    image->Allocate();
    std::uint32_t state = 7;
    float *values = image->GetBufferPointer();
    // With six components, 0, 3 and 5 are the diagonal of a symmetric tensor stored by its upper
    // triangle. They lie in [1, 2) and the others below 0.1, so each row's diagonal outweighs the
    // rest and the tensor is positive definite. For other lengths these are merely three larger
    // values.
    for (std::size_t i = 0; i < image->GetLargestPossibleRegion().GetNumberOfPixels() * components; ++i)
      values[i] = (i % components == 0 || i % components == 3 || i % components == 5) ? 1 + Noise(state)
                                                                                       : 0.1f * Noise(state);
    return image;
  }

  /** Six directions at b = 1000 after a baseline, as FSL's files hold them. */
  void WriteFslGradients(const std::string &stem)
  {
    // Seven columns, one for each volume, so this fits only images made with a count of 7. Each
    // stream is a temporary that closes at the end of its statement, so both files are complete on
    // return.
    std::ofstream(stem + ".bval") << "0 1000 1000 1000 1000 1000 1000\n";
    std::ofstream(stem + ".bvec") << "0 1 0 0 0.7071 0 0.7071\n"
                                     "0 0 1 0 0.7071 0.7071 0\n"
                                     "0 0 0 1 0 0.7071 0.7071\n";
  }

  /** A DWI NRRD written as another program would: its header by hand, the
   *  volumes gzip-compressed by zlib's own writer. */
  void WriteDwiNrrd(const std::string &path)
  {
    const auto volumes = Volumes(7, 12);
    const auto size = volumes->GetLargestPossibleRegion().GetSize();
    std::ofstream header(path, std::ios::binary);
    header << "NRRD0005\ntype: short\ndimension: 4\nspace: left-posterior-superior\n"
           << "sizes: 7 " << size[0] << " " << size[1] << " " << size[2] << "\n"
           << "space directions: none (1.5,0,0) (0,2,0) (0,0,2.5)\nkinds: list domain domain domain\n"
           << "endian: little\nencoding: gzip\nspace origin: (0,0,0)\n"
           << "measurement frame: (1,0,0) (0,1,0) (0,0,1)\nmodality:=DWMRI\nDWMRI_b-value:=1000\n"
           << "DWMRI_gradient_0000:=0 0 0\nDWMRI_gradient_0001:=1 0 0\nDWMRI_gradient_0002:=0 1 0\n"
           << "DWMRI_gradient_0003:=0 0 1\nDWMRI_gradient_0004:=0.7071 0.7071 0\n"
           << "DWMRI_gradient_0005:=0 0.7071 0.7071\nDWMRI_gradient_0006:=0.7071 0 0.7071\n\n";
    // The header must be on disk before zlib appends to the same file; text still in the stream's
    // buffer would otherwise land after the data. The blank line written last is what ends an NRRD
    // header.
    header.close();
    const std::size_t voxels = size[0] * size[1] * size[2];
    // The header lists the axis of 7 first, so the seven values of a voxel lie together, while the
    // ITK buffer holds one volume after another. With 1320 voxels, volume 3 of voxel 2 moves from
    // index 3 * 1320 + 2 = 3962 to 2 * 7 + 3 = 17. The baseline is scaled to 200 and more, the
    // weighted volumes to below 1000.
    std::vector<short> values(voxels * 7);
    for (std::size_t v = 0; v < voxels; ++v)
      for (std::size_t k = 0; k < 7; ++k)
        values[v * 7 + k] = static_cast<short>(volumes->GetBufferPointer()[k * voxels + v] * (k == 0 ? 2000 : 900));
    // Append mode puts the gzip stream right behind the header text.
    gzFile data = gzopen(path.c_str(), "ab");
    gzwrite(data, values.data(), static_cast<unsigned int>(values.size() * sizeof(short)));
    // Flushes what zlib still holds; without it the file would itself be cut short.
    gzclose(data);
  }

  // Writes 40 fibers of 30 points each as VTK XML. The noise on the coordinates keeps them from
  // compressing to almost nothing.
  void WriteFibers(const std::string &path)
  {
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> lines;
    std::uint32_t state = 11;
    for (int f = 0; f < 40; ++f)
    {
      lines->InsertNextCell(30);
      for (int p = 0; p < 30; ++p)
        lines->InsertCellPoint(points->InsertNextPoint(p + Noise(state), f + Noise(state), Noise(state)));
    }
    vtkNew<vtkPolyData> fibers;
    fibers->SetPoints(points);
    fibers->SetLines(lines);
    vtkNew<vtkXMLPolyDataWriter> writer;
    writer->SetInputData(fibers);
    writer->SetFileName(path.c_str());
    // Puts the arrays in one block behind the XML elements that describe them, so a cut near the
    // end of the file falls in the data.
    writer->SetDataModeToAppended();
    writer->SetCompressorTypeToZLib();
    writer->Write();
  }

  /** A file of one reader: `name` is the file the reader is given, `cut` the
   *  file that is cut (itself, or its data file); `write` makes both. The
   *  refusal says `why`. */
  struct Case
  {
    // Both names are relative to the case's folder. They differ where a header names a separate
    // data file: "image.mhd" is read, "image.zraw" is cut.
    std::string name;
    std::string cut;
    // Receives the full path of `name` and must leave `cut` beside it.
    std::function<void(const std::string &path)> write;
    // Text that the reader's message must contain. Cases that give only three values get this
    // default; the VTK one sets its own.
    std::string why = "cut short";
  };

  /** The cases by mime type name. */
  std::map<std::string, std::vector<Case>> Cases()
  {
    using Models = vorn::DiffusionIOMimeTypes;
    using Dwi = vorn::DiffusionImageMimeTypes;
    // Returns a function that writes later. It holds the image's smart pointer by value, so the
    // image lives as long as the case does.
    auto nifti = [](auto image) { return [image](const std::string &path) {
      // ITK's NIfTI IO compresses by the name only.
      const std::string named = (std::filesystem::path(path).parent_path() / "written.nii.gz").string();
      Write(image.GetPointer(), itk::NiftiImageIO::New(), named);
      // Both names lie in the same folder, so the case finds its file under the name it asked for
      // and no second copy is left for CopyCut.
      std::filesystem::rename(named, path);
    }; };
    // Needs no detour by another name as long as the path ends in ".nrrd" or ".nhdr"; the latter
    // puts the data in a separate "image.raw.gz".
    auto nrrd = [](auto image) { return [image](const std::string &path) {
      Write(image.GetPointer(), itk::NrrdImageIO::New(), path);
    }; };
    // Wraps another write function so that it sees an extension it knows, then gives the file its
    // toolkit name. Fits only files that hold their own data: just one file is moved, and a
    // detached header would go on naming the old data file.
    auto renamed = [](const std::string &extension, auto write) {
      return [extension, write](const std::string &path) {
        const std::string named = (std::filesystem::path(path).parent_path() / ("written" + extension)).string();
        write(named);
        std::filesystem::rename(named, path);
      };
    };
    // The keys must equal the names under which the readers register, since both tests look cases
    // up by them. Images passed to nifti and nrrd are built each time Cases() runs; those made
    // inside a lambda only when the file is written.
    return {
      {vorn::IOMimeTypes::NIFTI_MIMETYPE_NAME(),
       {{"image.nii.gz", "image.nii.gz", nifti(Shorts())}, {"volumes.nii.gz", "volumes.nii.gz", nifti(Volumes(5))}}},
      {vorn::IOMimeTypes::NRRD_MIMETYPE_NAME(),
       {{"image.nrrd", "image.nrrd", nrrd(Shorts())}, {"image.nhdr", "image.raw.gz", nrrd(Shorts())}}},
      {vorn::IOMimeTypes::METAIMAGE_MIMETYPE_NAME(),
       {{"image.mha", "image.mha", [](const std::string &path) { Write(Shorts().GetPointer(), itk::MetaImageIO::New(), path); }},
        {"image.mhd", "image.zraw", [](const std::string &path) { Write(Shorts().GetPointer(), itk::MetaImageIO::New(), path); }}}},
      {Dwi::DWI_NIFTI_MIMETYPE_NAME(),
       {{"dwi.nii.gz", "dwi.nii.gz",
         [](const std::string &path) {
           auto volumes = Volumes(7, 12);
           auto shorts = itk::Image<short, 4>::New();
           shorts->CopyInformation(volumes);
           // CopyInformation brings over the geometry but not the buffered region, which Allocate
           // needs.
           shorts->SetRegions(volumes->GetLargestPossibleRegion());
           shorts->Allocate();
           for (std::size_t i = 0; i < volumes->GetLargestPossibleRegion().GetNumberOfPixels(); ++i)
             shorts->GetBufferPointer()[i] = static_cast<short>(1000 * volumes->GetBufferPointer()[i]);
           Write(shorts.GetPointer(), itk::NiftiImageIO::New(), path);
           // Strips ".nii.gz", seven characters, so "dwi.nii.gz" gets "dwi.bval" and "dwi.bvec"
           // beside it.
           WriteFslGradients(path.substr(0, path.size() - 7));
         }},
        // Float volumes take the reader's general route.
        {"float.nii.gz", "float.nii.gz", [](const std::string &path) {
           Write(Volumes(7, 12).GetPointer(), itk::NiftiImageIO::New(), path);
           WriteFslGradients(path.substr(0, path.size() - 7));
         }}}},
      {Dwi::DWI_NRRD_MIMETYPE_NAME(), {{"dwi.nrrd", "dwi.nrrd", WriteDwiNrrd}}},
      {Models::DTI_MIMETYPE_NAME(),
       {{"tensors.dti", "tensors.dti", renamed(".nrrd", nrrd(Vectors(6, 14)))},
        {"nifti.dti", "nifti.dti", nifti(Volumes(6, 14))}}},
      {Models::ODF_MIMETYPE_NAME(), {{"odfs.odf", "odfs.odf", renamed(".nrrd", nrrd(Vectors(252, 5)))}}},
      {Models::SH_MIMETYPE_NAME(),
       {{"sh.nii.gz", "sh.nii.gz", nifti(Volumes(15))}, {"sh.shi", "sh.shi", renamed(".nrrd", nrrd(Volumes(15)))}}},
      {Models::PEAK_MIMETYPE_NAME(),
       {{"peaks.nii.gz", "peaks.nii.gz", nifti(Volumes(9))}, {"peaks.nrrd", "peaks.nrrd", nrrd(Volumes(9))}}},
      {vorn::FiberBundleMimeTypes::FIBERBUNDLE_VTK_MIMETYPE_NAME(), {{"fibers.fib", "fibers.fib", WriteFibers, "VTK XML poly data"}}},
    };
  }

  /** Readers whose files hold no compressed stream, and why. */
  std::map<std::string, std::string> Uncompressed()
  {
    using Fibers = vorn::FiberBundleMimeTypes;
    // Only the keys are used by the tests; the texts tell a maintainer why no cut file is tried.
    return {
      {Fibers::FIBERBUNDLE_TRK_MIMETYPE_NAME(), "TrackVis files are never compressed"},
      {Fibers::FIBERBUNDLE_TCK_MIMETYPE_NAME(), "MRtrix tck files are never compressed"},
      {Fibers::FIBERBUNDLE_DICOM_MIMETYPE_NAME(), "DICOM: its transfer syntaxes are the DICOM libraries' to decode"},
      {vorn::DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE_NAME(),
       "DICOM: its transfer syntaxes are the DICOM libraries' to decode"},
      {Fibers::PLANARFIGURECOMPOSITE_MIMETYPE_NAME(), "planar figure composites are XML text"},
      {vorn::PlanarFigureIOMimeTypes::PLANARFIGURE_MIMETYPE_NAME(), "planar figures are XML text"},
    };
  }

  // A registered reader with its mime type name. The pointer belongs to the registry: it is not
  // deleted here, and reading goes through a clone.
  struct Registered
  {
    std::string mimeType;
    const vorn::AbstractFileReader *reader;
  };

  std::vector<Registered> RegisteredReaders()
  {
    // Has to come before the query below, so that readers of modules still waiting for activation
    // are in the list.
    us::ModuleRegistry::ActivatePendingModules();
    us::ModuleContext *context = us::GetModuleContext();
    std::vector<Registered> readers;
    for (const auto &reference : context->GetServiceReferences<vorn::AbstractFileReader>())
    {
      const vorn::AbstractFileReader *reader = context->GetService(reference);
      // Readers that share a mime type each get an entry, so each is run on that type's cases.
      readers.push_back({reader->GetMimeType()->GetName(), reader});
    }
    return readers;
  }

  // Reads with a clone, because setting the input changes a reader and the registered one is
  // shared. What Read throws passes to the caller, which the truncation test depends on.
  std::vector<vorn::BaseData::Pointer> ReadWith(const vorn::AbstractFileReader &registered, const std::string &path)
  {
    std::unique_ptr<vorn::AbstractFileReader> reader(registered.Clone());
    reader->SetInput(path);
    return reader->Read();
  }

  /** The folder's files, the one named `cut` cut to `fraction` of its length. */
  void CopyCut(const TemporaryDirectory &from, const TemporaryDirectory &to, const std::string &cut, double fraction)
  {
    for (const auto &entry : std::filesystem::directory_iterator(from.Path()))
    {
      const std::string name = entry.path().filename().string();
      // Each file is copied whole first, so a detached header stays intact when only its data file
      // is cut. The target folder must not hold the name yet, or copy_file throws.
      std::filesystem::copy_file(entry.path(), to.Path() / name);
      // The length is rounded down: 1001 bytes at 0.5 leave 500. If no file had this name, nothing
      // would be cut; the test checks beforehand that it exists.
      if (name == cut)
        std::filesystem::resize_file(to.Path() / name,
                                     static_cast<std::uintmax_t>(fraction * static_cast<double>(entry.file_size())));
    }
  }
} // namespace

TEST(ReaderTruncation, EveryRegisteredReaderHasCasesOrHoldsNoCompressedData)
{
  const auto cases = Cases();
  const auto uncompressed = Uncompressed();
  std::set<std::string> seen;
  for (const Registered &r : RegisteredReaders())
  {
    seen.insert(r.mimeType);
    // An expectation, not an assertion, so one run reports every reader that lacks cases.
    EXPECT_TRUE(cases.count(r.mimeType) || uncompressed.count(r.mimeType))
      << "the reader \"" << r.reader->GetDescription() << "\" (" << r.mimeType
      << ") has no truncation case here: add one for each compressed layout it reads";
  }
  // Names that no longer match a reader would leave a reader untested.
  for (const auto &entry : cases)
    EXPECT_TRUE(seen.count(entry.first)) << entry.first << " has cases but no registered reader";
  for (const auto &entry : uncompressed)
    EXPECT_TRUE(seen.count(entry.first)) << entry.first << " is listed but has no registered reader";
}

TEST(ReaderTruncation, CompressedFilesCutShortAreRefusedNamingTheFile)
{
  const auto cases = Cases();
  for (const Registered &r : RegisteredReaders())
  {
    // Readers without cases are passed over here; the test above is the one that reports them.
    const auto found = cases.find(r.mimeType);
    if (found == cases.end())
      continue;
    for (const Case &c : found->second)
    {
      SCOPED_TRACE(r.reader->GetDescription() + ": " + c.name);
      // A folder for each case, since CopyCut takes along everything it finds there, side files
      // such as the gradients included.
      TemporaryDirectory whole;
      c.write(whole.File(c.name));
      // Catches a writer that stored its data under another name than the case expects, which
      // would leave nothing to cut.
      ASSERT_TRUE(std::filesystem::exists(whole.File(c.cut)));
      // The file as written is data.
      std::vector<vorn::BaseData::Pointer> read;
      // Shows that the reader accepts the whole file; otherwise its refusal of the cut one would
      // prove nothing about the cut. A failure here ends the test, with the remaining cases not
      // run.
      ASSERT_NO_THROW(read = ReadWith(*r.reader, whole.File(c.name)));
      ASSERT_FALSE(read.empty());

      for (double fraction : {0.1, 0.5, 0.9})
      {
        SCOPED_TRACE("cut to " + std::to_string(fraction));
        TemporaryDirectory cut;
        CopyCut(whole, cut, c.cut, fraction);
        const std::string path = cut.File(c.name);
        try
        {
          ReadWith(*r.reader, path);
          // Records the failure without throwing, so the check through IOUtil::Load below still
          // runs.
          ADD_FAILURE() << "the cut file was read as data";
        }
        catch (const std::exception &e)
        {
          const std::string message = e.what();
          // The path is that of the file handed to the reader, in full. When "image.zraw" is cut,
          // the message must still name "image.mhd".
          EXPECT_NE(message.find(path), std::string::npos) << "the message does not name the file: " << message;
          EXPECT_NE(message.find(c.why), std::string::npos) << "the message does not say why: " << message;
        }
        // Loaded as the apps and the workbench load it, whichever reader takes it.
        EXPECT_THROW(vorn::IOUtil::Load(path), std::exception);
      }
    }
  }
}
