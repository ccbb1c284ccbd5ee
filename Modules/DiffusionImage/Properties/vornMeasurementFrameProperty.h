#ifndef vornMeasurementFrameProperty_h
#define vornMeasurementFrameProperty_h

#include "vornBaseProperty.h"
#include "vornDiffusionPropertyTypes.h"

namespace vorn
{
  /** The measurement frame of a DWI's acquisition. A default-constructed
   *  property holds the zero matrix, not the identity: "no frame given" is
   *  told apart by the absence of the property, not by its value. */
  class MeasurementFrameProperty : public BaseProperty
  {
  public:
    using MeasurementFrameType = vorn::MeasurementFrameType;

    vornClassMacro(MeasurementFrameProperty, BaseProperty);
    itkFactorylessNewMacro(Self);
    vornNewMacro1Param(MeasurementFrameProperty, const MeasurementFrameType &);
    vornCloneMacro(MeasurementFrameProperty);

    const MeasurementFrameType &GetMeasurementFrame() const { return m_MeasurementFrame; }
    /** Copies the matrix in; leaves the modification time alone. */
    void SetMeasurementFrame(const MeasurementFrameType &frame) { m_MeasurementFrame = frame; }

    /** No text form. */
    std::string GetValueAsString() const override { return ""; }
    /** Not stored as JSON: false. */
    bool ToJSON(nlohmann::json &j) const override;
    bool FromJSON(const nlohmann::json &j) override;

  protected:
    MeasurementFrameProperty() : m_MeasurementFrame(0.0) {}
    explicit MeasurementFrameProperty(const MeasurementFrameType &frame) : m_MeasurementFrame(frame) {}
    MeasurementFrameProperty(const MeasurementFrameProperty &other)
        : BaseProperty(other), m_MeasurementFrame(other.m_MeasurementFrame)
    {
    }
    ~MeasurementFrameProperty() override = default;

    /** All nine elements exactly equal. */
    bool IsEqual(const BaseProperty &other) const override;
    /** Copies the other matrix; always true. */
    bool Assign(const BaseProperty &other) override;

  private:
    MeasurementFrameType m_MeasurementFrame;
  };
} // namespace vorn

#endif
