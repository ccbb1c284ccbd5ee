#include "itkStreamlineTrackingFilter.h"

#include "vornBaseData.h"
#include "vornConsoleProgress.h"
#include "vornLog.h"
#include "vornTrackingImageGrid.h"

#include <itkMultiThreaderBase.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyLine.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace itk
{
  /** One run's working state, shared read-only by the worker threads. */
  class StreamlineTrackingFilter::Run
  {
  public:
    using Direction = vorn::TrackingDataHandler::DirectionType;
    using Random = vorn::TrackingDataHandler::RandomGenerator;

    /** A float image the run samples, through its own grid. */
    struct Roi
    {
      vorn::TrackingImageGrid grid;
      const float *buffer = nullptr;

      explicit Roi(const ItkFloatImgType *image)
      {
        if (image == nullptr)
          return;
        grid = vorn::TrackingImageGrid(image);
        buffer = image->GetBufferPointer();
      }
      bool IsSet() const { return buffer != nullptr; }
      float Value(const PointType &p, bool interpolate) const { return grid.Sample(buffer, p, interpolate); }
      bool Inside(const PointType &p, bool interpolate) const { return Value(p, interpolate) >= 0.5f; }
      float NearestValue(const PointType &p) const
      {
        std::size_t index;
        return grid.GetNearestVoxel(p, index) ? buffer[index] : 0.0f;
      }
    };

    Run(const StreamlineTrackingFilter &filter)
      : m_Filter(filter)
      , m_Parameters(*filter.m_Parameters)
      , m_Handler(*filter.m_TrackingHandler)
      , m_Prior(filter.m_TrackingPriorHandler)
      , m_Mask(filter.m_MaskImage)
      , m_Seed(filter.m_SeedImage)
      , m_Stop(filter.m_StopImage)
      , m_Exclusion(filter.m_ExclusionImage)
      , m_Target(filter.m_TargetImage)
    {
      m_Step = m_Parameters.GetStepSizeMm();
      m_SamplingDistance = m_Parameters.GetSamplingDistanceMm();
      m_AngularDot = m_Parameters.GetAngularThresholdDot();
      m_MaskInterpolation = m_Parameters.m_MaskInterpolation;
      m_Probabilistic = m_Parameters.m_Mode == ParametersType::PROBABILISTIC;
      m_LoopCheckDeg = m_Parameters.GetLoopCheckDeg();
      m_LoopSteps = std::max<std::size_t>(2, static_cast<std::size_t>(std::lround(4.0 / m_Parameters.GetStepSizeVox())));
      m_ExpectedPoints = static_cast<std::size_t>(
        std::min(4096.0, std::max(0.0, static_cast<double>(m_Parameters.m_MaxTractLength / m_Step)) + 2));

      // Fixed sample directions, spread evenly over the sphere (golden spiral).
      const int samples = std::max(0, m_Parameters.m_NumSamples);
      for (int i = 0; i < samples; ++i)
      {
        const double z = 1.0 - (2.0 * i + 1.0) / samples;
        const double r = std::sqrt(std::max(0.0, 1.0 - z * z));
        const double phi = i * M_PI * (3.0 - std::sqrt(5.0));
        m_SampleDirections.emplace_back(static_cast<float>(r * std::cos(phi)), static_cast<float>(r * std::sin(phi)),
                                        static_cast<float>(z));
      }
    }

    /** The accepted streamline of a seed (empty when none). */
    FiberType TrackSeed(const PointType &seed, Random &random) const
    {
      if (!CanEnter(seed) || (m_Exclusion.IsSet() && m_Exclusion.Inside(seed, m_MaskInterpolation)))
        return FiberType();
      const int trials = m_Probabilistic ? std::max(1, m_Parameters.m_TrialsPerSeed) : 1;
      for (int trial = 0; trial < trials && !m_Filter.m_StopTracking; ++trial)
      {
        const Direction start = NextDirection(seed, Direction(0.0f), random);
        if (start.squared_magnitude() <= 0)
          continue;
        FiberType forward, backward;
        forward.reserve(m_ExpectedPoints);
        backward.reserve(m_ExpectedPoints);
        float forwardLength = 0, backwardLength = 0;
        if (!Integrate(seed, start, m_Parameters.m_MaxTractLength, random, forward, forwardLength))
          continue;
        // The backward half leaves the seed against the forward half's first
        // step, not against the seed's own direction: the turn at the seed is
        // then one step's turn, held to the angular threshold like every other.
        Direction back = -start;
        if (!forward.empty())
        {
          Direction first;
          for (unsigned int c = 0; c < 3; ++c)
            first[c] = forward.front()[c] - seed[c];
          if (first.squared_magnitude() > 0)
            back = -first.normalize();
        }
        if (!Integrate(seed, back, m_Parameters.m_MaxTractLength - forwardLength, random, backward, backwardLength))
          continue;
        if (forwardLength + backwardLength < m_Parameters.m_MinTractLength)
          continue;
        FiberType fiber(backward.rbegin(), backward.rend());
        fiber.push_back(seed);
        fiber.insert(fiber.end(), forward.begin(), forward.end());
        if (fiber.size() < 2 || !EndpointsAccepted(fiber.front(), fiber.back()))
          continue;
        return fiber;
      }
      return FiberType();
    }

  private:
    /** Inside the data and the mask. */
    bool CanEnter(const PointType &p) const
    {
      return m_Handler.IsInside(p) && (!m_Mask.IsSet() || m_Mask.Inside(p, m_MaskInterpolation));
    }

    /** Follows the data from start until a stop rule ends it; false when an
     *  exclusion region discards the streamline. The points exclude start. */
    bool Integrate(const PointType &start,
                   const Direction &startDirection,
                   float maxLength,
                   Random &random,
                   FiberType &points,
                   float &length) const
    {
      PointType position = start;
      Direction last = startDirection;
      // The directions of the last steps, a ring with their running sum.
      std::vector<Direction> recent(m_LoopSteps, Direction(0.0f));
      vnl_vector_fixed<double, 3> recentSum(0.0);
      std::size_t steps = 0;
      length = 0;
      while (length + m_Step <= maxLength + 1e-4f * m_Step)
      {
        Direction direction = NextDirection(position, last, random);
        if (direction.squared_magnitude() <= 0 || dot_product(direction, last) < m_AngularDot)
          break;
        if (m_Parameters.m_SecondOrder)
        {
          // Midpoint rule: the direction half a step ahead leads the step.
          PointType middle;
          for (unsigned int c = 0; c < 3; ++c)
            middle[c] = position[c] + 0.5f * m_Step * direction[c];
          if (!CanEnter(middle))
            break;
          const Direction ahead = NextDirection(middle, direction, random);
          if (ahead.squared_magnitude() <= 0 || dot_product(ahead, last) < m_AngularDot)
            break;
          direction = ahead;
        }
        PointType next;
        for (unsigned int c = 0; c < 3; ++c)
          next[c] = position[c] + m_Step * direction[c];
        if (!CanEnter(next))
          break;
        if (m_Exclusion.IsSet() && m_Exclusion.Inside(next, m_MaskInterpolation))
          return false;
        points.push_back(next);
        length += m_Step;
        if (m_Stop.IsSet() && m_Stop.Inside(next, m_MaskInterpolation))
          break;
        if (m_LoopCheckDeg >= 0)
        {
          Direction &slot = recent[steps % m_LoopSteps];
          for (unsigned int c = 0; c < 3; ++c)
            recentSum[c] += direction[c] - slot[c];
          slot = direction;
          if (++steps >= m_LoopSteps && AngularSpreadDeg(recentSum, m_LoopSteps) > m_LoopCheckDeg)
            break;
        }
        last = direction;
        position = next;
      }
      return true;
    }

    /** The circular standard deviation (degrees) of unit directions from
     *  their sum: sqrt(-2 ln R), R the length of their mean. */
    static float AngularSpreadDeg(const vnl_vector_fixed<double, 3> &sum, std::size_t count)
    {
      const double r = sum.magnitude() / count;
      if (r <= 1e-9)
        return 180;
      return static_cast<float>(std::sqrt(std::max(0.0, -2.0 * std::log(std::min(1.0, r)))) * 180.0 / M_PI);
    }

    /** The direction at a point with the neighbourhood samples' votes. */
    Direction NextDirection(const PointType &p, const Direction &last, Random &random) const
    {
      Direction centre = DataDirection(p, last, random);
      if (m_SampleDirections.empty())
        return centre;
      const bool hasLast = last.squared_magnitude() > 0;
      // Proposals have no sign of their own at a seed: they follow the first one.
      Direction reference = hasLast ? last : centre;
      Direction sum = centre;
      std::size_t stopVotes = centre.squared_magnitude() > 0 ? 0 : 1;
      for (Direction offset : m_SampleDirections)
      {
        if (m_Parameters.m_FrontalSamples && hasLast && dot_product(offset, last) < 0)
          offset = -offset;
        PointType sample;
        for (unsigned int c = 0; c < 3; ++c)
          sample[c] = p[c] + m_SamplingDistance * offset[c];
        Direction d(0.0f);
        if (CanEnter(sample))
          d = DataDirection(sample, last, random);
        if (d.squared_magnitude() <= 0)
        {
          ++stopVotes;
          continue;
        }
        if (reference.squared_magnitude() <= 0)
          reference = d;
        else if (dot_product(d, reference) < 0)
          d = -d;
        sum += d;
      }
      const std::size_t voters = m_SampleDirections.size() + 1;
      const bool stop = m_Parameters.m_StopVotes ? 2 * stopVotes > voters : stopVotes == voters;
      if (stop || sum.squared_magnitude() <= 0)
        return Direction(0.0f);
      return sum.normalize();
    }

    /** The data's direction, weighed with the prior's where there is one. */
    Direction DataDirection(const PointType &p, const Direction &last, Random &random) const
    {
      const Direction data = m_Handler.ProposeDirection(p, last, random);
      if (m_Prior == nullptr)
        return data;
      Direction prior = m_Prior->ProposeDirection(p, last, random);
      if (prior.squared_magnitude() <= 0)
        return m_Parameters.m_PriorAsMask ? Direction(0.0f) : data;
      if (data.squared_magnitude() <= 0)
        return m_Parameters.m_NewDirectionsFromPrior ? prior : Direction(0.0f);
      if (dot_product(prior, data) < 0)
        prior = -prior;
      Direction mixed = (1 - m_Parameters.m_PriorWeight) * data + m_Parameters.m_PriorWeight * prior;
      if (mixed.squared_magnitude() <= 0)
        return Direction(0.0f);
      return mixed.normalize();
    }

    bool EndpointsAccepted(const PointType &a, const PointType &b) const
    {
      using P = ParametersType;
      if (m_Parameters.m_EpConstraints == P::NONE)
        return true;
      const bool aIn = m_Target.Inside(a, m_MaskInterpolation);
      const bool bIn = m_Target.Inside(b, m_MaskInterpolation);
      switch (m_Parameters.m_EpConstraints)
      {
        case P::EPS_IN_TARGET:
          return aIn && bIn;
        case P::EPS_IN_TARGET_LABELDIFF:
          return aIn && bIn && m_Target.NearestValue(a) != m_Target.NearestValue(b);
        case P::EPS_IN_SEED_AND_TARGET:
        {
          const bool aSeed = m_Seed.Inside(a, m_MaskInterpolation);
          const bool bSeed = m_Seed.Inside(b, m_MaskInterpolation);
          return (aSeed && bIn) || (bSeed && aIn);
        }
        case P::MIN_ONE_EP_IN_TARGET:
          return aIn || bIn;
        case P::ONE_EP_IN_TARGET:
          return aIn != bIn;
        case P::NO_EP_IN_TARGET:
          return !aIn && !bIn;
        default:
          return true;
      }
    }

    const StreamlineTrackingFilter &m_Filter;
    const ParametersType &m_Parameters;
    const vorn::TrackingDataHandler &m_Handler;
    const vorn::TrackingDataHandler *m_Prior;
    Roi m_Mask, m_Seed, m_Stop, m_Exclusion, m_Target;
    float m_Step = 0.5f;
    float m_SamplingDistance = 0.25f;
    float m_AngularDot = 0;
    float m_LoopCheckDeg = 30;
    std::size_t m_LoopSteps = 8;
    std::size_t m_ExpectedPoints = 64; // per half streamline, for reserving
    bool m_MaskInterpolation = true;
    bool m_Probabilistic = false;
    std::vector<Direction> m_SampleDirections;
  };
} // namespace itk

