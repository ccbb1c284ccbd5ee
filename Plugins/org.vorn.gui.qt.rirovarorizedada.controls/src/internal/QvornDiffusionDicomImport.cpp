/*
 * Turns a list of folders, filled by the view's buttons, into data nodes. The start button's slot
 * hands over to ImportFolders, which copies the controls into ImportSettings and passes a job to
 * QvornJobRunner. The job gathers the files, loads the images and collects them as ImportedSeries;
 * the nodes are built from that vector once the job has returned. The prefix and the output folder
 * choice are kept in members and outlive a run, while the folder list does not. Exceptions end in
 * handlers that complete the progress bar before they report.
 */
#include "QvornDiffusionDicomImport.h"

#include "ui_QvornDiffusionDicomImportControls.h"

#include "QvornDialogs.h"
#include "QvornJobRunner.h"
#include "vornDICOMITKSeriesGDCMReader.h"
#include "vornDicomFolderScan.h"
#include "vornDiffusionDICOMFileReader.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornLog.h"
#include "vornMemoryText.h"
#include "vornMemoryUtilities.h"
#include "vornProgressBar.h"
#include "vornRenderingManager.h"
#include "vornStatusBar.h"

#include <gdcmVersion.h>
#include <itkTimeProbesCollectorBase.h>

#include <atomic>
#include <clocale>
#include <exception>
#include <iostream>
#include <memory>
#include <vector>

const std::string QvornDiffusionDicomImport::VIEW_ID = "org.vorn.views.diffusiondicomimport";

namespace
{
  /** Switches the whole process (every thread) to the "C" locale for its
   *  lifetime and restores the locale it found, on every way out. */
  class ProcessLocaleSwitch
  {
  public:
    ProcessLocaleSwitch()
    {
      // With a null argument setlocale only reports the current locale. The text is copied into
      // m_Saved because a later setlocale call may overwrite the returned buffer, and the name to
      // restore would be lost.
      const char *current = std::setlocale(LC_ALL, nullptr);
      m_Saved = current != nullptr ? current : "C";
      if (m_Saved != "C")
      {
        VORN_INFO << " ** Changing locale from " << m_Saved << " to '" << "C" << "'";
        // In a locale with a decimal comma, C functions such as strtod read "1.5" as 1, while
        // under "C" they read 1.5. A refused switch is only logged, and the run goes on in the
        // locale it found.
        if (std::setlocale(LC_ALL, "C") == nullptr)
          VORN_INFO << "Could not set locale " << "C";
      }
    }

    ~ProcessLocaleSwitch()
    {
      // A destructor is noexcept by default, so an exception escaping from the logging would end
      // the program. Swallowing it also makes sure that the reset below still runs.
      try
      {
        const char *current = std::setlocale(LC_ALL, nullptr);
        VORN_INFO << " ** Changing locale back from " << (current != nullptr ? current : "") << " to '" << m_Saved
                  << "'";
      }
      catch (...)
      {
      }
      if (std::setlocale(LC_ALL, m_Saved.c_str()) == nullptr)
      {
        try
        {
          VORN_INFO << "Could not reset locale " << m_Saved;
        }
        catch (...)
        {
        }
      }
    }

    // A copy would restore the locale a second time at the end of its own lifetime, so copying is
    // ruled out.
    ProcessLocaleSwitch(const ProcessLocaleSwitch &) = delete;
    ProcessLocaleSwitch &operator=(const ProcessLocaleSwitch &) = delete;

  private:
    std::string m_Saved;
  };

  /** One prepared output: the image, its properties set, and the node's name. */
  struct ImportedSeries
  {
    vorn::Image::Pointer image;
    std::string name;
  };

  /** What one run reads of the controls, taken in the GUI thread. */
  struct ImportSettings
  {
    std::vector<std::string> folders; // in the list's (sorted) order
    bool recursive = false;
    std::string prefix;
    bool splitMosaic = false;
    bool mergeDuplicates = false;
    // Handed to the averaging only when mergeDuplicates is set; otherwise it has no effect.
    double mergeRadius = 0;
  };
} // namespace

// Constructor and destructor are defined here because the unique_ptr needs the complete Ui class
// to delete it, and the header only forward-declares that class.
QvornDiffusionDicomImport::QvornDiffusionDicomImport() = default;
QvornDiffusionDicomImport::~QvornDiffusionDicomImport() = default;

