// NIfTI images are placed by their sform when it has a code and no shear, as
// nibabel and MRtrix3 place them, whatever ITK's NIfTI IO makes of the qform;
// otherwise ITK's geometry stands. The files are written byte by byte here,
// so that the two forms differ in a known way.

#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornNiftiSformGeometry.h"
#include "vornOnePassNiftiImageIO.h"
#include "vornTestCaptureStreams.h"
#include "vornTestCapturingLogBackend.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkNiftiImageIO.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
  using Matrix34 = double[3][4];

  struct NiftiFile
  {
    int version = 1; // 1 or 2
    bool gzip = false;
    bool bigEndian = false;
    unsigned int volumes = 1; // > 1: a 4-D file
    int sformCode = 0;
    const Matrix34 *srow = nullptr;
    int qformCode = 1;
  };

  // The qform of every file: identity rotation, voxels of 1 mm, and this
  // offset (RAS).
  const double QOffset[3] = {10, 20, 30};
  const std::int64_t Extent[3] = {4, 3, 2};

  /** A header in the file's byte order, fields set at their offsets. */
  class HeaderBytes
  {
  public:
    HeaderBytes(std::size_t size, bool bigEndian) : m_Bytes(size, 0), m_BigEndian(bigEndian) {}

    template <typename T>
    void Put(std::size_t offset, T value)
    {
      unsigned char bytes[sizeof(T)];
      std::memcpy(bytes, &value, sizeof(T));
      if (m_BigEndian)
        std::reverse(bytes, bytes + sizeof(T));
      std::memcpy(m_Bytes.data() + offset, bytes, sizeof(T));
    }

    std::vector<unsigned char> &Bytes() { return m_Bytes; }

  private:
    std::vector<unsigned char> m_Bytes;
    bool m_BigEndian;
  };

  /** A uint8 image of 4 x 3 x 2 voxels (x volumes), zeros. */
  void WriteNifti(const std::string &path, const NiftiFile &file)
  {
    const bool one = file.version == 1;
    const std::size_t headerSize = one ? 348 : 540;
    const std::size_t voxOffset = headerSize + 4;
    HeaderBytes h(voxOffset, file.bigEndian);
    const int dims = file.volumes > 1 ? 4 : 3;
    const std::int64_t dim[5] = {dims, Extent[0], Extent[1], Extent[2], file.volumes};
    const double pixdim[5] = {1, 1, 1, 1, 3}; // qfac 1; the fourth axis: 3 s
    const double quatern[6] = {0, 0, 0, QOffset[0], QOffset[1], QOffset[2]};
    if (one)
    {
      h.Put<std::int32_t>(0, 348);
      for (int i = 0; i <= dims; ++i)
        h.Put<std::int16_t>(40 + 2 * i, static_cast<std::int16_t>(dim[i]));
      h.Put<std::int16_t>(70, 2); // uint8
      h.Put<std::int16_t>(72, 8);
      for (int i = 0; i <= dims; ++i)
        h.Put<float>(76 + 4 * i, static_cast<float>(pixdim[i]));
      h.Put<float>(108, static_cast<float>(voxOffset));
      h.Put<float>(112, 1);
      h.Put<char>(123, 10); // mm, s
      h.Put<std::int16_t>(252, static_cast<std::int16_t>(file.qformCode));
      h.Put<std::int16_t>(254, static_cast<std::int16_t>(file.sformCode));
      for (int i = 0; i < 6; ++i)
        h.Put<float>(256 + 4 * i, static_cast<float>(quatern[i]));
      if (file.srow != nullptr)
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 4; ++c)
            h.Put<float>(280 + 16 * r + 4 * c, static_cast<float>((*file.srow)[r][c]));
      std::memcpy(h.Bytes().data() + 344, "n+1", 4);
    }
    else
    {
      h.Put<std::int32_t>(0, 540);
      std::memcpy(h.Bytes().data() + 4, "n+2\0\r\n\032\n", 8);
      h.Put<std::int16_t>(12, 2);
      h.Put<std::int16_t>(14, 8);
      for (int i = 0; i <= dims; ++i)
        h.Put<std::int64_t>(16 + 8 * i, dim[i]);
      for (int i = 0; i <= dims; ++i)
        h.Put<double>(104 + 8 * i, pixdim[i]);
      h.Put<std::int64_t>(168, static_cast<std::int64_t>(voxOffset));
      h.Put<double>(176, 1);
      h.Put<std::int32_t>(344, file.qformCode);
      h.Put<std::int32_t>(348, file.sformCode);
      for (int i = 0; i < 6; ++i)
        h.Put<double>(352 + 8 * i, quatern[i]);
      if (file.srow != nullptr)
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 4; ++c)
            h.Put<double>(400 + 32 * r + 8 * c, (*file.srow)[r][c]);
      h.Put<std::int32_t>(500, 10);
    }
    std::vector<unsigned char> bytes = h.Bytes();
    bytes.resize(bytes.size() + static_cast<std::size_t>(Extent[0] * Extent[1] * Extent[2]) * file.volumes, 0);
    if (file.gzip)
    {
      gzFile out = gzopen(path.c_str(), "wb");
      gzwrite(out, bytes.data(), static_cast<unsigned int>(bytes.size()));
      gzclose(out);
    }
    else
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Oblique, with the voxel axes permuted (i runs mostly anterior, j left to
  // right) and voxels of 2 x 3 x 1.5 mm: columns (0, c, s) * 2,
  // (-1, 0, 0) * 3, (0, -s, c) * 1.5 in RAS.
  const double C = std::cos(0.3), S = std::sin(0.3);
  const Matrix34 Oblique = {{0, -3, 0, -50}, {2 * C, 0, -1.5 * S, 60}, {2 * S, 0, 1.5 * C, -70}};
  // The second column leans into the first: no image direction can hold it.
  const Matrix34 Sheared = {{2, 1, 0, -50}, {0, 2, 0, 60}, {0, 0, 2, -70}};
  const Matrix34 SlightlySheared = {{2, 0.05, 0, -50}, {0, 2, 0, 60}, {0, 0, 2, -70}};
  // Turned about z, with a subnormal float for one of its zeros, on which
  // the numerics library's float decomposition fails.
  const Matrix34 TurnedSubnormal = {{2 * C, -2 * S, 0, -50}, {2 * S, 2 * C, 9.18e-41, 60}, {0, 0, 1.5, -70}};
  // The same with a subnormal double (a NIfTI-2 header holds it), on which
  // its double decomposition fails.
  const Matrix34 TurnedSubnormalDouble = {{2 * C, -2 * S, 0, -50}, {2 * S, 2 * C, 1e-310, 60}, {0, 0, 1.5, -70}};

  vorn::NiftiSformGeometry::Grid QformGrid()
  {
    // RAS identity and offset as ITK gives them, in LPS.
    return {{1, 1, 1}, {-QOffset[0], -QOffset[1], QOffset[2]}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
  }

  /** The grid of an sform without shear, in LPS: nibabel's affine. */
  vorn::NiftiSformGeometry::Grid SformGrid(const Matrix34 &srow)
  {
    vorn::NiftiSformGeometry::Grid grid = {};
    for (int c = 0; c < 3; ++c)
    {
      grid.spacing[c] = std::sqrt(srow[0][c] * srow[0][c] + srow[1][c] * srow[1][c] + srow[2][c] * srow[2][c]);
      grid.origin[c] = (c < 2 ? -1 : 1) * srow[c][3];
    }
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        grid.direction[r][c] = (r < 2 ? -1 : 1) * srow[r][c] / grid.spacing[c];
    return grid;
  }

  vorn::NiftiSformGeometry::Grid ObliqueGrid() { return SformGrid(Oblique); }

  /** Compares index-to-world matrices (direction times spacing) and origins. */
  void ExpectGrid(const vorn::NiftiSformGeometry::Grid &expected,
                  const double matrix[3][3],
                  const double origin[3],
                  const std::string &where)
  {
    for (int r = 0; r < 3; ++r)
    {
      EXPECT_NEAR(origin[r], expected.origin[r], 1e-4) << where << " origin " << r;
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(matrix[r][c], expected.direction[r][c] * expected.spacing[c], 1e-4)
            << where << " matrix " << r << "," << c;
    }
  }

  void ExpectGrid(const vorn::NiftiSformGeometry::Grid &expected,
                  const vorn::NiftiSformGeometry::Grid &grid,
                  const std::string &where)
  {
    double matrix[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        matrix[r][c] = grid.direction[r][c] * grid.spacing[c];
    ExpectGrid(expected, matrix, grid.origin, where);
  }

  /** The file as the generic reader places it. */
  void ExpectLoadedGrid(const vorn::NiftiSformGeometry::Grid &expected, const std::string &path, const std::string &where)
  {
    const auto loaded = vorn::IOUtil::Load(path);
    auto image = dynamic_cast<vorn::Image *>(loaded.at(0).GetPointer());
    ASSERT_NE(image, nullptr) << where;
    const auto &m = image->GetGeometry()->GetIndexToWorldTransform()->GetMatrix();
    double matrix[3][3], origin[3];
    for (int r = 0; r < 3; ++r)
    {
      origin[r] = image->GetGeometry()->GetOrigin()[r];
      for (int k = 0; k < 3; ++k)
        matrix[r][k] = m[r][k];
    }
    ExpectGrid(expected, matrix, origin, where);
  }
} // namespace

TEST(NiftiSformGeometry, SformPlacesTheImageUnlessItIsAbsentOrSheared)
{
  vorn::testing::TemporaryDirectory dir;
  struct Case
  {
    const char *name;
    NiftiFile file;
    bool bySform;
  };
  const Case cases[] = {
      {"oblique.nii", {1, false, false, 1, 2, &Oblique}, true},
      {"oblique-gz.nii.gz", {1, true, false, 1, 1, &Oblique}, true},
      {"oblique-big-endian.nii", {1, false, true, 1, 4, &Oblique}, true},
      {"oblique-4d.nii.gz", {1, true, false, 3, 2, &Oblique}, true},
      {"oblique-nifti2.nii", {2, false, false, 1, 1, &Oblique}, true},
      {"oblique-nifti2-big-endian.nii.gz", {2, true, true, 2, 1, &Oblique}, true},
      {"sheared.nii", {1, false, false, 1, 2, &Sheared}, false},
      {"no-sform.nii", {1, false, false, 1, 0, &Oblique}, false},
  };
  for (const Case &c : cases)
  {
    const std::string path = dir.File(c.name);
    WriteNifti(path, c.file);
    const vorn::NiftiSformGeometry::Grid expected = c.bySform ? ObliqueGrid() : QformGrid();

    vorn::NiftiSformGeometry::Grid grid = QformGrid();
    EXPECT_EQ(vorn::NiftiSformGeometry::Place(path, grid), c.bySform) << c.name;
    ExpectGrid(expected, grid, c.name);

    if (c.file.version != 1)
      continue; // ITK's NIfTI IO reads NIfTI-1 only
    // The generic reader: masks, FA maps, reference images.
    ExpectLoadedGrid(expected, path, std::string(c.name) + " (generic reader)");

    if (c.file.volumes == 1)
      continue;
    // An ITK image read by a NIfTI IO: the first three axes placed, the fourth kept.
    using Image4 = itk::Image<float, 4>;
    auto reader = itk::ImageFileReader<Image4>::New();
    reader->SetImageIO(itk::NiftiImageIO::New());
    reader->SetFileName(path);
    reader->Update();
    Image4 *image4 = reader->GetOutput();
    vorn::NiftiSformGeometry::Place(reader->GetImageIO(), image4);
    double matrix[3][3], origin[3];
    for (int r = 0; r < 3; ++r)
    {
      origin[r] = image4->GetOrigin()[r];
      for (int k = 0; k < 3; ++k)
        matrix[r][k] = image4->GetDirection()[r][k] * image4->GetSpacing()[k];
      EXPECT_EQ(image4->GetDirection()[3][r], 0.0) << c.name;
      EXPECT_EQ(image4->GetDirection()[r][3], 0.0) << c.name;
    }
    ExpectGrid(expected, matrix, origin, std::string(c.name) + " (4-D ITK image)");
    EXPECT_EQ(image4->GetDirection()[3][3], 1.0) << c.name;
    EXPECT_EQ(image4->GetSpacing()[3], 3.0) << c.name;
    EXPECT_EQ(image4->GetLargestPossibleRegion().GetSize(3), c.file.volumes) << c.name;
  }
}

TEST(NiftiSformGeometry, FilesThatAreNoNiftiAreLeftAlone)
{
  vorn::testing::TemporaryDirectory dir;
  const std::string path = dir.File("not-nifti.nii");
  std::ofstream(path) << std::string(600, 'x');
  vorn::NiftiSformGeometry::Grid grid = QformGrid();
  EXPECT_FALSE(vorn::NiftiSformGeometry::Place(path, grid));
  EXPECT_FALSE(vorn::NiftiSformGeometry::Place(dir.File("missing.nii"), grid));
  ExpectGrid(QformGrid(), grid, "not-nifti");
}

TEST(NiftiSformGeometry, ShearedSformWithoutQformIsPlacedByItsNearestRotationOrRefused)
{
  // ITK's NIfTI IO refuses these files; every NIfTI IO of the process is one
  // that places the slight shear (corners moved by 0.0896 mm of 1 mm allowed)
  // and refuses the strong one (1.5285 mm), naming the figure.
  vorn::testing::TemporaryDirectory dir;
  // The nearest rotation of SlightlySheared's columns times their lengths, in LPS.
  vorn::NiftiSformGeometry::Grid rotated = {{2, std::hypot(2.0, 0.05), 2}, {50, -60, -70}, {}};
  const double linear[3][3] = {{1.999844, 0.025002, 0}, {-0.024994, 2.000469, 0}, {0, 0, 2}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      rotated.direction[r][c] = (r < 2 ? -1 : 1) * linear[r][c] / rotated.spacing[c];
  for (const bool gzip : {false, true})
  {
    const std::string slight = dir.File(gzip ? "slight.nii.gz" : "slight.nii");
    WriteNifti(slight, {1, gzip, false, gzip ? 3u : 1u, 2, &SlightlySheared, 0});
    vorn::NiftiSformGeometry::Grid grid;
    double displacement = 0;
    ASSERT_TRUE(vorn::NiftiSformGeometry::NearestRotationOfShearedSform(slight, grid, displacement));
    EXPECT_NEAR(displacement, 0.0896067, 1e-5);
    ExpectGrid(rotated, grid, "nearest rotation");

    vorn::testing::CapturingLogBackend log;
    for (int read = 0; read < 2; ++read)
    {
      ExpectLoadedGrid(rotated, slight, slight + " (generic reader)");
    }
    // The one-pass IO the model image readers take places it alike.
    auto onePass = vorn::OnePassNiftiImageIO::New();
    onePass->SetFileName(slight);
    onePass->ReadImageInformation();
    vorn::NiftiSformGeometry::Grid read;
    for (unsigned int c = 0; c < 3; ++c)
    {
      read.spacing[c] = onePass->GetSpacing(c);
      read.origin[c] = onePass->GetOrigin(c);
      for (unsigned int r = 0; r < 3; ++r)
        read.direction[r][c] = onePass->GetDirection(c)[r];
    }
    ExpectGrid(rotated, read, "one-pass IO");
    // One warning for the file, naming it and the displacement, however often it is read.
    std::vector<std::string> warnings;
    for (const auto &record : log.Records())
      if (record.level == vorn::Warn)
        warnings.push_back(record.message);
    ASSERT_EQ(warnings.size(), 1u) << slight;
    EXPECT_NE(warnings[0].find(slight + ": its sform holds a shear and it has no qform; it is placed by the nearest "
                                        "rotation of the sform, which moves the image's corners by up to 0.0896067 mm"),
              std::string::npos)
        << warnings[0];
  }

  const std::string strong = dir.File("strong.nii");
  WriteNifti(strong, {1, false, false, 1, 2, &Sheared, 0});
  try
  {
    vorn::IOUtil::Load(strong);
    ADD_FAILURE() << "a strongly sheared sform without qform was read";
  }
  catch (const std::exception &e)
  {
    const std::string message = e.what();
    EXPECT_NE(message.find(strong), std::string::npos) << message;
    EXPECT_NE(message.find("by up to 1.52854 mm, more than half its smallest voxel spacing (1 mm)"), std::string::npos)
        << message;
  }
  // A qform whose quaternion is no rotation places nothing (nibabel drops
  // it; ITK's IO would turn it into a half turn): as without a qform.
  {
    const std::string noRotation = dir.File("slight-no-rotation.nii");
    WriteNifti(noRotation, {1, false, false, 1, 2, &SlightlySheared, 1});
    const float two = 2;
    std::fstream(noRotation, std::ios::in | std::ios::out | std::ios::binary)
      .seekp(256) // quatern_b
      .write(reinterpret_cast<const char *>(&two), sizeof(two));
    vorn::testing::CapturingLogBackend log;
    ExpectLoadedGrid(rotated, noRotation, "a quaternion that is no rotation");
    bool warned = false;
    for (const auto &record : log.Records())
      warned = warned || (record.level == vorn::Warn &&
                          record.message.find(noRotation + ": its sform holds a shear and its qform is no rotation; "
                                                           "it is placed by the nearest rotation") != std::string::npos);
    EXPECT_TRUE(warned);
  }

  // With a qform, the qform places it, as before.
  vorn::NiftiSformGeometry::Grid grid;
  double displacement = 0;
  WriteNifti(strong, {1, false, false, 1, 2, &Sheared, 1});
  EXPECT_FALSE(vorn::NiftiSformGeometry::NearestRotationOfShearedSform(strong, grid, displacement));
}

TEST(NiftiSformGeometry, HeadersThatPlaceTheImageNowhereOrWereAlteredAreRefusedByName)
{
  // nibabel's reading of each file is the answer. It places the first seven
  // by their sform or qform: 5 is the format's "template" code; zeros closing
  // a NIfTI-2 magic it takes with a warning; a positive qfac other than 1 it
  // takes as 1; a qform whose quaternion is no rotation it drops where an
  // sform places the image. It refuses an altered NIfTI-2 magic and a
  // quaternion that is no rotation without an sform. Where it and the NIfTI
  // library part ways (a form of a code the format does not define, which it
  // drops and the library takes; a negative qfac other than -1), no one
  // place: refused. A voxel size below what an image holds is refused.
  // Nothing but the refusal is said (no numerics library's text, which
  // subnormal values in a matrix would bring).
  vorn::testing::TemporaryDirectory dir;
  struct Patch
  {
    std::size_t offset;
    std::string bytes; // put in after writing
  };
  struct Case
  {
    const char *name;
    NiftiFile file;
    std::vector<Patch> patches;
    const Matrix34 *placedBy; // read: placed by this sform, or (null) by the qform
    const char *refusal;      // not null: refused for this reason
  };
  const auto value = [](auto number) { return std::string(reinterpret_cast<const char *>(&number), sizeof(number)); };
  const Matrix34 TinyVoxel = {{2, 0, 0, -50}, {0, 2, 0, 60}, {0, 0, 1e-9, -70}};
  const Case cases[] = {
    {"template-code.nii", {1, false, false, 1, 5, &Oblique}, {}, &Oblique, nullptr},
    {"nifti2-magic-zeros.nii", {2, false, false, 1, 1, &Oblique}, {{8, std::string(4, '\0')}}, &Oblique, nullptr},
    {"subnormal-srow.nii", {1, false, false, 1, 2, &TurnedSubnormal}, {}, &TurnedSubnormal, nullptr},
    {"subnormal-srow-gz.nii.gz", {1, true, false, 3, 1, &TurnedSubnormal}, {}, &TurnedSubnormal, nullptr},
    {"subnormal-srow-nifti2.nii", {2, false, false, 3, 1, &TurnedSubnormalDouble, 0}, {}, &TurnedSubnormalDouble,
     nullptr},
    {"qfac-positive.nii", {1, false, false, 1, 0}, {{76, value(0.5f)}}, nullptr, nullptr},
    {"quaternion-no-rotation-sform.nii", {1, false, false, 1, 1, &Oblique}, {{256, value(2.0f)}}, &Oblique, nullptr},
    {"sform-code.nii", {1, false, false, 1, 1025, &Oblique}, {}, nullptr,
     "sform_code 1025, which is no NIfTI transform code (0 to 5)"},
    {"qform-code-negative.nii", {1, false, false, 1, 1, &Oblique, -1}, {}, nullptr,
     "qform_code -1, which is no NIfTI transform code"},
    {"qform-code-nifti2.nii", {2, false, false, 1, 1, &Oblique, 4097}, {}, nullptr, "qform_code 4097, which is no NIfTI"},
    {"quaternion-no-rotation.nii", {1, false, false, 1, 0}, {{256, value(2.0f)}}, nullptr,
     "the qform of its NIfTI header is no rotation (quatern_b^2 + quatern_c^2 + quatern_d^2 is 4, more than 1) and it "
     "has no sform"},
    {"qfac-nifti2.nii", {2, false, false, 1, 0}, {{104, value(-1 - 0x1p-30)}}, nullptr,
     "its NIfTI header gives qfac (pixdim[0]) -1.0000000009313226, not -1 or 1"},
    {"tiny-pixdim.nii", {1, false, false, 1, 0}, {{80, value(1e-30f)}}, nullptr,
     "its NIfTI header gives pixdim[1] 1e-30, a voxel size below 1e-06 mm"},
    {"tiny-voxel-sform.nii", {1, false, false, 1, 1, &TinyVoxel}, {}, nullptr,
     "gives axis 2 a voxel size of 1e-09 mm, below 1e-06 mm"},
    {"nifti2-magic-bit.nii", {2, false, false, 1, 1, &Oblique}, {{8, "\x05\n\x1a\n"}}, nullptr,
     "its NIfTI-2 magic ends in bytes 05 0a 1a 0a instead of 0d 0a 1a 0a"},
    // a copy in text mode, "\r\n" made "\n": the header's bytes shift by one
    {"nifti2-magic-text-copy.nii", {2, false, true, 1, 1, &Oblique}, {{8, std::string("\n\x1a\n\0", 4)}}, nullptr,
     "its NIfTI-2 magic ends in bytes 0a 1a 0a 00 instead of"},
  };
  for (const Case &c : cases)
  {
    const std::string path = dir.File(c.name);
    WriteNifti(path, c.file);
    for (const Patch &patch : c.patches)
      std::fstream(path, std::ios::in | std::ios::out | std::ios::binary)
        .seekp(static_cast<std::streamoff>(patch.offset))
        .write(patch.bytes.data(), static_cast<std::streamsize>(patch.bytes.size()));
    const vorn::testing::CaptureStreams streams;
    if (c.refusal == nullptr)
    {
      ExpectLoadedGrid(c.placedBy != nullptr ? SformGrid(*c.placedBy) : QformGrid(), path, c.name);
      if (c.file.volumes > 1)
      {
        // A 4-D ITK image, whose grid ITK inverts with the numerics library.
        auto reader = itk::ImageFileReader<itk::Image<float, 4>>::New();
        reader->SetImageIO(itk::NiftiImageIO::New());
        reader->SetFileName(path);
        reader->Update();
      }
    }
    else
      try
      {
        vorn::IOUtil::Load(path);
        ADD_FAILURE() << c.name << " was read";
      }
      catch (const itk::ExceptionObject &e)
      {
        const std::string message = e.GetDescription();
        EXPECT_NE(message.find("\"" + path + "\""), std::string::npos) << message;
        EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      }
    EXPECT_EQ(streams.Err(), "") << c.name;
  }
}
