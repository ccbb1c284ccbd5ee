/*
 * Gives the abstract energy interface its out-of-line virtual destructor.
 */
#include "EnergyComputer.h"

EnergyComputer::~EnergyComputer() = default;
