#ifndef vornClippingProperty_h
#define vornClippingProperty_h

#include "vornBaseProperty.h"
#include "vornNumericTypes.h"

namespace vorn
{
  /** A clipping plane: a point on it and its normal. A zero normal switches
   *  clipping off. */
  class ClippingProperty : public BaseProperty
  {
  public:
    vornClassMacro(ClippingProperty, BaseProperty);
    itkFactorylessNewMacro(Self);
    vornNewMacro2Param(ClippingProperty, const Point3D &, const Vector3D &);
    vornCloneMacro(ClippingProperty);

    const Point3D &GetOrigin() const { return m_Origin; }
    void SetOrigin(const Point3D &origin);
    const Vector3D &GetNormal() const { return m_Normal; }
    void SetNormal(const Vector3D &normal);

    /** True unless the normal is the zero vector. */
    bool GetClippingEnabled() const;

    std::string GetValueAsString() const override;

  protected:
    ClippingProperty();
    ClippingProperty(const Point3D &origin, const Vector3D &normal);
    ClippingProperty(const ClippingProperty &other);

    bool IsEqual(const BaseProperty &other) const override;
    bool Assign(const BaseProperty &other) override;

  private:
    Point3D m_Origin;
    Vector3D m_Normal;
  };
} // namespace vorn

#endif
