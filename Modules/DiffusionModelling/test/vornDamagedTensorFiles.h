#ifndef vornDamagedTensorFiles_h
#define vornDamagedTensorFiles_h

// Small tensor files of the tensor writer's layout (six floats a voxel first,
// "3D-symmetric-matrix", raw or gzip: the layout the slab reader streams),
// each damaged in one way that every reader of tensor files must refuse, with
// the words its refusal must hold. Made in code: a 2x2x2 grid of one tensor,
// its header edited field by field.

#include "vornGzipFile.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace vorn
{
  namespace testing
  {
    struct TensorNrrd
    {
      std::vector<std::pair<std::string, std::string>> fields = {
        {"type", "float"},
        {"dimension", "4"},
        {"space", "left-posterior-superior"},
        {"sizes", "6 2 2 2"},
        {"space directions", "none (2,0,0) (0,2,0) (0,0,2)"},
        {"kinds", "3D-symmetric-matrix domain domain domain"},
        {"endian", "little"},
        {"encoding", "raw"},
        {"space origin", "(0,0,0)"},
        {"measurement frame", "(1,0,0) (0,1,0) (0,0,1)"}};
      bool gzip = false;
      std::size_t cut = 0; ///< bytes cut from the end of the file

      /** Replaces the field's value, or adds the field. */
      TensorNrrd &Set(const std::string &field, const std::string &value)
      {
        for (auto &f : fields)
          if (f.first == field)
          {
            f.second = value;
            return *this;
          }
        fields.emplace_back(field, value);
        return *this;
      }
      TensorNrrd &Drop(const std::string &field)
      {
        for (auto it = fields.begin(); it != fields.end(); ++it)
          if (it->first == field)
          {
            fields.erase(it);
            break;
          }
        return *this;
      }
      TensorNrrd &Cut(std::size_t bytes)
      {
        cut = bytes;
        return *this;
      }

      /** Writes the file: eight voxels of the tensor (0.002, 0, 0, 0.0005, 0, 0.0005), little-endian, raw
       *  or (GzipNrrdFile) gzip. */
      void Write(const std::string &path) const
      {
        const std::string raw = path + ".raw";
        {
          std::ofstream file(raw, std::ios::binary);
          file << "NRRD0004\n";
          for (const auto &f : fields)
            file << f.first << ": " << f.second << "\n";
          file << "\n";
          const float tensor[6] = {0.002f, 0, 0, 0.0005f, 0, 0.0005f};
          for (int v = 0; v < 8; ++v)
            for (float value : tensor)
            {
              unsigned char bytes[4];
              std::uint32_t bits;
              std::memcpy(&bits, &value, 4);
              for (int b = 0; b < 4; ++b)
                bytes[b] = static_cast<unsigned char>(bits >> (8 * b));
              file.write(reinterpret_cast<const char *>(bytes), 4);
            }
        }
        if (gzip)
          GzipNrrdFile(raw, path);
        else
          std::filesystem::copy_file(raw, path, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(raw);
        if (cut > 0)
          std::filesystem::resize_file(path, std::filesystem::file_size(path) - cut);
      }
    };

    /** One kind of damage: the file name, the file and the words its refusal holds. */
    struct DamagedTensor
    {
      std::string name;
      TensorNrrd file;
      std::string reason;
    };

    /** Every class of damage of a tensor file, one file each, raw or gzip. */
    inline std::vector<DamagedTensor> DamagedTensorFiles(bool gzip)
    {
      TensorNrrd good;
      good.gzip = gzip;
      const std::string at = gzip ? "_gz.dti" : ".dti";
      // A grid given by "spacings" alone, no space.
      TensorNrrd spaceless = good;
      spaceless.Drop("space").Drop("space directions").Drop("space origin").Drop("measurement frame");
      std::vector<DamagedTensor> cases = {
        {"no-rotation", TensorNrrd(good).Set("space directions", "none (2,0,0) (-1e308,2,0) (0,0,2)"),
         "its space direction (-1e+308,2,0) of grid axis 1 has the length 1e+308, which is read as the spacing 1: "
         "its space directions are no rotation of the grid"},
        {"huge-direction", TensorNrrd(good).Set("space directions", "none (1e300,0,0) (0,2,0) (0,0,2)"),
         "its space directions are no rotation of the grid"},
        {"zero-spacing", TensorNrrd(good).Set("space directions", "none (0,0,0) (0,2,0) (0,0,2)"),
         "the spacing of axis 0 is 0, not a finite number > 0"},
        {"negative-spacing", TensorNrrd(spaceless).Set("spacings", "nan -2 2 2"),
         "the spacing of axis 0 is -2, not a finite number > 0"},
        {"infinite-spacing", TensorNrrd(spaceless).Set("spacings", "nan inf 2 2"), "axis 1 spacing (inf) invalid"},
        {"nan-direction", TensorNrrd(good).Set("space directions", "none (nan,0,0) (0,2,0) (0,0,2)"),
         "existance of all space vector coefficients must be consistent"},
        {"nan-frame", TensorNrrd(good).Set("measurement frame", "(nan,0,0) (0,1,0) (0,0,1)"),
         "its \"measurement frame:\" field holds a value that is not finite"},
        {"scaled-frame", TensorNrrd(good).Set("measurement frame", "(2,0,0) (0,2,0) (0,0,2)"), "is no rotation"},
        {"sheared", TensorNrrd(good).Set("space directions", "none (2,0,0) (1,2,0) (0,0,2)"),
         "its space directions are not orthogonal"},
        {"wrong-size", TensorNrrd(good).Set("sizes", "5 2 2 2"), "kind 3D-symmetric-matrix requires size 6, but have 5"},
        {"grid-kind-on-values", TensorNrrd(good).Set("kinds", "domain 3D-symmetric-matrix domain domain"),
         "gives \"none\" for axis 0, whose kind is \"domain\""},
        {"more-slices-than-data", TensorNrrd(good).Set("sizes", "6 2 2 3"), "the image data ends in slice 3 of 3"},
        {"cut-short", TensorNrrd(good).Cut(20), gzip ? "the image data ends in slice 1 of 2" : "the image data ends in slice 2 of 2"},
      };
      for (DamagedTensor &c : cases)
        c.name += at;
      return cases;
    }
  } // namespace testing
} // namespace vorn

#endif
