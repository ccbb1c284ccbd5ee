/*
 * Draws plain label text on one line cut in the middle, and leaves rich text to QLabel. IsPlain
 * picks the path in the size hints, painting and tooltip alike. Shown computes the cut text afresh
 * from the current width, so nothing is cached and a resize needs no extra step.
 */
#include "QvornElidedText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

QString QvornElidedText::Elide(const QString &text, const QFontMetrics &metrics, int width)
{
  // A label narrower than its margins gives a negative width, which counts as 0 here.
  return metrics.elidedText(text, Qt::ElideMiddle, std::max(0, width));
}

QvornElidedLabel::QvornElidedLabel(QWidget *parent) : QLabel(parent) {}

QvornElidedLabel::QvornElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

bool QvornElidedLabel::IsPlain() const
{
  // AutoText is resolved by guessing from the content, so setting a new text can switch the label
  // between the two paths.
  return this->textFormat() == Qt::PlainText ||
         (this->textFormat() == Qt::AutoText && !Qt::mightBeRichText(this->text()));
}

QString QvornElidedLabel::Shown() const
{
  // One line: a name with line breaks shows them as blanks.
  QString line = this->text();
  line.replace('\n', ' ');
  return QvornElidedText::Elide(line, this->fontMetrics(), this->contentsRect().width() - 2 * this->margin());
}

bool QvornElidedLabel::IsElided() const
{
  // Both sides have their line breaks replaced, so a break alone does not count as a cut.
  return this->IsPlain() && this->Shown() != QString(this->text()).replace('\n', ' ');
}

QSize QvornElidedLabel::sizeHint() const
{
  const QSize hint = QLabel::sizeHint();
  // With an average character width of 7 pixels the cap is 24 * 7 = 168; shorter texts keep their
  // own smaller hint.
  const int cap = this->fontMetrics().averageCharWidth() * QvornElidedText::NameFieldCharacters;
  if (!this->IsPlain())
    return QSize(std::min(hint.width(), cap), hint.height());
  const QMargins margins = this->contentsMargins();
  // The height is built from one text line because QLabel's hint would also count line breaks and
  // wrapping.
  const int height = this->fontMetrics().height() + margins.top() + margins.bottom() + 2 * this->margin();
  return QSize(std::min(hint.width(), cap), height);
}

QSize QvornElidedLabel::minimumSizeHint() const
{
  // Room for a few characters and the ellipsis: a long name never widens the panel.
  const QSize hint = this->sizeHint();
  return QSize(std::min(hint.width(), this->fontMetrics().averageCharWidth() * 6), hint.height());
}

bool QvornElidedLabel::hasHeightForWidth() const
{
  return !this->IsPlain() && QLabel::hasHeightForWidth();
}

int QvornElidedLabel::heightForWidth(int width) const
{
  return this->IsPlain() ? this->sizeHint().height() : QLabel::heightForWidth(width);
}

void QvornElidedLabel::paintEvent(QPaintEvent *event)
{
  if (!this->IsPlain())
  {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  // QLabel::paintEvent is skipped for plain text, so the frame must be drawn here.
  this->drawFrame(&painter);
  const QRect area = this->contentsRect().adjusted(this->margin(), this->margin(), -this->margin(), -this->margin());
  const Qt::Alignment alignment =
    QStyle::visualAlignment(this->layoutDirection(), this->alignment()) & ~Qt::TextWordWrap;
  this->style()->drawItemText(
    &painter, area, static_cast<int>(alignment), this->palette(), this->isEnabled(), this->Shown(), this->foregroundRole());
}

bool QvornElidedLabel::event(QEvent *event)
{
  // The whole text as tooltip while it is cut; a tooltip set by hand wins.
  if (event->type() == QEvent::ToolTip && this->toolTip().isEmpty() && this->IsElided())
  {
    QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), this->text(), this);
    return true;
  }
  return QLabel::event(event);
}
