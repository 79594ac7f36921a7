/*
 * Reads the multimedia side of stored messages (parts, part data, message info and addresses) from
 * tables beside SMSMsg. Every public reader first calls ReadPartTablesPresent, and a store without
 * those tables reads as one with no parts: the call returns true with empty output. Part lists and
 * counts come from fixed statements joined to SMSMsg, so rows whose message is gone are left out.
 * Part bytes are streamed from MmsData through an incremental blob handle to a caller's sink. Each
 * reader returns false on the first failed prepare, bind or step.
 */
#include "desktop/store/message_parts.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

#include "desktop/store/part_tables.h"
#include "desktop/store/sqlite_statement.h"

namespace desktop_store {
namespace {

// The left join keeps a part whose MmsData row is missing, with a NULL Size, which LoadPartsOf
// then reads as a part without data.
constexpr char kPartsOf[] =
    "select p.Ord, p.Seq, p.Ct, p.Name, p.DataState, p.DataID, d.Size, p.Attributes from MmsPart p "
    "join SMSMsg m on m.MsgID = p.MsgID left join MmsData d on d.DataID = p.DataID where p.MsgID = ? order by p.Ord";
constexpr char kInfoOf[] =
    "select i.Attributes from MmsInfo i join SMSMsg m on m.MsgID = i.MsgID where i.MsgID = ?";
// Scans the parts of every message and groups them by MsgID; CountAttachments keeps only the ids
// it was asked about. The SMIL test ignores case and any parameters after ';', as
// IsPresentationType is matched here.
constexpr char kAttachmentCounts[] =
    "select p.MsgID, count(*) from MmsPart p join SMSMsg m on m.MsgID = p.MsgID join MmsData d on d.DataID = p.DataID "
    "where p.DataState = 1 and not (lower(coalesce(p.Ct, '')) = 'application/smil' or "
    "lower(coalesce(p.Ct, '')) like 'application/smil;%') group by p.MsgID";
// IsShownPart in the engine's words: kept data, or data that was lost, and no presentation.
constexpr char kShownPartCounts[] =
    "select p.MsgID, count(*) from MmsPart p left join MmsData d on d.DataID = p.DataID where p.MsgID in (%s) and "
    "(p.DataState = 2 or (p.DataState = 1 and d.DataID is not null)) and not (lower(coalesce(p.Ct, '')) = "
    "'application/smil' or lower(coalesce(p.Ct, '')) like 'application/smil;%%') group by p.MsgID order by p.MsgID";
constexpr char kAddressesOf[] = "select Attributes from MmsAddr where MsgID = ? order by Ord";

// Copies by the column's byte count, so a zero byte inside the text is kept; NULL reads as an
// empty text.
std::string TextColumn(const korr::SqliteStatement& statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), column));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement.get(), column))) : std::string();
}

formats::XmlAttributes AttributesColumn(const korr::SqliteStatement& statement, int column) {
  formats::XmlAttributes attributes;
  // A value another program broke reads as no attributes rather than failing the read.
  formats::DecodeAttributes(TextColumn(statement, column), attributes);
  return attributes;
}

// LoadParts inside its read transaction.
bool LoadPartsOf(korr::CSqliteDatabase& db, const std::vector<int64_t>& ids, std::vector<StoredPart>& out);

}  // namespace

// Unlike IsShownPart, an undecodable part is not an attachment: only decoded data counts.
bool IsAttachment(const StoredPart& part) {
  return part.state == formats::PartDataState::kDecoded && !formats::IsPresentationType(part.type);
}

bool IsShownPart(const StoredPart& part) {
  return part.state != formats::PartDataState::kNone && !formats::IsPresentationType(part.type);
}

