// Reading multimedia messages' parts back from the store (part_tables.h): which parts
// a message has, their bytes, and the <mms> attributes and addresses an export writes.
//
// Only parts of messages that SMSMsg holds are read (rows another program's delete
// left behind stay out of sight until the sweep). A store without the part tables has
// no parts. Every operation runs on |db| on the caller's thread (the connection's
// rules, sqlite_database.h); a failure returns false with the engine's text in
// db.LastError() and leaves the outputs with what was read so far.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/store/sqlite_database.h"
#include "formats/mms_content.h"

namespace desktop_store {

struct StoredPart {
  int64_t msg_id = 0;
  int64_t ord = 0;            // the part's place in its <mms>, from 0
  bool has_seq = false;       // `seq` was a number
  int64_t seq = 0;
  std::string type, name;     // `ct`; `name` (else `fn`), empty when none or "null"
  formats::PartDataState state = formats::PartDataState::kNone;
  int64_t data_id = 0;        // MmsData row when state is kDecoded
  int64_t size = 0;           // bytes of data
  formats::XmlAttributes attributes;  // every attribute in file order (`data` empty)
};

// Appends the parts of each message in |ids|, message by message in the order given,
// each message's in file order.
bool LoadParts(korr::CSqliteDatabase& db, const std::vector<int64_t>& ids, std::vector<StoredPart>& out);

// Hands the bytes of data row |data_id| to |sink| in pieces of at most |piece| bytes,
// in order; a sink that returns false stops the reading (a false result, with
// db.LastError() untouched). Memory: one piece.
bool ReadPartData(korr::CSqliteDatabase& db, int64_t data_id, const std::function<bool(std::string_view)>& sink,
                  size_t piece = 256 << 10);

// The <mms> attributes and addresses of message |msg_id|; |found| false (outputs
// empty) when it has none stored (a plain message).
bool LoadMmsElement(korr::CSqliteDatabase& db, int64_t msg_id, formats::XmlAttributes& attributes,
                    std::vector<formats::MmsAddress>& addresses, bool& found);

// The <mms> element of one message, for LoadMmsElements.
struct StoredMmsElement {
  int64_t msg_id = 0;
  formats::XmlAttributes attributes;
  std::vector<formats::MmsAddress> addresses;
};

// Appends the <mms> attributes and addresses of each message in |ids| that has them
// stored, in the order given: LoadMmsElement for a batch, with one statement each.
bool LoadMmsElements(korr::CSqliteDatabase& db, const std::vector<int64_t>& ids, std::vector<StoredMmsElement>& out);

// An attachment: a part with decoded data other than the presentation (application/smil,
// whatever its parameters).
bool IsAttachment(const StoredPart& part);
// A part the window shows beside the message text: an attachment, or a part whose data
// could not be decoded (shown by name). Text parts without data are the message text.
bool IsShownPart(const StoredPart& part);

// How many parts IsShownPart would pick, per message of |ids| that has any: one
// statement over the part table's key for the ids given. |counts| is sorted by id.
bool CountShownParts(korr::CSqliteDatabase& db, const std::vector<int64_t>& ids,
                     std::vector<std::pair<int64_t, int64_t>>& counts);

// How many attachments the messages in |ids| hold: parts with decoded data other than
// the presentation (application/smil), as an import counts the ones it kept. Reads the
// part table once; the ids need no order.
bool CountAttachments(korr::CSqliteDatabase& db, const std::vector<int64_t>& ids, int64_t& count);

}  // namespace desktop_store
