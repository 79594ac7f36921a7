#include "desktop/ui/edit_sms_form.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "desktop/store/message_queries.h"
#include "formats/address_lines.h"
#include "formats/time_text.h"
#include "platform/wait_budget.h"

namespace desktop_ui {
namespace {

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// Dialog units of the layout below, turned into pixels from the dialog font's
// average character size.
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    base_x_ = (metrics.horizontalAdvance(sample) / 26 + 1) / 2;
    base_y_ = metrics.height();
  }
  QRect Rect(int x, int y, int w, int h) const { return {X(x), Y(y), X(w), Y(h)}; }
  int X(int units) const { return units * base_x_ / 4; }
  int Y(int units) const { return units * base_y_ / 8; }

 private:
  int base_x_ = 6, base_y_ = 13;
};

}  // namespace

CEditSMSForm::CEditSMSForm(korr::CSqliteDatabase& db, const formats::SmsMessage& message, QWidget* parent)
    : QDialog(parent), message_(message) {
  setObjectName(QStringLiteral("editSmsForm%1").arg(kIdEditSmsDialog));
  setWindowTitle(QStringLiteral("Quillbright Chatledger - Message"));
  // A close box and nothing else: the dialog has one size.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  QFont font = this->font();
  font.setPointSize(8);
  setFont(font);
  const DialogUnits du(font);

  const auto label = [this, &du](const QString& text, QRect rect) {
    auto* l = new QLabel(text, this);
    l->setGeometry(rect);
    return l;
  };
  label(QStringLiteral("Sender:"), du.Rect(21, 15, 30, 8));
  label(QStringLiteral("Recipients:"), du.Rect(21, 32, 36, 8));
  label(QStringLiteral("Time:"), du.Rect(21, 49, 18, 8));
  label(QStringLiteral("Content:"), du.Rect(21, 66, 28, 8));

  formats::RecipientList recipients;
  {
    const platform::WaitScope waits;
    desktop_store::LoadRecipients(db, message_.MsgID, recipients);
  }
  sender_ = label(Q(formats::SenderLine(message_)), du.Rect(51, 15, 136, 8));
  sender_->setObjectName(QStringLiteral("text%1").arg(kIdSenderText));
  // A group message names dozens of recipients; one line of a label showed the first
  // few. Two lines from the label's line down to above "Time:", the rest scrolls.
  recipients_ = new QPlainTextEdit(this);
  recipients_->setObjectName(QStringLiteral("text%1").arg(kIdRecipientsText));
  recipients_->setGeometry(du.Rect(62, 26, 116, 21));
  recipients_->setReadOnly(true);
  recipients_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  recipients_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  recipients_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  recipients_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  recipients_->setTabChangesFocus(true);
  recipients_->document()->setDocumentMargin(1);
  recipients_->setPlainText(Q(desktop_store::RecipientsLineOf(recipients)));
  time_ = label(Q(formats::TimeText(message_.LWDTime, message_.HWDTime)), du.Rect(44, 49, 136, 8));
  time_->setObjectName(QStringLiteral("text%1").arg(kIdTimeText));

  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("edit%1").arg(kIdMessageEdit));
  text_->setGeometry(du.Rect(57, 66, 119, 115));
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setTabChangesFocus(true);
  text_->setPlainText(Q(message_.Subject));

  save_ = new QPushButton(QStringLiteral("Save"), this);
  save_->setObjectName(QStringLiteral("button%1").arg(kIdSaveButton));
  save_->setGeometry(du.Rect(21, 191, 50, 14));
  // Enter belongs to the text, not to a default button.
  save_->setAutoDefault(false);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("button%1").arg(kIdCancelButton));
  cancel_->setGeometry(du.Rect(127, 191, 50, 14));
  cancel_->setAutoDefault(false);
  connect(save_, &QPushButton::clicked, this, &CEditSMSForm::Save);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  setFixedSize(du.X(193), du.Y(217));
}

void CEditSMSForm::Save() {
  QString text = text_->toPlainText();
  // The edit box keeps line breaks as single line feeds; a text stored with CR LF
  // must not count as changed for that alone.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (message_.Subject.find(u"\r\n") != std::u16string::npos) text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  edited_ = text.toStdU16String();
  if (edited_ == message_.Subject) {
    reject();
    return;
  }
  accept();
}

}  // namespace desktop_ui
