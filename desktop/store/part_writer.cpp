/*
 * Writes a multimedia message's info, addresses and parts into the part tables, and computes the
 * key that tells apart messages with parts. StoreMessageParts inserts the MmsInfo row first. It
 * then adds one MmsAddr row per address and one MmsPart row per part, each numbered by its
 * position. A decoded part's bytes go through StoreData, which reuses an MmsData row with the same
 * SHA-256 or fills a new one piece by piece from the content's reader. Any failed step returns at
 * once, with the engine's text in the error.
 */
#include "desktop/store/part_writer.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <utility>
#include <vector>

#include "desktop/store/message_binding.h"
#include "formats/crypto.h"
#include "formats/part_files.h"
#include "platform/wide_text.h"

namespace desktop_store {
namespace {

constexpr char kInsertInfo[] = "insert into MmsInfo(MsgID, PartsKey, Attributes) values(?, ?, ?)";
constexpr char kInsertAddr[] =
    "insert into MmsAddr(MsgID, Ord, Address, Type, Charset, Attributes) values(?, ?, ?, ?, ?, ?)";
constexpr char kInsertPart[] =
    "insert into MmsPart(MsgID, Ord, Seq, Ct, Name, DataState, DataID, Attributes) values(?, ?, ?, ?, ?, ?, ?, ?)";
constexpr char kFindData[] = "select DataID from MmsData where Sha256 = ?";
// zeroblob reserves the full size up front, because incremental blob writes can change a blob's
// bytes but never grow it.
constexpr char kInsertData[] = "insert into MmsData(Sha256, Size, Bytes) values(?, ?, zeroblob(?))";

// Data goes from the spool into the store this much at a time.
constexpr size_t kCopyBytes = 256 << 10;

// A view of the digest's raw bytes in place, valid only while the digest lives.
std::string_view DigestBytes(const formats::Sha256Digest& digest) {
  return std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// A decimal integer attribute, NULL when it is none.
korr::CSqliteParam IntegerOrNull(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only a whole number that fits int64 gives a value: "12" gives 12, while "", "12a", " 12" and a
  // number past int64 all give NULL.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return korr::MakeNull();
  return korr::MakeInt64(value);
}

void AddField(formats::Sha256& hash, std::string_view field) {
  hash.Update(field);
  // The NUL after each field keeps neighbours apart, so the fields "ab","c" and "a","bc" feed the
  // hash different bytes.
  hash.Update(std::string_view("\0", 1));
}

// The data's row: the one holding the same bytes, or a new one filled from the spool.
bool StoreData(StatementRunner& runner, const formats::MmsContent& content, const formats::PartData& data,
               int64_t& data_id, std::u16string& error) {
  korr::CSqliteDatabase& db = runner.db();
  const std::string_view digest = DigestBytes(data.sha256);
  const int found = runner.QueryInt(&data_id, kFindData, {korr::MakeBlob(digest)});
  if (found < 0) {
    error = u"find part data error, " + db.LastError();
    return false;
  }
  // A row with the same digest already holds these bytes and data_id is its id, so nothing is
  // inserted.
  if (found == 0) return true;
  // The blob calls take int sizes and offsets, so a part over INT_MAX bytes is refused before any
  // row is written.
  if (data.size > static_cast<uint64_t>(INT_MAX)) {
    error = u"insert part data error, a part of " + platform::DecimalText(static_cast<int64_t>(data.size)) +
            u" bytes is too large to store";
    return false;
  }
  const auto size = static_cast<int64_t>(data.size);
  if (!runner.Execute(kInsertData, {korr::MakeBlob(digest), korr::MakeInt64(size), korr::MakeInt64(size)})) {
    error = u"insert part data error, " + db.LastError();
    return false;
  }
  data_id = sqlite3_last_insert_rowid(db.handle());
  // An empty part is complete with its zero-length blob; no blob handle is opened.
  if (size == 0) return true;
  sqlite3_blob* blob = nullptr;
  if (sqlite3_blob_open(db.handle(), "main", "MmsData", "Bytes", data_id, 1, &blob) != SQLITE_OK) {
    db.RecordError();
    // sqlite3_blob_close accepts the null handle that a failed open leaves.
    sqlite3_blob_close(blob);
    error = u"insert part data error, " + db.LastError();
    return false;
  }
  // The buffer is at most 256 KiB and smaller for a small part. For example, 600 KiB is copied as
  // 256, 256 and 88 KiB.
  std::vector<char> buffer(std::min<size_t>(kCopyBytes, data.size));
  bool ok = true;
  for (uint64_t at = 0; ok && at < data.size;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), data.size - at));
    std::u16string read_error;
    // A content without a reader fails the part the same way a failed read does.
    if (!content.bytes || !content.bytes->Read(data, at, buffer.data(), n, read_error)) {
      error = read_error.empty() ? u"read part error" : read_error;
      ok = false;
    } else if (sqlite3_blob_write(blob, buffer.data(), static_cast<int>(n), static_cast<int>(at)) != SQLITE_OK) {
      db.RecordError();
      error = u"insert part data error, " + db.LastError();
      ok = false;
    }
    at += n;
  }
  // The handle is closed whether or not the copy finished; a failed piece only stops the loop.
  sqlite3_blob_close(blob);
  return ok;
}

}  // namespace

