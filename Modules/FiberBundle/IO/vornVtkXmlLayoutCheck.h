#ifndef vornVtkXmlLayoutCheck_h
#define vornVtkXmlLayoutCheck_h

#include <array>
#include <string>

class vtkPolyData;

namespace vorn
{
  /** What a VTK XML poly data file holds in its cell arrays, as the layout
   *  check counted it: the connectivity values of each cell kind (verts,
   *  lines, strips, polys, in this order) over all pieces, and the cells each
   *  kind declares. VTK takes as many connectivity values as the last offset
   *  says; CheckXmlPolyDataRead compares that with what the file holds. */
  struct XmlPolyDataLayout
  {
    std::array<long double, 4> connectivityValues{};
    std::array<long double, 4> cells{};
    bool counted = false; ///< false where the markup could not be parsed (VTK then says why)
  };

  /** Checks the counts of a VTK XML poly data file before VTK reads it.
   *
   *  VTK's XML reader sizes its arrays by the counts of the file (points,
   *  cells, tuples and components per tuple) and parses that many values,
   *  for minutes, whatever the file holds; an ASCII array with more values
   *  than that (a blank inside a number) is read short, its values shifted.
   *  This parses the markup as VTK's reader does and refuses a count that is
   *  no whole number VTK can hold, an array whose values (its tuples times
   *  its components) could not come from a file of this size even at the
   *  best compression ratio of its compressor, and an array that holds
   *  another number of values than the piece declares for it: points (3
   *  components per point), point data (a tuple per point), cell data (a
   *  tuple per cell), cell offsets (one per cell of their kind) and arrays
   *  that give their own number of tuples. ASCII values are counted as
   *  VTK's parser separates them (by white space); binary and appended data
   *  by the byte counts of their headers. A point or cell array without a
   *  name, on which VTK's reader fails without a reason, is refused too.
   *
   *  Throws vorn::Exception naming the file, the array and the reason. */
  XmlPolyDataLayout CheckXmlPolyDataLayout(const std::string &path);

  /** After VTK has read the file: refuses poly data whose cells are not those
   *  the file holds (another number of cells of a kind than declared,
   *  connectivity values other than the file's, offsets that decrease), as
   *  VTK's reader takes what the offsets say. */
  void CheckXmlPolyDataRead(const std::string &path, const XmlPolyDataLayout &layout, vtkPolyData *polyData);
} // namespace vorn

#endif
