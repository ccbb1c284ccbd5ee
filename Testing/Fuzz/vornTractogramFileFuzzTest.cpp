// Mutants of tractogram files (TrackVis with scalars and properties, MRtrix,
// legacy VTK in ASCII and binary, VTK XML), planar figure files, planar figure
// composites and streamline tractography parameter files: each is refused
// with the toolkit's exception or read into data that can be written again.

#include "vornFuzzSeeds.h"

#include "vornFiberBundle.h"
#include "vornFiberBundleVtkWriter.h"
#include "vornIOUtil.h"
#include "vornPlanarCircle.h"
#include "vornPlanarFigureComposite.h"
#include "vornPlanarPolygon.h"
#include "vornStreamlineTractographyParameters.h"
#include "vornTrackVisHeader.h"

#include <vtkCellArray.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace vorn::testing;

namespace
{
  /** Three fibers of 3 to 5 points in a small box. */
  vorn::FiberBundle::Pointer SmallBundle()
  {
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const int lengths[] = {3, 5, 4};
    for (int f = 0; f < 3; ++f)
    {
      // InsertNextCell announces a length and exactly that many InsertCellPoint calls have to
      // follow, or the cell array no longer describes three lines. The ids come from
      // InsertNextPoint and run from 0 to 11 over the three fibers.
      lines->InsertNextCell(lengths[f]);
      for (int p = 0; p < lengths[f]; ++p)
        lines->InsertCellPoint(points->InsertNextPoint(1.0 + p, 2.0 + f + 0.25 * p, 3.0 - 0.5 * f));
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    auto bundle = vorn::FiberBundle::New(polyData);
    bundle->SetFiberWeight(1, 0.5f);
    return bundle;
  }

  /** Writes what was read to a file of the given extension. */
  std::function<void(const vorn::BaseData::Pointer &)> WriteAs(const std::string &extension)
  {
    // The extension is captured by value because the returned function outlives the parameter it
    // came from.
    return [extension](const vorn::BaseData::Pointer &data) {
      // Planar figures and composites take this path too; for them the cast gives null and only
      // the save below runs.
      if (auto *bundle = dynamic_cast<vorn::FiberBundle *>(data.GetPointer()))
      {
        // Both results are dropped. The calls are there to make the bundle work on its mutated
        // points and cells before it is written.
        bundle->GetNumberOfPoints();
        bundle->GetFiberPolyData()->GetBounds();
      }
      // A directory for each call, declared before the save so that it outlives the writing.
      TemporaryDirectory folder;
      vorn::IOUtil::Save(data, folder.File("copy" + extension));
    };
  }

  // Runs one seed through LoadFirst and hands what was read to the function from WriteAs, so a
  // mutant that loads must also survive being saved with the extension writeAs.
  void Fuzz(const std::string &format, const FuzzSeed &seed, unsigned int mutants, const std::string &writeAs)
  {
    const FuzzCounts counts = FuzzReader<vorn::BaseData::Pointer>(format, seed, mutants, LoadFirst, WriteAs(writeAs));
    // Without this floor a run in which every mutant loaded would pass, although the mutations had
    // touched nothing that the reader checks.
    EXPECT_GT(counts.refused, 0u) << format << ": no mutant was refused: the mutations do not reach the reader";
  }

  // Saves data through IOUtil under the given name and returns the file's bytes, which are read
  // while the folder still exists. Tests use it to make a valid seed from the toolkit's own
  // writer.
  std::string Written(const vorn::BaseData *data, const std::string &name)
  {
    TemporaryDirectory folder;
    vorn::IOUtil::Save(data, folder.File(name));
    return FileBytes(folder.File(name));
  }

  // Calls the fiber writer directly instead of IOUtil::Save, since the layout is chosen by its
  // options: false/false gives the legacy ASCII seed, binary alone the legacy binary one, xml
  // alone the XML one.
  std::string WrittenVtk(const vorn::FiberBundle *bundle, const std::string &name, bool binary, bool xml)
  {
    TemporaryDirectory folder;
    vorn::FiberBundleVtkWriter writer;
    // Clone returns a raw pointer that this function then owns. Options, input and location have
    // to be set on the clone before Write.
    std::unique_ptr<vorn::FiberBundleVtkWriter> clone(writer.Clone());
    clone->SetOption("Save as binary file", binary);
    clone->SetOption("Save as xml file (vtp style)", xml);
    clone->SetInput(bundle);
    clone->SetOutputLocation(folder.File(name));
    clone->Write();
    return FileBytes(folder.File(name));
  }

  /** Where each line of a legacy VTK file's text part begins: the keyword
   *  lines that open its sections among them. */
  std::vector<std::size_t> VtkSections(const std::string &bytes)
  {
    // Offsets are grouped by key, not sorted, and a key that is absent adds none. Two keys can
    // report the same text: "SCALARS" is also found six bytes into each "COLOR_SCALARS".
    std::vector<std::size_t> sections;
    for (const char *key : {"POINTS", "LINES", "CELL_DATA", "POINT_DATA", "FIELD", "SCALARS", "COLOR_SCALARS",
                            "OFFSETS", "CONNECTIVITY", "<Piece", "<Points", "<Lines", "<AppendedData"})
      for (std::size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1))
        sections.push_back(at);
    return sections;
  }

