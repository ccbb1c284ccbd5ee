/*
 * Drops this object's share of the OpenCV model on destruction.
 */
#include "vornStatisticModel.h"

vorn::StatisticModel::StatisticModel() = default;

vorn::StatisticModel::~StatisticModel()
{
  m_Model.reset();
}
