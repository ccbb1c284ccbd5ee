#ifndef vornMetropolisHastingsSampler_h
#define vornMetropolisHastingsSampler_h

#include "EnergyComputer.h"
#include "vornParticleGrid.h"

#include <vector>

namespace vorn
{
  /** Changes the particle configuration of a grid one proposal at a time:
   *  birth and death of a free particle, a random shift, an optimal shift
   *  (towards the pose its connections ask for) and connecting or
   *  disconnecting an end. A proposal is accepted with the Green ratio at the
   *  current temperature, so the configuration samples exp(-E/T). Every
   *  random number comes from the given generator: a seeded generator
   *  repeats a run exactly. A proposal costs constant expected work and
   *  allocates nothing (but the grid's occasional growth). */
  class MetropolisHastingsSampler
  {
  public:
    using Vector = Particle::Vector;
    using Generator = ParticleGrid::Generator;

    MetropolisHastingsSampler(ParticleGrid *grid, EnergyComputer *energy, Generator *generator, float curvatureThreshold);

    void SetTemperature(float temperature);
    float GetTemperature() const { return m_Temperature; }

    void MakeProposal();

    /** Proposals accepted since the sampler was made. */
    int GetNumAcceptedProposals() const { return m_Accepted; }

  private:
    struct Candidate
    {
      int particle;
      int end;
    };

    void Birth();
    void Death();
    void RandomShift();
    void OptimalShift();
    void ConnectionProposal();

    /** Sum of the energies of the connections of p (as posed) in the grid. */
    float InternalEnergy(const Particle &p) const;
    /** Collects into m_Candidates the free ends that end e of particle i
     *  could connect to; `freed` counts as free. Returns their number. */
    int FindCandidates(int i, int e, int freedParticle = -1, int freedEnd = -1);
    /** Accepts with probability min(1, exp(logRatio)). */
    bool Accept(float logRatio);
    Vector RandomDirection();

    ParticleGrid *m_Grid;
    EnergyComputer *m_Energy;
    Generator *m_Generator;
    float m_CurvatureThreshold;
    float m_Temperature = 1;
    int m_Accepted = 0;

    float m_HalfLength;
    float m_CaptureRadius2;
    double m_Volume;   // mask volume in particle volumes
    float m_ShiftSigma;
    float m_OptimalSigma;
    std::vector<Candidate> m_Candidates;
  };
} // namespace vorn

#endif
