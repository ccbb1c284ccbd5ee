#ifndef vornTractogramStreamWriter_h
#define vornTractogramStreamWriter_h

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vorn
{
  class BaseGeometry;

  /** Writes a tractogram one streamline at a time, as a program makes them,
   *  so that nothing but the streamline at hand is held in memory. The file
   *  is the one the tractogram writer of its extension writes for a bundle
   *  of these streamlines (their weights, orientation colours) and reads back
   *  the same: ".trk" (TrackVis, with the header of the reference geometry, as
   *  FiberBundle::SetTrackVisHeader makes it, or without one the header a
   *  bundle of these streamlines derives from its points) or ".fib" / ".vtk"
   *  (VTK legacy binary poly data, file version 4.2, with "FIBER_WEIGHTS" and
   *  "FIBER_COLORS"). Counts the file announces are written by Finish().
   *
   *  It writes into the toolkit's staging beside the target: until Finish()
   *  has moved the file into place, nothing stands at the target's name, and
   *  a writer destroyed before that (a failure, an exception) removes what it
   *  wrote. Every failure throws vorn::Exception naming the file. */
  class TractogramStreamWriter
  {
  public:
    /** Whether the extension (from the name's last dot, any case) is one
     *  this writer writes. */
    static bool CanWrite(const std::string &path);

    /** Opens the staged file for the target; `reference` gives the TrackVis
     *  header's grid (unused for VTK files); null: the grid of the bounding
     *  box of the streamlines, as a bundle without a header derives it. */
    static std::unique_ptr<TractogramStreamWriter> Create(const std::string &path, const BaseGeometry *reference);

    virtual ~TractogramStreamWriter();

    /** Appends one streamline of `count` world points (x, y, z each, mm) and
     *  its weight (TrackVis files store none); one without points is refused. */
    virtual void Append(const float *xyz, std::size_t count, float weight) = 0;

    /** Writes what the file announces, closes it and moves it into place. */
    virtual void Finish() = 0;

    std::uint64_t GetNumberOfStreamlines() const { return m_Streamlines; }
    const std::string &GetPath() const;

  protected:
    explicit TractogramStreamWriter(const std::string &path);
    /** Opens the staged file (or a companion file in the staging folder). */
    std::FILE *Open(const std::string &path, const char *mode) const;
    [[noreturn]] void Fail(const std::string &what) const;
    void Commit();
    const std::string &GetWritePath() const;

    std::uint64_t m_Streamlines = 0;

  private:
    struct Staging;
    std::unique_ptr<Staging> m_Staging;
  };
} // namespace vorn

#endif