namespace
{
  /** The seed of one seed point's random stream: the run's seed and the
   *  point's index mixed (splitmix64), so that neighbouring streams differ. */
  unsigned int StreamSeed(unsigned int runSeed, std::size_t index)
  {
    std::uint64_t z = (static_cast<std::uint64_t>(runSeed) << 32) + index + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<unsigned int>(z ^ (z >> 31));
  }

  /** The length (mm) of the polyline through the points, summed in double
   *  precision, as a reader of the written file measures it. */
  double PolylineLength(const itk::StreamlineTrackingFilter::FiberType &fiber)
  {
    double length = 0;
    for (std::size_t j = 1; j < fiber.size(); ++j)
    {
      double squared = 0;
      for (unsigned int c = 0; c < 3; ++c)
      {
        const double d = static_cast<double>(fiber[j][c]) - static_cast<double>(fiber[j - 1][c]);
        squared += d * d;
      }
      length += std::sqrt(squared);
    }
    return length;
  }

  long long NowMs()
  {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
  }
} // namespace

/** The seeds of a run, made one at a time from their index: the caller's
 *  points in their order, or the voxels of the seed region in a shuffled
 *  order, round after round (one round per seed per voxel). Holds one index
 *  per seed voxel, not one point per seed. */
class itk::StreamlineTrackingFilter::SeedSource
{
public:
  using Random = vorn::TrackingDataHandler::RandomGenerator;

