#ifndef vornPyramidRegistrationMethodHelper_h
#define vornPyramidRegistrationMethodHelper_h

#include "vornCommon.h"
#include "vornLog.h"

#include <itkCommand.h>
#include <itkGradientDescentLineSearchOptimizerv4.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace vorn
{
  /** Adapts the optimizer when the registration starts a pyramid level: from
   *  the second level on, the number of iterations times 2.5 (truncated) and
   *  the maximum step times 0.4, each written as an Info record. Level 0 is
   *  left alone; another caller type does nothing; another optimizer type
   *  writes the Warn record "Cast to optimizer failed". */
  template <typename TRegistration>
  class PyramidOptControlCommandv4 : public itk::Command
  {
  public:
    using Self = PyramidOptControlCommandv4;
    using Superclass = itk::Command;
    using Pointer = itk::SmartPointer<Self>;
    using OptimizerType = itk::GradientDescentLineSearchOptimizerv4Template<double>;

    itkFactorylessNewMacro(Self);

    const char *GetNameOfClass() const override { return "PyramidOptControlCommandv4<RegistrationType>"; }

    virtual std::vector<std::string> GetClassHierarchy() const
    {
      std::vector<std::string> result{ GetNameOfClass() };
      const std::vector<std::string> bases = ::vorn::GetClassHierarchy<itk::Command>();
      result.insert(result.end(), bases.begin(), bases.end());
      return result;
    }

    void Execute(itk::Object *caller, const itk::EventObject &) override
    {
      auto *registration = dynamic_cast<TRegistration *>(caller);
      if (registration == nullptr || registration->GetCurrentLevel() == 0)
        return;
      auto *optimizer = dynamic_cast<OptimizerType *>(registration->GetModifiableOptimizer());
      if (optimizer == nullptr)
      {
        VORN_WARN << "Cast to optimizer failed";
        return;
      }
      optimizer->SetNumberOfIterations(static_cast<itk::SizeValueType>(optimizer->GetNumberOfIterations() * 2.5));
      optimizer->SetMaximumStepSizeInPhysicalUnits(optimizer->GetMaximumStepSizeInPhysicalUnits() * 0.4);
      VORN_INFO << optimizer->GetNumberOfIterations();
      VORN_INFO << optimizer->GetMaximumStepSizeInPhysicalUnits();
    }

    void Execute(const itk::Object *, const itk::EventObject &) override {}

  protected:
    PyramidOptControlCommandv4() = default;
    ~PyramidOptControlCommandv4() override = default;
  };

  /** Writes one Info record per optimizer iteration: "[" iteration "] : "
   *  metric value " : " the current transform parameters. Only for an event
   *  that is exactly an itk::IterationEvent and a caller of OptimizerType. */
  template <typename TOptimizer>
  class OptimizerIterationCommandv4 : public itk::Command
  {
  public:
    using Self = OptimizerIterationCommandv4;
    using Superclass = itk::Command;
    using Pointer = itk::SmartPointer<Self>;

    itkNewMacro(Self);

    void Execute(itk::Object *caller, const itk::EventObject &event) override
    {
      auto *optimizer = dynamic_cast<TOptimizer *>(caller);
      if (optimizer == nullptr || typeid(event) != typeid(itk::IterationEvent))
        return;
      VORN_INFO << "[" << optimizer->GetCurrentIteration() << "] : " << optimizer->GetCurrentMetricValue() << " : "
                << optimizer->GetMetric()->GetParameters();
    }

    void Execute(const itk::Object *, const itk::EventObject &) override {}

  protected:
    OptimizerIterationCommandv4() = default;
    ~OptimizerIterationCommandv4() override = default;
  };
} // namespace vorn

#endif
