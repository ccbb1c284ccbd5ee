/*
 * Turns a readout sample number into times and a k-space position for a sequence that reads one
 * line per excitation. The times come from the sample's column, so the clock restarts on every
 * line.
 */
#include "vornConventionalSpinEcho.h"

#include "vornNerosimParameters.h"

namespace vorn
{
  ConventionalSpinEcho::ConventionalSpinEcho(NerosimParameters *parameters) : AcquisitionType(parameters)
  {
    m_HalfReadoutTime = static_cast<float>(m_NumColumns) * m_DwellTime * 0.5f;
  }

  float ConventionalSpinEcho::GetTimeRelativeToEcho(int tick)
  {
    // Samples are timed at their middle: 4 columns give -1.5, -0.5, 0.5 and 1.5 dwell times.
    return (static_cast<float>(tick % m_NumColumns) + 0.5f) * m_DwellTime - m_HalfReadoutTime;
  }

  float ConventionalSpinEcho::GetTimeSinceReadoutStart(int tick)
  {
    return static_cast<float>(tick % m_NumColumns) * m_DwellTime;
  }

  float ConventionalSpinEcho::GetTimeSinceExcitation(int tick)
  {
    return m_Parameters->m_SignalGen.m_tEcho + GetTimeRelativeToEcho(tick);
  }

  itk::Index<2> ConventionalSpinEcho::GetKspacePosition(int tick)
  {
    return {{tick % m_NumColumns, Line(tick)}};
  }

  void ConventionalSpinEcho::AdjustEchoTime() { AcquisitionType::AdjustEchoTime(m_Parameters->m_SignalGen.m_tLine); }
} // namespace vorn