  SeedSource(const StreamlineTrackingFilter &filter, Random &shuffle)
    : m_Points(filter.m_SeedPoints)
  {
    if (!m_Points.empty())
      return;
    // Voxels of the seed image, else of the mask, else every voxel of the data.
    m_Grid = filter.m_TrackingHandler->GetGrid();
    const float *buffer = nullptr;
    if (filter.m_SeedImage)
    {
      m_Grid = vorn::TrackingImageGrid(filter.m_SeedImage.GetPointer());
      buffer = filter.m_SeedImage->GetBufferPointer();
    }
    else if (filter.m_MaskImage)
    {
      m_Grid = vorn::TrackingImageGrid(filter.m_MaskImage.GetPointer());
      buffer = filter.m_MaskImage->GetBufferPointer();
    }
    m_PerVoxel = static_cast<std::size_t>(std::max(1, filter.m_Parameters->m_SeedsPerVoxel));
    const auto &size = m_Grid.GetSize();
    const std::size_t count = size[0] * size[1] * size[2];
    for (std::size_t index = 0; index < count; ++index)
      if (buffer == nullptr || buffer[index] >= 0.5f)
        m_Voxels.push_back(index);
    // Fisher-Yates with the run's generator: the same order for the same seed.
    for (std::size_t i = m_Voxels.size(); i > 1; --i)
    {
      const std::uint64_t draw = (static_cast<std::uint64_t>(shuffle()) << 32) | shuffle();
      const std::size_t j = static_cast<std::size_t>(draw % i);
      std::swap(m_Voxels[i - 1], m_Voxels[j]);
    }
  }

