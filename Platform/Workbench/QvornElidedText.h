#ifndef QvornElidedText_h
#define QvornElidedText_h

#include <QLabel>
#include <QString>

class QFontMetrics;

/** Node names are free text of any length: where a panel shows one, it
 *  shows as much as fits with the middle left out ("tracts_of_th…sciculus",
 *  beginning and end tell names apart best), and the whole name in the
 *  tooltip. Panels keep the width their controls ask, not the names'. */
namespace QvornElidedText
{
  /** The text cut in the middle to fit the width (whole when it fits). */
  QString Elide(const QString &text, const QFontMetrics &metrics, int width);
  /** How wide a name field asks to be: about this many average characters. */
  constexpr int NameFieldCharacters = 24;
} // namespace QvornElidedText

/** A label for node names: plain text is drawn on one line, cut in the
 *  middle to the label's width, with the whole text as tooltip while cut;
 *  its size hints do not follow the text's length. Rich text (a coloured
 *  "mandatory") is drawn as QLabel draws it. text() is the whole text.
 *  Usable as a promoted widget in forms. */
class QvornElidedLabel : public QLabel
{
  Q_OBJECT

public:
  explicit QvornElidedLabel(QWidget *parent = nullptr);
  explicit QvornElidedLabel(const QString &text, QWidget *parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  /** Whether the text drawn now is cut. */
  bool IsElided() const;

protected:
  void paintEvent(QPaintEvent *event) override;
  bool event(QEvent *event) override;

private:
  bool IsPlain() const;
  QString Shown() const;
};

#endif
