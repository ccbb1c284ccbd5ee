/*
 * Times a readout that covers all lines after a single excitation. Unlike the column, the time
 * uses the full sample number, so tick must count from 0 at the start of the slice.
 */
#include "vornSingleShotEpi.h"

#include "vornNerosimParameters.h"

namespace vorn
{
  SingleShotEpi::SingleShotEpi(NerosimParameters *parameters) : AcquisitionType(parameters)
  {
    m_HalfReadoutTime = static_cast<float>(m_NumColumns * m_NumLines) * m_DwellTime * 0.5f;
  }

  float SingleShotEpi::GetTimeRelativeToEcho(int tick)
  {
    return (static_cast<float>(tick) + 0.5f) * m_DwellTime - m_HalfReadoutTime;
  }

  float SingleShotEpi::GetTimeSinceReadoutStart(int tick)
  {
    return static_cast<float>(tick) * m_DwellTime + m_DwellTime * 0.5f;
  }

  float SingleShotEpi::GetTimeSinceExcitation(int tick)
  {
    return m_Parameters->m_SignalGen.m_tEcho + GetTimeRelativeToEcho(tick);
  }

  itk::Index<2> SingleShotEpi::GetKspacePosition(int tick)
  {
    const long line = Line(tick);
    const long column = tick % m_NumColumns;
    return {{line % 2 != 0 ? m_NumColumns - 1 - column : column, line}};
  }

  void SingleShotEpi::AdjustEchoTime()
  {
    AcquisitionType::AdjustEchoTime(static_cast<float>(m_NumLines) * m_Parameters->m_SignalGen.m_tLine);
  }
} // namespace vorn
