#ifndef vornSingleShotEpi_h
#define vornSingleShotEpi_h

#include "vornAcquisitionType.h"

namespace vorn
{
  /** Single-shot EPI: one readout over the whole slice, its echo centre half
   *  way through all samples; every other line (by the parity of the line it
   *  lands on) is read backwards. */
  class SingleShotEpi : public AcquisitionType
  {
  public:
    explicit SingleShotEpi(NerosimParameters *parameters);

    float GetTimeRelativeToEcho(int tick) override;
    float GetTimeSinceReadoutStart(int tick) override;
    float GetTimeSinceExcitation(int tick) override;
    itk::Index<2> GetKspacePosition(int tick) override;
    /** The readout takes Ny line times. */
    void AdjustEchoTime() override;
  };
} // namespace vorn

#endif
