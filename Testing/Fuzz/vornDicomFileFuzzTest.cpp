// Mutants of DICOM files: one file of a synthetic DWI series (Siemens, with
// its diffusion elements, as slices, as mosaics and as enhanced multi-frame
// files, their geometry shared or per frame) and a DICOM tractogram.
// Each is refused with the toolkit's exception or read into data that can be
// written again.

#include "vornFuzzSeeds.h"

#include "vornDiffusionDicomSeriesWriter.h"
#include "vornFiberBundle.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

using namespace vorn::testing;

namespace
{
  /** A DICOM file: mutated as a whole, its first quarter (preamble, meta
   *  group and the first elements) as the header. */
  FuzzFile DicomFile(const std::string &name, const std::string &bytes)
  {
    return FuzzFile{name, bytes, bytes.size() / 4, false, {}, {128, 132, bytes.size() / 2}};
  }

  /** The files of the series, written into folder, as one seed. */
  FuzzSeed SeriesSeed(const TemporaryDirectory &folder, const DicomSeries &series, const std::string &name)
  {
    const std::vector<std::string> files = WriteSeries(folder.Path() / "series", series);
    FuzzSeed seed;
    for (std::size_t i = 0; i < files.size(); ++i)
      seed.files.push_back(DicomFile(name + std::to_string(i) + ".dcm", FileBytes(files[i])));
    return seed;
  }

  void Fuzz(const std::string &format, const FuzzSeed &seed, unsigned int mutants, const std::string &writeAs)
  {
    const FuzzCounts counts = FuzzReader<vorn::BaseData::Pointer>(
      format, seed, mutants, LoadFirst, [&writeAs](const vorn::BaseData::Pointer &data) {
        TemporaryDirectory folder;
        vorn::IOUtil::Save(data, folder.File("copy" + writeAs));
      });
    EXPECT_GT(counts.refused, 0u) << format << ": no mutant was refused: the mutations do not reach the reader";
  }
} // namespace

// One test per format, so that each runs in a process of its own under CTest.
TEST(DicomFileFuzz, DwiSeries)
{
  TemporaryDirectory folder;
  DicomSeries series;
  series.volumes = {{0, {}}, {1000, {0.6, 0.8, 0}}, {1000, {0, 0, 1}}};
  series.slices = 2;
  Fuzz("DWI DICOM series", SeriesSeed(folder, series, "img"), 150, ".nrrd");
}

TEST(DicomFileFuzz, DwiMosaic)
{
  // Two Siemens mosaic files of three 4 x 4 slices in 8 x 8: one file a volume.
  TemporaryDirectory folder;
  DicomSeries series;
  series.vendor = DicomVendor::SiemensMosaic;
  series.slices = 3;
  Fuzz("DWI DICOM mosaic", SeriesSeed(folder, series, "mosaic"), 150, ".nrrd");
}

TEST(DicomFileFuzz, DwiEnhanced)
{
  // Enhanced MR, one multi-frame file a volume: the frames' position and
  // diffusion in the per-frame functional groups, the grid in the shared ones.
  TemporaryDirectory folder;
  DicomSeries series;
  series.slices = 2;
  FuzzSeed seed;
  for (unsigned int v = 0; v < series.volumes.size(); ++v)
  {
    const std::string file = folder.File("enhanced" + std::to_string(v) + ".dcm");
    WriteEnhancedVolume(file, series, v);
    seed.files.push_back(DicomFile("enhanced" + std::to_string(v) + ".dcm", FileBytes(file)));
  }
  Fuzz("DWI DICOM enhanced", seed, 150, ".nrrd");
}

TEST(DicomFileFuzz, DwiEnhancedPerFrameGeometry)
{
  // The same, the orientation and the pixel measures in every frame's group
  // rather than the shared one: where the DICOM library looks for them in
  // the first frame and places every frame along them.
  TemporaryDirectory folder;
  DicomSeries series;
  series.slices = 2;
  const gdcm::Tag shared(0x5200, 0x9229), perFrame(0x5200, 0x9230);
  FuzzSeed seed;
  for (unsigned int v = 0; v < series.volumes.size(); ++v)
  {
    const std::string file = folder.File("perframe" + std::to_string(v) + ".dcm");
    WriteEnhancedVolume(file, series, v);
    EditDicom(file, [&](gdcm::DataSet &dataset) {
      gdcm::DataSet macros;
      EditItem(dataset, shared, 1, [&macros](gdcm::DataSet &group) {
        macros = group;
        group.Clear();
      });
      for (std::size_t f = 1; f <= series.slices; ++f)
        EditItem(dataset, perFrame, f, [&macros](gdcm::DataSet &group) {
          for (const gdcm::DataElement &macro : macros.GetDES())
            group.Insert(macro);
        });
    });
    seed.files.push_back(DicomFile("perframe" + std::to_string(v) + ".dcm", FileBytes(file)));
  }
  Fuzz("DWI DICOM enhanced, per-frame geometry", seed, 150, ".nrrd");
}

TEST(DicomFileFuzz, Tractogram)
{
  TemporaryDirectory folder;
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  for (int f = 0; f < 2; ++f)
  {
    lines->InsertNextCell(3);
    for (int p = 0; p < 3; ++p)
      lines->InsertCellPoint(points->InsertNextPoint(p, f, 0.5 * p));
  }
  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(points);
  polyData->SetLines(lines);
  vorn::IOUtil::Save(vorn::FiberBundle::New(polyData), folder.File("tracts.dcm"));
  Fuzz("DICOM tractogram", FuzzSeed{{DicomFile("tracts.dcm", FileBytes(folder.File("tracts.dcm")))}}, 150, ".fib");
}
