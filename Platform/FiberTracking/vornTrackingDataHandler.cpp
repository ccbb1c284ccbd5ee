/*
 * Holds what the tracking handlers share: the parameter record, the random generators seeded from
 * it, and the preparation that precedes a run. SetParameters must come before InitForTracking,
 * which then drives the InitData and UpdateFromParameters of the concrete handler.
 */
#include "vornTrackingDataHandler.h"

#include <itkMacro.h>

#include <cstdlib>
#include <ctime>

vorn::TrackingDataHandler::TrackingDataHandler()
  : m_ItkRandomGenerator(itk::Statistics::MersenneTwisterRandomVariateGenerator::New())
{
}

vorn::TrackingDataHandler::~TrackingDataHandler() = default;

void vorn::TrackingDataHandler::SetParameters(std::shared_ptr<StreamlineTractographyParameters> parameters)
{
  m_Parameters = std::move(parameters);
  if (m_Parameters && m_Parameters->m_FixSeed)
  {
    m_RandomGenerator.seed(0);
    m_ItkRandomGenerator->SetSeed(0);
    std::srand(0);
  }
  else
  {
    m_RandomGenerator.seed(5489u);
    m_ItkRandomGenerator->SetSeed(); // from time and clock
    std::srand(static_cast<unsigned int>(std::time(nullptr)));
  }
}

void vorn::TrackingDataHandler::InitForTracking()
{
  if (!m_Parameters)
    itkGenericExceptionMacro("The tracking handler has no parameters.");
  if (m_NeedsDataInit)
  {
    // The flag is cleared only after InitData returns, so a throw leaves the data marked and the
    // next call tries again.
    InitData();
    m_NeedsDataInit = false;
  }
  // The signs are set before UpdateFromParameters because the ODF handler bakes them into its
  // direction table there.
  m_FlipSigns[0] = m_Parameters->m_FlipX ? -1.0f : 1.0f;
  m_FlipSigns[1] = m_Parameters->m_FlipY ? -1.0f : 1.0f;
  m_FlipSigns[2] = m_Parameters->m_FlipZ ? -1.0f : 1.0f;
  UpdateFromParameters();
}

std::array<double, 3> vorn::TrackingDataHandler::GetSpacing() const
{
  return m_Grid.GetSpacing();
}

std::pair<std::string, std::string> vorn::TrackingDataHandler::GetModelCode() const
{
  return {"-", "-"};
}

vorn::TrackingDataHandler::DirectionType vorn::TrackingDataHandler::ApplyFlips(const DirectionType &direction) const
{
  return DirectionType(direction[0] * m_FlipSigns[0], direction[1] * m_FlipSigns[1], direction[2] * m_FlipSigns[2]);
}
