#ifndef vornAcquisitionType_h
#define vornAcquisitionType_h

#include <itkIndex.h>

#include <memory>

namespace vorn
{
  class NerosimParameters;

  /** How one slice is read out: for every k-space sample, numbered in
   *  acquisition order (its tick, 0 .. columns x lines - 1), where in k-space
   *  it lands and when it is taken, relative to the echo centre, to the start
   *  of its readout and to its excitation pulse. Times are in ms, single
   *  precision. The matrix is the x-y size of m_CroppedRegion.
   *
   *  The timing and position queries only read; AdjustEchoTime writes the
   *  parameter set under a lock shared by all sequences. */
  class AcquisitionType
  {
  public:
    /** The sequence of m_SignalGen.m_AcquisitionType: 1 conventional spin
     *  echo, 2 fast spin echo, any other value single-shot EPI. */
    static std::unique_ptr<AcquisitionType> New(NerosimParameters *parameters);

    explicit AcquisitionType(NerosimParameters *parameters);
    virtual ~AcquisitionType() = default;

    virtual float GetTimeRelativeToEcho(int tick) = 0;
    virtual float GetTimeSinceReadoutStart(int tick) = 0;
    virtual float GetTimeSinceExcitation(int tick) = 0;
    /** (column, line) of the sample. */
    virtual itk::Index<2> GetKspacePosition(int tick) = 0;
    /** Raises the echo time to the time the readout needs when it is shorter,
     *  with a warning and a line in m_Misc.m_AfterSimulationMessage. */
    virtual void AdjustEchoTime() = 0;

    float GetDwellTime() const { return m_DwellTime; }
    float GetHalfReadoutTime() const { return m_HalfReadoutTime; }
    int GetNumColumns() const { return m_NumColumns; }
    int GetNumLines() const { return m_NumLines; }

  protected:
    /** Sets TE to `readoutTime` when that is longer (strictly). */
    void AdjustEchoTime(float readoutTime);
    /** The acquired line of a line counter: top down unless the phase is reversed. */
    long Line(int tick) const;

    NerosimParameters *m_Parameters;
    float m_DwellTime = 0;
    int m_NumColumns = 0;
    int m_NumLines = 0;
    float m_HalfReadoutTime = 0;
  };
} // namespace vorn

#endif
