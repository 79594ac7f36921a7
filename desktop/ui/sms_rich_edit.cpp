/*
 * Builds the message pane's read-only transcript by appending at the end of the document. Each
 * message gets a coloured header, then the parts marked to come first, the indented text, the
 * remaining parts and a blank line. Parts are inserted as anchored images, plus an anchored text
 * line for non-pictures, whose link is "part:" followed by the part's index. PartAt reads that
 * link back from the block under a point, so a left double-click emits PartActivated. Keyword
 * marking merges a background into each hit, and a right press becomes a signal instead of a
 * selection change.
 */
#include "desktop/ui/sms_rich_edit.h"

#include <QContextMenuEvent>
#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include "formats/address_lines.h"
#include "formats/time_text.h"

namespace desktop_ui {
namespace {

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// Each part's pieces carry this link, so that a point finds its part.
constexpr char kPartLink[] = "part:";
constexpr int kPartIconSize = 16;
const QColor kPartLineColour{64, 64, 64};

}  // namespace

CSMSRichEdit::CSMSRichEdit(QWidget* parent) : QTextEdit(parent) {
  setObjectName(QStringLiteral("viewer"));
  setReadOnly(true);
  // Nothing to undo in a transcript; keeping the steps would only cost memory.
  setUndoRedoEnabled(false);
  setAcceptRichText(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFrameShape(QFrame::StyledPanel);
}

// Converts points to pixels at the widget's logical horizontal DPI; 10 points at 96 dpi is about
// 13.3 pixels.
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
  // CRLF is replaced before lone CR, so "a\r\nb\rc" becomes "a\nb\nc" and a CRLF never yields two
  // breaks.
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  cursor.insertText(lines, chars);
}

void CSMSRichEdit::AppendPart(const TranscriptPart& part) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  QTextBlockFormat block;
  // Parts use the same indent as the message text.
  block.setLeftMargin(IndentPixels());
  cursor.setBlockFormat(block);
  const QString link = QLatin1String(kPartLink) + QString::number(part.index);
  QTextImageFormat image;
  // The image is fetched by this name and carries the part's link, so PartAt can find it; the
  // part's text becomes its tooltip.
  image.setName(part.url);
  image.setAnchor(true);
  image.setAnchorHref(link);
  image.setToolTip(part.text);
  if (part.picture) {
    image.setWidth(part.size.width());
    image.setHeight(part.size.height());
  } else {
    // A non-picture part shows a 16-pixel icon centred on its text line.
    image.setWidth(kPartIconSize);
    image.setHeight(kPartIconSize);
    image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
  }
  cursor.insertImage(image);
  QTextCharFormat chars;
  chars.setFontPointSize(kPointSize);
  chars.setForeground(kPartLineColour);
  if (!part.picture) {
    chars.setAnchor(true);
    chars.setAnchorHref(link);
    cursor.insertText(QStringLiteral(" ") + part.text, chars);
    // A fresh format means the closing line break carries no link and no part colour.
    chars = QTextCharFormat();
    chars.setFontPointSize(kPointSize);
  }
  // The break ends the part's paragraph, so the next append starts a new block with its own
  // indent.
  cursor.insertText(QStringLiteral("\n"), chars);
}

int CSMSRichEdit::PartAt(const QPoint& pos) const {
  // The point in document coordinates, since blockBoundingRect is measured there and pos is in the
  // viewport's.
  const QPointF at(pos.x() + horizontalScrollBar()->value(), pos.y() + verticalScrollBar()->value());
  const QTextBlock block = cursorForPosition(pos).block();
  // cursorForPosition finds the nearest block even far from the point; the rectangle test rejects
  // points outside it.
  if (!block.isValid() || !document()->documentLayout()->blockBoundingRect(block).contains(at)) return -1;
  // Any point inside a block's rectangle, even blank space right of the text, yields the first
  // part link found among its fragments.
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QString link = it.fragment().charFormat().anchorHref();
    if (link.startsWith(QLatin1String(kPartLink))) {
      bool ok = false;
      // sizeof counts the terminator, so this skips the 5-character prefix: "part:12" gives 12.
      const int index = link.mid(static_cast<int>(sizeof kPartLink) - 1).toInt(&ok);
      if (ok) return index;
    }
  }
  return -1;
}

void CSMSRichEdit::AppendTranscriptMessage(const formats::SmsMessage& message, desktop_model::TranscriptStyle style,
                                           const QString& recipients, const std::vector<TranscriptPart>& parts) {
  const QString sender = Q(formats::SenderLine(message));
  const QString time = Q(formats::TimeText(message.LWDTime, message.HWDTime));
  if (style == desktop_model::TranscriptStyle::kConversation) {
    // Conversation style puts sender and time on one line, in the sent colour when the folder name
    // starts with the sent folder.
    const bool sent = std::u16string_view(message.Folder).starts_with(formats::kSentFolder);
    Append(sender + QLatin1Char(' ') + time + QStringLiteral("\r\n"), sent ? kSentHeaderColour : kHeaderColour, 0);
  } else {
    // Detailed style uses three labelled lines, and only it shows the recipients.
    Append(QStringLiteral("Sender:") + sender + QStringLiteral("\r\n") + QStringLiteral("Recipients:") + recipients +
               QStringLiteral("\r\n") + QStringLiteral("Time:") + time + QStringLiteral("\r\n"),
           kHeaderColour, 0);
  }
  if (parts.empty()) {
    // With no parts, the text is followed directly by the blank separator line.
    Append(Q(message.Subject) + QStringLiteral("\r\n\r\n"), kTextColour, IndentPixels());
    return;
  }
  // Two passes keep each group in the vector's order.
  for (const TranscriptPart& part : parts) {
    if (part.before_text) AppendPart(part);
  }
  // A message of pictures alone has no text line.
  if (!message.Subject.empty()) Append(Q(message.Subject) + QStringLiteral("\r\n"), kTextColour, IndentPixels());
  for (const TranscriptPart& part : parts) {
    if (!part.before_text) AppendPart(part);
  }
  // An unindented empty line separates one message from the next.
  Append(QStringLiteral("\r\n"), kTextColour, 0);
}

void CSMSRichEdit::HighlightKeyword(const QString& keyword) {
  if (keyword.isEmpty()) return;
  QTextCharFormat mark;
  mark.setBackground(kMarkColour);
  // The document's search folds case for every script, one UTF-16 unit to one, so a
  // hit is always exactly as long as the keyword.
  QTextCursor hit(document());
  while (true) {
    // Each search starts after the previous hit's selection, so hits never overlap and the loop
    // ends when find returns a null cursor.
    hit = document()->find(keyword, hit);
    if (hit.isNull()) return;
    hit.mergeCharFormat(mark);
  }
}

void CSMSRichEdit::mousePressEvent(QMouseEvent* event) {
  // The right button keeps the selection as it is, so that "Copy" copies it.
  if (event->button() == Qt::RightButton) {
    // Returning without the base handler leaves the cursor and the selection where they were.
    event->accept();
    emit RightButtonDown(event->position().toPoint());
    return;
  }
  QTextEdit::mousePressEvent(event);
}

void CSMSRichEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Only left double-clicks over a part are taken; the rest fall through to the default word
    // selection.
    if (const int part = PartAt(event->position().toPoint()); part >= 0) {
      event->accept();
      emit PartActivated(part);
      return;
    }
  }
  QTextEdit::mouseDoubleClickEvent(event);
}

void CSMSRichEdit::contextMenuEvent(QContextMenuEvent* event) {
  // The pane's menu came up with the button press already.
  event->accept();
}

}  // namespace desktop_ui
