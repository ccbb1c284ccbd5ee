#ifndef vornTckTestFile_h
#define vornTckTestFile_h

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    /** Builds ".tck" files from the published layout: a text header, then
     *  (x, y, z) triples from the offset that "file: . <offset>" gives; a NaN
     *  triple ends a track, an Inf triple ends the data. */
    struct TckFile
    {
      using Triple = std::array<double, 3>;
      static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
      static constexpr double Inf = std::numeric_limits<double>::infinity();

      std::string dataType = "Float32LE"; // empty: no datatype line
      std::string offsetText;             // empty: the real offset
      std::string extraHeader;            // lines added before END
      std::string firstLine = "mrtrix tracks";
      bool endLine = true;
      std::vector<Triple> triples;

      /** The two tracks (1,2,3),(4,5,6) and (7,8,9), then the end marker. */
      static TckFile TwoTracks()
      {
        TckFile tck;
        tck.triples = {{1, 2, 3}, {4, 5, 6}, {NaN, NaN, NaN}, {7, 8, 9}, {NaN, NaN, NaN}, {Inf, Inf, Inf}};
        return tck;
      }

      std::string Bytes() const
      {
        const std::size_t offset = 512;
        std::string header = firstLine + "\n";
        if (!dataType.empty())
          header += "datatype: " + dataType + "\n";
        header += "file: . " + (offsetText.empty() ? std::to_string(offset) : offsetText) + "\n" + extraHeader;
        if (endLine)
          header += "END\n";
        header.resize(std::max(offset, header.size()), '\0');

        const bool f64 = dataType.rfind("Float64", 0) == 0;
        const bool be = dataType.size() > 2 && dataType.compare(dataType.size() - 2, 2, "BE") == 0;
        std::string data;
        for (const Triple &t : triples)
          for (double v : t)
          {
            char bytes[8];
            if (f64)
              std::memcpy(bytes, &v, 8);
            else
            {
              const float f = static_cast<float>(v);
              std::memcpy(bytes, &f, 4);
            }
            const std::size_t n = f64 ? 8 : 4;
            if (be)
              std::reverse(bytes, bytes + n);
            data.append(bytes, n);
          }
        return header + data;
      }

      void Write(const std::string &path) const { std::ofstream(path, std::ios::binary) << Bytes(); }
    };
  } // namespace testing
} // namespace vorn

#endif
