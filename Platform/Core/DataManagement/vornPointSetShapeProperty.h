#ifndef vornPointSetShapeProperty_h
#define vornPointSetShapeProperty_h

#include "vornEnumerationProperty.h"

namespace vorn
{
  /** The glyph with which the 2-D windows draw the points of a point set
   *  ("Pointset.2D.shape"): 0 none, 1 vertex, 2 dash, 3 cross, 4 thick cross,
   *  5 triangle, 6 square, 7 circle, 8 diamond, 9 arrow, 10 thick arrow,
   *  11 hooked arrow, 12 edge arrow. A fresh property selects the cross. */
  class PointSetShapeProperty : public EnumerationProperty
  {
  public:
    enum Shape : IdType
    {
      NONE,
      VERTEX,
      DASH,
      CROSS,
      THICK_CROSS,
      TRIANGLE,
      SQUARE,
      CIRCLE,
      DIAMOND,
      ARROW,
      THICK_ARROW,
      HOOKED_ARROW,
      EDGE_ARROW
    };

    vornClassMacro(PointSetShapeProperty, EnumerationProperty);
    itkFactorylessNewMacro(Self);
    vornNewMacro1Param(PointSetShapeProperty, const IdType &);
    vornCloneMacro(PointSetShapeProperty);

  protected:
    PointSetShapeProperty() { this->AddShapes(CROSS); }
    /** An unknown id selects the cross. */
    explicit PointSetShapeProperty(const IdType &value) { this->AddShapes(value); }
    PointSetShapeProperty(const PointSetShapeProperty &other) = default;

  private:
    void AddShapes(const IdType &value)
    {
      const char *const names[] = {"None", "Vertex", "Dash", "Cross", "ThickCross", "Triangle", "Square",
                                   "Circle", "Diamond", "Arrow", "ThickArrow", "HookedArrow", "EdgeArrow"};
      for (IdType id = 0; id <= EDGE_ARROW; ++id)
        this->AddEnum(names[id], id);
      if (!this->SetValue(value))
        this->SetValue(static_cast<IdType>(CROSS));
    }
  };
} // namespace vorn

#endif
