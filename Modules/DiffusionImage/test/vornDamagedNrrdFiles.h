#ifndef vornDamagedNrrdFiles_h
#define vornDamagedNrrdFiles_h

// Small NRRD files, each damaged in one way that a reader must refuse, with
// the words its refusal must hold. Made in code: a 3x2x1 DWI of 7 volumes in
// text encoding (b = 0, then six directions at b = 1000), its header edited
// line by line.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    /** The DWI's header lines and values; Text() writes them as a file. */
    struct TextDwiNrrd
    {
      std::vector<std::string> lines = {
        "NRRD0004",
        "type: short",
        "dimension: 4",
        "space: left-posterior-superior",
        "sizes: 7 3 2 1",
        "space directions: none (2,0,0) (0,3,0) (0,0,4)",
        "kinds: vector domain domain domain",
        "encoding: ascii",
        "space origin: (0,0,0)",
        "measurement frame: (1,0,0) (0,1,0) (0,0,1)",
        "modality:=DWMRI",
        "DWMRI_b-value:=1000",
        "DWMRI_gradient_0000:=0 0 0",
        "DWMRI_gradient_0001:=1 0 0",
        "DWMRI_gradient_0002:=0 1 0",
        "DWMRI_gradient_0003:=0 0 1",
        "DWMRI_gradient_0004:=0.707107 0.707107 0",
        "DWMRI_gradient_0005:=0 0.707107 0.707107",
        "DWMRI_gradient_0006:=0.707107 0 0.707107"};
      std::string data = Values();

      /** Voxel v (0..5), volume k: 1000 + v at b = 0, else 500 + 10 k + v;
       *  volumes fastest. */
      static std::string Values()
      {
        std::string text;
        for (int v = 0; v < 6; ++v)
          for (int k = 0; k < 7; ++k)
            text += std::to_string(k == 0 ? 1000 + v : 500 + 10 * k + v) + (k == 6 ? "\n" : " ");
        return text;
      }

      /** Replaces the line that begins with `start`, or adds `line` when none does. */
      TextDwiNrrd &Set(const std::string &start, const std::string &line)
      {
        for (std::string &l : lines)
          if (l.compare(0, start.size(), start) == 0)
          {
            l = line;
            return *this;
          }
        lines.push_back(line);
        return *this;
      }
      TextDwiNrrd &Drop(const std::string &start)
      {
        for (auto it = lines.begin(); it != lines.end(); ++it)
          if (it->compare(0, start.size(), start) == 0)
          {
            lines.erase(it);
            break;
          }
        return *this;
      }
      std::string Text() const
      {
        std::string text;
        for (const std::string &l : lines)
          text += l + "\n";
        return text + "\n" + data;
      }
      void Write(const std::string &path) const { std::ofstream(path, std::ios::binary) << Text(); }
    };

    /** One kind of damage: the file name, the file and the words its refusal holds. */
    struct DamagedNrrd
    {
      std::string name;
      TextDwiNrrd file;
      std::string reason;
    };

    /** Every class of damage, one file each. */
    inline std::vector<DamagedNrrd> DamagedNrrdFiles()
    {
      std::vector<DamagedNrrd> cases;
      auto add = [&](const std::string &name, TextDwiNrrd file, const std::string &reason) {
        cases.push_back({name, file, reason});
      };
      TextDwiNrrd longRun;
      longRun.data = std::string(200000, '7') + "\n" + longRun.data;
      add("long-run.nrrd", longRun, "without a separator");
      // Binary floats labelled as text (the encoding's name in any case):
      // short runs of bytes that are no numbers.
      TextDwiNrrd binary;
      binary.Set("encoding:", "encoding: TEXT");
      binary.data.clear();
      for (int i = 0; i < 42; ++i)
      {
        const float value = 1000.5f + static_cast<float>(i);
        char bytes[4];
        std::memcpy(bytes, &value, 4);
        binary.data.append(bytes, 4);
      }
      add("binary-as-text.nrrd", binary, "which is no number");
      TextDwiNrrd fewer;
      fewer.data = fewer.data.substr(0, fewer.data.rfind(' '));
      add("fewer-values.nrrd", fewer, "ends after 41 of the 42 values");
      add("dev-zero.nrrd",
          TextDwiNrrd().Set("encoding:", "encoding: raw").Set("data file:", "data file: /dev/zero"),
          "data file \"/dev/zero\" is not a regular file");
      add("standard-input.nrrd",
          TextDwiNrrd().Set("encoding:", "encoding: raw").Set("endian:", "endian: little").Set("data file:", "data file: -"),
          "data file \"-\" (the standard input) is not a regular file");
      add("scaled-frame.nrrd",
          TextDwiNrrd().Set("measurement frame:", "measurement frame: (1.05,0,0) (0,1.05,0) (0,0,1.05)"),
          "is no rotation: its columns have lengths 1.05");
      add("singular-frame.nrrd",
          TextDwiNrrd().Set("measurement frame:", "measurement frame: (1,0,0) (0,0,0) (0,0,1)"),
          "determinant is 0");
      add("frames-differ.nrrd",
          TextDwiNrrd().Set("measurement frame:=", "measurement frame:= (0,1,0) (1,0,0) (0,0,1)"),
          "\"measurement frame:\" field and its \"measurement frame:=\" key differ");
      add("sheared.nrrd",
          TextDwiNrrd().Set("space directions:", "space directions: none (2,0,0) (1,3,0) (0,0,4)"),
          "not orthogonal: those of axes 1 and 2 meet at 71.57 degrees");
      add("overflowing-direction.nrrd",
          TextDwiNrrd().Set("space directions:", "space directions: none (2,0,0) (-1e308,3,0) (0,0,4)"),
          "its space directions are no rotation of the grid");
      add("none-on-grid-axis.nrrd",
          TextDwiNrrd().Set("space directions:", "space directions: (2,0,0) (0,3,0) (0,0,4) none"),
          "gives a direction for axis 0, whose kind is \"vector\"");
      add("gradient-odd-character.nrrd",
          TextDwiNrrd().Set("DWMRI_gradient_0001:=", "DWMRI_gradient_0001:=0\xc2\xba" "608333 0 0.8"),
          "\"0\\xc2\\xba608333\", which is no number");
      add("gradient-letter.nrrd", TextDwiNrrd().Set("DWMRI_gradient_0001:=", "DWMRI_gradient_0001:=0.1H8333 0 1"),
          "\"0.1H8333\", which is no number");
      add("gradient-two-points.nrrd",
          TextDwiNrrd().Set("DWMRI_gradient_0001:=", "DWMRI_gradient_0001:=0.930.43 0.1 0.2"),
          "\"0.930.43\", which is no number");
      add("long-field.nrrd",
          TextDwiNrrd().Set("space origin:", "space origin: (" + std::string(2000, '1') + ",0,0)"),
          "header line \"space origin: (111");
      add("long-line.nrrd", TextDwiNrrd().Set("no field", std::string(3000, 'x')), "is 3000 characters long, more than the 500");
      add("no-b-value.nrrd", TextDwiNrrd().Drop("DWMRI_b-value:="), "no \"DWMRI_b-value\" key");
      return cases;
    }
  } // namespace testing
} // namespace vorn

#endif
