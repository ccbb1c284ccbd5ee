#ifndef EnergyComputer_h
#define EnergyComputer_h

#include "vornParticle.h"

/** The energy a Metropolis-Hastings sampler of global tractography
 *  minimises: an external part that scores particles against the data and an
 *  internal part that scores the connections between them. Energies are in
 *  the units of the sampler's temperature. */
class EnergyComputer
{
public:
  using Vector = vorn::Particle::Vector;

  virtual ~EnergyComputer();

  /** particleWeight: signal a particle explains; particleWidth: its spatial
   *  spread (mm); connectionPotential: stiffness of a connection times the
   *  squared particle length; curvatureThreshold: cosine of the largest bend a
   *  connection may make; inExBalance: < 0 favours the internal, > 0 the
   *  external energy; auxiliary: weight of the bend against the end distance
   *  in a connection. */
  virtual void SetParameters(float particleWeight,
                             float particleWidth,
                             float connectionPotential,
                             float curvatureThreshold,
                             float inExBalance,
                             float auxiliary) = 0;

  /** What a particle with this pose adds to the external energy, given every
   *  other particle of the grid but `self` (-1: none left out). */
  virtual float ExternalEnergy(const Vector &pos, const Vector &dir, int self) const = 0;

  /** The energy of a connection between end ea of a and end eb of b;
   *  infinite when it bends beyond the curvature threshold. */
  virtual float ConnectionEnergy(const vorn::Particle &a, int ea, const vorn::Particle &b, int eb) const = 0;
};

#endif