  std::size_t Size() const { return m_Points.empty() ? m_Voxels.size() * m_PerVoxel : m_Points.size(); }

  /** Seed k; random places inside the voxel come from the seed's own stream. */
  PointType Get(std::size_t k, Random &random) const
  {
    if (!m_Points.empty())
      return m_Points[k];
    const std::size_t voxel = m_Voxels[k % m_Voxels.size()];
    const auto &size = m_Grid.GetSize();
    double index[3] = {static_cast<double>(voxel % size[0]), static_cast<double>((voxel / size[0]) % size[1]),
                       static_cast<double>(voxel / (size[0] * size[1]))};
    if (m_PerVoxel > 1)
    {
      std::uniform_real_distribution<double> offset(-0.5, 0.5);
      for (double &i : index)
        i += offset(random);
    }
    return m_Grid.ToWorld(index);
  }

private:
  const std::vector<PointType> &m_Points;
  vorn::TrackingImageGrid m_Grid;
  std::vector<std::size_t> m_Voxels;
  std::size_t m_PerVoxel = 1;
};

itk::StreamlineTrackingFilter::StreamlineTrackingFilter()
  : m_FiberPolyData(vtkSmartPointer<vtkPolyData>::New())
{
  this->SetNumberOfRequiredInputs(0);
  this->SetNumberOfRequiredOutputs(0);
}

