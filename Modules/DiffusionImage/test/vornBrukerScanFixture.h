#ifndef vornBrukerScanFixture_h
#define vornBrukerScanFixture_h

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace vorn
{
  namespace testing
  {
    namespace bruker
    {

      // A scan folder as the scanner writes it: <scan>/method with the diffusion
      // table, <scan>/pdata/1/visu_pars with the frame layout, and the voxels in
      // <scan>/pdata/1/2dseq: 16-bit little-endian frames of X x Y, the slice
      // frame group innermost, then the diffusion volumes.
      inline constexpr unsigned int X = 4, Y = 3, Z = 2, Volumes = 5;
      inline constexpr unsigned int Frames = Z * Volumes;

      inline std::int16_t Voxel(unsigned int x, unsigned int y, unsigned int z, unsigned int v)
      {
        return static_cast<std::int16_t>(1000 * v + 100 * z + 10 * y + x - 2500);
      }

      // ITK's parameter file reader skips the first eight lines unread: the
      // fixed header the scanner writes (five "##" lines, three "$$" lines).
      inline const char *const ParameterFileHeader = "##TITLE=Parameter List\n"
                                                     "##JCAMPDX=4.24\n"
                                                     "##DATATYPE=Parameter Values\n"
                                                     "##ORIGIN=Test scanner\n"
                                                     "##OWNER=vorn\n"
                                                     "$$ Thu Dec 17 02:00:00 2026 UTC\n"
                                                     "$$ /data/study/7/pdata/1\n"
                                                     "$$ process 4711\n";

      inline std::string Repeated(const std::string &value, unsigned int count)
      {
        std::string text;
        for (unsigned int i = 0; i < count; ++i)
          text += (i ? " " : "") + value;
        return text;
      }

      /** b-values 0, 1000, 1000, 500, 1000; the gradient vectors are not unit
       *  vectors, as the method file may give them. */
      inline const char *const DiffusionTable = "##$PVM_DwEffBval=( 5 )\n"
                                                "0 1000 1000 500\n"
                                                "1000\n"
                                                "##$PVM_DwGradVec=( 5, 3 )\n"
                                                "0 0 0 1 0 0 0 2 0 0 0 1\n"
                                                "3 3 0\n";

      inline void WriteMethod(const std::filesystem::path &path, const std::string &table = DiffusionTable)
      {
        std::ofstream(path) << ParameterFileHeader << "##$Method=<User:DtiEpi>\n" << table << "##END=\n";
      }

      inline std::string WriteScan(const std::filesystem::path &scan, bool withMethod = true)
      {
        const std::filesystem::path pdata = scan / "pdata" / "1";
        std::filesystem::create_directories(pdata);
        if (withMethod)
          WriteMethod(scan / "method");
        // Slope and offset per frame, position and orientation per slice (ITK
        // counts the slices by the positions); the slices are rotated 90 degrees
        // about z.
        std::ofstream(pdata / "visu_pars")
            << ParameterFileHeader << "##$VisuCoreFrameCount=" << Frames << "\n"
            << "##$VisuCoreDim=2\n"
            << "##$VisuCoreSize=( 2 )\n"
            << X << " " << Y << "\n"
            << "##$VisuCoreExtent=( 2 )\n"
            << "8 9\n"
            << "##$VisuCoreFrameThickness=( 1 )\n"
            << "2\n"
            << "##$VisuCoreWordType=_16BIT_SGN_INT\n"
            << "##$VisuCoreByteOrder=littleEndian\n"
            << "##$VisuCoreDataSlope=( " << Frames << " )\n"
            << Repeated("1", Frames) << "\n"
            << "##$VisuCoreDataOffs=( " << Frames << " )\n"
            << Repeated("0", Frames) << "\n"
            << "##$VisuCorePosition=( " << Z << ", 3 )\n"
            << "-5 -4 10 -5 -4 12.5\n"
            << "##$VisuCoreOrientation=( " << Z << ", 9 )\n"
            << Repeated("0 1 0 -1 0 0 0 0 1", Z) << "\n"
            << "$$ @vis= VisuFGOrderDesc\n"
            << "##$VisuFGOrderDesc=( 2 )\n"
            << "(" << Z << ", <FG_SLICE>, <>, 0, 2) (" << Volumes << ", <FG_DIFFUSION>, <>, 2, 0)\n"
            << "##$VisuAcqRepetitionTime=( 1 )\n"
            << "3000\n"
            << "##END=\n";
        std::ofstream data(pdata / "2dseq", std::ios::binary);
        for (unsigned int v = 0; v < Volumes; ++v)
          for (unsigned int z = 0; z < Z; ++z)
            for (unsigned int y = 0; y < Y; ++y)
              for (unsigned int x = 0; x < X; ++x)
              {
                const auto value = static_cast<std::uint16_t>(Voxel(x, y, z, v));
                const char bytes[2] = {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
                data.write(bytes, 2);
              }
        return (pdata / "2dseq").string();
      }
    } // namespace bruker
  }   // namespace testing
} // namespace vorn

#endif