std::string PartsKeyOf(const formats::MmsContent& content, const formats::RecipientList& recipients) {
  // With no parts there is no key, and StoreMessageParts then binds NULL as PartsKey.
  if (content.parts.empty()) return {};
  formats::Sha256 hash;
  std::vector<std::pair<std::string, uint32_t>> people;
  for (const auto& r : recipients) people.emplace_back(korr::ToUtf8(r->RecAddress), r->RecFlag);
  // Sorting by address and then kind makes the key independent of the order in which recipients
  // are listed.
  std::sort(people.begin(), people.end());
  AddField(hash, "recipients");
  for (const auto& [address, kind] : people) {
    AddField(hash, address);
    AddField(hash, std::to_string(kind));
  }
  AddField(hash, "parts");
  for (const formats::MmsPart& part : content.parts) {
    for (const char* name : {"ct", "name", "text"}) AddField(hash, formats::AttributeValue(part.attributes, name));
    AddField(hash, std::to_string(static_cast<int32_t>(part.data.state)));
    // The digest is always 32 bytes, so it needs no separator; parts in other states add only
    // their state number.
    if (part.data.state == formats::PartDataState::kDecoded) hash.Update(DigestBytes(part.data.sha256));
  }
  const formats::Sha256Digest key = hash.Final();
  // The key is the raw digest, bound later as a blob rather than as text.
  return std::string(DigestBytes(key));
}

bool StoreMessageParts(StatementRunner& runner, int64_t msg_id, const formats::MmsContent& content,
                       const std::string& parts_key, StoredParts& stored, std::u16string& error) {
  korr::CSqliteDatabase& db = runner.db();
  const std::string info = formats::EncodeAttributes(content.attributes);
  if (!runner.Execute(kInsertInfo, {korr::MakeInt64(msg_id), parts_key.empty() ? korr::MakeNull() : korr::MakeBlob(parts_key),
                                    korr::MakeText(info)})) {
    error = u"insert mms error, " + db.LastError();
    return false;
  }
  for (size_t i = 0; i < content.addresses.size(); ++i) {
    const formats::XmlAttributes& a = content.addresses[i].attributes;
    const std::string address(formats::AttributeValue(a, "address"));
    const std::string charset(formats::AttributeValue(a, "charset"));
    const std::string attributes = formats::EncodeAttributes(a);
    // Ord is the address's position in the content; a type that is not a plain integer is stored
    // as NULL.
    if (!runner.Execute(kInsertAddr, {korr::MakeInt64(msg_id), korr::MakeInt64(static_cast<int64_t>(i)),
                                      TextOrNull(address), IntegerOrNull(formats::AttributeValue(a, "type")),
                                      TextOrNull(charset), korr::MakeText(attributes)})) {
      error = u"insert mms address error, " + db.LastError();
      return false;
    }
  }
  for (size_t i = 0; i < content.parts.size(); ++i) {
    const formats::MmsPart& part = content.parts[i];
    int64_t data_id = 0;
    const bool has_data = part.data.state == formats::PartDataState::kDecoded;
    // The data row comes first because the part row needs its DataID; if storing the data fails,
    // no part row is written.
    if (has_data && !StoreData(runner, content, part.data, data_id, error)) return false;
    const std::string type(formats::AttributeValue(part.attributes, "ct"));
    const std::string name = formats::PartName(part.attributes);
    const std::string attributes = formats::EncodeAttributes(part.attributes);
    if (!runner.Execute(kInsertPart,
                        {korr::MakeInt64(msg_id), korr::MakeInt64(static_cast<int64_t>(i)),
                         IntegerOrNull(formats::AttributeValue(part.attributes, "seq")), TextOrNull(type),
                         TextOrNull(name), korr::MakeInt(static_cast<int32_t>(part.data.state)),
                         has_data ? korr::MakeInt64(data_id) : korr::MakeNull(), korr::MakeText(attributes)})) {
      error = u"insert part error, " + db.LastError();
      return false;
    }
    // Counts grow only after the part's row is in, but a later failure leaves the counts of
    // earlier parts in stored.
    if (part.data.state == formats::PartDataState::kUndecodable) ++stored.undecodable;
    if (part.data.state == formats::PartDataState::kDecoded && !formats::IsPresentationType(formats::AttributeValue(part.attributes, "ct"))) {
      ++stored.attachments;
      stored.bytes += static_cast<int64_t>(part.data.size);
    }
  }
  return true;
}

}  // namespace desktop_store