  /** A TrackVis file of the bundle with two scalars per point and one
   *  property per fiber, laid out as the format describes. */
  std::string TrackVisWithScalars(const std::string &written)
  {
    vorn::TrackVisHeader header;
    // Starts from the header the toolkit wrote, so its geometry fields stay valid; written must
    // hold at least sizeof(header) bytes. The tracks that follow it there are ignored and built
    // anew below.
    std::memcpy(&header, written.data(), sizeof(header));
    // Two scalars make each point record 3 + 2 = 5 floats, or 20 bytes. The counts set here must
    // agree with the records appended below, or the unmutated seed would already be malformed.
    header.n_scalars = 2;
    std::strcpy(header.scalar_name[0], "fa");
    std::strcpy(header.scalar_name[1], "md");
    header.n_properties = 1;
    std::strcpy(header.property_name[0], "length");
    header.n_count = 3;
    std::string bytes(reinterpret_cast<const char *>(&header), sizeof(header));
    auto put = [&bytes](const void *value, std::size_t size) { bytes.append(static_cast<const char *>(value), size); };
    const int lengths[] = {3, 5, 4};
    for (int f = 0; f < 3; ++f)
    {
      const std::int32_t n = lengths[f];
      put(&n, 4);
      for (int p = 0; p < n; ++p)
      {
        // Order within a point: x, y, z, then the scalars in the order of their names, "fa" and
        // "md".
        const float values[5] = {1.0f + p, 2.0f + f, 3.0f, 0.1f * p, 0.5f};
        put(values, sizeof(values));
      }
      // Neighbouring points lie 1 apart along x, so a fiber of 3 points has length 2. The property
      // follows the last point of its track.
      const float length = static_cast<float>(n - 1);
      put(&length, 4);
    }
    return bytes;
  }

  // Byte offsets and types of the numbers to mutate. Those below 1000 lie in the header; 1000 is
  // the first track's point count, and 1064 its property: 1000 + 4 for the count + 3 points of 20
  // bytes. Offset 1000 is listed at both widths, so the count is changed as a whole and in two of
  // its bytes. A change to SmallBundle's lengths or to the scalars moves 1064.
  std::vector<BinaryField> TrackVisFields()
  {
    using F = BinaryField;
    std::vector<BinaryField> fields = {{6, F::Int16},    {8, F::Int16},    {10, F::Int16},   {36, F::Int16},
                                       {238, F::Int16},  {988, F::Int32},  {992, F::Int32},  {996, F::Int32},
                                       {1000, F::Int32}, {1064, F::Int32}, {1000, F::Int16}};
    // Six floats from byte 12 to 36, ending where the int16 at 36 begins.
    for (std::size_t i = 0; i < 6; ++i)
      fields.push_back({12 + 4 * i, F::Float32});
    for (std::size_t i = 0; i < 16; ++i)
      fields.push_back({440 + 4 * i, F::Float32});
    for (std::size_t i = 0; i < 6; ++i)
      fields.push_back({956 + 4 * i, F::Float32});
    return fields;
  }

  /** A ".tck" file of the three fibers: text header, float32 triples, NaN
   *  triples between tracks and an Inf triple at the end. */
  std::string Tck()
  {
    std::string header = "mrtrix tracks\ndatatype: Float32LE\ncount: 3\nstep_size: 0.5\nfile: . 128\nEND\n";
    // "file: . 128" promises that the data begins at byte 128 of this same file. The text is 74
    // bytes long, so 54 NULs fill the gap; text longer than 128 bytes would be cut here.
    header.resize(128, '\0');
    std::string data;
    auto triple = [&data](float x, float y, float z) {
      const float v[3] = {x, y, z};
      // The floats are appended in host byte order, which matches the declared Float32LE on a
      // little-endian machine.
      data.append(reinterpret_cast<const char *>(v), sizeof(v));
    };
    const int lengths[] = {3, 5, 4};
    for (int f = 0; f < 3; ++f)
    {
      for (int p = 0; p < lengths[f]; ++p)
        triple(1.0f + p, 2.0f + f, 3.0f);
      // Follows the last fiber as well, so the data is 12 points + 3 separators + 1 end mark = 16
      // triples, or 192 bytes.
      triple(NAN, NAN, NAN);
    }
    triple(INFINITY, INFINITY, INFINITY);
    return header + data;
  }

  vorn::PlanarFigure::Point2D Point2D(double u, double v)
  {
    vorn::PlanarFigure::Point2D p;
    p[0] = u;
    p[1] = v;
    return p;
  }

  /** The plane z = 2 with unit axes, for the figures. */
  vorn::PlaneGeometry::Pointer Plane()
  {
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    matrix->Identity();
    // Row 2, column 3 is the z part of the translation.
    matrix->SetElement(2, 3, 2);
    auto plane = vorn::PlaneGeometry::New();
    plane->SetIndexToWorldTransformByVtkMatrix(matrix);
    return plane;
  }
} // namespace

