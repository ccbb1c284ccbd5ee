#include "vornMutedStdout.h"

#include <itkOutputWindow.h>

#include <mutex>

namespace
{
  thread_local int t_MutedDepth = 0;

  /** The output window while ITK's messages are muted anywhere: it drops what
   *  a muted thread says and hands the rest to the window before it. Errors,
   *  warnings and debug texts reach DisplayText through the base class. */
  class MutingOutputWindow : public itk::OutputWindow
  {
  public:
    ITK_DISALLOW_COPY_AND_MOVE(MutingOutputWindow);
    using Self = MutingOutputWindow;
    using Pointer = itk::SmartPointer<Self>;
    itkFactorylessNewMacro(Self);
    itkTypeMacro(MutingOutputWindow, itk::OutputWindow);

    void SetNext(itk::OutputWindow *next) { m_Next = next; }

    void DisplayText(const char *text) override
    {
      if (t_MutedDepth == 0 && m_Next)
        m_Next->DisplayText(text);
    }

  protected:
    MutingOutputWindow() = default;
    ~MutingOutputWindow() override = default;

  private:
    itk::OutputWindow::Pointer m_Next;
  };

  std::mutex g_WindowLock;
} // namespace

vorn::MutedStderr::MutedStderr()
{
  if (t_MutedDepth++ > 0)
    return;
  // The window stays once it is set (another thread may be showing a text
  // through it); it is set again where a caller has set its own since.
  const std::lock_guard<std::mutex> lock(g_WindowLock);
  itk::OutputWindow::Pointer current = itk::OutputWindow::GetInstance();
  if (dynamic_cast<MutingOutputWindow *>(current.GetPointer()) == nullptr)
  {
    auto muting = MutingOutputWindow::New();
    muting->SetNext(current);
    itk::OutputWindow::SetInstance(muting);
  }
}

vorn::MutedStderr::~MutedStderr()
{
  --t_MutedDepth;
}
