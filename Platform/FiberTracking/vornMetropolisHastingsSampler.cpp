/*
 * Samples arrangements of linked particles by proposing one random change at a time and accepting
 * it with the Metropolis-Hastings rule. MakeProposal() picks the kind of change; each kind works
 * out its energy change and, where needed, how likely the opposite move would be proposed, and
 * passes the log of the ratio to Accept(). The grid is changed only after acceptance, so a refused
 * proposal leaves no trace. Births and deaths handle unconnected particles, shifts move a particle
 * with its links intact, and connection proposals add or cut links. FindCandidates() refills one
 * shared list on every call.
 */
#include "vornMetropolisHastingsSampler.h"

#include <itkMersenneTwisterRandomVariateGenerator.h>

#include <cmath>
#include <limits>

namespace
{
  // Shares of the proposal kinds (birth and death alike, so their ratio drops out).
  constexpr double BirthShare = 0.2;
  constexpr double DeathShare = 0.2;
  constexpr double ShiftShare = 0.2;
  // The four shares add up to 0.7; the remaining 0.3 goes to connection proposals.
  constexpr double OptimalShiftShare = 0.1;
  // Direction perturbations (unit vectors plus a Gaussian of this deviation).
  constexpr float ShiftDirectionSigma = 0.2f;
  constexpr float OptimalDirectionSigma = 0.1f;
} // namespace

namespace vorn
{
  MetropolisHastingsSampler::MetropolisHastingsSampler(ParticleGrid *grid,
                                                       EnergyComputer *energy,
                                                       Generator *generator,
                                                       float curvatureThreshold)
    : m_Grid(grid), m_Energy(energy), m_Generator(generator), m_CurvatureThreshold(curvatureThreshold)
  {
    const float length = grid->GetParticleLength();
    // For a particle length of 2, the half length is 1 and the squared capture radius is 1, so two
    // ends link over a gap of at most 1, half a particle.
    m_HalfLength = 0.5f * length;
    m_CaptureRadius2 = 0.25f * length * length;
    // The mask volume in units of a quarter of a particle's cube: the measure
    // of the births' positions (a chemical potential of T ln 4 per particle
    // against the cube).
    m_Volume = 4 * grid->GetMaskVolume() / (static_cast<double>(length) * length * length);
    // The step sizes scale with the particle, so a shift stays small against the capture radius:
    // for length 2 the deviations are 0.4 and 0.2.
    m_ShiftSigma = 0.2f * length;
    m_OptimalSigma = 0.1f * length;
    // Every free end within reach lies in the 27 cells around a point.
    m_Candidates.reserve(27 * ParticleGrid::CellCapacity * 2);
  }

  // The temperature divides the energy in every acceptance ratio, so it must not be zero; lower
  // values make rises in energy rarer.
  void MetropolisHastingsSampler::SetTemperature(float temperature) { m_Temperature = temperature; }

  bool MetropolisHastingsSampler::Accept(float logRatio)
  {
    // logRatio: the log of the Green ratio; NaN never accepts.
    if (logRatio >= 0)
      return true;
    // Written as a negated comparison so that NaN ends here too, as does the minus infinity from
    // an overstretched link. Below -200 the chance is negligible and no random number is drawn.
    if (!(logRatio > -200))
      return false;
    return m_Generator->GetUniformVariate(0, 1) < std::exp(static_cast<double>(logRatio));
  }

  MetropolisHastingsSampler::Vector MetropolisHastingsSampler::RandomDirection()
  {
    // Three independent Gaussians favour no direction, so the normalised vector is uniform on the
    // sphere. Near-zero draws are repeated because dividing by their norm would be unstable.
    for (;;)
    {
      Vector d(static_cast<float>(m_Generator->GetNormalVariate()),
               static_cast<float>(m_Generator->GetNormalVariate()),
               static_cast<float>(m_Generator->GetNormalVariate()));
      const float norm = d.magnitude();
      if (norm > 1e-3f)
        return d / norm;
    }
  }