TEST(TractogramFileFuzz, TrackVisWithScalarsAndProperties)
{
  // The temporary bundle lives until the end of this statement, so the raw pointer given to
  // Written stays valid during the save.
  const std::string trk = TrackVisWithScalars(Written(SmallBundle(), "seed.trk"));
  // The tracks begin at 1000. The three offsets are the first track's count, its first point and
  // its property.
  Fuzz("TrackVis", FuzzSeed{{FuzzFile{"fibers.trk", trk, 1000, false, TrackVisFields(), {1000, 1004, 1064}}}}, 400,
       ".trk");
}

TEST(TractogramFileFuzz, MrtrixTck)
{
  const std::string tck = Tck();
  // End of the header text, byte 74, not the start of the data at 128; the padding lies between
  // them.
  const std::size_t header = tck.find("END\n") + 4;
  Fuzz("MRtrix tck", FuzzSeed{{FuzzFile{"fibers.tck", tck, header, true, {}, LineStarts(tck, header)}}}, 300, ".fib");
}

// Legacy files: the text up to the first section is the header; the text of
// an ASCII file is all header-like, so its numbers are mutated throughout.
TEST(TractogramFileFuzz, LegacyVtkAscii)
{
  const std::string ascii = WrittenVtk(SmallBundle(), "seed.fib", false, false);
  Fuzz("VTK legacy ASCII (.fib)", FuzzSeed{{FuzzFile{"fibers.fib", ascii, ascii.size(), true, {}, VtkSections(ascii)}}},
       300, ".fib");
}

TEST(TractogramFileFuzz, LegacyVtkBinary)
{
  const std::string binary = WrittenVtk(SmallBundle(), "seed.vtk", true, false);
  // The seed must contain this keyword. The 20 bytes added below carry the header region past
  // "POINTS" and the count that follows it.
  const std::size_t binaryHeader = binary.find("POINTS");
  Fuzz("VTK legacy binary (.vtk)",
       FuzzSeed{{FuzzFile{"fibers.vtk", binary, binaryHeader + 20, true, {}, VtkSections(binary)}}}, 300, ".fib");
}

TEST(TractogramFileFuzz, VtkXml)
{
  const std::string xml = WrittenVtk(SmallBundle(), "seed.fib", false, true);
  Fuzz("VTK XML", FuzzSeed{{FuzzFile{"fibers.fib", xml, xml.size(), true, {}, VtkSections(xml)}}}, 200, ".fib");
}

TEST(TractogramFileFuzz, PlanarCircle)
{
  auto circle = vorn::PlanarCircle::New();
  circle->SetPlaneGeometry(Plane());
  circle->AddControlPoint(Point2D(0.5, 0.5));
  circle->AddControlPoint(Point2D(1.5, 0.5));
  Fuzz("planar figure (circle)", FuzzSeed{{TextFile("roi.pf", Written(circle, "seed.pf"))}}, 200, ".pf");
}

TEST(TractogramFileFuzz, PlanarPolygon)
{
  auto polygon = vorn::PlanarPolygon::New();
  polygon->SetPlaneGeometry(Plane());
  // The first element gives the type for the other three. The corners go round the square in
  // order, so the outline does not cross itself.
  for (const auto &p : {std::array<double, 2>{0, 0}, {2, 0}, {2, 2}, {0, 2}})
    polygon->AddControlPoint(Point2D(p[0], p[1]));
  Fuzz("planar figure (polygon)", FuzzSeed{{TextFile("roi.pf", Written(polygon, "seed.pf"))}}, 200, ".pf");
}

TEST(TractogramFileFuzz, PlanarFigureComposite)
{
  auto composite = vorn::PlanarFigureComposite::New();
  // No child figures are added, so the seed holds little more than the operation.
  composite->setOperationType(vorn::PlanarFigureComposite::NOT);
  Fuzz("planar figure composite", FuzzSeed{{TextFile("roi.pfc", Written(composite, "seed.pfc"))}}, 100, ".pfc");
}

TEST(TractogramFileFuzz, StreamlineParameterFile)
{
  TemporaryDirectory folder;
  vorn::StreamlineTractographyParameters parameters;
  parameters.SaveParameters(folder.File("seed.stp"));
  // Parameters are not BaseData, so FuzzReader is called directly with a loader and a check of
  // their own instead of going through Fuzz.
  const FuzzCounts counts = FuzzReader<std::shared_ptr<vorn::StreamlineTractographyParameters>>(
    "streamline parameters (.stp)", FuzzSeed{{TextFile("tracking.stp", FileBytes(folder.File("seed.stp")))}}, 200,
    [](const std::string &path) {
      auto loaded = std::make_shared<vorn::StreamlineTractographyParameters>();
      loaded->LoadParameters(path);
      return loaded;
    },
    [](const std::shared_ptr<vorn::StreamlineTractographyParameters> &loaded) {
      // The result is dropped; the call makes the object compute with the mutated values before
      // they are saved again.
      loaded->GetAngularThresholdDot();
      TemporaryDirectory out;
      loaded->SaveParameters(out.File("copy.stp"));
    });
  EXPECT_GT(counts.refused, 0u);
}
