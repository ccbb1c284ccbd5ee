#ifndef vornLookupTable_h
#define vornLookupTable_h

#include "vornCommon.h"

#include <itkObject.h>

class vtkLookupTable;

namespace vorn
{
  /** A colour table over a value range, backed by a vtkLookupTable of 256
   *  entries (MULTILABEL: one entry per label value 0 to 255).
   *
   *  The ramps, from the low to the high end of the range:
   *  - GRAYSCALE: black to white; INVERSE_GRAYSCALE: white to black.
   *  - HOT_IRON: black, red, yellow, white.
   *  - JET: dark blue, blue, cyan, yellow, red, dark red.
   *  - JET_TRANSPARENT: JET with the lowest entry fully transparent and the
   *    low quarter fading in, for probability maps over an image.
   *  - PLASMA, INFERNO, VIRIDIS, MAGMA: the perceptually uniform maps of those
   *    names, interpolated linearly between nine control colours each.
   *  - COOL_WARM: blue through white to red, for signed values.
   *  - RAINBOW: the hue circle from red through green to blue and magenta.
   *  - MULTILABEL: label 0 transparent, then twelve distinct colours repeated;
   *    its range is fixed to [0, 255] so that each integer label keeps its
   *    colour; callers do not change it.
   *  Every other ramp starts on the range [0, 1]; SetRange changes it. */
  class LookupTable : public itk::Object
  {
  public:
    vornClassMacroItkParent(LookupTable, itk::Object);
    itkFactorylessNewMacro(Self);
    itkCloneMacro(Self);

    enum LookupTableType
    {
      GRAYSCALE = 0,
      INVERSE_GRAYSCALE = 1,
      HOT_IRON = 2,
      JET = 3,
      JET_TRANSPARENT = 4,
      PLASMA = 5,
      INFERNO = 6,
      VIRIDIS = 7,
      MAGMA = 8,
      COOL_WARM = 9,
      RAINBOW = 10,
      MULTILABEL = 11
    };

    /** Rebuilds the table with the ramp of the type; an unknown value gives GRAYSCALE. */
    void SetType(LookupTableType type);
    LookupTableType GetActiveType() const { return m_Type; }

    /** The VTK table behind this one; its range may be set. Owned by this object. */
    vtkLookupTable *GetVtkLookupTable() const;
    /** Uses a copy of the given VTK table (its colours and range); null is ignored. */
    void SetVtkLookupTable(vtkLookupTable *table);

    void SetRange(double minimum, double maximum);

    /** Colour of a value as r, g, b in [0, 1]. */
    void GetColor(double value, double rgb[3]) const;
    /** Opacity of a value in [0, 1]. */
    double GetOpacity(double value) const;

    /** Same type, range and colours. */
    bool operator==(const LookupTable &other) const;
    bool operator!=(const LookupTable &other) const { return !(*this == other); }

  protected:
    LookupTable();
    ~LookupTable() override;
    itk::LightObject::Pointer InternalClone() const override;

  private:
    LookupTableType m_Type = GRAYSCALE;
    vtkLookupTable *m_VtkTable;
  };
} // namespace vorn

#endif