void QvornDiffusionDicomImport::SetFocus()
{
  if (m_Controls)
    m_Controls->textBrowser->setFocus(Qt::OtherFocusReason);
}

void QvornDiffusionDicomImport::CreateQtPartControl(QWidget *parent)
{
  m_Parent = parent;
  // A repeated call only updates m_Parent. Building the controls again would replace the Ui object
  // and its widgets' connections.
  if (m_Controls)
    return;
  m_Controls = std::make_unique<Ui::QvornDiffusionDicomImportControls>();
  m_Controls->setupUi(parent);
  this->CreateConnections();
  // The slots listen to clicked, which setChecked does not emit. State that depends on a check
  // box, such as whether m_Blur is enabled, therefore has to be set by hand in this method.
  m_Controls->m_DicomLoadRecursiveCheckbox->setChecked(false);
  m_Controls->m_DicomLoadAverageDuplicatesCheckbox->setChecked(false);
  m_Controls->m_DicomLoadRecursiveCheckbox->setVisible(true);
  m_Controls->m_OverrideOptionCheckbox->setVisible(false);
  m_Controls->m_SubdirPrefixLineEdit->setVisible(false);
  m_Controls->m_SetPrefixButton->setVisible(false);
  m_Controls->m_ResetPrefixButton->setVisible(false);
  m_Controls->m_Blur->setEnabled(m_Controls->m_DicomLoadAverageDuplicatesCheckbox->isChecked());
}

// Must run after setupUi, since it needs the widgets, and only once: Qt keeps duplicate
// connections by default, so a second call would make each click run its slot twice.
void QvornDiffusionDicomImport::CreateConnections()
{
  if (!m_Controls)
    return;
  using Self = QvornDiffusionDicomImport;
  connect(m_Controls->m_AddFoldersButton, &QAbstractButton::clicked, this, &Self::DicomLoadAddFolderNames);
  connect(m_Controls->m_DeleteFoldersButton, &QAbstractButton::clicked, this, &Self::DicomLoadDeleteFolderNames);
  connect(m_Controls->m_DicomLoadStartLoadButton, &QAbstractButton::clicked, this, &Self::NewDicomLoadStartLoad);
  connect(m_Controls->m_DicomLoadAverageDuplicatesCheckbox, &QAbstractButton::clicked, this, &Self::AverageClicked);
  connect(m_Controls->m_OutputSetButton, &QAbstractButton::clicked, this, &Self::OutputSet);
  connect(m_Controls->m_OutputClearButton, &QAbstractButton::clicked, this, &Self::OutputClear);
  connect(m_Controls->m_Remove, &QAbstractButton::clicked, this, &Self::Remove);
  connect(m_Controls->m_DicomLoadRecursiveCheckbox, &QAbstractButton::clicked, this, &Self::RecursiveSettingsChanged);
  connect(m_Controls->m_SetPrefixButton, &QAbstractButton::clicked, this, &Self::SetPrefixButtonPushed);
  connect(m_Controls->m_ResetPrefixButton, &QAbstractButton::clicked, this, &Self::ResetPrefixButtonPushed);
}

void QvornDiffusionDicomImport::DicomLoadAddFolderNames()
{
  const QStringList folders = QvornDialogs::GetExistingDirectories(m_Parent, "Select folders containing DWI data");
  // The list sorts its entries; a folder may stand in it more than once.
  m_Controls->listWidget->addItems(folders);
}

void QvornDiffusionDicomImport::DicomLoadDeleteFolderNames()
{
  m_Controls->listWidget->clear();
}

void QvornDiffusionDicomImport::AverageClicked()
{
  m_Controls->m_Blur->setEnabled(m_Controls->m_DicomLoadAverageDuplicatesCheckbox->isChecked());
}

void QvornDiffusionDicomImport::OutputSet()
{
  const QString folder = QvornDialogs::GetExistingDirectory(m_Parent, "Select folders containing DWI data");
  // An empty result keeps the folder chosen earlier, if there is one.
  if (folder.isEmpty())
    return;
  m_OutputFolderName = folder;
  m_OutputFolderNameSet = true;
  m_Controls->m_OutputLabel->setText(folder);
  m_Controls->m_OverrideOptionCheckbox->setVisible(true);
}

