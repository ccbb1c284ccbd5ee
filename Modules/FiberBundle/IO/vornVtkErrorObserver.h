#ifndef vornVtkErrorObserver_h
#define vornVtkErrorObserver_h

#include <vtkCommand.h>

#include <string>

namespace vorn
{
  /** Collects the errors a VTK reader or writer reports, so a failed read or
   *  write can be told from a partial success; an observed error is no longer
   *  printed by VTK. Observing warnings too, it logs them as warnings. */
  class VtkErrorObserver : public vtkCommand
  {
  public:
    static VtkErrorObserver *New() { return new VtkErrorObserver; }
    vtkTypeMacro(VtkErrorObserver, vtkCommand);

    void Execute(vtkObject *caller, unsigned long eventId, void *callData) override;

    bool HasError() const { return !m_Message.empty(); }
    /** The first error reported. */
    const std::string &GetMessage() const { return m_Message; }
    /** The first error as the reason of a one-line message: without VTK's
     *  source location and object prefix, its lines joined, what it quotes
     *  from a file shown escaped. */
    std::string GetReason() const;
    void Clear() { m_Message.clear(); }

  private:
    VtkErrorObserver() = default;
    /** A VTK message as one line without its source location and object prefix, escaped. */
    static std::string OneLine(const std::string &message);
    std::string m_Message;
  };
} // namespace vorn

#endif
