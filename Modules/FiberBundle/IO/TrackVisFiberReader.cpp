/*
 * Reads a TrackVis file into a fiber bundle and writes a bundle back to one, throwing when a step
 * fails. On reading, open() sets up a stream reader, and read() pulls placed points from it fiber
 * by fiber into VTK poly data for the bundle. On writing, create() copies the bundle's header and
 * opens the file, write() maps world points back to file points, and close() ends the job. Both
 * directions share one header and one file name. Two flags record whether a file is being written
 * and whether its body is whole; they decide if closing keeps the file or removes it.
 */
#include "TrackVisFiberReader.h"

#include "vornException.h"
#include "vornLog.h"
#include "vornPrintableText.h"
#include "vornTrackVisStreamReader.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <limits>
#include <locale>
#include <sstream>
#include <vector>

namespace
{
  // The header is written as one block of this size straight from the struct, so the struct's
  // memory layout is the file layout.
  constexpr std::size_t HeaderSize = sizeof(vorn::TrackVisHeader);

  /** Removes a file that writing left unfinished; device files (an output
   *  such as /dev/null) are never removed. */
  void RemovePartialFile(const std::string &path)
  {
    struct stat status;
    // When stat fails, as for a path that does not exist, there is nothing to remove.
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
      std::remove(path.c_str());
  }

  // An errno of 0 means that no cause was recorded; strerror(0) would put a success text into an
  // error message.
  std::string ErrorText(int error) { return error ? std::strerror(error) : "unknown error"; }

