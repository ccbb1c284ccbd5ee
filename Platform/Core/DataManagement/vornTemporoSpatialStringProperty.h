#ifndef vornTemporoSpatialStringProperty_h
#define vornTemporoSpatialStringProperty_h

#include "vornBaseProperty.h"

#include <map>
#include <string>
#include <utility>

namespace vorn
{
  /** A text that may differ per time step and slice (as DICOM tag values of
   *  a series do). Made from one text, it holds that text for time step 0,
   *  slice 0; GetValue() and GetValueAsString() give the value of the first
   *  (time step, slice) that has one, or the empty string. */
  class TemporoSpatialStringProperty : public BaseProperty
  {
  public:
    vornClassMacro(TemporoSpatialStringProperty, BaseProperty);
    itkFactorylessNewMacro(Self);
    vornNewMacro1Param(TemporoSpatialStringProperty, const std::string &);
    vornCloneMacro(TemporoSpatialStringProperty);

    using TimeStepType = unsigned int;
    using IndexValueType = unsigned int;

    std::string GetValue() const;
    /** The value of the slice at the time step; empty when none is set. */
    std::string GetValue(TimeStepType timeStep, IndexValueType zSlice) const;
    bool HasValue(TimeStepType timeStep, IndexValueType zSlice) const;
    void SetValue(TimeStepType timeStep, IndexValueType zSlice, const std::string &value);
    /** Time step 0, slice 0. */
    void SetValue(const std::string &value) { this->SetValue(0, 0, value); }

    std::string GetValueAsString() const override { return this->GetValue(); }

  protected:
    TemporoSpatialStringProperty() = default;
    explicit TemporoSpatialStringProperty(const std::string &value) { m_Values[{0, 0}] = value; }
    TemporoSpatialStringProperty(const TemporoSpatialStringProperty &other) = default;

    bool IsEqual(const BaseProperty &other) const override;
    bool Assign(const BaseProperty &other) override;

  private:
    std::map<std::pair<TimeStepType, IndexValueType>, std::string> m_Values;
  };
} // namespace vorn

#endif
