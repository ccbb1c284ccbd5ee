/*
 * Exercises the parts of Gibbs tracking from the bottom up: the particle grid alone, the sphere
 * interpolator alone, then a sampler that changes a grid through an energy built on both, and last
 * the builder that turns linked particles into polylines. The sampler, the energy and the builder
 * work on one grid through raw pointers, so the grid has to outlive them. Particles are addressed
 * by index, and an index can pass to another particle after a removal. Link consistency is
 * therefore checked both after hand-made edits and after a long random run.
 */
#include "GibbsEnergyComputer.h"
#include "SphereInterpolator.h"
#include "vornFiberBuilder.h"
#include "vornMetropolisHastingsSampler.h"
#include "vornParticleGrid.h"
#include "vornTestTemporaryDirectory.h"
#include "vornTrackingPhantoms.h"

#include <itkMersenneTwisterRandomVariateGenerator.h>
#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

using namespace vorn::testing;
using Vector = vorn::Particle::Vector;
using Generator = itk::Statistics::MersenneTwisterRandomVariateGenerator;

namespace
{
  /** A 10 x 10 x 10 mask of 1 mm voxels, 1 in the half x < 5, turned and moved
   *  when asked. */
  FloatImage::Pointer HalfMask(bool turned = false)
  {
    Phantom phantom(10, 10, 10);
    auto mask = MakeImage<FloatImage>(phantom);
    itk::Index<3> i;
    for (i[2] = 0; i[2] < 10; ++i[2])
      for (i[1] = 0; i[1] < 10; ++i[1])
        for (i[0] = 0; i[0] < 5; ++i[0])
          mask->SetPixel(i, 1);
    if (turned)
    {
      // The columns are the world directions of the index axes. With the origin below, index (2,
      // 5, 5) lands at world (20 - 5, -7 + 2, 3 + 5) = (15, -5, 8), so code that mixes up index
      // and world axes misses the mask.
      FloatImage::DirectionType direction;
      direction.Fill(0);
      direction(0, 1) = -1; // index x runs along world y, index y along -x
      direction(1, 0) = 1;
      direction(2, 2) = 1;
      mask->SetDirection(direction);
      FloatImage::PointType origin;
      origin[0] = 20;
      origin[1] = -7;
      origin[2] = 3;
      mask->SetOrigin(origin);
    }
    return mask;
  }

  Vector V(float x, float y, float z) { return Vector(x, y, z); }

  /** Every connection is stored at both of its ends. */
  void ExpectConsistentLinks(const vorn::ParticleGrid &grid)
  {
    // Counts occupied ends, not connections: a link between two particles is met once from each
    // side, hence the factor 2 in the final comparison. A negative link marks a free end.
    int ends = 0;
    for (int i = 0; i < grid.GetNumParticles(); ++i)
      for (int e = 0; e < 2; ++e)
      {
        const vorn::Particle &p = grid.GetParticle(i);
        if (p.link[e] < 0)
          continue;
        ++ends;
        ASSERT_LT(p.link[e], grid.GetNumParticles());
        const vorn::Particle &q = grid.GetParticle(p.link[e]);
        // Going over the link and back must return to the same particle and the same end. A
        // removal that renumbers a particle without updating its partner breaks this.
        EXPECT_EQ(q.link[p.linkEnd[e]], i);
        EXPECT_EQ(q.linkEnd[p.linkEnd[e]], e);
      }
    EXPECT_EQ(ends, 2 * grid.GetNumConnections());
  }
} // namespace

