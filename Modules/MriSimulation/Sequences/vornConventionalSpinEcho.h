#ifndef vornConventionalSpinEcho_h
#define vornConventionalSpinEcho_h

#include "vornAcquisitionType.h"

namespace vorn
{
  /** Conventional spin echo: one excitation per k-space line, the echo
   *  centre half way through each line. */
  class ConventionalSpinEcho : public AcquisitionType
  {
  public:
    explicit ConventionalSpinEcho(NerosimParameters *parameters);

    float GetTimeRelativeToEcho(int tick) override;
    float GetTimeSinceReadoutStart(int tick) override;
    float GetTimeSinceExcitation(int tick) override;
    itk::Index<2> GetKspacePosition(int tick) override;
    /** The readout takes one line time. */
    void AdjustEchoTime() override;
  };
} // namespace vorn

#endif
