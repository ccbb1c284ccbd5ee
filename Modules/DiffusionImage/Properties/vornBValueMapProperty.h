#ifndef vornBValueMapProperty_h
#define vornBValueMapProperty_h

#include "vornBaseProperty.h"
#include "vornDiffusionPropertyTypes.h"

namespace vorn
{
  /** The b-value map of a DWI: b-value to the ascending indices of the volumes
   *  acquired with it. Also owns the rule that turns a gradient direction's
   *  length into its b-value. */
  class BValueMapProperty : public BaseProperty
  {
  public:
    using BValueMap = BValueMapType;

    vornClassMacro(BValueMapProperty, BaseProperty);
    itkFactorylessNewMacro(Self);
    vornNewMacro1Param(BValueMapProperty, const BValueMapType &);
    vornCloneMacro(BValueMapProperty);

    const BValueMapType &GetBValueMap() const { return m_BValueMap; }
    /** Keeps a copy of the map. Like every setter of the diffusion properties
     *  it leaves the modification time alone. */
    void SetBValueMap(const BValueMapType &map);

    /** No text form. */
    std::string GetValueAsString() const override { return ""; }
    /** Not stored as JSON: false. */
    bool ToJSON(nlohmann::json &j) const override;
    bool FromJSON(const nlohmann::json &j) override;

    /** The b-value that direction `index` stands for: round(b_ref * |g|^2),
     *  halves away from zero; 0 for the zero vector, -1 for an index past the
     *  end (or no container). */
    static float GetBValueOfGradientDirection(unsigned int index,
                                              float referenceBValue,
                                              const GradientDirectionsContainerType *directions);

    /** Every direction's index under its shell: the baselines (b at most
     *  vorn::ZeroBValueThreshold, or not finite) under 0, each group of
     *  b-values close by their size (vorn::GroupShells) under their rounded
     *  mean (vornBValueShells.h). */
    static BValueMapType CreateBValueMap(const GradientDirectionsContainerType *directions, float referenceBValue);

  protected:
    BValueMapProperty() = default;
    explicit BValueMapProperty(const BValueMapType &map) : m_BValueMap(map) {}
    BValueMapProperty(const BValueMapProperty &other) : BaseProperty(other), m_BValueMap(other.m_BValueMap) {}
    ~BValueMapProperty() override = default;

    bool IsEqual(const BaseProperty &other) const override;
    /** Always true: an assignment counts as a change. */
    bool Assign(const BaseProperty &other) override;

  private:
    BValueMapType m_BValueMap;
  };
} // namespace vorn

#endif