// Yields (MsgID, count) pairs in ascending id order, and only for messages with at least one shown
// part, since the grouping produces no row for a count of zero.
bool CountShownParts(korr::CSqliteDatabase& db, const std::vector<int64_t>& ids,
                     std::vector<std::pair<int64_t, int64_t>>& counts) {
  counts.clear();
  bool present = false;
  if (!ReadPartTablesPresent(db, present)) return false;
  if (!present || ids.empty()) return true;
  std::vector<int64_t> sorted(ids);
  std::sort(sorted.begin(), sorted.end());
  // Duplicate ids are dropped so that each is bound once and no message is counted twice across
  // pieces.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  // A page's ids in one statement; longer lists in pieces that stay far below the
  // engine's limit on parameters. The text depends only on how many ids a piece has.
  constexpr size_t kPiece = 500;
  // For example, 1200 ids run as three statements with 500, 500 and 200 placeholders.
  for (size_t first = 0; first < sorted.size(); first += kPiece) {
    const size_t n = std::min(kPiece, sorted.size() - first);
    std::string marks;
    for (size_t i = 0; i < n; ++i) marks += i == 0 ? "?" : ",?";
    // The buffer holds the template, its terminator and the marks, which is more than the result:
    // "%s" becomes the marks and each "%%" shrinks to the one '%' that LIKE needs as its wildcard.
    // The resize then trims to the length snprintf reports.
    std::string sql(sizeof kShownPartCounts + marks.size(), '\0');
    sql.resize(static_cast<size_t>(std::snprintf(sql.data(), sql.size(), kShownPartCounts, marks.c_str())));
    korr::SqliteStatement statement(db, sql);
    if (!statement.ok()) return false;
    for (size_t i = 0; i < n; ++i) {
      if (!statement.BindInt(static_cast<int>(i) + 1, sorted[first + i])) return false;
    }
    int step = 0;
    while ((step = statement.Step()) == 1) counts.emplace_back(statement.Int(0), statement.Int(1));
    // Step gives 1 for a row, 0 at the end and a negative value on error.
    if (step != 0) return false;
  }
  return true;
}

// Appends to |out| without clearing it, one message after another in the order of |ids|, and each
// message's parts in Ord order.
bool LoadParts(korr::CSqliteDatabase& db, const std::vector<int64_t>& ids, std::vector<StoredPart>& out) {
  bool present = false;
  if (!ReadPartTablesPresent(db, present)) return false;
  if (!present || ids.empty()) return true;
  // All probes in one read transaction: outside one, each would take and give back the
  // file's lock and look for a journal on its own, which on a list of every message
  // costs far more than the probes.
  const bool own_transaction = sqlite3_get_autocommit(db.handle()) != 0;
  // Only a connection in autocommit mode gets a transaction of its own; inside a caller's
  // transaction the reads simply join it.
  if (own_transaction && !db.Execute("BEGIN")) return false;
  const bool loaded = LoadPartsOf(db, ids, out);
  // A failed COMMIT after a good load turns the result into failure; after a failed load the
  // result is false whatever ROLLBACK does.
  if (own_transaction && !db.Execute(loaded ? "COMMIT" : "ROLLBACK") && loaded) return false;
  return loaded;
}

namespace {

bool LoadPartsOf(korr::CSqliteDatabase& db, const std::vector<int64_t>& ids, std::vector<StoredPart>& out) {
  korr::SqliteStatement statement(db, kPartsOf);
  if (!statement.ok()) return false;
  for (const int64_t id : ids) {
    // The one prepared statement is rebound and reset for each id rather than prepared again.
    if (!statement.BindInt(1, id)) return false;
    int step = 0;
    while ((step = statement.Step()) == 1) {
      StoredPart& part = out.emplace_back();
      part.msg_id = id;
      part.ord = statement.Int(0);
      // Keeps a NULL Seq apart from a stored 0, since Int reads both as 0.
      part.has_seq = statement.Type(1) == SQLITE_INTEGER;
      part.seq = statement.Int(1);
      part.type = TextColumn(statement, 2);
      part.name = TextColumn(statement, 3);
      const int64_t state = statement.Int(4);
      // Any DataState other than 1 or 2, NULL included, is read as no data.
      part.state = state == 1   ? formats::PartDataState::kDecoded
                   : state == 2 ? formats::PartDataState::kUndecodable
                                : formats::PartDataState::kNone;
      part.data_id = statement.Int(5);
      part.size = statement.Int(6);
      // Data that went missing (another program's hand) is no data.
      if (part.state == formats::PartDataState::kDecoded && statement.Type(6) == SQLITE_NULL) {
        part.state = formats::PartDataState::kNone;
        part.data_id = 0;
      }
      part.attributes = AttributesColumn(statement, 7);
    }
    statement.Reset();
    if (step < 0) return false;
  }
  return true;
}

}  // namespace

