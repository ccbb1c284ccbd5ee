#ifndef vornParticleGrid_h
#define vornParticleGrid_h

#include "vornParticle.h"

#include <itkImage.h>
#include <vnl/vnl_matrix_fixed.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace itk
{
  namespace Statistics
  {
    class MersenneTwisterRandomVariateGenerator;
  }
} // namespace itk

namespace vorn
{
  /** The particles of global tractography, kept in cubic cells of about one
   *  particle length laid over the mask along its axes, so that the particles
   *  near a point are found in the 3 x 3 x 3 cells around it. A particle lies
   *  inside the mask: the voxel nearest its centre has a mask value above 0.5.
   *  Each cell holds at most CellCapacity particles; the particle storage
   *  grows in blocks of capacityStep particles. Indices of particles change
   *  when one is removed (the last takes its place). Not thread-safe. */
  class ParticleGrid
  {
  public:
    using MaskImageType = itk::Image<float, 3>;
    using Vector = Particle::Vector;
    using Generator = itk::Statistics::MersenneTwisterRandomVariateGenerator;

    static constexpr int CellCapacity = 32;

    /** Throws vorn::Exception when the mask is missing, the length is not
     *  finite and positive or the grid would be too large; std::bad_alloc when
     *  memory is short. */
    ParticleGrid(MaskImageType *mask, float particleLength, int capacityStep);

    ParticleGrid(const ParticleGrid &) = delete;
    ParticleGrid &operator=(const ParticleGrid &) = delete;

    /** Removes every particle and connection. */
    void ResetGrid();

    int GetNumParticles() const { return static_cast<int>(m_Particles.size()); }
    int GetNumConnections() const { return m_NumConnections; }
    float GetParticleLength() const { return m_ParticleLength; }
    float GetCellSize() const { return m_CellSize; }
    MaskImageType *GetMask() const { return m_Mask; }

    const Particle &GetParticle(int i) const { return m_Particles[i]; }

    /** Whether a particle centred there lies inside the mask. */
    bool IsInMask(const Vector &p) const;

    /** Mask volume in mm^3 (voxels above 0.5 times the voxel volume). */
    double GetMaskVolume() const { return m_MaskVolume; }
    std::size_t GetNumMaskVoxels() const { return m_MaskVoxels.size(); }

    /** A point drawn uniformly from the mask voxels (one voxel uniformly,
     *  then a uniform place inside it). Requires mask voxels. */
    Vector RandomMaskPosition(Generator &generator) const;

    /** Whether a particle can be placed at p: inside the mask and its cell
     *  not full (a particle already in that cell, `moving`, does not count). */
    bool HasRoom(const Vector &p, int moving = -1) const;

    /** Adds a free particle; returns its index, or -1 when there is no room
     *  or no memory. */
    int AddParticle(const Vector &pos, const Vector &dir);

    /** Moves a particle; false (nothing changed) when there is no room. */
    bool MoveParticle(int i, const Vector &pos, const Vector &dir);

    /** Removes a particle together with its connections. */
    void RemoveParticle(int i);

    /** Connects end ei of particle i with end ej of particle j (both free). */
    void Connect(int i, int ei, int j, int ej);

    /** Removes the connection at end e of particle i, if any. */
    void Disconnect(int i, int e);

    /** Calls f(index) for every particle in the 3 x 3 x 3 cells around p. */
    template <typename F>
    void ForEachNear(const Vector &p, F &&f) const
    {
      int c[3];
      LocalCell(p, c);
      int lo[3], hi[3];
      for (int d = 0; d < 3; ++d)
      {
        lo[d] = c[d] - 1 < 0 ? 0 : c[d] - 1;
        hi[d] = c[d] + 1 >= m_Cells[d] ? m_Cells[d] - 1 : c[d] + 1;
        if (lo[d] > hi[d])
          return;
      }
      for (int z = lo[2]; z <= hi[2]; ++z)
        for (int y = lo[1]; y <= hi[1]; ++y)
          for (int x = lo[0]; x <= hi[0]; ++x)
          {
            const std::size_t cell = (static_cast<std::size_t>(z) * m_Cells[1] + y) * m_Cells[0] + x;
            const int *list = &m_CellLists[cell * CellCapacity];
            const int count = m_CellCounts[cell];
            for (int k = 0; k < count; ++k)
              f(list[k]);
          }
    }

  private:
    /** Continuous voxel index of a world point. */
    Vector ContinuousIndex(const Vector &p) const;
    /** Cell coordinates of a world point (may lie outside the grid). */
    void LocalCell(const Vector &p, int c[3]) const;
    /** Linear cell index of a world point, -1 outside the grid. */
    long CellIndex(const Vector &p) const;
    void InsertIntoCell(int i, long cell);
    void RemoveFromCell(int i);

    MaskImageType::Pointer m_Mask;
    float m_ParticleLength;
    float m_CellSize;
    std::size_t m_CapacityStep;
    int m_Size[3];
    double m_Spacing[3];
    Vector m_Origin;
    vnl_matrix_fixed<float, 3, 3> m_WorldToIndex; // diag(1/spacing) * direction^-1
    vnl_matrix_fixed<float, 3, 3> m_IndexToWorld;
    int m_Cells[3];
    std::vector<int> m_CellLists;
    std::vector<unsigned char> m_CellCounts;
    std::vector<Particle> m_Particles;
    std::vector<long> m_MaskVoxels; // linear voxel indices with mask value above 0.5
    std::vector<unsigned char> m_InMask; // per voxel
    double m_MaskVolume = 0;
    int m_NumConnections = 0;
  };
} // namespace vorn

#endif
