/*
 * Turns page layout calls into text lines in one list, in call order. Folders handed out by
 * CreateFolder write to that same list, so their AddView lines appear between the layout's own. No
 * layout is built and no id is checked.
 */
#include "ambrelPageLayoutRecorder.h"

namespace
{
  QString Number(float ratio)
  {
    // Seven significant digits hide the float's rounding error: 0.3f widened to double is about
    // 0.3000000119, yet prints as "0.3".
    return QString::number(static_cast<double>(ratio), 'g', 7);
  }

  class FolderRecorder : public ambrel::IFolderLayout
  {
  public:
    // Keeps a reference to the recorder's list, so the folder must not be used after the recorder
    // is gone.
    FolderRecorder(QStringList &calls, const QString &id) : m_Calls(calls), m_Id(id) {}
    void AddView(const QString &viewId) override { m_Calls << "AddView(" + m_Id + ", " + viewId + ")"; }

  private:
    QStringList &m_Calls;
    QString m_Id;
  };
} // namespace

ambrel::SmartPointer<ambrel::IFolderLayout> ambrel::PageLayoutRecorder::CreateFolder(const QString &folderId,
                                                                                     int relationship,
                                                                                     float ratio,
                                                                                     const QString &refId)
{
  // Each arg call fills the lowest-numbered marker left, so the chain must follow the marker
  // order; the last call fills %3 and %4 together.
  calls << QString("CreateFolder(%1, %2, %3, %4)").arg(folderId).arg(relationship).arg(Number(ratio), refId);
  return std::make_shared<FolderRecorder>(calls, folderId);
}

QString ambrel::PageLayoutRecorder::GetEditorArea()
{
  calls << "GetEditorArea()";
  return EditorAreaId();
}

void ambrel::PageLayoutRecorder::AddStandaloneView(
  const QString &viewId, bool showTitle, int relationship, float ratio, const QString &refId)
{
  calls << QString("AddStandaloneView(%1, %2, %3, %4, %5)")
             .arg(viewId)
             .arg(showTitle ? 1 : 0)
             .arg(relationship)
             .arg(Number(ratio), refId);
}

void ambrel::PageLayoutRecorder::AddStandaloneViewPlaceholder(
  const QString &viewId, int relationship, float ratio, const QString &refId, bool showTitle)
{
  // Here showTitle comes last, whereas AddStandaloneView records it second; both follow their own
  // signatures.
  calls << QString("AddStandaloneViewPlaceholder(%1, %2, %3, %4, %5)")
             .arg(viewId)
             .arg(relationship)
             .arg(Number(ratio), refId)
             .arg(showTitle ? 1 : 0);
}

void ambrel::PageLayoutRecorder::AddView(
  const QString &viewId, int relationship, float ratio, const QString &refId, bool standalone)
{
  calls << QString("AddView(%1, %2, %3, %4, %5)")
             .arg(viewId)
             .arg(relationship)
             .arg(Number(ratio), refId)
             .arg(standalone ? 1 : 0);
}