  void MetropolisHastingsSampler::MakeProposal()
  {
    // One draw is compared with running sums: 0.65 is past 0.6 but below 0.7 and gives an optimal
    // shift.
    const double kind = m_Generator->GetUniformVariate(0, 1);
    if (kind < BirthShare)
      Birth();
    else if (kind < BirthShare + DeathShare)
      Death();
    else if (kind < BirthShare + DeathShare + ShiftShare)
      RandomShift();
    else if (kind < BirthShare + DeathShare + ShiftShare + OptimalShiftShare)
      OptimalShift();
    else
      ConnectionProposal();
  }

  void MetropolisHastingsSampler::Birth()
  {
    if (m_Grid->GetNumMaskVoxels() == 0)
      return;
    const Vector pos = m_Grid->RandomMaskPosition(*m_Generator);
    const Vector dir = RandomDirection();
    if (!m_Grid->HasRoom(pos))
      return;
    const float energy = m_Energy->ExternalEnergy(pos, dir, -1);
    const int n = m_Grid->GetNumParticles();
    // The volume term balances the death that would undo this birth, which picks the particle with
    // chance 1 / (n + 1). With a volume of 400 and 99 particles it adds ln 4, about 1.39, in
    // favour of the birth.
    const float logRatio = static_cast<float>(-energy / m_Temperature + std::log(m_Volume / (n + 1)));
    if (Accept(logRatio) && m_Grid->AddParticle(pos, dir) >= 0)
      ++m_Accepted;
  }

  void MetropolisHastingsSampler::Death()
  {
    const int n = m_Grid->GetNumParticles();
    if (n == 0)
      return;
    const int i = static_cast<int>(m_Generator->GetIntegerVariate(n - 1));
    const Particle &p = m_Grid->GetParticle(i);
    // Births create only unconnected particles, so removing a connected one would have no opposite
    // move.
    if (p.IsConnected())
      return;
    const float energy = m_Energy->ExternalEnergy(p.pos, p.dir, i);
    // The exact negative of the birth ratio that leads from n - 1 to n particles; changing one
    // without the other breaks the balance.
    const float logRatio = static_cast<float>(energy / m_Temperature + std::log(n / m_Volume));
    if (Accept(logRatio))
    {
      m_Grid->RemoveParticle(i);
      ++m_Accepted;
    }
  }

  // Sums the energy of the particle's links for the pose in p, which may be a moved copy not in
  // the grid; the partners are read from the grid. An unconnected particle gives 0.
  float MetropolisHastingsSampler::InternalEnergy(const Particle &p) const
  {
    float energy = 0;
    for (int e = 0; e < 2; ++e)
      if (p.link[e] >= 0)
      {
        const Particle &q = m_Grid->GetParticle(p.link[e]);
        // A connection stays within reach, so that it can always be undone.
        if (Distance2(p.EndPoint(e, m_HalfLength), q.EndPoint(p.linkEnd[e], m_HalfLength)) > m_CaptureRadius2)
          return std::numeric_limits<float>::infinity();
        energy += m_Energy->ConnectionEnergy(p, e, q, p.linkEnd[e]);
      }
    return energy;
  }

  // Jitters position and direction around the current pose. The way back is equally likely to be
  // drawn, so only the energy change enters the ratio.
  void MetropolisHastingsSampler::RandomShift()
  {
    const int n = m_Grid->GetNumParticles();
    if (n == 0)
      return;
    const int i = static_cast<int>(m_Generator->GetIntegerVariate(n - 1));
    const Particle &old = m_Grid->GetParticle(i);
    Particle moved = old;
    // The generator takes a variance, not a deviation, hence the squared sigmas here and in
    // OptimalShift().
    for (int d = 0; d < 3; ++d)
      moved.pos[d] += static_cast<float>(m_Generator->GetNormalVariate(0, m_ShiftSigma * m_ShiftSigma));
    Vector dir = old.dir;
    for (int d = 0; d < 3; ++d)
      dir[d] += static_cast<float>(m_Generator->GetNormalVariate(0, ShiftDirectionSigma * ShiftDirectionSigma));
    const float norm = dir.magnitude();
    if (norm < 1e-3f || !m_Grid->HasRoom(moved.pos, i))
      return;
    moved.dir = dir / norm;
    const float change = m_Energy->ExternalEnergy(moved.pos, moved.dir, i) -
                         m_Energy->ExternalEnergy(old.pos, old.dir, i) + InternalEnergy(moved) -
                         InternalEnergy(old);
    if (Accept(-change / m_Temperature) && m_Grid->MoveParticle(i, moved.pos, moved.dir))
      ++m_Accepted;
  }