itk::StreamlineTrackingFilter::~StreamlineTrackingFilter() = default;

void itk::StreamlineTrackingFilter::Update()
{
  this->GenerateData();
}

void itk::StreamlineTrackingFilter::GenerateData()
{
  using P = ParametersType;
  if (m_TrackingHandler == nullptr)
    itkExceptionMacro("Streamline tracking needs a tracking handler.");
  if (!m_Parameters)
    itkExceptionMacro("Streamline tracking needs its parameters.");
  if (m_Parameters->m_EpConstraints != P::NONE && m_TargetImage.IsNull())
    itkExceptionMacro("Endpoint constraints are used but no target image is set!");
  if (m_Parameters->m_EpConstraints == P::EPS_IN_SEED_AND_TARGET && m_SeedImage.IsNull())
    itkExceptionMacro("Endpoint constraint EPS_IN_SEED_AND_TARGET is used but no seed image is set!");
  if (!(m_Parameters->GetStepSizeVox() > 0))
    itkExceptionMacro("The step size must be larger than 0, not " << m_Parameters->GetStepSizeVox() << ".");

  m_StopTracking = false;
  m_NumSeeds = 0;
  m_SeedsDone = 0;
  m_NumAccepted = 0;
  m_StartTime = NowMs();
  m_EndTime = 0;
  m_Tractogram.clear();
  m_FiberPolyData = vtkSmartPointer<vtkPolyData>::New();
  m_Running = true;
  // Whatever ends the run, the status says so.
  struct RunningFlag
  {
    StreamlineTrackingFilter &filter;
    ~RunningFlag()
    {
      filter.m_EndTime = NowMs();
      filter.m_Running = false;
    }
  } runningFlag{*this};

  m_TrackingHandler->SetParameters(m_Parameters);
  m_TrackingHandler->InitForTracking();
  if (m_TrackingPriorHandler != nullptr)
  {
    if (!m_TrackingPriorHandler->GetParameters())
      m_TrackingPriorHandler->SetParameters(m_Parameters);
    m_TrackingPriorHandler->InitForTracking();
  }

  const auto spacing = m_TrackingHandler->GetSpacing();
  m_Parameters->SetMinVoxelSizeMm(static_cast<float>(std::min({spacing[0], spacing[1], spacing[2]})));
  AllocateProbabilityMap();

  // Every seed draws from its own stream, derived from the handler's seeded
  // generator, so the result does not depend on which thread tracks it.
  const unsigned int runSeed = m_TrackingHandler->GetItkRandomGenerator()->GetIntegerVariate();
  vorn::TrackingDataHandler::RandomGenerator seedRandom(runSeed);
  const SeedSource seeds(*this, seedRandom);
  const std::size_t numSeeds = seeds.Size();
  m_NumSeeds = numSeeds;
  const Run run(*this);
  const long long limit = m_Parameters->m_MaxNumFibers;
  // Integration stops within a ten-thousandth of a step past the maximum;
  // the float points add their rounding.
  const double minLength = m_Parameters->m_MinTractLength;
  const double maxLength = m_Parameters->m_MaxTractLength * (1 + 1e-5) + 1e-4 * m_Parameters->GetStepSizeMm();

  // As many threads as the multi-threader allows, and no more than work units or seeds.
  const unsigned int threads = std::max(
    1u, std::min({static_cast<unsigned int>(this->GetNumberOfWorkUnits()),
                  static_cast<unsigned int>(this->GetMultiThreader()->GetMaximumNumberOfThreads()),
                  static_cast<unsigned int>(std::min<std::size_t>(numSeeds, 1024))}));
  if (m_BatchMode)
    VORN_INFO << "Streamline tracking from " << numSeeds << (numSeeds == 1 ? " seed" : " seeds") << " on " << threads
              << (threads == 1 ? " thread" : " threads");

  // Seeds go out in blocks; a finished block waits until the blocks before it
  // are handed on. No worker runs more than `window` blocks ahead of the
  // oldest unfinished one, which bounds what waits in memory.
  const std::size_t blockSize = 64;
  const std::size_t numBlocks = (numSeeds + blockSize - 1) / blockSize;
  const std::size_t window = 4 * static_cast<std::size_t>(threads);
  std::mutex mutex;
  std::condition_variable blockDone;
  std::map<std::size_t, std::vector<FiberType>> finished;
  std::size_t nextBlock = 0;  // the next block to hand out
  std::size_t nextFlush = 0;  // the next block to hand on
  bool flushing = false;      // one thread hands on at a time
  bool enough = false;        // the limit is reached, or the run failed
  std::exception_ptr failure;

  std::unique_ptr<vorn::ConsoleProgress> progress;
  if (m_BatchMode)
    progress = std::make_unique<vorn::ConsoleProgress>(
      "Tracking", limit >= 0 ? static_cast<std::uint64_t>(limit) : static_cast<std::uint64_t>(numSeeds));

  // Hands on the finished blocks that are next in seed order; called with the lock held.
  auto flush = [&](std::unique_lock<std::mutex> &lock) {
    if (flushing)
      return;
    flushing = true;
    while (!enough && !finished.empty() && finished.begin()->first == nextFlush)
    {
      std::vector<FiberType> block = std::move(finished.begin()->second);
      finished.erase(finished.begin());
      lock.unlock();
      std::size_t handedOn = 0;
      bool reached = false;
      for (FiberType &fiber : block)
      {
        if (limit >= 0 && static_cast<long long>(m_NumAccepted.load()) >= limit)
        {
          reached = true;
          break;
        }
        CountVisits(fiber);
        if (m_StreamlineOutput)
          m_StreamlineOutput(fiber);
        else
          m_Tractogram.push_back(std::move(fiber));
        ++m_NumAccepted;
        ++handedOn;
      }
      if (limit >= 0 && static_cast<long long>(m_NumAccepted.load()) >= limit)
        reached = true;
      if (progress && limit >= 0)
        progress->Advance(handedOn);
      lock.lock();
      ++nextFlush;
      if (reached)
        enough = true;
      blockDone.notify_all();
    }
    flushing = false;
  };

  auto work = [&]() {
    std::unique_lock<std::mutex> lock(mutex);
    try
    {
      for (;;)
      {
        if (enough || m_StopTracking || nextBlock >= numBlocks)
          return;
        const std::size_t block = nextBlock++;
        blockDone.wait(lock, [&] { return enough || m_StopTracking || block < nextFlush + window; });
        if (enough || m_StopTracking)
          return;
        lock.unlock();
        std::vector<FiberType> fibers;
        const std::size_t end = std::min(numSeeds, (block + 1) * blockSize);
        for (std::size_t i = block * blockSize; i < end && !m_StopTracking; ++i)
        {
          vorn::TrackingDataHandler::RandomGenerator random(StreamSeed(runSeed, i));
          const PointType seed = seeds.Get(i, random);
          FiberType fiber = run.TrackSeed(seed, random);
          ++m_SeedsDone;
          if (progress && limit < 0)
            progress->Advance();
          if (fiber.empty())
            continue;
          if (m_StreamlineFinisher)
            m_StreamlineFinisher(fiber);
          // The length bounds hold for the streamline as it is handed on:
          // compression in a finisher cuts corners and so shortens it.
          if (!fiber.empty())
          {
            const double length = PolylineLength(fiber);
            if (length < minLength || length > maxLength)
              fiber.clear();
          }
          if (!fiber.empty())
            fibers.push_back(std::move(fiber));
        }
        lock.lock();
        finished.emplace(block, std::move(fibers));
        flush(lock);
      }
    }
    catch (...)
    {
      // The first failure ends the run and is thrown once the workers are done.
      if (!lock.owns_lock())
        lock.lock();
      if (!failure)
        failure = std::current_exception();
      enough = true;
      flushing = false;
      blockDone.notify_all();
    }
  };
  std::vector<std::thread> pool;
  try
  {
    for (unsigned int t = 1; t < threads; ++t)
      pool.emplace_back(work);
  }
  catch (...)
  {
    // Fewer threads than asked for still finish the work.
  }
  work();
  for (auto &thread : pool)
    thread.join();
  if (failure)
    std::rethrow_exception(failure);
  // A stop leaves finished blocks behind the first unfinished one: those
  // streamlines were accepted, and go out too, in seed order.
  if (!enough)
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished.empty())
    {
      nextFlush = finished.begin()->first;
      flush(lock);
      if (enough)
        break;
    }
  }
  if (progress)
    progress->Finish();

  BuildPolyData();
  if (m_BatchMode)
    VORN_INFO << "Streamline tracking finished: " << m_NumAccepted.load() << " streamlines";
}

