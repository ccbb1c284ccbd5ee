/*
 * Parses tab-separated preset text into two dictionaries keyed by structure name. The chosen file
 * name is shared by all instances and guarded by a mutex, which does not cover the dictionaries of
 * an instance. LoadPreset picks the file or the built-in table and passes it as a stream to its
 * overload, so both sources obey the same rules. Choosing another file has no effect on
 * dictionaries already loaded until LoadPreset is called again.
 */
#include "vornAnatomicalStructureColorPresets.h"

#include "vornException.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace
{
  std::mutex presetFileMutex;
  // Hands out a reference to the shared string, so callers must hold presetFileMutex while they
  // use it.
  std::string &PresetFile()
  {
    static std::string fileName;
    return fileName;
  }

  // Codes of the DICOM content mapping resource (SNOMED-RT designators).
  const char *const BuiltInPresets = "category\tTissue\tT-D0050\tSRT\tTissue\n"
                                     "category\tAnatomical Structure\tT-D000A\tSRT\tAnatomical Structure\n"
                                     "category\tBrain\tT-D000A\tSRT\tAnatomical Structure\n"
                                     "category\tLiver\tT-D000A\tSRT\tAnatomical Structure\n"
                                     "category\tLeft Kidney\tT-D000A\tSRT\tAnatomical Structure\n"
                                     "category\tRight Kidney\tT-D000A\tSRT\tAnatomical Structure\n"
                                     "category\tWhite Matter\tT-D0050\tSRT\tTissue\n"
                                     "type\tBrain\tT-A0100\tSRT\tBrain\n"
                                     "type\tLiver\tT-62000\tSRT\tLiver\n"
                                     "type\tLeft Kidney\tT-71000\tSRT\tKidney\tG-A101\tSRT\tLeft\n"
                                     "type\tRight Kidney\tT-71000\tSRT\tKidney\tG-A100\tSRT\tRight\n"
                                     "type\tWhite Matter\tT-A8000\tSRT\tWhite matter\n";

  std::vector<std::string> SplitTabs(const std::string &line)
  {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream stream(line);
    while (std::getline(stream, field, '\t'))
      fields.push_back(field);
    // getline yields no field after a final tab, so it is added here: "a\tb\t" gives "a", "b" and
    // "". Without it, a line with an empty last field would have the wrong field count.
    if (!line.empty() && line.back() == '\t')
      fields.emplace_back();
    return fields;
  }
} // namespace

vorn::AnatomicalStructureColorPresets::AnatomicalStructureColorPresets() = default;

vorn::AnatomicalStructureColorPresets::~AnatomicalStructureColorPresets() = default;

void vorn::AnatomicalStructureColorPresets::SetPresetFile(const std::string &fileName)
{
  std::lock_guard<std::mutex> lock(presetFileMutex);
  PresetFile() = fileName;
}

std::string vorn::AnatomicalStructureColorPresets::GetPresetFile()
{
  std::lock_guard<std::mutex> lock(presetFileMutex);
  return PresetFile();
}

void vorn::AnatomicalStructureColorPresets::LoadPreset()
{
  // Works on a copy, so a change of the file name by another thread cannot make the message name a
  // different file from the one opened.
  const std::string fileName = GetPresetFile();
  if (fileName.empty())
  {
    std::istringstream stream(BuiltInPresets);
    this->LoadPreset(stream, "built-in presets");
    return;
  }
  std::ifstream file(fileName);
  if (!file)
    vornThrow() << "Cannot read the anatomical structure presets " << fileName << ".";
  this->LoadPreset(file, fileName);
}

void vorn::AnatomicalStructureColorPresets::LoadPreset(std::istream &stream, const std::string &source)
{
  CategoryMapType categories;
  TypeMapType types;
  std::string line;
  unsigned int number = 0;
  while (std::getline(stream, line))
  {
    ++number;
    // Lines ending in CR LF keep the CR after getline. It must go before the test for an empty
    // line, and would otherwise end up in the last field.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty() || line[0] == '#')
      continue;
    const std::vector<std::string> f = SplitTabs(line);
    // The sizes include the keyword. f[0] exists because empty lines were skipped above.
    if (f[0] == "category" && f.size() == 5 && !f[1].empty())
      categories[f[1]] = Category{f[2], f[3], f[4]};
    else if (f[0] == "type" && (f.size() == 5 || f.size() == 8) && !f[1].empty())
    {
      // The modifier starts empty and is filled from the last three of 8 fields: the built-in
      // "Left Kidney" gets G-A101, SRT, Left, while "Brain" with 5 fields keeps it empty.
      Type type{f[2], f[3], f[4], {}};
      if (f.size() == 8)
        type.modifier = {f[5], f[6], f[7]};
      types[f[1]] = type;
    }
    else
      vornThrow() << "Anatomical structure presets " << source << ", line " << number
                  << ": expected \"category\" with 4 or \"type\" with 4 or 7 tab-separated fields.";
  }
  // The loop ends alike at the end of the text and on a read error; only the bad bit tells them
  // apart.
  if (stream.bad())
    vornThrow() << "Cannot read the anatomical structure presets " << source << ".";
  // Reached only when every line was accepted, so a throw above leaves both members untouched.
  m_Categories.swap(categories);
  m_Types.swap(types);
  this->Modified();
}
