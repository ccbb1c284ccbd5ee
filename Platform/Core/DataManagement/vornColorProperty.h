#ifndef vornColorProperty_h
#define vornColorProperty_h

#include "vornGenericProperty.h"

#include <itkRGBPixel.h>

namespace vorn
{
  /** An RGB colour, each component in [0, 1]. */
  using Color = itk::RGBPixel<float>;

  /** A property holding a colour (the node property "color" and the light colours). */
  class ColorProperty : public GenericProperty<Color>
  {
  public:
    vornClassMacro(ColorProperty, GenericProperty<Color>);
    itkFactorylessNewMacro(Self);
    vornNewMacro1Param(ColorProperty, const Color &);
    vornCloneMacro(ColorProperty);

    static Pointer New(float red, float green, float blue);
    static Pointer New(const float rgb[3]);

    const Color &GetColor() const { return m_Value; }
    void SetColor(const Color &color) { this->SetValue(color); }
    void SetColor(float red, float green, float blue);

    /** "r g b". */
    std::string GetValueAsString() const override;
    /** [r, g, b]. */
    bool ToJSON(nlohmann::json &j) const override;
    bool FromJSON(const nlohmann::json &j) override;

  protected:
    ColorProperty();
    explicit ColorProperty(const Color &color);
    ColorProperty(const ColorProperty &other) = default;
  };
} // namespace vorn

#endif
