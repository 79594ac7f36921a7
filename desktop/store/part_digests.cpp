#include "desktop/store/part_digests.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "desktop/store/message_parts.h"
#include "desktop/store/sqlite_statement.h"

namespace desktop_store {
namespace {

constexpr char kDataDigest[] = "select Sha256 from MmsData where DataID = ?";

// Whether the stored data |data_id| holds exactly the bytes of |data|. False with
// |error| set only when either side could not be read.
bool SameBytes(korr::CSqliteDatabase& db, int64_t data_id, const formats::PartBytes& bytes,
               const formats::PartData& data, bool& same, std::u16string& error) {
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
  if (!read && same) {
    error = u"read part data error, " + db.LastError();
    return false;
  }
  same = same && at == data.size;
  return true;
}

// The digest stored with data row |data_id|; false when there is none of the right size.
bool StoredDigest(korr::CSqliteDatabase& db, int64_t data_id, formats::Sha256Digest& digest) {
  korr::SqliteStatement statement(db, kDataDigest);
  if (!statement.ok() || !statement.BindInt(1, data_id) || statement.Step() != 1) return false;
  const void* blob = sqlite3_column_blob(statement.get(), 0);
  if (!blob || sqlite3_column_bytes(statement.get(), 0) != static_cast<int>(digest.size())) return false;
  std::memcpy(digest.data(), blob, digest.size());
  return true;
}

}  // namespace

bool DigestParts(korr::CSqliteDatabase& db, int64_t twin_id, formats::MmsContent& content, std::u16string& error) {
  if (!content.bytes) return true;
  std::vector<StoredPart> twin;
  if (twin_id != 0 && !LoadParts(db, {twin_id}, twin)) {
    error = u"read parts error, " + db.LastError();
    return false;
  }
  for (size_t i = 0; i < content.parts.size(); ++i) {
    formats::PartData& data = content.parts[i].data;
    if (data.state != formats::PartDataState::kDecoded || data.digested) continue;
    if (i < twin.size() && twin[i].state == formats::PartDataState::kDecoded &&
        static_cast<uint64_t>(twin[i].size) == data.size) {
      bool same = false;
      if (!SameBytes(db, twin[i].data_id, *content.bytes, data, same, error)) return false;
      if (same && StoredDigest(db, twin[i].data_id, data.sha256)) {
        data.digested = true;
        continue;
      }
    }
    if (!formats::DigestPartData(*content.bytes, data, error)) return false;
  }
  return true;
}

}  // namespace desktop_store
