#ifndef vornFastSpinEcho_h
#define vornFastSpinEcho_h

#include "vornAcquisitionType.h"

#include <cstdint>

namespace vorn
{
  /** Fast spin echo: one excitation per echo train of m_EchoTrainLength
   *  echoes, m_LinesPerEcho consecutive lines (in acquisition order) read on
   *  each echo; echo ceil(ETL / 2) lies at TE, successive echoes one line
   *  time apart. */
  class FastSpinEcho : public AcquisitionType
  {
  public:
    explicit FastSpinEcho(NerosimParameters *parameters);

    float GetTimeRelativeToEcho(int tick) override;
    float GetTimeSinceReadoutStart(int tick) override;
    float GetTimeSinceExcitation(int tick) override;
    itk::Index<2> GetKspacePosition(int tick) override;
    /** The readout takes ETL line times. */
    void AdjustEchoTime() override;

    uint32_t GetLinesPerEcho() const { return m_LinesPerEcho; }
    /** The echo (from 1) on which the sample's line is read. */
    int GetEcho(int tick) const;

  private:
    uint32_t m_LinesPerEcho = 0;
  };
} // namespace vorn

#endif
