#ifndef vornTestCaptureItkWarnings_h
#define vornTestCaptureItkWarnings_h

#include <itkObject.h>
#include <itkOutputWindow.h>

#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    /** An ITK output window that keeps the texts it is shown. */
    class ItkWarningWindow : public itk::OutputWindow
    {
    public:
      using Pointer = itk::SmartPointer<ItkWarningWindow>;
      itkFactorylessNewMacro(ItkWarningWindow);
      void DisplayText(const char *text) override { texts.push_back(text); }
      std::vector<std::string> texts;
    };

    /** Keeps the ITK warnings shown while it lives, with the warning display
     *  on; the previous output window and display setting come back after. */
    class ScopedWarnings
    {
    public:
      ScopedWarnings()
      {
        itk::Object::GlobalWarningDisplayOn();
        itk::OutputWindow::SetInstance(m_Capture);
      }
      ~ScopedWarnings()
      {
        itk::OutputWindow::SetInstance(m_Previous);
        itk::Object::SetGlobalWarningDisplay(m_Display);
      }
      ScopedWarnings(const ScopedWarnings &) = delete;
      ScopedWarnings &operator=(const ScopedWarnings &) = delete;

      const std::vector<std::string> &Texts() const { return m_Capture->texts; }

    private:
      ItkWarningWindow::Pointer m_Capture = ItkWarningWindow::New();
      itk::OutputWindow::Pointer m_Previous = itk::OutputWindow::GetInstance();
      bool m_Display = itk::Object::GetGlobalWarningDisplay();
    };
  } // namespace testing
} // namespace vorn

#endif