void QvornDiffusionDicomImport::OutputClear()
{
  m_OutputFolderName.clear();
  m_OutputFolderNameSet = false;
  m_Controls->m_OutputLabel->setText("... optional out-folder ...");
  m_Controls->m_OverrideOptionCheckbox->setVisible(false);
}

void QvornDiffusionDicomImport::Remove()
{
  const int row = m_Controls->listWidget->currentRow();
  // The current row is -1 when no entry is current, for instance in an empty list.
  if (row < 0 || m_Controls->listWidget->currentItem() == nullptr)
    return;
  // takeItem only detaches the item and passes its ownership to the caller, so without the delete
  // it would leak.
  delete m_Controls->listWidget->takeItem(row);
}

void QvornDiffusionDicomImport::RecursiveSettingsChanged()
{
  const bool recursive = m_Controls->m_DicomLoadRecursiveCheckbox->isChecked();
  m_Controls->m_SubdirPrefixLineEdit->setVisible(recursive);
  m_Controls->m_SetPrefixButton->setVisible(recursive);
  m_Controls->m_SubdirPrefixLineEdit->clear();
  m_Controls->m_SubdirPrefixLineEdit->setEnabled(true);
}

void QvornDiffusionDicomImport::SetPrefixButtonPushed()
{
  // Typed text takes effect only through this button, because ImportFolders reads m_Prefix and not
  // the line edit. The field is then locked, so that it keeps showing the prefix in force until it
  // is reset.
  m_Prefix = m_Controls->m_SubdirPrefixLineEdit->text().toUtf8().toStdString();
  if (m_Controls->m_ResetPrefixButton->isHidden())
    m_Controls->m_ResetPrefixButton->setVisible(true);
  m_Controls->m_SubdirPrefixLineEdit->setEnabled(false);
  m_Controls->m_ResetPrefixButton->setEnabled(true);
  m_Controls->m_SetPrefixButton->setEnabled(false);
}

void QvornDiffusionDicomImport::ResetPrefixButtonPushed()
{
  // The prefix set last stays in force until Set Prefix is pressed again.
  m_Controls->m_SubdirPrefixLineEdit->clear();
  m_Controls->m_SubdirPrefixLineEdit->setEnabled(true);
  m_Controls->m_ResetPrefixButton->setEnabled(false);
  m_Controls->m_SetPrefixButton->setEnabled(true);
}

void QvornDiffusionDicomImport::Status(const QString &text)
{
  // The status bar gets Latin-1 and the log UTF-8, so characters outside Latin-1 are kept only in
  // the log record.
  vorn::StatusBar::GetInstance()->DisplayText(text.toLatin1().constData());
  VORN_INFO << text.toUtf8().toStdString();
}

void QvornDiffusionDicomImport::Status(const char *text)
{
  this->Status(QString::fromUtf8(text));
}

void QvornDiffusionDicomImport::Error(const QString &text)
{
  vorn::StatusBar::GetInstance()->DisplayErrorText(text.toLatin1().constData());
  VORN_ERROR << text.toUtf8().toStdString();
}

void QvornDiffusionDicomImport::PrintMemoryUsage()
{
  const std::size_t used = vorn::MemoryUtilities::GetProcessMemoryUsage();
  const std::size_t total = vorn::MemoryUtilities::GetTotalSizeOfPhysicalRam();
  // An unknown RAM size of 0 gives 0 percent instead of a division by zero. With 2 GB used of 8 GB
  // the result is 25.
  const float percent = total > 0 ? static_cast<float>(used) / static_cast<float>(total) * 100.0f : 0.0f;
  VORN_INFO << "Current memory usage: " << vorn::MemoryText::FormatMemoryUsage(used, percent);
}

void QvornDiffusionDicomImport::NewDicomLoadStartLoad()
{
  if (!m_Controls)
    return;
  if (this->ImportFolders())
  {
    this->Status("Finished import with memory:");
    this->PrintMemoryUsage();
  }
}

