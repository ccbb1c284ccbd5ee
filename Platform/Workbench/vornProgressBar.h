#ifndef vornProgressBar_h
#define vornProgressBar_h

#include <vector>

namespace vorn
{
  class ProgressBarImplementation;

  /** The workbench's progress bar: steps to do and steps done, shown by the
   *  registered back ends. Callable from any thread: a call from another
   *  thread reaches the back ends later, in the GUI thread, in call order. */
  class ProgressBar
  {
  public:
    static ProgressBar *GetInstance();

    void RegisterImplementationInstance(ProgressBarImplementation *implementation);
    void UnregisterImplementationInstance(ProgressBarImplementation *implementation);

    void AddStepsToDo(unsigned int steps);
    void Progress(unsigned int steps = 1);
    void Reset();
    void SetPercentageVisible(bool visible);

  private:
    ProgressBar() = default;
    template <class Call>
    void Dispatch(Call call);
    std::vector<ProgressBarImplementation *> m_Implementations;
  };
} // namespace vorn

#endif
