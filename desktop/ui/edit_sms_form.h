// The message dialog: one message's sender, recipients and time, and its text to
// change. Storing the changed text is the caller's part.
#pragma once

#include <QDialog>
#include <QString>

#include "desktop/store/sqlite_database.h"
#include "formats/sms_message.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace desktop_ui {

inline constexpr int kIdEditSmsDialog = 226;
inline constexpr int kIdSenderText = 1015;
inline constexpr int kIdRecipientsText = 1016;
inline constexpr int kIdTimeText = 1017;
inline constexpr int kIdMessageEdit = 1018;
inline constexpr int kIdSaveButton = 1019;
inline constexpr int kIdCancelButton = 1020;

class CEditSMSForm final : public QDialog {
  Q_OBJECT

 public:
  // Reads |message|'s recipients from |db| at once.
  CEditSMSForm(korr::CSqliteDatabase& db, const formats::SmsMessage& message, QWidget* parent = nullptr);

  const formats::SmsMessage& Message() const { return message_; }
  // The text read at "Save"; meaningful only when the dialog was accepted.
  const std::u16string& EditedText() const { return edited_; }

  QLabel* SenderText() const { return sender_; }
  // Every recipient, however many: read-only, wrapped, scrolling when they need more
  // than its two lines.
  QPlainTextEdit* RecipientsText() const { return recipients_; }
  QLabel* TimeText() const { return time_; }
  QPlainTextEdit* MessageEdit() const { return text_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  void Save();

  formats::SmsMessage message_;
  std::u16string edited_;
  QLabel* sender_ = nullptr;
  QPlainTextEdit* recipients_ = nullptr;
  QLabel* time_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace desktop_ui