bool QvornDiffusionDicomImport::ImportFolders()
{
  itk::TimeProbesCollectorBase clock;
  // Restores the caller's locale on every way out of this function.
  const ProcessLocaleSwitch locale;
  // The run's progress steps; a failed run completes those left over.
  unsigned int steps = 0;
  // Atomic because the worker thread advances it and the GUI thread reads it in finishProgress.
  // steps can stay a plain integer, as it is written before the job starts.
  std::atomic<unsigned int> stepsDone{0};
  const auto advance = [&stepsDone](unsigned int count)
  {
    stepsDone += count;
    vorn::ProgressBar::GetInstance()->Progress(count);
  };
  // Declared outside the try block so that the handlers can reach it. With 3 folders there are 6
  // steps; if the job fails after scanning 2 folders, the remaining 4 are reported here. While
  // steps is still 0 it does nothing.
  const auto finishProgress = [&]()
  {
    if (stepsDone < steps)
      advance(steps - stepsDone);
  };
  try
  {
    const int n = m_Controls->listWidget->count();
    // Returns before any steps are announced, so the progress bar has nothing to complete.
    if (n == 0)
    {
      this->Error("No input folders were selected. ABORTING.");
      return false;
    }
    this->Status(QString("GDCM %1 used for DICOM parsing and sorting!").arg(gdcm::Version::GetVersion()));
    this->PrintMemoryUsage();
    // Each folder counts twice: one step when it has been scanned, and one in the block reported
    // after loading. For 3 folders that is 3 single steps and then 3 at once, 6 in all.
    steps = 2 * static_cast<unsigned int>(n);
    vorn::ProgressBar::GetInstance()->AddStepsToDo(steps);

    // The run empties the list; the worker only sees this copy of the settings.
    ImportSettings settings;
    while (m_Controls->listWidget->count() > 0)
    {
      // takeItem gives up ownership, and the unique_ptr deletes the item even if push_back throws.
      // Taking row 0 each time keeps the list's order. A failed run does not put the folders back.
      std::unique_ptr<QListWidgetItem> item(m_Controls->listWidget->takeItem(0));
      settings.folders.push_back(item->text().toUtf8().toStdString());
    }
    settings.recursive = m_Controls->m_DicomLoadRecursiveCheckbox->isChecked();
    settings.prefix = m_Prefix;
    settings.splitMosaic = m_Controls->m_SplitMosaicCheckBox->isChecked();
    settings.mergeDuplicates = m_Controls->m_DicomLoadAverageDuplicatesCheckbox->isChecked();
    settings.mergeRadius = m_Controls->m_Blur->value();

    // Every output is prepared before the first node is added: a failed run
    // leaves the data storage as it was.
    std::vector<ImportedSeries> imported;
    // The job captures locals by reference and imported is read right afterwards, so this call
    // must not return before the job has ended. Widgets belong to the GUI thread, which is why the
    // job takes its options from settings.
    QvornJobRunner::Run(m_Parent,
                        "Importing DICOM series",
                        [this, &settings, &imported, &advance](const QvornJobRunner::ProgressFunction &)
                        {
                          // The files of all folders are pooled into one list for a single reader,
                          // so series are formed over the whole selection and not folder by
                          // folder.
                          std::vector<std::string> files;
                          for (const std::string &folder : settings.folders)
                          {
                            std::vector<vorn::DicomFolderScan::Probe> probes;
                            const std::vector<std::string> found =
                              vorn::DicomFolderScan::Gather(folder, settings.recursive, settings.prefix, &probes);
                            // Starts as the folder's total and loses the files of each scanned
                            // probe, which are reported separately. With 10 files found and probes
                            // holding 3 and 4 of them, 3 are left for the folder itself.
                            std::size_t ownFiles = found.size();
                            for (const auto &probe : probes)
                            {
                              VORN_INFO << "ProbePath:   " << probe.name;
                              VORN_INFO << "IsDirectory: " << probe.isDirectory << " StartsWith: " << probe.startsWith;
                              if (probe.scanned)
                              {
                                VORN_INFO << "In directory " << probe.path;
                                this->Status(QString(" ... found %1 different files").arg(probe.files.size()));
                                ownFiles -= probe.files.size();
                              }
                            }
                            // A recursive scan with a prefix reports its counts per probe above,
                            // so the folder's own count is given only in the other cases.
                            if (!settings.recursive || settings.prefix.empty())
                            {
                              if (settings.recursive)
                                VORN_INFO << "In directory " << folder;
                              this->Status(QString(" ... found %1 different files").arg(ownFiles));
                            }
                            files.insert(files.end(), found.begin(), found.end());
                            advance(1);
                          }

                          auto reader = vorn::DiffusionDICOMFileReader::New();
                          {
                            auto sorter = vorn::DICOMITKSeriesGDCMReader::CreateDefaultSorter();
                            reader->SetResolveMosaic(settings.splitMosaic);
                            reader->AddSortingElement(sorter, false);
                          }
                          reader->SetInputFiles(files);
                          // An analysis that throws a standard or ITK exception is logged but does
                          // not end the run; LoadImages is still called, and the loop below takes
                          // whatever outputs the reader then has.
                          try
                          {
                            reader->AnalyzeInputFiles();
                          }
                          catch (const itk::ExceptionObject &e)
                          {
                            VORN_ERROR << "Failed to analyze data. " << e.what();
                          }
                          catch (const std::exception &e)
                          {
                            VORN_ERROR << "Std Exception " << e.what();
                          }
                          reader->LoadImages();

                          for (std::size_t i = 0; i < reader->GetNumberOfOutputs(); ++i)
                          {
                            vorn::Image::Pointer image = reader->GetOutput(i).GetVornImage();
                            if (image.IsNull())
                              continue; // the reader has logged why it could not load this series
                            // Without series or study description: the name the reader composed, if any.
                            std::string importName;
                            image->GetPropertyList()->GetStringProperty("diffusion.dicom.importname", importName);
                            // series.image and image point to the same object, so the identity
                            // properties set after this line also reach the stored entry.
                            ImportedSeries series{image, reader->GetOutputName(i, importName)};
                            for (const auto &[key, value] : reader->GetIdentityProperties(i))
                              image->GetPropertyList()->SetStringProperty(key, value);
                            if (settings.mergeDuplicates)
                              vorn::DiffusionPropertyHelper::AverageRedundantGradients(image, settings.mergeRadius);
                            imported.push_back(std::move(series));
                          }
                          // Reports the second half of the steps in one go, since loading is not
                          // tracked per folder.
                          advance(static_cast<unsigned int>(settings.folders.size()));
                        });

    vorn::DataNode::Pointer lastNode;
    for (const ImportedSeries &series : imported)
    {
      auto node = vorn::DataNode::New();
      node->SetData(series.image);
      node->SetName(series.name);
      this->GetDataStorage()->Add(node);
      lastNode = node;
    }

    this->Status("Timing information");
    clock.Report(std::cout);

    auto *rendering = vorn::RenderingManager::GetInstance().GetPointer();
    // The views are fitted to the last series added: after three imports, to the geometry of the
    // third. lastNode stays null when no series could be loaded, and then the windows are only
    // redrawn.
    if (!m_OutputFolderNameSet && lastNode.IsNotNull() && lastNode->GetData() != nullptr)
      rendering->InitializeViews(
        lastNode->GetData()->GetTimeGeometry(), vorn::RenderingManager::REQUEST_UPDATE_ALL, true);
    rendering->RequestUpdateAll(vorn::RenderingManager::REQUEST_UPDATE_ALL);
    return true;
  }
  catch (const itk::ExceptionObject &e)
  {
    // itk::ExceptionObject derives from std::exception, so this handler has to stand before the
    // next one, or the file, line and location would not be reported.
    finishProgress();
    this->Error(QString::fromUtf8(e.GetNameOfClass()) + "\n" + QString::fromUtf8(e.GetFile()) + "\n" +
                QString::number(e.GetLine()) + "\n" + QString::fromUtf8(e.GetLocation()) + "\n" +
                QString::fromUtf8(e.what()) + "\n" + QString::fromUtf8(e.GetDescription()));
  }
  catch (const std::exception &e)
  {
    finishProgress();
    this->Error(QString("DICOM import failed: ") + QString::fromUtf8(e.what()));
  }
  catch (...)
  {
    // Takes whatever is not a std::exception. The function runs from a Qt slot, and exceptions
    // must not travel on through Qt's event loop.
    finishProgress();
    this->Error("DICOM import failed: unknown error");
  }
  return false;
}
