/*
 * Stores line particles in one flat array and files each in a cubic cell, so that neighbours can
 * be looked up by place. The constructor derives from the mask the transforms between index and
 * world, the cell layout and the voxels a particle may occupy. Adding and moving ask HasRoom first
 * and change nothing when it refuses. A particle and its cell list entry refer to each other, and
 * so do two connected ends, so code that renumbers a particle must mend both.
 */
#include "vornParticleGrid.h"

#include "vornException.h"

#include <itkMersenneTwisterRandomVariateGenerator.h>
#include <vnl/algo/vnl_matrix_inverse.h>

#include <algorithm>
#include <limits>
#include <new>

namespace vorn
{
  ParticleGrid::ParticleGrid(MaskImageType *mask, float particleLength, int capacityStep)
    : m_Mask(mask), m_ParticleLength(particleLength), m_CellSize(particleLength),
      m_CapacityStep(capacityStep > 0 ? static_cast<std::size_t>(capacityStep) : 1)
  {
    if (!mask)
      vornThrow() << "Particle grid: no mask image.";
    // The isfinite test also stops NaN, which the comparison with zero would let through.
    if (!std::isfinite(particleLength) || particleLength <= 0)
      vornThrow() << "Particle grid: the particle length " << particleLength << " is not a positive number.";

    const auto region = mask->GetLargestPossibleRegion();
    const auto spacing = mask->GetSpacing();
    vnl_matrix_fixed<double, 3, 3> direction = mask->GetDirection().GetVnlMatrix();
    vnl_matrix_fixed<double, 3, 3> scaled;
    double extent[3];
    for (int d = 0; d < 3; ++d)
    {
      m_Size[d] = static_cast<int>(region.GetSize(d));
      m_Spacing[d] = spacing[d];
      m_Origin[d] = static_cast<float>(mask->GetOrigin()[d]);
      if (!(spacing[d] > 0) || !std::isfinite(spacing[d]))
        vornThrow() << "Particle grid: the mask spacing is not positive.";
      extent[d] = m_Size[d] * spacing[d];
      for (int r = 0; r < 3; ++r)
        scaled(r, d) = direction(r, d) * spacing[d];
    }
    // Inverted in double and narrowed to float only afterwards, which keeps rounding errors in the
    // pair of matrices small.
    const vnl_matrix_fixed<double, 3, 3> inverse = vnl_matrix_inverse<double>(scaled.as_ref()).as_matrix();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
      {
        m_IndexToWorld(r, c) = static_cast<float>(scaled(r, c));
        m_WorldToIndex(r, c) = static_cast<float>(inverse(r, c));
      }

    double cells = 1;
    for (int d = 0; d < 3; ++d)
    {
      // Rounded up so that the cells cover the whole mask: 10 voxels of 2 mm and a particle length
      // of 3 mm give ceil(6.67) = 7 cells, the last reaching past the edge.
      const double count = std::max(1.0, std::ceil(extent[d] / m_CellSize));
      cells *= count;
      // Checked in double before the casts below. The limit of 2^33 list entries allows 2^28
      // cells, so a cell index fits the int in Particle::cell.
      if (count > std::numeric_limits<int>::max() / 4 || cells * CellCapacity > 1.0 * (std::size_t(1) << 33))
        vornThrow() << "Particle grid: too many cells for particle length " << particleLength << ".";
      m_Cells[d] = static_cast<int>(count);
    }
    const std::size_t numCells = static_cast<std::size_t>(cells);
    m_CellLists.assign(numCells * CellCapacity, -1);
    m_CellCounts.assign(numCells, 0);

    const std::size_t voxels = region.GetNumberOfPixels();
    m_InMask.assign(voxels, 0);
    const float *buffer = mask->GetBufferPointer();
    for (std::size_t v = 0; v < voxels; ++v)
      if (buffer[v] > 0.5f)
      {
        m_InMask[v] = 1;
        m_MaskVoxels.push_back(static_cast<long>(v));
      }
    m_MaskVolume = static_cast<double>(m_MaskVoxels.size()) * m_Spacing[0] * m_Spacing[1] * m_Spacing[2];
    m_Particles.reserve(m_CapacityStep);
  }

