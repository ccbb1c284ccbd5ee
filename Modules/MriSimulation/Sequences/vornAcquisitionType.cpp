/*
 * Creates the readout sequence for a parameter set and holds what the sequences share: matrix
 * size, dwell time, line order and the raising of the echo time. The cropped region must be set
 * before a sequence is created, because the constructor copies its size.
 */
#include "vornAcquisitionType.h"

#include "vornConventionalSpinEcho.h"
#include "vornFastSpinEcho.h"
#include "vornLog.h"
#include "vornNerosimParameters.h"
#include "vornSingleShotEpi.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace vorn
{
  namespace
  {
    // Slices of one run check and adjust the one echo time of its parameter set.
    std::mutex echoTimeMutex;

    // Nine significant digits tell any two floats apart; nan and inf are spelled out here instead
    // of by the C library.
    std::string Format9(float value)
    {
      if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
      if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
      char buffer[64];
      std::snprintf(buffer, sizeof(buffer), "%.*g", 9, static_cast<double>(value));
      return buffer;
    }
  } // namespace

  std::unique_ptr<AcquisitionType> AcquisitionType::New(NerosimParameters *parameters)
  {
    switch (parameters->m_SignalGen.m_AcquisitionType)
    {
    case SignalGenerationParameters::SpinEchoConventional:
      return std::make_unique<ConventionalSpinEcho>(parameters);
    case SignalGenerationParameters::SpinEchoFast:
      return std::make_unique<FastSpinEcho>(parameters);
    default:
      return std::make_unique<SingleShotEpi>(parameters);
    }
  }

  AcquisitionType::AcquisitionType(NerosimParameters *parameters) : m_Parameters(parameters)
  {
    const auto &region = parameters->m_SignalGen.m_CroppedRegion;
    m_NumColumns = static_cast<int>(region.GetSize(0));
    m_NumLines = static_cast<int>(region.GetSize(1));
    m_DwellTime = parameters->m_SignalGen.m_tLine / static_cast<float>(m_NumColumns);
  }

  long AcquisitionType::Line(int tick) const
  {
    const long counter = tick / m_NumColumns;
    return m_Parameters->m_SignalGen.m_ReversePhase ? counter : m_NumLines - 1 - counter;
  }

  void AcquisitionType::AdjustEchoTime(float readoutTime)
  {
    // Comparison and write share the lock, so slices needing the same time raise and report it
    // once.
    std::lock_guard<std::mutex> lock(echoTimeMutex);
    float &echoTime = m_Parameters->m_SignalGen.m_tEcho;
    // The negated test also returns for NaN, leaving the echo time unchanged.
    if (!(readoutTime > echoTime))
      return;
    echoTime = readoutTime;
    VORN_WARN << "Echo time is too short! Time not sufficient to read slice. Automatically adjusted to "
              << static_cast<double>(echoTime) << " ms";
    m_Parameters->m_Misc.m_AfterSimulationMessage +=
      "Echo time was chosen too short! Time not sufficient to read slice. Internally adjusted to " + Format9(echoTime) +
      " ms\n";
  }
} // namespace vorn