void itk::StreamlineTrackingFilter::AllocateProbabilityMap()
{
  // Visits per voxel of the data grid, each streamline counted once per voxel
  // (all zero unless the parameters ask for the map).
  const vorn::TrackingImageGrid &grid = m_TrackingHandler->GetGrid();
  m_OutputProbabilityMap = ItkDoubleImgType::New();
  ItkDoubleImgType::RegionType region;
  ItkDoubleImgType::SpacingType spacing;
  ItkDoubleImgType::PointType origin;
  ItkDoubleImgType::DirectionType direction;
  const double zero[3] = {0, 0, 0};
  const PointType first = grid.ToWorld(zero);
  for (unsigned int d = 0; d < 3; ++d)
  {
    region.SetSize(d, grid.GetSize()[d]);
    spacing[d] = grid.GetSpacing()[d];
    origin[d] = first[d];
    for (unsigned int c = 0; c < 3; ++c)
      direction(d, c) = grid.GetDirection()(d, c);
  }
  m_OutputProbabilityMap->SetRegions(region);
  m_OutputProbabilityMap->SetSpacing(spacing);
  m_OutputProbabilityMap->SetOrigin(origin);
  m_OutputProbabilityMap->SetDirection(direction);
  m_OutputProbabilityMap->Allocate(true);
}

