#ifndef vornTextPixels_h
#define vornTextPixels_h

#include <itkCommonEnums.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn
{
  /** Pixels stored as text in one file: whitespace-separated numbers from an
   *  offset of the header's own file or of a data file. */
  struct TextPixels
  {
    std::string path;         ///< the header's file, which every refusal names
    std::string file;         ///< the file that holds the values
    std::uint64_t offset = 0; ///< where they begin in it
    std::uint64_t count = 0;  ///< the values it holds, as the header declares them
    std::size_t files = 1;    ///< the data files the image's values are shared among
    itk::IOComponentEnum type = itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE;
    std::string typeName; ///< the type as the header names it ("MET_SHORT")
  };

  /** Reads the values of `pixels` into target, `count` values of its type, in
   *  one pass. Each is parsed in the C locale, whatever the process's: a
   *  decimal number (a floating-point type also takes "nan" and "inf", as
   *  writers write them) in the type's range, for an integer type a whole
   *  one ("12", "-3", "1.2e2"). Throws vorn::Exception in one line naming the
   *  header's file, the data file where it is another, and the reason, for a
   *  value that is none of these, fewer values than the header declares, and
   *  anything but blanks after the last of them. */
  void ReadTextPixels(const TextPixels &pixels, void *target);
} // namespace vorn

#endif
