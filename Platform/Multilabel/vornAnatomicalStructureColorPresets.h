#ifndef vornAnatomicalStructureColorPresets_h
#define vornAnatomicalStructureColorPresets_h

#include "vornCommon.h"

#include <itkObject.h>
#include <itkObjectFactory.h>

#include <istream>
#include <map>
#include <string>

namespace vorn
{
  /** Coded descriptions of anatomical structures, by structure name: the
   *  segment category code and the segment type code (with an optional type
   *  modifier) that a DICOM Segmentation gives a segment of that name.
   *
   *  LoadPreset() fills the dictionaries from the preset file chosen with
   *  SetPresetFile (for the whole process), else from a small built-in
   *  table. A preset file holds one entry a line, fields separated by tabs;
   *  empty lines and lines starting with '#' are skipped:
   *    category <name> <code value> <coding scheme> <code meaning>
   *    type <name> <code value> <coding scheme> <code meaning> [<modifier value> <modifier scheme> <modifier meaning>]
   *  A later entry of the same name replaces an earlier one. */
  class AnatomicalStructureColorPresets : public itk::Object
  {
  public:
    vornClassMacroItkParent(AnatomicalStructureColorPresets, itk::Object);
    itkFactorylessNewMacro(Self);

    struct Category
    {
      std::string codeValue;
      std::string codeScheme;
      std::string codeName;
    };
    struct Type
    {
      std::string codeValue;
      std::string codeScheme;
      std::string codeName;
      struct
      {
        std::string codeValue;
        std::string codeScheme;
        std::string codeName;
      } modifier;
    };
    using CategoryMapType = std::map<std::string, Category>;
    using TypeMapType = std::map<std::string, Type>;

    /** The preset file LoadPreset() reads from now on; "" brings back the built-in table. */
    static void SetPresetFile(const std::string &fileName);
    static std::string GetPresetFile();

    /** Replaces the dictionaries by the chosen presets. Throws vorn::Exception,
     *  naming the file and the line, for a file that cannot be read or a line
     *  that is no entry; the dictionaries are then left as they were. */
    void LoadPreset();
    /** The same from a stream; `source` names it in messages. */
    void LoadPreset(std::istream &stream, const std::string &source);

    const CategoryMapType &GetCategoryPresets() const { return m_Categories; }
    const TypeMapType &GetTypePresets() const { return m_Types; }

  protected:
    AnatomicalStructureColorPresets();
    ~AnatomicalStructureColorPresets() override;

  private:
    CategoryMapType m_Categories;
    TypeMapType m_Types;
  };
} // namespace vorn

#endif
