// The digests of an imported message's parts, which the reader leaves open
// (formats/mms_content.h): they decide whether the message is stored already (the
// parts key) and which data rows it shares.
//
// A message imported again has a twin in the store: the row with the same eight values
// of the duplicate rule. Where the twin's part in the same place holds as many bytes,
// the bytes are compared, and equal bytes take the digest stored with the twin's data;
// every other part is hashed. Comparing reads the stored bytes instead of hashing the
// new ones, which costs a fraction, so a backup imported a second time passes quickly.
// The digests are the same either way, and so is every answer that rests on them.
//
// Runs on |db| on the caller's thread, in the caller's transaction; the part tables must
// exist, as the import makes them before its first message with parts.
#pragma once

#include <cstdint>
#include <string>

#include "desktop/store/sqlite_database.h"
#include "formats/mms_content.h"

namespace desktop_store {

// Sets the digest of every part of |content| with data. |twin_id| is the stored
// message to compare with, 0 for none. False with |error| when the bytes of either
// side cannot be read.
bool DigestParts(korr::CSqliteDatabase& db, int64_t twin_id, formats::MmsContent& content, std::u16string& error);

}  // namespace desktop_store
