#ifndef vornDICOMParallel_h
#define vornDICOMParallel_h

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vorn
{
  /** The threads the reading of a DICOM folder may use for its work per file:
   *  ITK's global default thread count, which the apps and the workbench size
   *  from the process's CPU set and ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS. */
  unsigned int DICOMReadingThreads();

  /** How many files of the size of `file` fit in `budget` bytes (at least
   *  one; a file whose size cannot be read counts as one byte): a bound on the
   *  files whose bytes a parallel step holds at once. */
  std::size_t DICOMFilesWithinBytes(const std::string &file, std::uintmax_t budget);

  /** What GDCM wrote to its console streams (debug, warning, error) during
   *  one call of a parallel loop, in the order it wrote it. */
  struct DICOMConsoleLines
  {
    std::vector<std::pair<int, std::string>> parts; // stream (0 debug, 1 warning, 2 error), text

    /** Writes the text to GDCM's streams, as the call would have written it
     *  on the calling thread; then forgets it. */
    void Replay();
  };

  /** The lines held for the call of a parallel loop that runs on this
   *  thread; null where GDCM's console text goes straight out. */
  DICOMConsoleLines *DICOMHeldConsoleLines();

  /** Keeps back, for its scope, what GDCM writes to its console on this
   *  thread (a codec's lines about a stream the caller refuses in its own
   *  words), and nothing of other threads: GDCM's warning and error switches
   *  are the process's, and turning them off here would silence every other
   *  thread reading meanwhile, or leave them off for good when two scopes
   *  overlap. Where a caller has set GDCM streams of its own, this thread's
   *  text cannot be told apart, and the switches are turned off for the scope
   *  as the only way left. */
  class DICOMConsoleSilence
  {
  public:
    DICOMConsoleSilence();
    ~DICOMConsoleSilence();
    DICOMConsoleSilence(const DICOMConsoleSilence &) = delete;
    DICOMConsoleSilence &operator=(const DICOMConsoleSilence &) = delete;

  private:
    DICOMConsoleLines m_Dropped;
    DICOMConsoleLines *m_Held = nullptr;
    bool m_Switched = false;
    bool m_Errors = false;
    bool m_Warnings = false;
  };

  /** Calls work(i) once for every i in [0, count) on up to threads threads
   *  and returns when all calls have returned. With one thread or one item
   *  everything runs in the calling thread, as a plain loop. The calls must
   *  be independent: each writes only its own results, which the caller then
   *  takes in index order, so that what a user sees does not depend on the
   *  thread timing. What GDCM writes to its console during call i is held
   *  and written after the loop, call after call in index order.
   *  For that, the first loop on several threads sets GDCM's streams, for
   *  the rest of the process, to streams that hold the text of a thread
   *  running a call and pass on the text of every other thread to the
   *  streams GDCM had before; loops on other threads meanwhile, and other
   *  loads, keep their own lines. Where a caller has set GDCM streams of its
   *  own since, the loop runs in the calling thread.
   *  An exception leaving a call is rethrown here, that of the lowest index
   *  when several calls throw (the console text up to that call written).
   *  A reading thread that cannot be started throws vorn::Exception, once
   *  the threads already started have returned. */
  void DICOMParallelFor(std::size_t count, unsigned int threads, const std::function<void(std::size_t)> &work);

  /** The same, but the console text of call i is left in lines[i] (sized
   *  count; empty when the loop ran on the calling thread, whose text went
   *  straight out), for the caller to replay where its serial walk over the
   *  results reaches item i. */
  void DICOMParallelFor(std::size_t count,
                        unsigned int threads,
                        const std::function<void(std::size_t)> &work,
                        std::vector<DICOMConsoleLines> &lines);

  /** For tests: the n-th reading thread that each later loop starts (1 the
   *  first) fails to start, as where the system has no thread left; 0 for
   *  none. */
  void SetDICOMReadingThreadStartFailureForTesting(std::size_t n);
} // namespace vorn

#endif