  /** Inverse of the affine part (rows 0 to 2) of a 4x4 matrix; false when singular. */
  bool InvertAffine(const double m[4][4], double inverse[3][4])
  {
    const double a = m[0][0], b = m[0][1], c = m[0][2];
    const double d = m[1][0], e = m[1][1], f = m[1][2];
    const double g = m[2][0], h = m[2][1], i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // Also catches NaN and infinite determinants, which a plain test against 0 would let through.
    // The output is left untouched in that case.
    if (!(std::isfinite(det) && det != 0))
      return false;
    // The adjugate divided by the determinant, which inverts the 3x3 part.
    const double linear[3][3] = {{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
                                 {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
                                 {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}};
    for (int r = 0; r < 3; ++r)
    {
      // The inverse translation is minus the inverted 3x3 part times the old translation. With a
      // scale of 2 and a shift of 10 on one axis, the factor is 0.5 and the shift -5, so a world
      // value of 10 maps back to 0.
      inverse[r][3] = 0;
      for (int k = 0; k < 3; ++k)
      {
        inverse[r][k] = linear[r][k];
        inverse[r][3] -= linear[r][k] * m[k][3];
      }
    }
    return true;
  }
} // namespace

TrackVisFiberReader::TrackVisFiberReader()
{
  // Gives print_header() and IsTransformValid() defined values to work on before a file is opened
  // or created.
  std::memset(&hdr, 0, sizeof(hdr));
}

TrackVisFiberReader::~TrackVisFiberReader()
{
  // Makes the same choice as close() between keeping and removing the file, but without throwing.
  // Callers who need to hear about an incomplete file must call close() themselves.
  m_Reader.reset();
  if (!fp)
    return;
  if (m_Writing && !m_WriteComplete)
    this->Discard();
  else
    std::fclose(fp);
}

// Clears the pointer and both flags, so a later close() or the destructor finds nothing left to
// do. The file name stays, because callers still put it in their messages. Callers save errno
// first, since closing and removing can change it.
void TrackVisFiberReader::Discard()
{
  if (fp)
    std::fclose(fp);
  fp = nullptr;
  RemovePartialFile(filename);
  m_Writing = false;
  m_WriteComplete = false;
}

void TrackVisFiberReader::close()
{
  m_Reader.reset();
  if (!fp)
    return;
  if (m_Writing && !m_WriteComplete)
  {
    this->Discard();
    vornThrow() << "TrackVis file '" << filename << "' was closed before all fibers were written; it was removed.";
  }
  // Closing flushes what stdio still buffers, such as a count written by updateTotal(), so a full
  // disk may only show up here. errno is copied at once, before another call can overwrite it.
  const int result = std::fclose(fp);
  const int error = errno;
  // The stream is gone even when fclose fails; clearing the pointer before the throw keeps the
  // destructor from closing it twice.
  fp = nullptr;
  if (m_Writing && result != 0)
  {
    m_Writing = false;
    RemovePartialFile(filename);
    vornThrow() << "Error while closing TrackVis file '" << filename << "': " << ErrorText(error)
                << ". The file was removed.";
  }
  m_Writing = false;
}

int TrackVisFiberReader::open(std::string file)
{
  // Throws if a previous file was left half written, and the new file is then not opened.
  this->close();
  m_Reader = std::make_unique<vorn::TrackVisStreamReader>(file);
  hdr = m_Reader->GetHeader();
  filename = file;
  m_Writing = false;
  m_WriteComplete = false;
  return static_cast<int>(HeaderSize);
}

int TrackVisFiberReader::read(vorn::FiberBundle *fib, bool use_matrix, bool flip_x, bool flip_y, bool flip_z, bool print_hdr)
{
  if (!m_Reader)
    vornThrow() << "No TrackVis file open for reading.";
  if (!fib)
    vornThrow() << "No fiber bundle given to read TrackVis file '" << filename << "' into.";
  // Printed before the placement is set, so the header can still be seen when the placement is
  // refused.
  if (print_hdr)
    this->print_header();
  // Nothing is read, and no point is placed, with a header that cannot place them.
  m_Reader->SetPlacement(use_matrix, flip_x, flip_y, flip_z);

  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  std::vector<float> fiber;
  int lastCount = 0;
  // Points and lines collect in local objects, and the bundle is only touched after the loop. An
  // exception in the middle of the body therefore leaves it unchanged.
  while (m_Reader->ReadFiber(fiber))
  {
    // The buffer holds x, y, z in sequence: 12 floats make a fiber of 4 points.
    const vtkIdType count = static_cast<vtkIdType>(fiber.size() / 3);
    lines->InsertNextCell(count);
    for (vtkIdType p = 0; p < count; ++p)
      lines->InsertCellPoint(points->InsertNextPoint(&fiber[static_cast<std::size_t>(3 * p)]));
    lastCount = static_cast<int>(count);
  }

  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(points);
  polyData->SetLines(lines);
  fib->SetFiberPolyData(polyData, true);
  fib->SetTrackVisHeader(hdr);
  return lastCount;
}

int TrackVisFiberReader::create(std::string file, vorn::FiberBundle *fib, bool print_hdr, bool use_lps)
{
  if (!fib)
    vornThrow() << "No fiber bundle given to write to TrackVis file '" << file << "'.";
  this->close();

  hdr = fib->GetTrackVisHeader();
  if (use_lps)
    std::memcpy(hdr.voxel_order, "LPS", 4);
  // The body carries plain points, and every fiber of the bundle.
  hdr.n_scalars = 0;
  hdr.n_properties = 0;
  // The header field is a signed 32-bit number, so a larger count is capped: 3000000000 fibers
  // would be recorded as 2147483647.
  hdr.n_count = static_cast<std::int32_t>(std::min<unsigned int>(fib->GetNumFibers(), std::numeric_limits<std::int32_t>::max()));
  hdr.hdr_size = static_cast<std::int32_t>(HeaderSize);
  if (print_hdr)
    this->print_header();

  // Truncates an existing file. Failures before this point leave that file alone, because the
  // stream pointer and the writing flag are set only once the open succeeds.
  std::FILE *out = std::fopen(file.c_str(), "w+b");
  if (!out)
    vornThrow() << "Unable to create file '" << file << "': " << ErrorText(errno);
  fp = out;
  filename = file;
  m_Writing = true;
  m_WriteComplete = false;
  if (std::fwrite(&hdr, 1, HeaderSize, fp) != HeaderSize)
  {
    const int error = errno;
    this->Discard();
    vornThrow() << "Error while writing the header of TrackVis file '" << file << "': " << ErrorText(error);
  }
  return 1;
}

void TrackVisFiberReader::writeHdr()
{
  if (!fp || !m_Writing)
    vornThrow() << "No TrackVis file open for writing.";
  // Leaves the position just behind the header, where the first fiber belongs, so write() can
  // follow directly.
  if (fseeko(fp, 0, SEEK_SET) != 0 || std::fwrite(&hdr, 1, HeaderSize, fp) != HeaderSize)
  {
    const int error = errno;
    this->Discard();
    vornThrow() << "Problems saving the header of TrackVis file '" << filename << "': " << ErrorText(error);
  }
}

int TrackVisFiberReader::write(const vorn::FiberBundle *fib)
{
  if (!fp || !m_Writing)
    vornThrow() << "No TrackVis file open for writing.";
  if (!fib)
    vornThrow() << "No fiber bundle given to write to TrackVis file '" << filename << "'.";

  vorn::TrackVisPlacement placement;
  try
  {
    // Uses the header's matrix and no flips. The placement is computed before the first fiber is
    // written, and a refusal removes the file that create() has already made, then passes the
    // original exception on.
    placement = vorn::PlaceTrackVisPoints(hdr, filename, true, false, false, false, "write");
  }
  catch (...)
  {
    this->Discard();
    throw;
  }
  double inverse[3][4];
  if (!InvertAffine(placement.matrix, inverse))
  {
    this->Discard();
    vornThrow() << "Cannot write TrackVis file '" << filename << "': its vox_to_ras matrix cannot be inverted.";
  }
  const std::array<float, 3> &sizes = placement.voxelSizes;
  // File coordinates start at the corner of the first voxel while the matrix refers to its centre.
  // With a voxel size of 2, a point that the inverse maps to 0 is stored as 1.
  const float half[3] = {sizes[0] * 0.5f, sizes[1] * 0.5f, sizes[2] * 0.5f};

  vtkSmartPointer<vtkPolyData> polyData = fib->GetFiberPolyData();
  // Without a points object this is 0, so every point id fails the range check below.
  const vtkIdType numberOfPoints = polyData->GetPoints() ? polyData->GetNumberOfPoints() : 0;
  const unsigned int fibers = fib->GetNumFibers();
  vtkCellArray *lines = polyData->GetLines();
  const vtkIdType lineCount = lines ? lines->GetNumberOfCells() : 0;
  // Guards the cell lookups in the loop against running past the last line. It also covers a
  // missing line array, which counts as 0 lines and is then only accepted with 0 fibers, when the
  // loop never runs.
  if (static_cast<vtkIdType>(fibers) > lineCount)
  {
    this->Discard();
    vornThrow() << "Cannot write TrackVis file '" << filename << "': the bundle counts " << fibers
                << " fibers but its poly data holds " << lineCount << " lines.";
  }

  std::vector<float> values;
  for (unsigned int i = 0; i < fibers; ++i)
  {
    vtkIdType count = 0;
    const vtkIdType *ids = nullptr;
    lines->GetCellAtId(i, count, ids);
    const bool idsValid =
      std::all_of(ids, ids + count, [&](vtkIdType id) { return id >= 0 && id < numberOfPoints; });
    // A fiber without points would make the file unreadable.
    if (count < 1 || count > std::numeric_limits<std::int32_t>::max() || !idsValid)
    {
      this->Discard();
      vornThrow() << "Cannot write TrackVis file '" << filename << "': fiber " << i << " has " << count
                  << " points" << (idsValid ? "." : " and refers to points the bundle does not hold.");
    }
    values.resize(static_cast<std::size_t>(3 * count));
    for (vtkIdType j = 0; j < count; ++j)
    {
      double w[3];
      polyData->GetPoint(ids[j], w);
      for (int r = 0; r < 3; ++r)
        values[3 * j + r] = static_cast<float>(inverse[r][0] * w[0] + inverse[r][1] * w[1] + inverse[r][2] * w[2] +
                                               inverse[r][3] + half[r]);
    }
    const std::int32_t n = static_cast<std::int32_t>(count);
    // One fiber takes 4 bytes for the count plus 12 per point, so 3 points take 40 bytes. No
    // scalars or properties follow, matching the zeros create() put in the header.
    if (std::fwrite(&n, 4, 1, fp) != 1 || std::fwrite(values.data(), sizeof(float), values.size(), fp) != values.size())
    {
      const int error = errno;
      this->Discard();
      vornThrow() << "Problems saving the fiber! Fiber " << i << " of TrackVis file '" << filename
                  << "' could not be written: " << ErrorText(error) << ". The file was removed.";
    }
  }
  // Brings out errors hidden by buffering before the file is declared whole.
  if (std::fflush(fp) != 0)
  {
    const int error = errno;
    this->Discard();
    vornThrow() << "Problems saving the fibers of TrackVis file '" << filename << "': " << ErrorText(error)
                << ". The file was removed.";
  }
  // Set nowhere else, so any earlier exit leaves the file marked as partial. A bundle without
  // fibers also gets here and yields a file with just the header.
  m_WriteComplete = true;
  return 0;
}

void TrackVisFiberReader::updateTotal(int totFibers)
{
  if (!fp || !m_Writing)
    vornThrow() << "No TrackVis file open for writing.";
  const std::int32_t count = totFibers;
  // n_count sits at byte 988, followed by the version and header size fields that end the 1000
  // bytes. The position is left at 992, inside the header, so call this after write(), not before.
  if (fseeko(fp, 988, SEEK_SET) != 0 || std::fwrite(&count, 4, 1, fp) != 1)
  {
    const int error = errno;
    this->Discard();
    vornThrow() << "Problems saving the fiber count of TrackVis file '" << filename << "': " << ErrorText(error);
  }
}

void TrackVisFiberReader::print_header()
{
  std::ostringstream text;
  // Keeps a point as decimal mark and leaves digits ungrouped, whatever the global locale is.
  text.imbue(std::locale::classic());
  const std::string dashes(56, '-');
  const auto &h = hdr;
  text << dashes << '\n';
  text << "TrackVis header, laid out as the published TrackVis .trk file format describes it." << '\n';
  text << "ONLY vox_to_ras AND voxel_order HEADER ENTRIES ARE USED FOR FIBER COORDINATE TRANSFORMATIONS!" << '\n';
  text << '\n';
  // The header's texts as a terminal can show them: what follows a text's
  // end, and any control byte a damaged file holds, shown escaped.
  const auto shown = [](const char *chars, std::size_t size) {
    // A field may fill its whole width without a terminating zero; the search then stops at the
    // given size instead of running into the next field.
    return vorn::PrintableText(std::string(chars, std::find(chars, chars + size, '\0')));
  };
  text << "id_string (should be \"TRACK\"): " << shown(h.id_string, 6) << '\n';
  text << "dim: [" << h.dim[0] << " " << h.dim[1] << " " << h.dim[2] << "]" << '\n';
  text << "voxel_size: [" << h.voxel_size[0] << " " << h.voxel_size[1] << " " << h.voxel_size[2] << "]" << '\n';
  text << "origin: [" << h.origin[0] << " " << h.origin[1] << " " << h.origin[2] << "]" << '\n';
  text << "vox_to_world: " << '\n';
  // Applies to the matrix only, where 1 prints as 1.000000e+00; the default notation is restored
  // after the loop.
  text << std::scientific << std::setprecision(6);
  for (int r = 0; r < 4; ++r)
  {
    text << (r == 0 ? "[[" : " [");
    for (int c = 0; c < 4; ++c)
      text << (c ? ", " : "") << h.vox_to_ras[r][c];
    text << (r == 3 ? "]]" : "]") << '\n';
  }
  text << std::defaultfloat;
  text << "voxel_order: " << shown(h.voxel_order, 3) << '\n';
  text << "pad1: " << shown(h.pad1, 2) << '\n';
  text << "pad2: " << shown(h.pad2, 3) << '\n';
  text << "image_orientation_patient: [";
  for (int i = 0; i < 6; ++i)
    text << (i ? " " : "") << h.image_orientation_patient[i];
  text << "]" << '\n';
  text << "invert_x: " << (h.invert_x ? 1 : 0) << '\n';
  text << "invert_y: " << (h.invert_y ? 1 : 0) << '\n';
  text << "invert_z: " << (h.invert_z ? 1 : 0) << '\n';
  text << "swap_xy: " << (h.swap_xy ? 1 : 0) << '\n';
  text << "swap_yz: " << (h.swap_yz ? 1 : 0) << '\n';
  text << "swap_zx: " << (h.swap_zx ? 1 : 0) << '\n';
  text << "n_count: " << h.n_count << '\n';
  text << "version: " << h.version << '\n';
  text << "hdr_size: " << h.hdr_size << '\n';
  text << '\n';
  text << "Not printed: n_scalars, scalar_name, n_properties, property_name, reserved" << '\n';
  text << dashes << '\n';

  // Only finished strings reach std::cout, so its own locale and number format stay as the caller
  // set them.
  std::istringstream lines(text.str());
  std::string line;
  while (std::getline(lines, line))
    std::cout << line << std::endl;
}

bool TrackVisFiberReader::IsTransformValid()
{
  const float *o = hdr.image_orientation_patient;
  // False for the zeroed header of a new object, and for NaN elements, since comparisons with NaN
  // are false.
  return std::abs(double(o[0])) > 0.001 && std::abs(double(o[3])) > 0.001 && std::abs(double(o[5])) > 0.001;
}
