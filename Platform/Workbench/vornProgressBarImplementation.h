#ifndef vornProgressBarImplementation_h
#define vornProgressBarImplementation_h

namespace vorn
{
  /** A back end of vorn::ProgressBar (the host's progress widget, a test
   *  recorder). Called in the GUI thread only. */
  class ProgressBarImplementation
  {
  public:
    virtual ~ProgressBarImplementation() = default;
    virtual void AddStepsToDo(unsigned int steps) = 0;
    virtual void Progress(unsigned int steps) = 0;
    virtual void Reset() = 0;
    virtual void SetPercentageVisible(bool visible) = 0;
  };
} // namespace vorn

#endif
