#ifndef vornBenchFiles_h
#define vornBenchFiles_h

// Files the benchmark tools write: compressed images and MRtrix track files.

#include "vornBenchImages.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorn
{
  namespace bench
  {
    /** Collects the points of a .tck file (little-endian float32, each track
     *  ended by NaNs, the file by infinities) and writes it. */
    class TckWriter
    {
    public:
      void AddPoint(float x, float y, float z)
      {
        Append(x);
        Append(y);
        Append(z);
      }

      void EndTrack()
      {
        for (int d = 0; d < 3; ++d)
          Append(std::numeric_limits<float>::quiet_NaN());
        ++m_Count;
      }

      void Write(const std::string &path)
      {
        for (int d = 0; d < 3; ++d)
          Append(std::numeric_limits<float>::infinity());
        // The header names the offset of the data, which depends on its own length.
        std::string header;
        for (std::size_t offset = 64;;)
        {
          std::ostringstream text;
          text << "mrtrix tracks\ndatatype: Float32LE\ncount: " << m_Count << "\nfile: . " << offset << "\nEND\n";
          header = text.str();
          if (header.size() <= offset)
          {
            header.resize(offset, '\0');
            break;
          }
          offset = header.size();
        }
        std::ofstream out(path, std::ios::binary);
        out << header << m_Data;
        if (!out)
          throw std::runtime_error("cannot write " + path);
      }

    private:
      void Append(float value)
      {
        static_assert(sizeof(float) == 4, "float32");
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        for (int b = 0; b < 4; ++b)
          m_Data.push_back(static_cast<char>((bits >> (8 * b)) & 0xff));
      }

      std::string m_Data;
      std::size_t m_Count = 0;
    };
  } // namespace bench
} // namespace vorn

#endif
