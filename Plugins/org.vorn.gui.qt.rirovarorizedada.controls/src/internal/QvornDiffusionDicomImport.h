#ifndef QvornDiffusionDicomImport_h
#define QvornDiffusionDicomImport_h

#include "QvornAbstractView.h"

#include <QString>

#include <memory>
#include <string>

namespace Ui
{
  class QvornDiffusionDicomImportControls;
}

/** The view "DICOM Import": collects input folders and imports the
 *  diffusion-weighted DICOM series found in them, one data node per series,
 *  named after its series (or study) description and carrying the six DICOM
 *  identity properties. Results go to the data manager only; an output
 *  folder, when set, only keeps the render windows as they are.
 *
 *  The scan, the analysis and the loading run on a worker thread (the window
 *  stays responsive); the nodes are added afterwards in the GUI thread, all
 *  or none. The process locale is "C" while a run lasts. */
class QvornDiffusionDicomImport : public QvornAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvornDiffusionDicomImport();
  ~QvornDiffusionDicomImport() override;

  void SetFocus() override;
  void CreateQtPartControl(QWidget *parent) override;
  virtual void CreateConnections();

protected slots:
  void DicomLoadAddFolderNames();
  void DicomLoadDeleteFolderNames();
  void NewDicomLoadStartLoad();
  void AverageClicked();
  void OutputSet();
  void OutputClear();
  void Remove();
  void RecursiveSettingsChanged();
  void SetPrefixButtonPushed();
  void ResetPrefixButtonPushed();

protected:
  /** Status bar and Info log record. */
  void Status(const QString &text);
  void Status(const char *text);
  /** Status bar error text and Error log record. */
  void Error(const QString &text);
  /** Info log record "Current memory usage: " with size and share of the RAM. */
  void PrintMemoryUsage();

private:
  /** The run between the locale switches; false when it ended early or failed. */
  bool ImportFolders();

  std::unique_ptr<Ui::QvornDiffusionDicomImportControls> m_Controls;
  QWidget *m_Parent = nullptr;
  QString m_OutputFolderName;
  bool m_OutputFolderNameSet = false;
  std::string m_Prefix; // UTF-8
};

#endif