  // The cell lists keep their old entries; with the counts at zero nothing reads them.
  void ParticleGrid::ResetGrid()
  {
    m_Particles.clear();
    std::fill(m_CellCounts.begin(), m_CellCounts.end(), 0);
    m_NumConnections = 0;
  }

  ParticleGrid::Vector ParticleGrid::ContinuousIndex(const Vector &p) const { return m_WorldToIndex * (p - m_Origin); }

  void ParticleGrid::LocalCell(const Vector &p, int c[3]) const
  {
    const Vector index = ContinuousIndex(p);
    for (int d = 0; d < 3; ++d)
    {
      // Voxel centres have whole indices, so the added half measures from the outer edge of the
      // first voxel. With 2 mm spacing and 3 mm cells, index 3 lies at 7 mm, in cell 2.
      const double local = (index[d] + 0.5) * m_Spacing[d];
      // A point one cell outside (-1 or m_Cells) must stay distinct, because ForEachNear still
      // reaches the border cells from there; -2 and m_Cells + 1 give it an empty range.
      const double cell = std::floor(local / m_CellSize);
      // Far (or NaN) points land just outside the grid.
      c[d] = cell > m_Cells[d] + 1 ? m_Cells[d] + 1 : cell >= -2 ? static_cast<int>(cell) : -2;
    }
  }

  long ParticleGrid::CellIndex(const Vector &p) const
  {
    int c[3];
    LocalCell(p, c);
    for (int d = 0; d < 3; ++d)
      if (c[d] < 0 || c[d] >= m_Cells[d])
        return -1;
    return (static_cast<long>(c[2]) * m_Cells[1] + c[1]) * m_Cells[0] + c[0];
  }

  bool ParticleGrid::IsInMask(const Vector &p) const
  {
    const Vector index = ContinuousIndex(p);
    long linear = 0;
    long stride = 1;
    for (int d = 0; d < 3; ++d)
    {
      // Rounds to the nearest voxel centre; the negated test below refuses NaN as well as negative
      // indices.
      const float rounded = std::floor(index[d] + 0.5f);
      if (!(rounded >= 0) || rounded >= m_Size[d])
        return false;
      linear += static_cast<long>(rounded) * stride;
      stride *= m_Size[d];
    }
    return m_InMask[linear] != 0;
  }

  ParticleGrid::Vector ParticleGrid::RandomMaskPosition(Generator &generator) const
  {
    // GetIntegerVariate includes its upper bound, hence size - 1, which needs at least one mask
    // voxel.
    const long voxel = m_MaskVoxels[generator.GetIntegerVariate(static_cast<unsigned long>(m_MaskVoxels.size() - 1))];
    Vector index;
    long rest = voxel;
    for (int d = 0; d < 3; ++d)
    {
      // Takes the linear index apart with x running fastest: in slices of 10 x 10, voxel 234 gives
      // 4, 3 and 2.
      index[d] = static_cast<float>(rest % m_Size[d] + generator.GetUniformVariate(-0.5, 0.5));
      rest /= m_Size[d];
    }
    return m_IndexToWorld * index + m_Origin;
  }

  bool ParticleGrid::HasRoom(const Vector &p, int moving) const
  {
    if (!IsInMask(p))
      return false;
    const long cell = CellIndex(p);
    if (cell < 0)
      return false;
    // A particle that stays in its cell takes no new slot, so it may move there even when the cell
    // is full.
    if (moving >= 0 && m_Particles[moving].cell == cell)
      return true;
    return m_CellCounts[cell] < CellCapacity;
  }

