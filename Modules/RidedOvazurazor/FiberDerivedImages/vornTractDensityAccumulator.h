#ifndef vornTractDensityAccumulator_h
#define vornTractDensityAccumulator_h

#include "vornTckStreamReader.h"
#include "vornTrackVisStreamReader.h"
#include "vornTractogramGridWalk.h"

#include <itkImageRegionIterator.h>
#include <itkMultiThreaderBase.h>

#include <boost/timer/progress_display.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorn
{
  /** Rasterises fibers into a tract density image (allocated, zero-filled)
   *  batch by batch, as the tract density filter does: every segment is split
   *  into the pieces that lie in the voxels of the grid and each piece inside
   *  the image updates its voxel by the output mode (0 binary envelope, 1
   *  visitation count, anything else fiber weight times length).
   *
   *  The voxels each fiber of a batch crosses are found in parallel, as
   *  buffer offsets (pieces outside the image are dropped); the image is then
   *  summed fiber by fiber in batch order on a thread of its own while the
   *  caller prepares and walks the next batch, so the values are the same to
   *  the bit whatever the thread count and however the fibers are cut into
   *  batches.
   *
   *  A batch is any object with Size(), PointCount(i), Point(i, j) (an
   *  itk::Point<float, 3>) and Weight(i) for its fibers i in order; it must
   *  stay valid only during Add. */
  template <typename TImage>
  class TractDensityAccumulator
  {
  public:
    using PixelType = typename TImage::PixelType;

    TractDensityAccumulator(TImage *image, int mode, itk::MultiThreaderBase *threader)
      : m_Image(image), m_Mode(mode), m_Threader(threader), m_Buffer(image->GetBufferPointer()),
        // The envelope is the same whichever piece sets a voxel; lengths into
        // a floating-point image are summed per run of a fiber in one voxel
        // first (in double: the map differs from piece-by-piece sums in its
        // last float bits only). Counts count pieces, and integer images
        // truncate each piece's sum, so both take every piece.
        m_Gather(mode == 0 || (mode != 1 && std::is_floating_point<PixelType>::value))
    {
    }

    ~TractDensityAccumulator()
    {
      if (m_Summer.joinable())
      {
        {
          std::lock_guard<std::mutex> lock(m_Mutex);
          m_Stop = true;
        }
        m_Changed.notify_all();
        m_Summer.join();
      }
    }

    TractDensityAccumulator(const TractDensityAccumulator &) = delete;
    TractDensityAccumulator &operator=(const TractDensityAccumulator &) = delete;

    /** Walks the fibers of the batch (in parallel where `parallel` says that
     *  the batch may be read from several threads) and hands them to the
     *  summing thread; progress, when given, advances once per fiber. A batch
     *  whose fibers are expected to cross more voxels than a walk holds
     *  (SetPiecesPerWalk) is walked in parts of consecutive fibers, in order. */
    template <typename TBatch>
    void Add(const TBatch &batch, bool parallel, boost::timer::progress_display *progress = nullptr)
    {
      const std::size_t count = batch.Size();
      for (std::size_t first = 0; first < count;)
      {
        std::size_t points = static_cast<std::size_t>(batch.PointCount(first));
        std::size_t last = first + 1;
        for (; last < count; ++last)
        {
          const std::size_t more = points + static_cast<std::size_t>(batch.PointCount(last));
          if (static_cast<double>(more) * m_PiecesPerPoint > static_cast<double>(m_PiecesPerWalk))
            break;
          points = more;
        }
        this->WalkBatch(Part<TBatch>{batch, first, last - first}, points, parallel, progress);
        first = last;
      }
    }

    /** The number of voxel pieces a walk is meant to hold (16 bytes each; two
     *  walks are held at a time, one walked while the other is summed). */
    void SetPiecesPerWalk(std::size_t pieces) { m_PiecesPerWalk = std::max<std::size_t>(1, pieces); }

    /** Adds every track of a tck file, read block by block: only a block and
     *  the start of a track that runs past it are held, never the whole
     *  tractogram. Tracks weigh 1 (the file has no weights); progress, when
     *  given, advances once per block read. */
    void AddTracks(TckStreamReader &stream, boost::timer::progress_display *progress = nullptr)
    {
      // The tracks closed in a block: their points lie in `coordinates`, track
      // i from point closes[i] to closes[i + 1].
      struct Block
      {
        const float *coordinates;
        const std::vector<vtkIdType> &closes;

        std::size_t Size() const { return closes.size() - 1; }
        vtkIdType PointCount(std::size_t i) const { return closes[i + 1] - closes[i]; }
        itk::Point<float, 3> Point(std::size_t i, vtkIdType j) const { return PointAt(coordinates, closes[i] + j); }
        float Weight(std::size_t) const { return 1.0f; }
      };
      // Two blocks in turn: while the tracks of one are walked, the next is
      // read behind the points of the track that runs on from it.
      struct Slot
      {
        std::vector<float> coordinates;
        std::vector<vtkIdType> closes;
        vtkIdType count = 0;
        bool read = false;
      } buffers[2];
      auto readInto = [&stream](Slot &to, const Slot *from)
      {
        to.closes.assign(1, 0);
        to.count = from ? from->count - from->closes.back() : 0;
        const std::size_t needed = 3 * (static_cast<std::size_t>(to.count) + TckStreamReader::BlockTriples);
        if (to.coordinates.capacity() < needed)
        {
          // Room for this block and some carried-over points more, not the
          // double that growing the vector would take.
          std::vector<float>().swap(to.coordinates);
          to.coordinates.reserve(needed + needed / 8);
        }
        to.coordinates.resize(needed);
        if (from)
          std::memcpy(to.coordinates.data(),
                      from->coordinates.data() + 3 * from->closes.back(),
                      3 * sizeof(float) * static_cast<std::size_t>(to.count));
        to.read = stream.ReadBlock(to.coordinates.data(), to.count, to.closes);
      };
      // The reading thread reads block k once asked for it (`asked`), and
      // says when it is there (`ready`); it decodes on its own.
      stream.SetThreadedDecoding(false);
      readInto(buffers[0], nullptr);
      std::mutex mutex;
      std::condition_variable changed;
      std::size_t asked = 0, ready = 0;
      bool stop = false;
      std::exception_ptr readError;
      std::thread reader(
        [&]
        {
          for (std::size_t k = 1;; ++k)
          {
            {
              std::unique_lock<std::mutex> lock(mutex);
              changed.wait(lock, [&] { return stop || asked >= k; });
              if (asked < k)
                return;
            }
            std::exception_ptr error;
            try
            {
              readInto(buffers[k % 2], &buffers[(k - 1) % 2]);
            }
            catch (...)
            {
              error = std::current_exception();
            }
            {
              std::lock_guard<std::mutex> lock(mutex);
              ready = k;
              readError = error;
            }
            changed.notify_all();
          }
        });
      auto stopReader = [&]
      {
        {
          std::lock_guard<std::mutex> lock(mutex);
          stop = true;
        }
        changed.notify_all();
        reader.join();
      };
      std::size_t current = 0;
      try
      {
        while (buffers[current % 2].read)
        {
          {
            std::lock_guard<std::mutex> lock(mutex);
            asked = current + 1;
          }
          changed.notify_all();
          const Slot &block = buffers[current % 2];
          if (progress)
            ++*progress;
          if (block.closes.size() > 1)
            this->Add(Block{block.coordinates.data(), block.closes}, true);
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait(lock, [&] { return ready > current; });
          if (readError)
            std::rethrow_exception(readError);
          ++current;
        }
      }
      catch (...)
      {
        // The block being read must not be left to a reader that outlives it.
        {
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait(lock, [&] { return ready >= asked; });
        }
        stopReader();
        throw;
      }
      stopReader();
      // What the last block left open, no separator closes.
      const vtkIdType count = buffers[current % 2].count;
      stream.CheckEnd(count);
    }

    /** Adds every fiber of a TrackVis file (its placement set), read fiber
     *  by fiber: only the fibers of the batch being walked are held, never
     *  the whole tractogram. Fibers weigh 1 (the file has no weights);
     *  progress, when given, advances once per batch. */
    void AddFibers(TrackVisStreamReader &stream, boost::timer::progress_display *progress = nullptr)
    {
      struct Batch
      {
        std::vector<float> coordinates;
        std::vector<vtkIdType> starts{0}; // fiber i from point starts[i] to starts[i + 1]

        std::size_t Size() const { return starts.size() - 1; }
        vtkIdType PointCount(std::size_t i) const { return starts[i + 1] - starts[i]; }
        itk::Point<float, 3> Point(std::size_t i, vtkIdType j) const
        {
          return PointAt(coordinates.data(), starts[i] + j);
        }
        float Weight(std::size_t) const { return 1.0f; }
      } batch;
      std::vector<float> fiber;
      auto flush = [&]
      {
        if (batch.Size() == 0)
          return;
        if (progress)
          ++*progress;
        this->Add(batch, true);
        // Add hands the walked fibers over before it returns: the batch is free again.
        batch.coordinates.clear();
        batch.starts.assign(1, 0);
      };
      while (stream.ReadFiber(fiber))
      {
        batch.coordinates.insert(batch.coordinates.end(), fiber.begin(), fiber.end());
        batch.starts.push_back(static_cast<vtkIdType>(batch.coordinates.size() / 3));
        if (batch.coordinates.size() >= 3 * TckStreamReader::BlockTriples)
          flush();
      }
      flush();
    }

    /** Waits until every batch added is summed into the image. */
    void Finish()
    {
      std::unique_lock<std::mutex> lock(m_Mutex);
      m_Changed.wait(lock, [this] { return m_Pending.walk == nullptr; });
    }

    /** Voxel updates that found their voxel at 0 so far. */
    std::uint32_t GetCoveredVoxelCount() const { return m_CoveredVoxelCount; }

    /** Once the fibers are summed: returns the largest voxel value, then
     *  divides the image by it unless absolute values are kept (never a binary
     *  envelope; nothing when the maximum is 0) and inverts it (v -> 1 - v)
     *  when asked to. */
    static PixelType Normalize(TImage *image, int mode, bool keepAbsoluteValues, bool invert)
    {
      PixelType maximum = 0;
      itk::ImageRegionIterator<TImage> it(image, image->GetLargestPossibleRegion());
      for (it.GoToBegin(); !it.IsAtEnd(); ++it)
        if (it.Get() > maximum)
          maximum = it.Get();

      if (!keepAbsoluteValues && mode != 0)
      {
        VORN_INFO << "TractDensityImageFilter: max-normalizing output image";
        if (maximum > 0)
          for (it.GoToBegin(); !it.IsAtEnd(); ++it)
            it.Set(static_cast<PixelType>(it.Get() / maximum));
      }
      if (invert)
      {
        VORN_INFO << "TractDensityImageFilter: inverting image";
        for (it.GoToBegin(); !it.IsAtEnd(); ++it)
          it.Set(static_cast<PixelType>(1 - it.Get()));
      }
      return maximum;
    }

  private:
    using Pieces = std::vector<std::pair<itk::OffsetValueType, double>>;

    /** Point k of coordinates held x, y, z per point. */
    static itk::Point<float, 3> PointAt(const float *coordinates, vtkIdType k)
    {
      itk::Point<float, 3> p;
      p[0] = coordinates[3 * k];
      p[1] = coordinates[3 * k + 1];
      p[2] = coordinates[3 * k + 2];
      return p;
    }

    /** A batch walked: its fibers in runs of consecutive fibers, run r from
     *  fiber firstFiber[r] to firstFiber[r + 1]; the pieces of a run's fibers
     *  lie in runs[r] one fiber after the other, fiber i's ending at
     *  ends[i]. */
    struct Walk
    {
      std::vector<Pieces> runs;
      std::vector<std::size_t> firstFiber;
      std::vector<std::size_t> ends;
    };

    struct Job
    {
      const Walk *walk = nullptr;
      const std::vector<double> *weights = nullptr;
      boost::timer::progress_display *progress = nullptr;
    };

    /** Fibers first to first + count of a batch, as a batch of their own. */
    template <typename TBatch>
    struct Part
    {
      const TBatch &batch;
      std::size_t first;
      std::size_t count;

      std::size_t Size() const { return count; }
      vtkIdType PointCount(std::size_t i) const { return batch.PointCount(first + i); }
      auto Point(std::size_t i, vtkIdType j) const { return batch.Point(first + i, j); }
      auto Weight(std::size_t i) const { return batch.Weight(first + i); }
    };

    /** Walks the fibers of a batch or a part of one (totalPoints points in
     *  all) and hands them to the summing thread. */
    template <typename TBatch>
    void WalkBatch(const TBatch &batch,
                   std::size_t totalPoints,
                   bool parallel,
                   boost::timer::progress_display *progress)
    {
      const std::size_t count = batch.Size();
      Walk &walk = m_Walks[m_Next];
      // The fibers are walked in runs of consecutive fibers with about equal
      // point counts, several runs per thread, each run's pieces kept in one
      // list fiber after fiber: the lists hold what the batch has, not what
      // the longest fiber ever seen at each position had.
      const std::size_t wanted =
        std::max<std::size_t>(1, std::min<std::size_t>(count, 4 * std::max(1u, m_Threader->GetNumberOfWorkUnits())));
      // firstFiber and, beside it, the points before each run's first fiber.
      walk.firstFiber.assign(1, 0);
      std::vector<std::size_t> pointsBefore(1, 0);
      std::size_t points = 0;
      for (std::size_t i = 0; i + 1 < count && walk.firstFiber.size() < wanted; ++i)
      {
        points += static_cast<std::size_t>(batch.PointCount(i));
        if (points * wanted >= walk.firstFiber.size() * totalPoints)
        {
          walk.firstFiber.push_back(i + 1);
          pointsBefore.push_back(points);
        }
      }
      walk.firstFiber.push_back(count);
      pointsBefore.push_back(totalPoints);
      const std::size_t runs = walk.firstFiber.size() - 1;
      if (walk.runs.size() < runs)
        walk.runs.resize(runs);
      walk.ends.resize(count);
      // The lists get their room on this thread, from its heap (memory that
      // worker threads take comes from fresh arenas of their own, page by
      // page), as many pieces as the fibers walked so far had per point.
      for (std::size_t r = 0; r < runs; ++r)
      {
        const std::size_t runPoints = pointsBefore[r + 1] - pointsBefore[r];
        walk.runs[r].clear();
        walk.runs[r].reserve(static_cast<std::size_t>(static_cast<double>(runPoints) * m_PiecesPerPoint) + 16);
      }
      const auto region = m_Image->GetLargestPossibleRegion();
      auto collect = [&](itk::SizeValueType r)
      {
        Pieces &runPieces = walk.runs[r];
        // A fiber's pieces come voxel after voxel, several in one voxel where
        // the step is short: each voxel is placed once, and where the mode
        // allows, the fiber's consecutive pieces in one voxel are one piece
        // of their summed length.
        itk::Index<3> voxel;
        bool placed = false;
        bool inside = false;
        itk::OffsetValueType offset = 0;
        for (std::size_t i = walk.firstFiber[r]; i < walk.firstFiber[r + 1]; ++i)
        {
          bool gathering = false;
          double gathered = 0;
          ForEachPolylinePiece(m_Image,
                               batch.PointCount(i),
                               [&](vtkIdType j) { return batch.Point(i, j); },
                               [&](const itk::Index<3> &index, double length)
                               {
                                 if (!placed || index[0] != voxel[0] || index[1] != voxel[1] || index[2] != voxel[2])
                                 {
                                   if (gathering)
                                     runPieces.emplace_back(offset, gathered);
                                   gathering = false;
                                   voxel = index;
                                   placed = true;
                                   // Pieces outside the image change no voxel.
                                   inside = region.IsInside(index);
                                   if (inside)
                                     offset = m_Image->ComputeOffset(index);
                                 }
                                 if (!inside)
                                   return;
                                 if (!m_Gather)
                                   runPieces.emplace_back(offset, length);
                                 else if (gathering)
                                   gathered += length;
                                 else
                                 {
                                   gathered = length;
                                   gathering = true;
                                 }
                               });
          if (gathering)
            runPieces.emplace_back(offset, gathered);
          walk.ends[i] = runPieces.size();
        }
      };
      if (parallel && runs > 1)
        m_Threader->ParallelizeArray(0, runs, collect, nullptr);
      else
        for (std::size_t r = 0; r < runs; ++r)
          collect(r);
      std::size_t totalPieces = 0;
      for (std::size_t r = 0; r < runs; ++r)
        totalPieces += walk.runs[r].size();
      if (totalPoints > 0)
        m_PiecesPerPoint = std::max(1.0, 1.1 * static_cast<double>(totalPieces) / static_cast<double>(totalPoints));

      std::vector<double> &weights = m_Weights[m_Next];
      weights.resize(count);
      for (std::size_t i = 0; i < count; ++i)
        weights[i] = batch.Weight(i);
      // The summing thread takes the batch once it is done with the last.
      this->Finish();
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Pending = Job{&walk, &weights, progress};
      }
      if (!m_Summer.joinable())
        m_Summer = std::thread([this] { this->SumJobs(); });
      m_Changed.notify_all();
      m_Next ^= 1;
    }

    /** The summing thread: one job at a time, in the order they come. */
    void SumJobs()
    {
      std::unique_lock<std::mutex> lock(m_Mutex);
      while (true)
      {
        m_Changed.wait(lock, [this] { return m_Stop || m_Pending.walk != nullptr; });
        if (m_Pending.walk == nullptr)
          return;
        const Job job = m_Pending;
        lock.unlock();
        Sum(*job.walk, *job.weights, job.progress);
        lock.lock();
        m_Pending = Job{};
        m_Changed.notify_all();
      }
    }

    void Sum(const Walk &walk,
             const std::vector<double> &weights,
             boost::timer::progress_display *progress)
    {
      for (std::size_t r = 0; r + 1 < walk.firstFiber.size(); ++r)
      {
        const Pieces &run = walk.runs[r];
        for (std::size_t i = walk.firstFiber[r], begin = 0; i < walk.firstFiber[r + 1]; begin = walk.ends[i++])
          Sum(run.data() + begin, run.data() + walk.ends[i], weights[i], progress);
      }
    }

    /** The pieces of one fiber, in order. */
    void Sum(const typename Pieces::value_type *piece,
             const typename Pieces::value_type *end,
             double weight,
             boost::timer::progress_display *progress)
    {
      if (progress)
        ++*progress;
      for (; piece != end; ++piece)
      {
        PixelType &value = m_Buffer[piece->first];
        if (value == 0)
          ++m_CoveredVoxelCount;
        switch (m_Mode)
        {
        case 0:
          value = 1;
          break;
        case 1:
          value = static_cast<PixelType>(value + 1);
          break;
        default:
        {
          const double sum = static_cast<double>(value) + weight * piece->second;
          // Integer images keep the low bits of the truncated sum.
          if (std::is_integral<PixelType>::value)
            value = static_cast<PixelType>(static_cast<long long>(sum));
          else
            value = static_cast<PixelType>(sum);
        }
        }
      }
    }

    TImage *m_Image;
    int m_Mode;
    itk::MultiThreaderBase *m_Threader;
    PixelType *m_Buffer;
    bool m_Gather;
    Walk m_Walks[2];
    /// Until the first walk measures it, a fiber is taken to cross up to four
    /// voxels per point, so that the first walk stays within its room.
    double m_PiecesPerPoint = 4.0;
    std::size_t m_PiecesPerWalk = std::size_t(96) << 10;
    std::vector<double> m_Weights[2];
    int m_Next = 0;
    std::thread m_Summer;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    Job m_Pending;
    bool m_Stop = false;
    std::uint32_t m_CoveredVoxelCount = 0;
  };
} // namespace vorn

#endif
