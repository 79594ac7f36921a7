#include "desktop/ui/sms_rich_edit.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include "formats/address_lines.h"
#include "formats/time_text.h"

namespace desktop_ui {
namespace {

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

}  // namespace

CSMSRichEdit::CSMSRichEdit(QWidget* parent) : QTextEdit(parent) {
  setObjectName(QStringLiteral("viewer"));
  setReadOnly(true);
  setAcceptRichText(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFrameShape(QFrame::StyledPanel);
}

qreal CSMSRichEdit::IndentPixels() const { return kIndentPoints * logicalDpiX() / 72.0; }

void CSMSRichEdit::Append(const QString& text, const QColor& colour, qreal indent) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  QTextBlockFormat block;
  block.setLeftMargin(indent);
  QTextCharFormat chars;
  chars.setFontPointSize(kPointSize);
  chars.setFontWeight(QFont::Normal);
  chars.setFontItalic(false);
  chars.setFontUnderline(false);
  chars.setForeground(colour);
  // Every part ends with a line break, so the end is always a fresh paragraph whose
  // indent belongs to the part that starts there.
  cursor.setBlockFormat(block);
  cursor.setCharFormat(chars);
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  cursor.insertText(lines, chars);
}

void CSMSRichEdit::AppendTranscriptMessage(const formats::SmsMessage& message, desktop_model::TranscriptStyle style,
                                           const QString& recipients) {
  const QString sender = Q(formats::SenderLine(message));
  const QString time = Q(formats::TimeText(message.LWDTime, message.HWDTime));
  if (style == desktop_model::TranscriptStyle::kConversation) {
    const bool sent = std::u16string_view(message.Folder).starts_with(formats::kSentFolder);
    Append(sender + QLatin1Char(' ') + time + QStringLiteral("\r\n"), sent ? kSentHeaderColour : kHeaderColour, 0);
  } else {
    Append(QStringLiteral("Sender:") + sender + QStringLiteral("\r\n") + QStringLiteral("Recipients:") + recipients +
               QStringLiteral("\r\n") + QStringLiteral("Time:") + time + QStringLiteral("\r\n"),
           kHeaderColour, 0);
  }
  Append(Q(message.Subject) + QStringLiteral("\r\n\r\n"), kTextColour, IndentPixels());
}

void CSMSRichEdit::HighlightKeyword(const QString& keyword) {
  if (keyword.isEmpty()) return;
  QTextCharFormat mark;
  mark.setBackground(kMarkColour);
  // The document's search folds case for every script, one UTF-16 unit to one, so a
  // hit is always exactly as long as the keyword.
  QTextCursor hit(document());
  while (true) {
    hit = document()->find(keyword, hit);
    if (hit.isNull()) return;
    hit.mergeCharFormat(mark);
  }
}

void CSMSRichEdit::mousePressEvent(QMouseEvent* event) {
  // The right button keeps the selection as it is, so that "Copy" copies it.
  if (event->button() == Qt::RightButton) {
    event->accept();
    emit RightButtonDown();
    return;
  }
  QTextEdit::mousePressEvent(event);
}

void CSMSRichEdit::contextMenuEvent(QContextMenuEvent* event) {
  // The pane's menu came up with the button press already.
  event->accept();
}

}  // namespace desktop_ui