// Hands the blob to |sink| in pieces of at most |piece| bytes (at least 1) and stops with false at
// the first read error or the first false from the sink.
bool ReadPartData(korr::CSqliteDatabase& db, int64_t data_id, const std::function<bool(std::string_view)>& sink,
                  size_t piece) {
  sqlite3_blob* blob = nullptr;
  if (sqlite3_blob_open(db.handle(), "main", "MmsData", "Bytes", data_id, 0, &blob) != SQLITE_OK) {
    // A failed open leaves the handle null, and closing a null handle does nothing.
    sqlite3_blob_close(blob);
    blob = nullptr;
    // A connection opened before another one made the part tables knows nothing of
    // them until a statement reads the schema again; opening a blob does not.
    bool present = false;
    if (!ReadPartTablesPresent(db, present)) return false;
    if (sqlite3_blob_open(db.handle(), "main", "MmsData", "Bytes", data_id, 0, &blob) != SQLITE_OK) {
      db.RecordError();
      sqlite3_blob_close(blob);
      return false;
    }
  }
  const int size = sqlite3_blob_bytes(blob);
  // For a 10-byte blob with |piece| 4, the buffer holds 4 bytes and the sink gets 4, 4 and then 2.
  // An empty blob gives an empty buffer, the loop never runs, and the call returns true without
  // calling the sink.
  std::string buffer(std::min<size_t>(std::max<size_t>(piece, 1), static_cast<size_t>(size)), '\0');
  bool ok = true;
  for (int at = 0; ok && at < size;) {
    const int n = std::min(static_cast<int>(buffer.size()), size - at);
    if (sqlite3_blob_read(blob, buffer.data(), n, at) != SQLITE_OK) {
      db.RecordError();
      ok = false;
    } else if (!sink(std::string_view(buffer.data(), static_cast<size_t>(n)))) {
      ok = false;
    }
    at += n;
  }
  sqlite3_blob_close(blob);
  return ok;
}

// A message without an MmsInfo row returns true with |found| false and both outputs empty; only
// the first info row is read.
bool LoadMmsElement(korr::CSqliteDatabase& db, int64_t msg_id, formats::XmlAttributes& attributes,
                    std::vector<formats::MmsAddress>& addresses, bool& found) {
  attributes.clear();
  addresses.clear();
  found = false;
  bool present = false;
  if (!ReadPartTablesPresent(db, present)) return false;
  if (!present) return true;
  korr::SqliteStatement info(db, kInfoOf);
  if (!info.ok() || !info.BindInt(1, msg_id)) return false;
  const int step = info.Step();
  if (step < 0) return false;
  if (step == 0) return true;
  found = true;
  attributes = AttributesColumn(info, 0);
  korr::SqliteStatement rows(db, kAddressesOf);
  if (!rows.ok() || !rows.BindInt(1, msg_id)) return false;
  int row = 0;
  while ((row = rows.Step()) == 1) addresses.push_back({AttributesColumn(rows, 0)});
  return row == 0;
}

// Appends one element for each id that has an info row and skips ids without one. Both statements
// are reset after each id, so the same two prepared statements serve the whole list.
bool LoadMmsElements(korr::CSqliteDatabase& db, const std::vector<int64_t>& ids, std::vector<StoredMmsElement>& out) {
  bool present = false;
  if (!ReadPartTablesPresent(db, present)) return false;
  if (!present || ids.empty()) return true;
  korr::SqliteStatement info(db, kInfoOf);
  korr::SqliteStatement rows(db, kAddressesOf);
  if (!info.ok() || !rows.ok()) return false;
  for (const int64_t id : ids) {
    if (!info.BindInt(1, id)) return false;
    const int step = info.Step();
    if (step < 0) return false;
    if (step == 0) {
      info.Reset();
      continue;
    }
    StoredMmsElement& element = out.emplace_back();
    element.msg_id = id;
    element.attributes = AttributesColumn(info, 0);
    info.Reset();
    if (!rows.BindInt(1, id)) return false;
    int row = 0;
    while ((row = rows.Step()) == 1) element.addresses.push_back({AttributesColumn(rows, 0)});
    rows.Reset();
    if (row < 0) return false;
  }
  return true;
}

// Sums the attachments of the given messages. The statement's counts are filtered by binary search
// in the sorted ids, so an id listed twice still counts once.
bool CountAttachments(korr::CSqliteDatabase& db, const std::vector<int64_t>& ids, int64_t& count) {
  count = 0;
  bool present = false;
  if (!ReadPartTablesPresent(db, present)) return false;
  if (!present || ids.empty()) return true;
  korr::SqliteStatement statement(db, kAttachmentCounts);
  if (!statement.ok()) return false;
  std::vector<int64_t> sorted(ids);
  std::sort(sorted.begin(), sorted.end());
  int step = 0;
  while ((step = statement.Step()) == 1) {
    if (std::binary_search(sorted.begin(), sorted.end(), statement.Int(0))) count += statement.Int(1);
  }
  return step == 0;
}

}  // namespace desktop_store
