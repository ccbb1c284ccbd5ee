// Computes one scalar index image (FA, GFA, MD, ADC, ...) from a tensor, ODF,
// SH or DWI image.
#include "vornGuardedRun.h"
#include "vornGzipFile.h"
#include "vornReconstructionAppSupport.h"
#include "vornWriteBesideTarget.h"

#include "itkAdcImageFilter.h"
#include "itkDiffusionOdfGeneralizedFaImageFilter.h"
#include "itkTensorDerivedMeasurementsFilter.h"
#include "vornCommandLineFiles.h"
#include "vornCommandLineParser.h"
#include "vornConvert.h"
#include "vornDiffusionIOMimeTypes.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornMimeTypeProvider.h"
#include "vornNrrdTensorSlabReader.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornShImage.h"
#include "vornTensorImage.h"
#include "vornIOUtil.h"

#include <itkImageFileWriter.h>
#include <itkImageIOFactory.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace
{
  using Helper = vorn::DiffusionPropertyHelper;

  /** Writes the index image in the format the path's extension names (a
   *  ".nii.gz" written plain, then compressed on several threads); a failed
   *  write leaves no partial file behind and an older file as it was. The
   *  image is let go of before the compression, where the caller holds no
   *  other reference to it (a filter holds its output). */
  template <class TImage>
  void WriteIndex(itk::SmartPointer<TImage> index, const std::string &path)
  {
    auto writer = itk::ImageFileWriter<TImage>::New();
    writer->SetInput(index);
    vorn::WriteBesideTargetCompressed(path, vorn::NiftiCompressionStep(path), [&](const std::string &staged) {
      writer->SetFileName(staged);
      writer->Update();
      writer = nullptr;
      index = nullptr;
      // The app keeps freed memory for reuse, but the compression's threads
      // allocate in arenas of their own: what is free now goes back first.
      malloc_trim(0);
    });
  }

  template <class TImage>
  void WriteIndex(TImage *index, const std::string &path)
  {
    WriteIndex(itk::SmartPointer<TImage>(index), path);
  }

  const std::map<std::string, int> &TensorMeasures()
  {
    static const std::map<std::string, int> measures{
      {"fa", 0}, {"ra", 1}, {"ad", 2}, {"rd", 3}, {"ca", 4}, {"l2", 5}, {"l3", 6}, {"md", 7}};
    return measures;
  }

  const char *const AllIndices = "fa, gfa, ra, ad, rd, ca, l2, l3, md, adc";

  /** An index the input kind does not offer: no file is written. */
  [[noreturn]] void NotSupported(const std::string &input, const std::string &kind, const std::string &index,
                                 const std::string &offered)
  {
    throw std::invalid_argument(input + " is " + kind + ": it has no index " + index + " (--index " + offered + ")");
  }

  /** A tensor index asked of a 4-D NIfTI of six volumes without the
   *  symmetric-matrix intent, read as SH coefficients though it may hold
   *  MRtrix3's tensor: what it is, why, and how to get the index. */
  [[noreturn]] void NotSupportedOfSixVolumes(const std::string &input, const std::string &index,
                                             const std::string &output)
  {
    // MRtrix3's tensor2metric options for the indices it has.
    static const std::map<std::string, std::string> mrtrix{{"fa", "-fa"}, {"md", "-adc"}, {"ad", "-ad"},
                                                           {"rd", "-rd"}, {"l2", "-num 2 -value"},
                                                           {"l3", "-num 3 -value"}};
    const auto option = mrtrix.find(index);
    std::string remedy = "For dwi2tensor's tensor, ";
    if (option != mrtrix.end())
      remedy += "MRtrix3 computes the index: tensor2metric " + input + " " + option->second + " " + output + "; or ";
    remedy += "fit the tensors from the DWI with VornTensorReconstruction (a .dti, whose " + index +
              " this app computes)";
    throw std::invalid_argument(vorn::DiffusionIOMimeTypes::UnmarkedSixVolumeNote(input) + ", which have no index " +
                                index + " (--index gfa). " + remedy);
  }

  using MeasurementsType = itk::TensorDerivedMeasurementsFilter<float>;

  /** Whether the input is a tensor file that the toolkit IO hands to the
   *  tensor reader alone and whose tensors the reader streams. */
  bool StreamedTensorFile(const std::string &path)
  {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
      return false;
    const std::vector<vorn::MimeType> types = vorn::MimeTypeProvider::GetMimeTypesForFile(path);
    return types.size() == 1 && types.front().GetName() == vorn::DiffusionIOMimeTypes::DTI_MIMETYPE_NAME() &&
           vorn::NrrdTensorSlabReader::Streams(path);
  }

  /** Runs a step of reading the tensor file; what it throws is reported as
   *  loading the file through the tensor reader reports it. */
  template <typename TStep>
  void ReadingStep(const std::string &path, TStep &&step)
  {
    try
    {
      step();
    }
    catch (const std::exception &e)
    {
      vorn::IOUtil::ThrowReadFailure(path, vorn::DiffusionIOMimeTypes::DTI_MIMETYPE_DESCRIPTION(),
                                     vorn::DiffusionIOMimeTypes::DTI_MIMETYPE_NAME(), &e);
    }
  }

  /** The tensor measure of a streamed tensor file, computed slab by slab as
   *  the file is read (by the measurements filter, voxel by voxel as it
   *  computes the whole image), into the index image of the tensor image's
   *  grid: the tensors are never held whole. Null when the file turns out
   *  not to be streamed. */
  MeasurementsType::OutputImageType::Pointer MeasureInSlabs(const std::string &path, MeasurementsType::Measure measure)
  {
    using TensorImageType = vorn::NrrdTensorSlabReader::TensorImageType;
    using IndexImageType = MeasurementsType::OutputImageType;
    std::unique_ptr<vorn::NrrdTensorSlabReader> file;
    ReadingStep(path, [&] { file = std::make_unique<vorn::NrrdTensorSlabReader>(path); });
    if (!file->IsStreamed())
      return nullptr;
    vorn::LocaleSwitch localeSwitch("C");

    const TensorImageType *information = file->GetInformation();
    const auto size = information->GetLargestPossibleRegion().GetSize();
    auto index = IndexImageType::New();
    index->CopyInformation(information);
    index->SetRegions(information->GetLargestPossibleRegion());
    index->Allocate();

    // Slabs of about 256 KiB of tensors, two of them: the next is read while
    // ITK's threads measure the one before. A slab's rows are laid out as one
    // slice, as ITK's threads split an image along its slowest axis (a slab
    // of one slice along its rows); the values depend on each voxel's tensor
    // alone.
    const std::size_t sliceVoxels = std::size_t(size[0]) * size[1];
    const std::size_t slabSlices =
      std::clamp<std::size_t>((std::size_t(256) << 10) / std::max<std::size_t>(1, sliceVoxels * 24), 1, size[2]);
    const std::size_t slabCount = (size[2] + slabSlices - 1) / slabSlices;
    auto slicesOf = [&](std::size_t slab) { return std::min(slabSlices, size[2] - slab * slabSlices); };
    std::array<TensorImageType::Pointer, 2> slabs;
    for (TensorImageType::Pointer &slab : slabs)
    {
      slab = TensorImageType::New();
      slab->SetRegions(TensorImageType::SizeType{{size[0], size[1] * slabSlices, 1}});
      slab->Allocate();
    }
    auto read = [&](std::size_t slab) {
      ReadingStep(path, [&] {
        file->ReadSlices(slabs[slab % 2]->GetBufferPointer(), static_cast<unsigned int>(slicesOf(slab)));
      });
    };
    auto measurements = MeasurementsType::New();
    measurements->SetMeasure(measure);
    std::future<void> reading = std::async(std::launch::async, read, 0);
    for (std::size_t slab = 0; slab < slabCount; ++slab)
    {
      reading.get();
      if (slab + 1 < slabCount)
        reading = std::async(std::launch::async, read, slab + 1);
      TensorImageType *tensors = slabs[slab % 2];
      tensors->SetRegions(TensorImageType::SizeType{{size[0], size[1] * slicesOf(slab), 1}});
      tensors->Modified();
      measurements->SetInput(tensors);
      measurements->Update();
      std::memcpy(index->GetBufferPointer() + slab * slabSlices * sliceVoxels,
                  measurements->GetOutput()->GetBufferPointer(), slicesOf(slab) * sliceVoxels * sizeof(float));
    }
    ReadingStep(path, [&] { file->Finish(); });
    VORN_INFO << "Input is tensor image";
    return index;
  }

  /** Refuses an output name no image writer takes before anything is computed. */
  void RequireImageExtension(const std::string &path)
  {
    if (itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::CommonEnums::IOFileMode::WriteMode).IsNull())
      throw std::invalid_argument("Cannot write " + path + ": no image format has the extension \"" +
                                  vorn::FileExtension(path) +
                                  "\" (use .nii.gz, .nii or .nrrd)");
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Diffusion Indices");
  parser.setCategory("Diffusion Related Measures");
  parser.setDescription("Computes requested diffusion related measures");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("", "i", vornCommandLineParser::String, "Input:",
                     "input image (tensor, ODF or SH-coefficient image)", us::Any(), false, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "output image", us::Any(), false, false, false,
                     vornCommandLineParser::Output);
  parser.addArgument("index", "idx", vornCommandLineParser::String, "Index:",
                     "index (fa, gfa, ra, ad, rd, ca, l2, l3, md, adc)", us::Any(), false);

  std::map<std::string, us::Any> parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::string inputPath = us::any_cast<std::string>(parsed["i"]);
  const std::string index = us::any_cast<std::string>(parsed["index"]);
  const std::string givenOutput = us::any_cast<std::string>(parsed["o"]);
  std::string outputPath = givenOutput;
  if (vorn::FileExtension(outputPath).empty())
    outputPath += ".nii.gz";

  return vorn::GuardedRun([&] {
    const std::string all = AllIndices;
    if (TensorMeasures().count(index) == 0 && index != "gfa" && index != "adc")
      throw std::invalid_argument("Unknown index \"" + index + "\" (--index): choose one of " + all);
    RequireImageExtension(outputPath);
    vorn::RequireWritableOutputs({outputPath}, {inputPath});

    const auto tensorMeasure = TensorMeasures().find(index);
    // The slab reader opens the file itself.
    vorn::IOUtil::RequireRegularFile(inputPath);
    if (tensorMeasure != TensorMeasures().end() && StreamedTensorFile(inputPath))
    {
      auto measure = MeasureInSlabs(inputPath, static_cast<MeasurementsType::Measure>(tensorMeasure->second));
      if (measure.IsNotNull())
      {
        WriteIndex(std::move(measure), outputPath);
        vorn::NoteWrittenName(givenOutput, outputPath, "the name had no extension");
        return EXIT_SUCCESS;
      }
    }

    // "Tensor Image" is the tensor file type's category: the tensor reader
    // takes a file that other readers may accept too.
    const vorn::PreferenceListReaderOptionsFunctor preference(
      {"Diffusion Weighted Images", "SH Image", "ODF Image", "Tensor Image"}, {});
    vorn::Image::Pointer input = LoadImageInput<vorn::Image>(inputPath, &preference);

    const bool isSh = dynamic_cast<vorn::ShImage *>(input.GetPointer()) != nullptr;
    const bool isOdf = isSh || dynamic_cast<vorn::OdfImage *>(input.GetPointer()) != nullptr;
    const bool isTensor = dynamic_cast<vorn::TensorImage *>(input.GetPointer()) != nullptr;
    const bool isDwi = Helper::IsDiffusionWeightedImage(input);
    if (isOdf)
      VORN_INFO << "Input is ODF image";
    if (isTensor)
      VORN_INFO << "Input is tensor image";
    if (isDwi)
      VORN_INFO << "Input is dMRI";
    if (!isOdf && !isTensor && !isDwi)
      throw std::invalid_argument(inputPath + " is no ODF, SH, tensor or DWI image, which the indices need");

    vorn::LocaleSwitch localeSwitch("C");

    if (isOdf && index == "gfa")
    {
      vorn::convert::ItkOdfImageType::Pointer odfs;
      if (isSh)
      {
        if (vorn::DiffusionIOMimeTypes::IsUnmarkedSixVolumeNifti(inputPath))
          VORN_WARN << vorn::DiffusionIOMimeTypes::UnmarkedSixVolumeNote(inputPath)
                    << "; its GFA is that of SH coefficients of order 2, which says nothing of a tensor (for "
                       "dwi2tensor's: tensor2metric " << inputPath << " -fa <output>)";
        VORN_INFO << "Assuming VORN/MRtrix style SH convention!";
        odfs = vorn::convert::GetItkOdfFromShImage(input);
      }
      else
        odfs = vorn::convert::GetItkOdfFromOdfImage(input);
      auto gfa = itk::DiffusionOdfGeneralizedFaImageFilter<float, float, 252>::New();
      gfa->SetInput(odfs);
      gfa->SetComputationMethod(0);
      vorn::UpdateOn(gfa.GetPointer(), inputPath, "GFA");
      WriteIndex(gfa->GetOutput(), outputPath);
      vorn::NoteWrittenName(givenOutput, outputPath, "the name had no extension");
      return EXIT_SUCCESS;
    }
    if (isSh && TensorMeasures().count(index) != 0 && vorn::DiffusionIOMimeTypes::IsUnmarkedSixVolumeNifti(inputPath))
      NotSupportedOfSixVolumes(inputPath, index, outputPath);
    if (isOdf)
      NotSupported(inputPath, isSh ? "an SH image" : "an ODF image", index, "gfa");
    if (isTensor)
    {
      const auto measure = TensorMeasures().find(index);
      if (measure == TensorMeasures().end())
        NotSupported(inputPath, "a tensor image", index, "fa, ra, ad, rd, ca, l2, l3 or md");
      auto measurements = MeasurementsType::New();
      measurements->SetInput(vorn::convert::GetItkTensorFromTensorImage(input));
      measurements->SetMeasure(static_cast<MeasurementsType::Measure>(measure->second));
      measurements->Update();
      WriteIndex(measurements->GetOutput(), outputPath);
      vorn::NoteWrittenName(givenOutput, outputPath, "the name had no extension");
      return EXIT_SUCCESS;
    }
    if (index != "adc" && index != "md")
      NotSupported(inputPath, "a DWI", index, "adc or md");

    auto adc = itk::AdcImageFilter<short, double>::New();
    adc->SetInput(Helper::GetItkVectorImage(input));
    adc->SetGradientDirections(Helper::GetGradientContainer(input));
    adc->SetBValue(Helper::GetReferenceBValue(input));
    adc->SetFitSignal(index == "adc");
    vorn::UpdateOn(adc.GetPointer(), inputPath, index == "adc" ? "ADC fit" : "Mean diffusivity");
    WriteIndex(adc->GetOutput(), outputPath);
    vorn::NoteWrittenName(givenOutput, outputPath, "the name had no extension");
    return EXIT_SUCCESS;
  });
}
