/*
 * Follows the links between particles and writes each chain as one polyline through the particle
 * centres. For a connected particle not yet visited, iterate() first walks to one end of its
 * chain, then collects the chain from there, measures it and keeps it if it is long enough. The
 * visited marks ensure that a chain is handled once, whichever of its particles is met first.
 */
#include "vornFiberBuilder.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <vector>

namespace vorn
{
  FiberBuilder::FiberBuilder(ParticleGrid *grid, MaskImageType *mask) : m_Grid(grid), m_Mask(mask) {}

  vtkSmartPointer<vtkPolyData> FiberBuilder::iterate(int minFiberLengthMm)
  {
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToFloat();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const int n = m_Grid->GetNumParticles();
    std::vector<char> visited(static_cast<std::size_t>(n), 0);
    std::vector<int> chain;

    for (int start = 0; start < n; ++start)
    {
      if (visited[start] || !m_Grid->GetParticle(start).IsConnected())
        continue;
      // Walk out of end 0 to the chain's first particle (or once round a loop).
      int first = start;
      int out = 0;
      for (int steps = 0; steps < n; ++steps)
      {
        const Particle &p = m_Grid->GetParticle(first);
        const int next = p.link[out];
        if (next < 0 || next == start)
          break;
        // linkEnd is the end by which the walk enters the next particle, so it must leave by the
        // other: entering at end 1 sets out to 0.
        out = 1 - p.linkEnd[out];
        first = next;
      }
      // Then collect the chain leaving the first particle through its other end.
      chain.clear();
      int current = first;
      // The end the first walk would have left by is the chain's open end, or in a loop the link
      // back to start.
      int through = 1 - out;
      for (;;)
      {
        visited[current] = 1;
        chain.push_back(current);
        const Particle &p = m_Grid->GetParticle(current);
        const int next = p.link[through];
        // A loop stops here on meeting its first particle again; the closing segment is not added,
        // so its polyline stays open.
        if (next < 0 || visited[next])
          break;
        through = 1 - p.linkEnd[through];
        current = next;
      }
      if (chain.size() < 2)
        continue;
      double length = 0;
      for (std::size_t k = 1; k < chain.size(); ++k)
        length += (m_Grid->GetParticle(chain[k]).pos - m_Grid->GetParticle(chain[k - 1]).pos).magnitude();
      // Three centres 1.5 mm apart measure 3 mm and pass a minimum of 3. Points are inserted only
      // after this test, so dropped chains leave none behind.
      if (length < minFiberLengthMm)
        continue;
      lines->InsertNextCell(static_cast<vtkIdType>(chain.size()));
      for (int index : chain)
      {
        const Particle::Vector &pos = m_Grid->GetParticle(index).pos;
        lines->InsertCellPoint(points->InsertNextPoint(pos[0], pos[1], pos[2]));
      }
    }
    auto fibers = vtkSmartPointer<vtkPolyData>::New();
    fibers->SetPoints(points);
    fibers->SetLines(lines);
    return fibers;
  }
} // namespace vorn
