// The message pane's transcript: the current page as read-only rich text, headers in
// colour, message texts indented, every hit of the search keyword marked.
#pragma once

#include <QColor>
#include <QString>
#include <QSize>
#include <QTextEdit>
#include <vector>

#include "desktop/model/message_page.h"
#include "formats/sms_message.h"

namespace desktop_ui {

// The viewer's control id and its context menu's resource and command ids.
inline constexpr int kIdViewer = 1007;
inline constexpr int kIdViewerMenu = 224;
inline constexpr int kCmdCopy = 32779;
inline constexpr int kCmdSelectAll = 32781;

// A part of a message shown beside its text: a picture of |size| whose image the
// document asks for as |url| (lazily, as it comes into view), or one line with the
// icon |url| and |text|. |index| is the pane's number for the part.
struct TranscriptPart {
  int index = 0;
  bool picture = false;
  QString url;
  QSize size;
  QString text;
  bool before_text = false;  // comes before the message text in the message
};

class CSMSRichEdit final : public QTextEdit {
  Q_OBJECT

 public:
  static constexpr int kPointSize = 10;
  // Message texts start this far in, whatever the screen.
  static constexpr int kIndentPoints = 10;
  static inline const QColor kSentHeaderColour{0, 128, 64};
  static inline const QColor kHeaderColour{0, 0, 255};
  static inline const QColor kTextColour{0, 0, 0};
  static inline const QColor kMarkColour{255, 255, 0};

  explicit CSMSRichEdit(QWidget* parent = nullptr);

  // Appends |message| at the end in |style|; |recipients| is its recipients line,
  // which only the detailed style shows. Its |parts| go before and after the text as
  // each says, indented as the text is.
  void AppendTranscriptMessage(const formats::SmsMessage& message, desktop_model::TranscriptStyle style,
                               const QString& recipients, const std::vector<TranscriptPart>& parts = {});
  // The index of the part shown at |pos| (the viewport's coordinates); -1 for none.
  int PartAt(const QPoint& pos) const;
  // Gives every hit of |keyword|, ignoring letter case, a yellow background.
  void HighlightKeyword(const QString& keyword);
  // The paragraph start indent of message texts in the document's pixels.
  qreal IndentPixels() const;

 signals:
  // The right button went down over the viewer at |pos| (the viewport's coordinates);
  // the pane shows the menu.
  void RightButtonDown(const QPoint& pos);
  // A part was double-clicked.
  void PartActivated(int index);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Append(const QString& text, const QColor& colour, qreal indent);
  void AppendPart(const TranscriptPart& part);
};

}  // namespace desktop_ui
