/*
 * Times the samples of a sequence that reads several echoes after one excitation. The constructor
 * spreads the lines over the echo train, GetEcho finds a sample's echo from that split, and
 * GetTimeSinceExcitation shifts the time by whole lines accordingly.
 */
#include "vornFastSpinEcho.h"

#include "vornNerosimParameters.h"

#include <cmath>

namespace vorn
{
  FastSpinEcho::FastSpinEcho(NerosimParameters *parameters) : AcquisitionType(parameters)
  {
    m_HalfReadoutTime = static_cast<float>(m_NumColumns) * m_DwellTime * 0.5f;
    // Rounding up leaves no line without an echo; 10 lines on 4 echoes give 3 per echo, the last
    // reading 1.
    m_LinesPerEcho = static_cast<uint32_t>(
      std::ceil(static_cast<float>(m_NumLines) / static_cast<float>(parameters->m_SignalGen.m_EchoTrainLength)));
  }

  int FastSpinEcho::GetEcho(int tick) const
  {
    const int counter = tick / m_NumColumns;
    // With 3 lines per echo, counters 0 to 2 give echo 1 and counter 3 gives ceil(4 / 3) = 2.
    return static_cast<int>(std::ceil(static_cast<float>(counter + 1) / static_cast<float>(m_LinesPerEcho)));
  }

  float FastSpinEcho::GetTimeRelativeToEcho(int tick)
  {
    return (static_cast<float>(tick % m_NumColumns) + 0.5f) * m_DwellTime - m_HalfReadoutTime;
  }

  float FastSpinEcho::GetTimeSinceReadoutStart(int tick)
  {
    return static_cast<float>(tick % m_NumColumns) * m_DwellTime;
  }

  float FastSpinEcho::GetTimeSinceExcitation(int tick)
  {
    const auto &s = m_Parameters->m_SignalGen;
    const float echoAtTe = std::ceil(static_cast<float>(s.m_EchoTrainLength) * 0.5f);
    return s.m_tEcho + (static_cast<float>(GetEcho(tick)) - echoAtTe) * s.m_tLine + GetTimeRelativeToEcho(tick);
  }

  itk::Index<2> FastSpinEcho::GetKspacePosition(int tick)
  {
    return {{tick % m_NumColumns, Line(tick)}};
  }

  void FastSpinEcho::AdjustEchoTime()
  {
    const auto &s = m_Parameters->m_SignalGen;
    AcquisitionType::AdjustEchoTime(static_cast<float>(s.m_EchoTrainLength) * s.m_tLine);
  }
} // namespace vorn
