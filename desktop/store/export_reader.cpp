#include "desktop/store/export_reader.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "desktop/store/message_queries.h"
#include "platform/file_time.h"
#include "platform/wide_text.h"

namespace desktop_store {

bool ExportReader::ReadAhead() {
  std::u16string error;
  if (!ReadBatch(ahead_, error)) {
    db_.RecordError(error);
    return false;
  }
  read_ahead_ = true;
  return true;
}

bool ExportReader::NextBatch(korr::CSqliteVector& batch, std::u16string& error) {
  if (!read_ahead_) return ReadBatch(batch, error);
  batch = ahead_;
  ahead_.Clear();
  read_ahead_ = false;
  return true;
}

bool ExportReader::ReadBatch(korr::CSqliteVector& batch, std::u16string& error) {
  batch.Clear();
  const size_t end = std::min(ids_.size(), next_ + std::max<size_t>(1, batch_size_));
  if (next_ == end) return true;
  std::string sql = "select * from SMSMsg where MsgID in (";
  for (size_t i = next_; i < end; ++i) {
    if (i > next_) sql += ',';
    sql += std::to_string(ids_[i]);
  }
  sql += ')';
  korr::SqliteStatement statement(db_, sql);
  const auto fail = [&] {
    error = db_.LastError();
    return false;
  };
  if (!statement.ok()) return fail();
  // A row keeps the low 32 bits of an integer only; the full id is read beside it, so
  // that ids beyond 32 bits find their rows.
  int id_column = -1;
  for (int i = 0; i < sqlite3_column_count(statement.get()); ++i) {
    if (korr::LowerAscii(static_cast<const char16_t*>(sqlite3_column_name16(statement.get(), i))) == u"msgid") {
      id_column = i;
      break;
    }
  }
  std::shared_ptr<const korr::CSqliteColumns> columns;
  std::unordered_map<int64_t, std::shared_ptr<korr::CSqliteMap>> found;
  found.reserve(end - next_);
  int rc;
  while ((rc = statement.Step()) == 1) found.emplace(statement.Int(id_column), statement.Row(columns));
  if (rc != 0) return fail();
  for (; next_ < end; ++next_) {
    const auto row = found.find(ids_[next_]);
    if (row == found.end()) {
      error = kMessageNoLongerStored;
      return false;
    }
    batch.AddRow(row->second);
  }
  return true;
}

namespace {

// The statements of the direct path walk forward through the ids, as an export's ids
// mostly follow one another: a message next to the last one read, or a few rows on,
// is stepped to instead of looked up again.
constexpr int64_t kStepLimit = 32;

// The message's columns: the id, the texts, the numbers.
constexpr const char kMessageSql[] =
    "select MsgID, MsgClass, Folder, Sender, SendAddress, Subject, LWMTime, HWMTime, LWDTime, HWDTime, MsgFlag "
    "from SMSMsg where MsgID >= ? order by MsgID";
constexpr int kFirstText = 1, kFirstNumber = 6, kMessageColumns = 11;
// The recipients of each message in row id order, the order of the one-message query.
constexpr const char kRecipientSql[] =
    "select MsgID, RecName, RecAddress from MsgRec where MsgID >= ? order by MsgID, MsgRecID";

bool IsTextOrNull(int type) { return type == SQLITE_TEXT || type == SQLITE_NULL; }

// Each column is asked of the statement once, as every such call takes the connection's
// lock; its value is then read without it, on this connection's thread.
void ColumnValues(sqlite3_stmt* statement, int count, sqlite3_value** values) {
  for (int i = 0; i < count; ++i) values[i] = sqlite3_column_value(statement, i);
}

std::string_view TextOf(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return text ? std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(value))) : std::string_view();
}

