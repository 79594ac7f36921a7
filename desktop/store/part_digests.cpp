/*
 * Fills in SHA-256 digests for an imported message's decoded parts, borrowing them from the stored
 * twin where possible. LoadTwin reads the twin's parts in Ord order, one entry per part. The part
 * at the same index in the new content is compared only when the twin's data has a stored digest
 * and an equal size. SameBytes streams the stored bytes through ReadPartData and compares each
 * chunk with the same range of the new bytes. A match copies the stored digest; anything else goes
 * to formats::DigestPartData.
 */
#include "desktop/store/part_digests.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "desktop/store/message_parts.h"
#include "desktop/store/sqlite_statement.h"

namespace desktop_store {
namespace {

// The twin's parts in file order, with their data's size and stored digest.
constexpr char kTwinParts[] =
    "select p.DataState, p.DataID, d.Size, d.Sha256 from MmsPart p left join MmsData d on d.DataID = p.DataID "
    "where p.MsgID = ? order by p.Ord";

// An entry is kept for every twin part, usable or not, so index i lines up with the new content's
// part i.
struct TwinPart {
  int64_t data_id = 0;  // 0: no stored data
  uint64_t size = 0;
  formats::Sha256Digest sha256{};
};

bool LoadTwin(korr::CSqliteDatabase& db, int64_t twin_id, std::vector<TwinPart>& twin) {
  korr::SqliteStatement statement(db, kTwinParts);
  if (!statement.ok() || !statement.BindInt(1, twin_id)) return false;
  int step = 0;
  // Step gives 1 for a row and 0 at the end; any other value is a failure, which makes the
  // function return false.
  while ((step = statement.Step()) == 1) {
    TwinPart& part = twin.emplace_back();
    const void* digest = sqlite3_column_blob(statement.get(), 3);
    // Only data with its digest can lend it; anything else is hashed.
    if (statement.Int(0) != static_cast<int64_t>(formats::PartDataState::kDecoded) || digest == nullptr ||
        sqlite3_column_bytes(statement.get(), 3) != static_cast<int>(part.sha256.size())) {
      continue;
    }
    part.data_id = statement.Int(1);
    part.size = static_cast<uint64_t>(statement.Int(2));
    std::memcpy(part.sha256.data(), digest, part.sha256.size());
  }
  return step == 0;
}

// Whether the stored data |data_id| holds exactly the bytes of |data|. False with
// |error| set only when either side could not be read.
bool SameBytes(korr::CSqliteDatabase& db, int64_t data_id, const formats::PartBytes& bytes,
               const formats::PartData& data, bool& same, std::u16string& error) {
  // The callback returns false to stop at the first difference. A chunk longer than what is left
  // of |data| is a difference: with 10 bytes and chunks of 6 and 6, the second finds only 4 left.
  same = true;
  uint64_t at = 0;
  std::string mine;
  const bool read = ReadPartData(db, data_id, [&](std::string_view stored) {
    if (stored.size() > data.size - at) {
      same = false;
      return false;
    }
    mine.resize(stored.size());
    if (!bytes.Read(data, at, mine.data(), mine.size(), error)) return false;
    if (std::memcmp(mine.data(), stored.data(), stored.size()) != 0) {
      same = false;
      return false;
    }
    at += stored.size();
    return true;
  });
  if (!error.empty()) return false;
  // A stop with |same| still true came from the store rather than from a difference, so it is an
  // error. A stop after a difference is just the answer.
  if (!read && same) {
    error = u"read part data error, " + db.LastError();
    return false;
  }
  // Stored bytes that end before |data| does are a difference too.
  same = same && at == data.size;
  return true;
}

}  // namespace

bool DigestParts(korr::CSqliteDatabase& db, int64_t twin_id, formats::MmsContent& content, std::u16string& error) {
  // Content without its bytes has nothing to read, so there is nothing to digest.
  if (!content.bytes) return true;
  std::vector<TwinPart> twin;
  if (twin_id != 0 && !LoadTwin(db, twin_id, twin)) {
    error = u"read parts error, " + db.LastError();
    return false;
  }
  for (size_t i = 0; i < content.parts.size(); ++i) {
    formats::PartData& data = content.parts[i].data;
    // Parts without decoded data, and parts already digested, are left as they are.
    if (data.state != formats::PartDataState::kDecoded || data.digested) continue;
    if (i < twin.size() && twin[i].data_id != 0 && twin[i].size == data.size) {
      bool same = false;
      if (!SameBytes(db, twin[i].data_id, *content.bytes, data, same, error)) return false;
      if (same) {
        data.sha256 = twin[i].sha256;
        data.digested = true;
        continue;
      }
    }
    if (!formats::DigestPartData(*content.bytes, data, error)) return false;
  }
  return true;
}

}  // namespace desktop_store