TEST(ParticleGrid, RefusesBadLengthsAndMissingMask)
{
  auto mask = HalfMask();
  // NaN needs its own case because it compares false with everything, so a test such as length <=
  // 0 would let it pass.
  for (float length : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    EXPECT_ANY_THROW(vorn::ParticleGrid(mask, length, 1024)) << length;
  EXPECT_ANY_THROW(vorn::ParticleGrid(nullptr, 1.5f, 1024));
  // A length so small that the cells could not be held.
  EXPECT_ANY_THROW(vorn::ParticleGrid(mask, 1e-6f, 1024));
}

TEST(ParticleGrid, KeepsParticlesInsideTheMaskAndItsLinksConsistent)
{
  for (bool turned : {false, true})
  {
    auto mask = HalfMask(turned);
    vorn::ParticleGrid grid(mask, 1.5f, 4); // small blocks: the storage grows several times
    // World points of index (2, 5, 5) (inside) and (7, 5, 5) (outside).
    auto world = [&](double x, double y, double z) {
      itk::ContinuousIndex<double, 3> index;
      index[0] = x;
      index[1] = y;
      index[2] = z;
      itk::Point<double, 3> p;
      mask->TransformContinuousIndexToPhysicalPoint(index, p);
      return V(p[0], p[1], p[2]);
    };
    // Both refusals return -1: the first point is in the grid but in the zero half of the mask,
    // the second lies below the first slice.
    EXPECT_EQ(grid.AddParticle(world(7, 5, 5), V(1, 0, 0)), -1);
    EXPECT_EQ(grid.AddParticle(world(2, 5, -1), V(1, 0, 0)), -1);
    // Index x runs from 0.5 to 4.1, which stays within the five filled columns. Indices are handed
    // out in order, and ten particles exceed the block size of 4, so earlier ones must survive the
    // growth.
    for (int k = 0; k < 10; ++k)
      ASSERT_EQ(grid.AddParticle(world(0.5 + 0.4 * k, 5, 5), V(1, 0, 0)), k);
    EXPECT_EQ(grid.GetNumParticles(), 10);
    EXPECT_DOUBLE_EQ(grid.GetMaskVolume(), 500.0);

    for (int k = 0; k + 1 < 10; ++k)
      grid.Connect(k, 1, k + 1, 0);
    EXPECT_EQ(grid.GetNumConnections(), 9);
    // A refused move must leave the particle and its links as they were; the accepted move on the
    // next line keeps its links too, or the count of 7 further down would not come out.
    EXPECT_FALSE(grid.MoveParticle(3, world(8, 5, 5), V(0, 1, 0)));
    EXPECT_TRUE(grid.MoveParticle(3, world(3, 2, 2), V(0, 1, 0)));
    // Removing a particle in the middle: the last takes its place, links follow.
    grid.RemoveParticle(4);
    EXPECT_EQ(grid.GetNumParticles(), 9);
    // Particle 4 was linked to 3 and to 5, so 9 - 2 = 7 connections remain. Particle 9 now has
    // index 4, and its partner 8 must point there.
    EXPECT_EQ(grid.GetNumConnections(), 7);
    ExpectConsistentLinks(grid);
    int found = 0;
    // Only the moved particle has a y direction, so the sum tells whether the search finds it at
    // its new place, and exactly once.
    grid.ForEachNear(world(3, 2, 2), [&](int i) { found += grid.GetParticle(i).dir[1] == 1.0f ? 1 : 0; });
    EXPECT_EQ(found, 1);
    grid.Disconnect(0, 1);
    EXPECT_EQ(grid.GetNumConnections(), 6);
    grid.ResetGrid();
    EXPECT_EQ(grid.GetNumParticles(), 0);
    EXPECT_EQ(grid.GetNumConnections(), 0);
    EXPECT_EQ(grid.AddParticle(world(2, 2, 2), V(0, 0, 1)), 0);
  }
}

TEST(ParticleGrid, FullCellsTakeNoMoreParticles)
{
  auto mask = HalfMask();
  vorn::ParticleGrid grid(mask, 3.0f, 1024);
  int added = 0;
  // Steps of 0.01 mm crowd twice the capacity into one place. The surplus must be refused with -1,
  // not written beyond the cell.
  for (int k = 0; k < 2 * vorn::ParticleGrid::CellCapacity; ++k)
    added += grid.AddParticle(V(1 + 0.01f * k, 1, 1), V(1, 0, 0)) >= 0 ? 1 : 0;
  EXPECT_EQ(added, vorn::ParticleGrid::CellCapacity);
}

TEST(SphereInterpolator, InterpolatesSmoothOdfsAndReadsOnlyItsOwnTables)
{
  SphereInterpolator computed("");
  ASSERT_TRUE(computed.IsInValidState);
  const auto &directions = vorn::TrackingOdfDirections();
  float odf[252];
  for (int d = 0; d < 252; ++d)
    odf[d] = static_cast<float>(directions[d][0] * directions[d][0] + 0.5 * directions[d][2]);
  auto generator = Generator::New();
  generator->Initialize(3);
  double worst = 0;
  for (int k = 0; k < 2000; ++k)
  {
    // Three normal variates, normalized, are spread evenly over the sphere, so no region of the
    // lookup table is favoured.
    Vector u(generator->GetNormalVariate(), generator->GetNormalVariate(), generator->GetNormalVariate());
    u.normalize();
    worst = std::max(worst, std::abs(computed.Interpolate(odf, u) - (u[0] * u[0] + 0.5 * u[2])));
    const SphereInterpolator::Entry &e = computed.Lookup(u);
    EXPECT_NEAR(e.weight[0] + e.weight[1] + e.weight[2], 1.0f, 1e-5f);
  }
  EXPECT_LT(worst, 0.06);

  TemporaryDirectory folder;
  EXPECT_FALSE(SphereInterpolator(folder.Path().string()).IsInValidState); // no table file
  EXPECT_FALSE(SphereInterpolator((folder.Path() / "missing").string()).IsInValidState);
  ASSERT_TRUE(SphereInterpolator::WriteLookupTable(folder.Path().string()));
  SphereInterpolator loaded(folder.Path().string());
  ASSERT_TRUE(loaded.IsInValidState);
  const Vector probe(0.3f, -0.2f, 0.9f);
  // Exact equality is meant: the table read from disk must give the same entry and the same
  // weights as the computed one.
  EXPECT_EQ(loaded.Interpolate(odf, probe), computed.Interpolate(odf, probe));

  // A changed byte and a cut file are refused.
  const std::string file = folder.File(SphereInterpolator::FileName);
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string changed = bytes;
  // Flipping one bit guarantees a byte that differs from the old one, whatever its value was,
  // while the file keeps its length. The halved file covers the other kind of damage.
  changed[100] = static_cast<char>(changed[100] ^ 0x40);
  for (const std::string &content : {changed, bytes.substr(0, bytes.size() / 2)})
  {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    EXPECT_FALSE(SphereInterpolator(folder.Path().string()).IsInValidState);
  }
}

namespace
{
  // A complete sampler set-up on a straight tube. Members are destroyed in reverse order, so the
  // sampler and the energy go before the grid, generator and interpolator they were given; keep
  // the declaration order.
  struct SamplerRun
  {
    FloatImage::Pointer mask;
    OdfImage::Pointer odf;
    SphereInterpolator interpolator{""};
    Generator::Pointer generator = Generator::New();
    std::unique_ptr<vorn::ParticleGrid> grid;
    std::unique_ptr<GibbsEnergyComputer> energy;
    std::unique_ptr<vorn::MetropolisHastingsSampler> sampler;

    explicit SamplerRun(unsigned int seed)
    {
      Phantom phantom = StraightPhantom();
      mask = MakeTubeMask(phantom);
      odf = MakeOdfImage(phantom);
      // The energy expects centred ODFs.
      float *values = reinterpret_cast<float *>(odf->GetBufferPointer());
      // Each voxel holds 252 consecutive floats, and the pointer advances by one voxel per round.
      // Subtracting the voxel's mean leaves values that sum to about zero.
      for (std::size_t v = 0; v < odf->GetLargestPossibleRegion().GetNumberOfPixels(); ++v, values += 252)
      {
        float mean = 0;
        for (int d = 0; d < 252; ++d)
          mean += values[d] / 252;
        for (int d = 0; d < 252; ++d)
          values[d] -= mean;
      }
      generator->Initialize(seed);
      grid = std::make_unique<vorn::ParticleGrid>(mask, 1.5f, 1024);
      // Energy and sampler draw from the same generator, so the order of their draws is part of
      // what a seed reproduces.
      energy = std::make_unique<GibbsEnergyComputer>(odf, mask, grid.get(), &interpolator, generator);
      energy->SetParameters(0.001f, 0.5f, 10 * 1.5f * 1.5f, 0.7f, 0, 0.2f);
      sampler = std::make_unique<vorn::MetropolisHastingsSampler>(grid.get(), energy.get(), generator, 0.7f);
    }

    void Anneal(int steps)
    {
      for (int k = 1; k <= steps; ++k)
      {
        // Geometric cooling from about 0.1 through 0.01 at half time to 0.1 x 0.01 = 0.001 at k =
        // steps. Counting from 1 makes the last proposal run at exactly the final temperature.
        sampler->SetTemperature(static_cast<float>(0.1 * std::pow(0.01, double(k) / steps)));
        sampler->MakeProposal();
      }
    }
  };
} // namespace

TEST(MetropolisHastingsSampler, RepeatsASeededRunAndKeepsTheConfigurationSound)
{
  // The two runs have a grid and a generator each, so equal results can come only from the equal
  // seed.
  SamplerRun a(0), b(0);
  a.Anneal(300000);
  b.Anneal(300000);
  EXPECT_FLOAT_EQ(a.sampler->GetTemperature(), 0.001f);
  ASSERT_GT(a.grid->GetNumParticles(), 100);
  EXPECT_GT(a.grid->GetNumConnections(), 50);
  EXPECT_EQ(a.sampler->GetNumAcceptedProposals(), b.sampler->GetNumAcceptedProposals());
  // Fatal on purpose: the loop below uses a's count to index b's particles.
  ASSERT_EQ(a.grid->GetNumParticles(), b.grid->GetNumParticles());
  for (int i = 0; i < a.grid->GetNumParticles(); ++i)
  {
    const vorn::Particle &p = a.grid->GetParticle(i);
    ASSERT_EQ(p.pos, b.grid->GetParticle(i).pos);
    ASSERT_EQ(p.dir, b.grid->GetParticle(i).dir);
    EXPECT_TRUE(a.grid->IsInMask(p.pos));
    EXPECT_NEAR(p.dir.magnitude(), 1.0f, 1e-4f);
  }
  ExpectConsistentLinks(*a.grid);

  // The fiber builder reads the grid only.
  std::vector<vorn::Particle> before;
  for (int i = 0; i < a.grid->GetNumParticles(); ++i)
    before.push_back(a.grid->GetParticle(i));
  vorn::FiberBuilder builder(a.grid.get(), a.mask);
  vtkSmartPointer<vtkPolyData> fibers = builder.iterate(5);
  ASSERT_GT(fibers->GetNumberOfLines(), 0);
  ASSERT_EQ(a.grid->GetNumParticles(), static_cast<int>(before.size()));
  for (int i = 0; i < a.grid->GetNumParticles(); ++i)
  {
    EXPECT_EQ(a.grid->GetParticle(i).pos, before[i].pos);
    EXPECT_EQ(a.grid->GetParticle(i).link[0], before[i].link[0]);
    EXPECT_EQ(a.grid->GetParticle(i).link[1], before[i].link[1]);
  }
}

TEST(FiberBuilder, FollowsChainsAndLoopsAndDropsShortFibers)
{
  auto mask = HalfMask();
  vorn::ParticleGrid grid(mask, 1.0f, 1024);
  // A chain of four along y whose middle links are made in mixed end order,
  // a loop of four, a pair and a free particle.
  for (int k = 0; k < 4; ++k)
    grid.AddParticle(V(1, 1 + k, 1), V(0, k % 2 ? -1 : 1, 0));
  // Directions alternate along the chain, so the links join end 1 to 1, 0 to 0 and 1 to 0. A walk
  // must leave a particle by the end it did not enter, not by a fixed end number.
  grid.Connect(0, 1, 1, 1);
  grid.Connect(1, 0, 2, 0);
  grid.Connect(2, 1, 3, 0);
  const int loop = grid.GetNumParticles();
  // The four corners of a 1 mm square in the plane x = 3, in the order (1,5), (2,5), (2,6), (1,6)
  // of y and z. The modulo below links the last corner to the first.
  for (int k = 0; k < 4; ++k)
    grid.AddParticle(V(3, 1 + (k == 1 || k == 2), 5 + (k >= 2)), V(1, 0, 0));
  for (int k = 0; k < 4; ++k)
    grid.Connect(loop + k, 1, loop + (k + 1) % 4, 0);
  const int pair = grid.GetNumParticles();
  grid.AddParticle(V(2, 8, 8), V(1, 0, 0));
  grid.AddParticle(V(3, 8, 8), V(1, 0, 0));
  grid.Connect(pair, 1, pair + 1, 0);
  grid.AddParticle(V(4, 4, 4), V(1, 0, 0));

  vorn::FiberBuilder builder(&grid, mask);
  vtkSmartPointer<vtkPolyData> fibers = builder.iterate(0);
  // Chain, loop and pair. The free particle gives no line even with a minimum of 0.
  ASSERT_EQ(fibers->GetNumberOfLines(), 3);
  vtkIdType count = 0;
  const vtkIdType *ids = nullptr;
  fibers->GetLines()->InitTraversal();
  fibers->GetLines()->GetNextCell(count, ids);
  ASSERT_EQ(count, 4);
  // The walk may start at either end of the chain, so distances from its first point are compared:
  // 0, 1, 2, 3 in both directions.
  const double firstY = fibers->GetPoint(ids[0])[1];
  for (vtkIdType k = 1; k < count; ++k)
    EXPECT_DOUBLE_EQ(std::abs(fibers->GetPoint(ids[k])[1] - firstY), static_cast<double>(k));
  fibers->GetLines()->GetNextCell(count, ids);
  EXPECT_EQ(count, 4); // the loop, once round

  // The chain and the loop (3 mm each) reach 2 mm, the pair (1 mm) does not.
  EXPECT_EQ(builder.iterate(2)->GetNumberOfLines(), 2);
  // Four points make only 3 mm, so this also shows that the limit is a length and not a number of
  // points.
  EXPECT_EQ(builder.iterate(4)->GetNumberOfLines(), 0);
}