void itk::StreamlineTrackingFilter::CountVisits(const FiberType &fiber)
{
  if (!m_Parameters->m_OutputProbMap)
    return;
  const vorn::TrackingImageGrid &grid = m_TrackingHandler->GetGrid();
  double *counts = m_OutputProbabilityMap->GetBufferPointer();
  std::vector<std::size_t> &visited = m_VisitScratch;
  visited.clear();
  for (const PointType &p : fiber)
  {
    std::size_t index;
    if (grid.GetNearestVoxel(p, index))
      visited.push_back(index);
  }
  std::sort(visited.begin(), visited.end());
  visited.erase(std::unique(visited.begin(), visited.end()), visited.end());
  for (std::size_t index : visited)
    counts[index] += 1;
}

void itk::StreamlineTrackingFilter::BuildPolyData()
{
  // Points, offsets and connectivity written straight into their arrays,
  // fiber by fiber in parallel once the offsets are known.
  const long long numFibers = static_cast<long long>(m_Tractogram.size());
  auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
  offsets->SetNumberOfValues(static_cast<vtkIdType>(numFibers + 1));
  vtkIdType *offset = offsets->GetPointer(0);
  offset[0] = 0;
  for (long long f = 0; f < numFibers; ++f)
    offset[f + 1] = offset[f] + static_cast<vtkIdType>(m_Tractogram[f].size());
  const vtkIdType numPoints = offset[numFibers];
  auto coordinates = vtkSmartPointer<vtkFloatArray>::New();
  coordinates->SetNumberOfComponents(3);
  coordinates->SetNumberOfTuples(numPoints);
  auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
  connectivity->SetNumberOfValues(numPoints);
  float *xyz = coordinates->GetPointer(0);
  vtkIdType *ids = connectivity->GetPointer(0);
#pragma omp parallel for schedule(dynamic, 256)
  for (long long f = 0; f < numFibers; ++f)
  {
    vtkIdType id = offset[f];
    for (const PointType &p : m_Tractogram[f])
    {
      xyz[3 * id] = p[0];
      xyz[3 * id + 1] = p[1];
      xyz[3 * id + 2] = p[2];
      ids[id] = id;
      ++id;
    }
  }
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetData(coordinates);
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  lines->SetData(offsets, connectivity);
  m_FiberPolyData = vtkSmartPointer<vtkPolyData>::New();
  m_FiberPolyData->SetPoints(points);
  m_FiberPolyData->SetLines(lines);
}

