#ifndef vornGradientDirectionsProperty_h
#define vornGradientDirectionsProperty_h

#include "vornBaseProperty.h"
#include "vornDiffusionPropertyTypes.h"

#include <itkVector.h>

#include <vector>

namespace vorn
{
  /** The gradient directions of a DWI, one per volume.
   *
   *  The property shares its container: it keeps the very container it was
   *  built from, and copies, clones and assignments refer to the same one, so
   *  a change to an element is seen by every holder. Only
   *  GetGradientDirectionsContainerCopy copies. A property built from a null
   *  container holds none. */
  class GradientDirectionsProperty : public BaseProperty
  {
  public:
    using GradientDirectionsContainerType = vorn::GradientDirectionsContainerType;
    using GradientDirectionType = vorn::GradientDirectionType;
    using GradientDirectionsVectorType = std::vector<itk::Vector<double, 3>>;

    vornClassMacro(GradientDirectionsProperty, BaseProperty);
    itkFactorylessNewMacro(Self);
    vornNewMacro1Param(GradientDirectionsProperty, const GradientDirectionsContainerType *);
    vornNewMacro1Param(GradientDirectionsProperty, GradientDirectionsContainerType *);
    vornNewMacro1Param(GradientDirectionsProperty, const GradientDirectionsVectorType &);
    vornCloneMacro(GradientDirectionsProperty);

    /** The held container itself (null when the property holds none). The
     *  property is a handle on the directions, so a const property still
     *  hands them out for change. */
    GradientDirectionsContainerType *GetGradientDirectionsContainer() const { return m_GradientDirectionsContainer; }
    /** A new container with every direction under its index; empty when the
     *  property holds no container. */
    GradientDirectionsContainerType::Pointer GetGradientDirectionsContainerCopy() const;

    /** No text form. */
    std::string GetValueAsString() const override { return ""; }
    /** Not stored as JSON: false. */
    bool ToJSON(nlohmann::json &j) const override;
    bool FromJSON(const nlohmann::json &j) override;

  protected:
    /** A new, empty container. */
    GradientDirectionsProperty();
    /** Keep the given container (a const one too: the property is a handle
     *  on the directions, never a copy). */
    explicit GradientDirectionsProperty(const GradientDirectionsContainerType *directions);
    explicit GradientDirectionsProperty(GradientDirectionsContainerType *directions);
    explicit GradientDirectionsProperty(const GradientDirectionsVectorType &directions);
    /** Refers to the same container. */
    GradientDirectionsProperty(const GradientDirectionsProperty &other);
    ~GradientDirectionsProperty() override;

    /** Same number of directions, every component exactly equal; two
     *  properties without container are equal, one without and one with are
     *  not. */
    bool IsEqual(const BaseProperty &other) const override;
    /** Refers to the other property's container; always true. */
    bool Assign(const BaseProperty &other) override;

  private:
    GradientDirectionsContainerType::Pointer m_GradientDirectionsContainer;
  };
} // namespace vorn

#endif