// Where a recipient's MsgID lies against the message id |id| in the index's order, as
// the engine compares them: numbers by value (an integer exactly, a float against an
// integer without rounding either), texts and blobs after every number (NULLs are not
// selected). Negative: before |id|; 0: at it; positive: after it.
int CompareKey(sqlite3_value* key, int64_t id) {
  switch (sqlite3_value_type(key)) {
    case SQLITE_INTEGER: {
      const int64_t k = sqlite3_value_int64(key);
      return k < id ? -1 : k > id ? 1 : 0;
    }
    case SQLITE_FLOAT: {
      const double r = sqlite3_value_double(key);
      if (std::isnan(r)) return -1;  // the engine stores no NaN; it reads back as NULL
      if (r < -9223372036854775808.0) return -1;
      if (r >= 9223372036854775808.0) return 1;
      const auto whole = static_cast<int64_t>(r);
      if (whole != id) return whole < id ? -1 : 1;
      const double fraction = r - static_cast<double>(whole);
      return fraction < 0 ? -1 : fraction > 0 ? 1 : 0;
    }
    default:
      return 1;
  }
}

// Whether |key| lies before |id| or at it, within |limit| ids of it.
bool AtOrShortlyBefore(sqlite3_value* key, int64_t id, int64_t limit) {
  if (CompareKey(key, id) > 0) return false;
  const double distance = sqlite3_value_type(key) == SQLITE_INTEGER
                              ? static_cast<double>(static_cast<uint64_t>(id) -
                                                    static_cast<uint64_t>(sqlite3_value_int64(key)))
                              : static_cast<double>(id) - sqlite3_value_double(key);
  return distance <= static_cast<double>(limit);
}

// A row as the batches' rows give it (ReadMessageRow), its texts kept in |row|.
void MessageFromMap(const korr::CSqliteMap& map, Utf8Row& row) {
  const formats::SmsMessage m = ReadMessageRow(map);
  const std::u16string* texts[] = {&m.MsgClass, &m.Folder, &m.Sender, &m.SendAddress, &m.Subject};
  for (int i = 0; i < 5; ++i) row.owned[i] = platform::Utf16ToUtf8(*texts[i]);
  row.message = {row.owned[0], row.owned[1], row.owned[2], row.owned[3], row.owned[4],
                 platform::JoinFileTime(m.LWMTime, m.HWMTime), platform::JoinFileTime(m.LWDTime, m.HWDTime),
                 m.MsgFlag};
}

// On the bare connection: the question records nothing.
bool HasIndexedPlan(korr::CSqliteDatabase& db, const char* sql) {
  korr::SqliteStatement plan(db.handle(), std::string("explain query plan ") + sql);
  if (!plan.ok()) return false;
  bool indexed = true;
  while (plan.Step() == 1) {
    const auto* detail = reinterpret_cast<const char*>(sqlite3_column_text(plan.get(), 3));
    const std::string_view d = detail ? detail : "";
    if (d.find("SEARCH") == std::string_view::npos || d.find("TEMP B-TREE") != std::string_view::npos) {
      indexed = false;
    }
  }
  return indexed;
}

}  // namespace

ExportReader::~ExportReader() { EndRead(); }

bool ExportReader::ReadsRecipientsByIndex(korr::CSqliteDatabase& db) {
  return HasIndexedPlan(db, kRecipientSql) && HasIndexedPlan(db, kMessageSql);
}

void ExportReader::EndRead() {
  message_statement_.Reset();
  recipient_statement_.Reset();
  message_on_row_ = recipient_on_row_ = false;
  in_read_ = false;
}

bool ExportReader::Step(korr::SqliteStatement& statement, bool& on_row) {
  const int rc = statement.Step();
  on_row = rc == 1;
  return rc >= 0;
}