vtkSmartPointer<vtkPolyData> itk::StreamlineTrackingFilter::GetFiberPolyData() const
{
  return m_FiberPolyData;
}

std::string itk::StreamlineTrackingFilter::GetStatusText() const
{
  const long long end = m_Running ? NowMs() : m_EndTime.load();
  const long long elapsed = m_StartTime ? (end - m_StartTime) / 1000 : 0;
  std::ostringstream text;
  text << (m_Running ? "Tracking" : "Finished") << "\nSeeds: " << m_SeedsDone.load() << "/" << m_NumSeeds.load()
       << "\nAccepted streamlines: " << m_NumAccepted.load() << "\nElapsed: " << elapsed << " s";
  if (m_StopTracking && m_Running)
    text << "\nStopping...";
  return text.str();
}

void itk::StreamlineTrackingFilter::SetDicomProperties(vorn::BaseData *data) const
{
  if (data == nullptr)
    return;
  const bool probabilistic = m_Parameters && m_Parameters->m_Mode == ParametersType::PROBABILISTIC;
  const auto model =
    m_TrackingHandler ? m_TrackingHandler->GetModelCode() : std::pair<std::string, std::string>("-", "-");
  vorn::PropertyList *properties = data->GetPropertyList();
  properties->SetStringProperty("DICOM.anatomy.value", "T-A0095");
  properties->SetStringProperty("DICOM.anatomy.meaning", "White matter of brain and spinal cord");
  properties->SetStringProperty("DICOM.algo_family_code.value", probabilistic ? "sup181_ee02" : "sup181_ee01");
  properties->SetStringProperty("DICOM.algo_family_code.meaning", probabilistic ? "Probabilistic" : "Deterministic");
  properties->SetStringProperty("DICOM.model_code.value", model.first);
  properties->SetStringProperty("DICOM.model_code.meaning", model.second);
}