  // The caller must have made sure of a free slot: one entry more than CellCapacity would land in
  // the next cell's list.
  void ParticleGrid::InsertIntoCell(int i, long cell)
  {
    Particle &particle = m_Particles[i];
    particle.cell = static_cast<int>(cell);
    particle.slot = m_CellCounts[cell];
    m_CellLists[cell * CellCapacity + particle.slot] = i;
    ++m_CellCounts[cell];
  }

  // Fills the gap with the cell's last entry, so the cost is constant but the list order changes;
  // a ForEachNear callback must therefore not trigger it. The particle's own cell and slot go
  // stale until it is inserted again or dropped.
  void ParticleGrid::RemoveFromCell(int i)
  {
    const Particle &particle = m_Particles[i];
    const long cell = particle.cell;
    const int last = --m_CellCounts[cell];
    int *list = &m_CellLists[cell * CellCapacity];
    if (particle.slot != last)
    {
      list[particle.slot] = list[last];
      m_Particles[list[last]].slot = particle.slot;
    }
    list[last] = -1;
  }

  int ParticleGrid::AddParticle(const Vector &pos, const Vector &dir)
  {
    if (!HasRoom(pos))
      return -1;
    // Growing ahead of push_back means that a failed allocation is met before anything has
    // changed. Growth moves the storage, so references from GetParticle do not survive it.
    if (m_Particles.size() == m_Particles.capacity())
    {
      try
      {
        m_Particles.reserve(m_Particles.capacity() + m_CapacityStep);
      }
      catch (const std::bad_alloc &)
      {
        return -1;
      }
    }
    Particle particle;
    particle.pos = pos;
    particle.dir = dir;
    m_Particles.push_back(particle);
    const int i = static_cast<int>(m_Particles.size()) - 1;
    InsertIntoCell(i, CellIndex(pos));
    return i;
  }

  // Links are left alone: a connected particle keeps its partners at the new pose.
  bool ParticleGrid::MoveParticle(int i, const Vector &pos, const Vector &dir)
  {
    if (!HasRoom(pos, i))
      return false;
    const long cell = CellIndex(pos);
    if (cell != m_Particles[i].cell)
    {
      RemoveFromCell(i);
      InsertIntoCell(i, cell);
    }
    m_Particles[i].pos = pos;
    m_Particles[i].dir = dir;
    return true;
  }

  void ParticleGrid::RemoveParticle(int i)
  {
    Disconnect(i, 0);
    Disconnect(i, 1);
    // Has to precede the copy below: if the last particle shares this cell, its slot may change
    // here. With 10 particles, removing 4 turns particle 9 into 4, and links to 9 are rewritten to
    // 4.
    RemoveFromCell(i);
    const int last = static_cast<int>(m_Particles.size()) - 1;
    if (i != last)
    {
      // The last particle takes index i: its cell entry and its partners follow.
      m_Particles[i] = m_Particles[last];
      Particle &moved = m_Particles[i];
      m_CellLists[static_cast<std::size_t>(moved.cell) * CellCapacity + moved.slot] = i;
      for (int e = 0; e < 2; ++e)
        if (moved.link[e] >= 0)
          m_Particles[moved.link[e]].link[moved.linkEnd[e]] = i;
    }
    m_Particles.pop_back();
  }

  // An end that is still connected would leave its old partner pointing here, with the count one
  // too high.
  void ParticleGrid::Connect(int i, int ei, int j, int ej)
  {
    m_Particles[i].link[ei] = j;
    m_Particles[i].linkEnd[ei] = ej;
    m_Particles[j].link[ej] = i;
    m_Particles[j].linkEnd[ej] = ei;
    ++m_NumConnections;
  }

  // Clears both sides but counts once, as a connection is one pair of ends. The linkEnd values
  // stay behind and mean nothing while link is -1.
  void ParticleGrid::Disconnect(int i, int e)
  {
    Particle &particle = m_Particles[i];
    const int j = particle.link[e];
    if (j < 0)
      return;
    m_Particles[j].link[particle.linkEnd[e]] = -1;
    particle.link[e] = -1;
    --m_NumConnections;
  }
} // namespace vorn