  // Redraws a connected particle close to the pose its partners suggest, which straightens chains
  // faster than blind jitter. Unlike in RandomShift(), the draw is not symmetric and needs a
  // correction in the ratio.
  void MetropolisHastingsSampler::OptimalShift()
  {
    const int n = m_Grid->GetNumParticles();
    if (n == 0)
      return;
    const int i = static_cast<int>(m_Generator->GetIntegerVariate(n - 1));
    const Particle &old = m_Grid->GetParticle(i);
    if (!old.IsConnected())
      return;

    // The pose the connections ask for: between both partners' ends, or
    // continuing the one partner.
    Vector optimalPos, optimalDir;
    if (old.link[0] >= 0 && old.link[1] >= 0)
    {
      const Vector a = m_Grid->GetParticle(old.link[0]).EndPoint(old.linkEnd[0], m_HalfLength);
      const Vector b = m_Grid->GetParticle(old.link[1]).EndPoint(old.linkEnd[1], m_HalfLength);
      const Vector axis = b - a;
      const float length = axis.magnitude();
      if (length < 1e-6f)
        return;
      // The axis runs from the partner at end 0 to the partner at end 1, so the particle keeps its
      // orientation in the chain.
      optimalDir = axis / length;
      optimalPos = 0.5f * (a + b);
    }
    else
    {
      const int e = old.link[0] >= 0 ? 0 : 1;
      const Particle &q = m_Grid->GetParticle(old.link[e]);
      const Vector outward = q.Outward(old.linkEnd[e]);
      // The sign turns end e back towards the partner, and the centre lies half a length beyond
      // the partner's end, so that the two linked ends meet.
      optimalDir = -Particle::EndSign(e) * outward;
      optimalPos = q.EndPoint(old.linkEnd[e], m_HalfLength) + m_HalfLength * outward;
    }

    Particle moved = old;
    Vector dir = optimalDir;
    for (int d = 0; d < 3; ++d)
    {
      moved.pos[d] = optimalPos[d] + static_cast<float>(m_Generator->GetNormalVariate(0, m_OptimalSigma * m_OptimalSigma));
      dir[d] += static_cast<float>(m_Generator->GetNormalVariate(0, OptimalDirectionSigma * OptimalDirectionSigma));
    }
    const float norm = dir.magnitude();
    if (norm < 1e-3f || !m_Grid->HasRoom(moved.pos, i))
      return;
    moved.dir = dir / norm;

    // The proposal is drawn around a pose the move does not change, so the
    // way back is drawn around the same pose: the ratio of the two densities.
    const float posScale = 1.0f / (2 * m_OptimalSigma * m_OptimalSigma);
    const float dirScale = 1.0f / (2 * OptimalDirectionSigma * OptimalDirectionSigma);
    // Positive when the new pose lies further from the optimum than the old one. With dirScale 50,
    // a squared direction offset falling from 0.04 to 0.01 adds -1.5, which offsets the draw's
    // pull towards the optimum.
    const float logProposal = (moved.pos - optimalPos).squared_magnitude() * posScale -
                              (old.pos - optimalPos).squared_magnitude() * posScale +
                              (moved.dir - optimalDir).squared_magnitude() * dirScale -
                              (old.dir - optimalDir).squared_magnitude() * dirScale;
    const float change = m_Energy->ExternalEnergy(moved.pos, moved.dir, i) -
                         m_Energy->ExternalEnergy(old.pos, old.dir, i) + InternalEnergy(moved) -
                         InternalEnergy(old);
    if (Accept(-change / m_Temperature + logProposal) && m_Grid->MoveParticle(i, moved.pos, moved.dir))
      ++m_Accepted;
  }