bool ExportReader::NextUtf8(Utf8Row& row, bool& end, std::u16string& error) {
  end = false;
  // The previous message's views are done with.
  if (in_read_ && read_left_ == 0) EndRead();
  // The statements have recorded the engine's text.
  const auto fail = [&] {
    error = db_.LastError();
    EndRead();
    return false;
  };
  if (read_ahead_ && ahead_used_ < ahead_.size()) {
    const korr::CSqliteMap& map = ahead_[ahead_used_++];
    MessageFromMap(map, row);
    last_msg_id_ = map.GetInt64(u"msgid");
  } else {
    if (read_ahead_) {
      ahead_.Clear();
      read_ahead_ = false;
    }
    if (next_ == ids_.size()) {
      EndRead();
      end = true;
      return true;
    }
    if (!in_read_) {
      in_read_ = true;
      read_left_ = std::max<size_t>(1, batch_size_);
    }
    --read_left_;
    if (!message_statement_.ok() && !message_statement_.Prepare(db_, kMessageSql)) return fail();
    korr::SqliteStatement& s = message_statement_;
    const int64_t id = ids_[next_];
    const auto at = [&s] { return s.Int(0); };
    if (message_on_row_ && at() < id && id - at() <= kStepLimit) {
      while (message_on_row_ && at() < id) {
        if (!Step(s, message_on_row_)) return fail();
      }
    } else if (!(message_on_row_ && at() == id)) {
      s.Reset();
      s.BindInt(1, id);
      if (!Step(s, message_on_row_)) return fail();
    }
    if (!message_on_row_ || at() != id) {
      error = kMessageNoLongerStored;
      EndRead();
      return false;
    }
    // The row's id is the one asked for.
    last_msg_id_ = ids_[next_++];
    sqlite3_value* v[kMessageColumns];
    ColumnValues(s.get(), kMessageColumns, v);
    bool plain = true;
    for (int i = kFirstText; plain && i < kMessageColumns; ++i) {
      const int type = sqlite3_value_type(v[i]);
      plain = i < kFirstNumber ? IsTextOrNull(type) : type == SQLITE_INTEGER || type == SQLITE_NULL;
    }
    if (plain) {
      const auto low = [&v](int column) { return static_cast<uint32_t>(sqlite3_value_int64(v[column])); };
      row.message = {TextOf(v[1]), TextOf(v[2]), TextOf(v[3]), TextOf(v[4]), TextOf(v[5]),
                     platform::JoinFileTime(low(6), low(7)), platform::JoinFileTime(low(8), low(9)), low(10)};
    } else {
      // Numbers in text columns, texts in number columns: the rows' own conversions.
      MessageFromMap(*s.Row(message_columns_), row);
    }
  }
  return true;
}

bool ExportReader::RecipientsUtf8(Utf8Row& row, std::u16string& error) {
  const int64_t msg_id = last_msg_id_;
  const auto fail = [&] {
    error = u"get msg rcps error, " + db_.LastError();
    EndRead();
    return false;
  };
  if (!recipient_statement_.ok() && !recipient_statement_.Prepare(db_, kRecipientSql)) return fail();
  korr::SqliteStatement& s = recipient_statement_;
  const auto key = [&s, msg_id] { return CompareKey(s.Value(0), msg_id); };
  // On a row at or before the message, near enough: step; otherwise look it up.
  if (!(recipient_on_row_ && AtOrShortlyBefore(s.Value(0), msg_id, kStepLimit))) {
    s.Reset();
    s.BindInt(1, msg_id);
    if (!Step(s, recipient_on_row_)) return fail();
  }
  while (recipient_on_row_ && key() < 0) {
    if (!Step(s, recipient_on_row_)) return fail();
  }
  // The texts are copied one after the other, and the views made once all are there.
  row.recipient_bytes.clear();
  std::vector<size_t>& ends = recipient_ends_;
  ends.clear();
  while (recipient_on_row_) {
    sqlite3_value* v[3];
    ColumnValues(s.get(), 3, v);
    if (CompareKey(v[0], msg_id) != 0) break;  // the next message's, kept for it
    if (IsTextOrNull(sqlite3_value_type(v[1])) && IsTextOrNull(sqlite3_value_type(v[2]))) {
      row.recipient_bytes.append(TextOf(v[1]));
      ends.push_back(row.recipient_bytes.size());
      row.recipient_bytes.append(TextOf(v[2]));
    } else {
      const formats::SmsRecipient r = ReadRecipientRow(*s.Row(recipient_columns_));
      row.recipient_bytes.append(platform::Utf16ToUtf8(r.RecName));
      ends.push_back(row.recipient_bytes.size());
      row.recipient_bytes.append(platform::Utf16ToUtf8(r.RecAddress));
    }
    ends.push_back(row.recipient_bytes.size());
    if (!Step(s, recipient_on_row_)) return fail();
  }
  row.recipients.clear();
  const std::string_view bytes = row.recipient_bytes;
  for (size_t i = 0, at = 0; i < ends.size(); i += 2) {
    row.recipients.push_back({bytes.substr(at, ends[i] - at), bytes.substr(ends[i], ends[i + 1] - ends[i])});
    at = ends[i + 1];
  }
  return true;
}

}  // namespace desktop_store