  // Fills m_Candidates with the free ends that end e of particle i could link to and returns their
  // number. The freed pair names an end to be treated as free although it is linked, so a
  // disconnection can count the choices of the way back before the grid changes.
  int MetropolisHastingsSampler::FindCandidates(int i, int e, int freedParticle, int freedEnd)
  {
    m_Candidates.clear();
    const Particle &p = m_Grid->GetParticle(i);
    const Vector end = p.EndPoint(e, m_HalfLength);
    const float sign = Particle::EndSign(e);
    // An end within reach belongs to a particle whose centre lies this close.
    const float reach = m_HalfLength + std::sqrt(m_CaptureRadius2);
    const float reach2 = reach * reach;
    auto isFree = [&](int j, int f) {
      const int link = m_Grid->GetParticle(j).link[f];
      return link < 0 || (j == freedParticle && f == freedEnd);
    };
    m_Grid->ForEachNear(end, [&](int j) {
      if (j == i)
        return;
      const Particle &q = m_Grid->GetParticle(j);
      if (Distance2(q.pos, end) > reach2)
        return;
      // No second connection between the same two particles.
      for (int f = 0; f < 2; ++f)
        if (q.link[f] == i && !isFree(j, f))
          return;
      const float cosine = Dot(p.dir, q.dir);
      for (int f = 0; f < 2; ++f)
      {
        // The signs turn the cosine into that between one end's outward direction and the reverse
        // of the other's. Parallel particles thus score 1 for opposite ends and -1 for equal ends,
        // and bends sharper than the threshold are left out.
        if (!isFree(j, f) || -sign * Particle::EndSign(f) * cosine < m_CurvatureThreshold ||
            Distance2(q.EndPoint(f, m_HalfLength), end) > m_CaptureRadius2)
          continue;
        // Staying within the reserved capacity means the list never reallocates here.
        if (m_Candidates.size() < m_Candidates.capacity())
          m_Candidates.push_back({j, f});
      }
    });
    return static_cast<int>(m_Candidates.size());
  }

  // Picks a random particle end and cuts its link if it has one, or else tries to link it to a
  // random candidate. The two branches are opposite moves, so their ratios must mirror each other.
  void MetropolisHastingsSampler::ConnectionProposal()
  {
    const int n = m_Grid->GetNumParticles();
    if (n == 0)
      return;
    const int i = static_cast<int>(m_Generator->GetIntegerVariate(n - 1));
    const int e = static_cast<int>(m_Generator->GetIntegerVariate(1));
    const Particle &p = m_Grid->GetParticle(i);
    if (p.link[e] >= 0)
    {
      // Disconnect; the way back connects from either end.
      const int j = p.link[e];
      const int f = p.linkEnd[e];
      const float energy = m_Energy->ConnectionEnergy(p, e, m_Grid->GetParticle(j), f);
      const int fromHere = FindCandidates(i, e, j, f);
      const int fromThere = FindCandidates(j, f, i, e);
      // A link can be proposed from either of its ends, so the two chances are averaged: 2 and 4
      // candidates give 0.5 * (0.5 + 0.25) = 0.375. The lower limit of 1 avoids a division by
      // zero.
      const double back = 0.5 * (1.0 / std::max(fromHere, 1) + 1.0 / std::max(fromThere, 1));
      if (Accept(static_cast<float>(energy / m_Temperature + std::log(back))))
      {
        m_Grid->Disconnect(i, e);
        ++m_Accepted;
      }
      return;
    }
    const int fromHere = FindCandidates(i, e);
    if (fromHere == 0)
      return;
    // Copied by value, because the next FindCandidates() call overwrites the list.
    const Candidate picked = m_Candidates[m_Generator->GetIntegerVariate(fromHere - 1)];
    const float energy = m_Energy->ConnectionEnergy(p, e, m_Grid->GetParticle(picked.particle), picked.end);
    if (!std::isfinite(energy))
      return;
    const int fromThere = FindCandidates(picked.particle, picked.end);
    const double forth = 0.5 * (1.0 / fromHere + 1.0 / std::max(fromThere, 1));
    // The minus sign mirrors the disconnection above: the more candidates there were, the rarer
    // this very link is proposed, and the more readily it is accepted.
    if (Accept(static_cast<float>(-energy / m_Temperature - std::log(forth))))
    {
      m_Grid->Connect(i, e, picked.particle, picked.end);
      ++m_Accepted;
    }
  }
} // namespace vorn
