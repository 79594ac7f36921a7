// Reads the messages of an Android XML backup one at a time, in memory that does not
// grow with the file: the bytes stream through XmlPrefilter into expat, and each
// <sms> or <mms> element becomes one record as soon as it ends. docs/file-formats.md
// gives the mapping.
//
// The root's `count` is only what the writing app believed; real files have it wrong
// or leave it out, so the reader ends when the document does (HasNext). Consecutive
// outgoing <sms> elements that differ only in their address are one message sent to
// several people (that is how such a message is written) and come back as one
// record with every recipient.
//
// An <mms> comes with its content (Content): its attributes, addresses and parts, the
// parts' data decoded into a spool file as the bytes stream past (part_data_spool.h),
// so memory does not grow with an attachment's size either. A document that is not well-formed XML fails with the
// parser's message and the line in the file; the messages before the fault have
// been given out by then, and Remarks counts them: salvaging reads just those and
// ends without the failure. A file whose shape would make the parser's memory grow
// without bound (the limits below) fails at the element that crosses a limit.
// UTF-16 files, with or without a byte-order mark, are read as their UTF-8 form;
// UTF-32 files fail at once. A document whose `count` promises messages but where no
// <sms> or <mms> is a child of the root (every one nested a level too deep, say)
// fails too, once it has been read to its end; one with neither (count="0" or none)
// is an empty backup.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "formats/android_xml_fields.h"
#include "formats/mms_content.h"
#include "formats/part_data_spool.h"
#include "formats/read_remarks.h"
#include "formats/sms_message.h"
#include "formats/utf16_bytes.h"
#include "formats/xml_prefilter.h"
#include "platform/file.h"

struct XML_ParserStruct;

namespace formats {

class AndroidXmlReader final {
 public:
  // Cut-offs that keep one message's memory bounded whatever the file holds: the
  // text (UTF-16 units; an <mms> stops taking text parts there) and the recipients.
  static constexpr size_t kMaxTextUnits = 1 << 20;
  static constexpr size_t kMaxRecipients = 1000;
  static_assert(kMaxTextUnits < XmlPrefilter::kMaxValueUnits, "a value must show whether it was longer");
  // Limits far above any real backup (depth 4, a dozen element names, some sixty
  // attribute names, a few parts and addresses) that keep the parser's memory
  // bounded: it keeps every open element and every distinct name for good.
  static constexpr int kMaxDepth = 64;
  static constexpr size_t kMaxNames = 1000;      // element names; attribute names apart
  static constexpr size_t kMaxNameBytes = 256;
  static constexpr size_t kMaxParts = 10000;     // <part> elements in one <mms>
  static constexpr size_t kMaxAddrs = 10000;     // <addr> elements in one <mms>

  // Reads from |file|, open for reading at its start; the file must outlive the
  // reader and is not closed by it.
  explicit AndroidXmlReader(platform::File& file);
  ~AndroidXmlReader();
  AndroidXmlReader(const AndroidXmlReader&) = delete;
  AndroidXmlReader& operator=(const AndroidXmlReader&) = delete;

  // Reads up to the root element. False with |error| when the file cannot be read or
  // is not XML up to there; true otherwise, whatever the root is (IsBackup says).
  bool ReadRoot(std::u16string& error);
  // The root is <smses>.
  bool IsBackup() const { return root_name_ == "smses"; }
  // The root's `count` (0 when missing or not a number), capped at INT32_MAX.
  uint32_t DeclaredCount() const { return declared_count_; }

  // Whether Next has a message to give; reads ahead as far as it needs. Also true
  // when reading ahead failed, so that Next reports the failure.
  bool HasNext();
  // The next message: every field but MsgID, and its recipients appended to
  // |recipients|. False with |error| on a failure, or after the last message.
  bool Next(SmsMessage& message, RecipientList& recipients, std::u16string& error);

  // What the messages given out so far needed (dates in seconds, texts cut), and the
  // fault in the file's bytes the read met, if any.
  ReadRemarks Remarks() const;
  // With |on|, a fault in the file's bytes ends the messages instead of failing
  // (HasNext says no once the complete messages before it are given out). Faults
  // that are no damage of the bytes, such as a limit crossed or a disk that fails,
  // still fail.
  void SalvageBeforeFault(bool on) { salvage_ = on; }
  // The content of the <mms> that Next gave last; null after an <sms>. Valid, with the
  // spooled data it names, until the next HasNext or Next.
  MmsContent* Content() { return given_.get(); }

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
  };
  using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;
  struct Pending {
    SmsMessage message;
    std::vector<SmsRecipient> recipients;
    // An outgoing <sms>, which a following one to another address may join.
    bool joinable = false;
    android_xml::DateReading date = android_xml::DateReading::kMillis;
    bool text_cut = false;
    std::unique_ptr<MmsContent> content;  // an <mms>'s
  };
  struct TextPart {
    int64_t seq;
    std::u16string text;
  };
  struct Addr {
    std::u16string address;
    int type;
  };

  static void OnStart(void* self, const char* name, const char** attributes);
  static void OnEnd(void* self, const char* name);
  void Start(const char* name, const char** attributes);
  void End(const char* name);
  void StartSms(const char** attributes);
  void StartMms(const char** attributes);
  void EndMms();
  void Queue(Pending pending);
  // Stops the parser from a handler with "read xml error, line N: " and |what|.
  void Refuse(std::u16string what);
  // Whether |name| is one of |names| or may join them; refuses the file otherwise.
  bool NameAllowed(NameSet& names, std::string_view name, const char* kind);
  // The file's line of the parser's current position.
  uint64_t CurrentLine() const;

  // Feeds the parser one more piece of the file; false once the document has ended
  // or failed.
  bool Pump();
  void FailParse();
  void Fail(std::u16string text);
  bool CanGiveFront() const;
  // Lets the spool drop what no message held here, or given out, still needs.
  void ReleaseSpool();

  platform::File& file_;
  struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const;
  };
  std::unique_ptr<XML_ParserStruct, ParserDeleter> parser_;
  PartDataSpool spool_;  // before the filter, which writes to it
  XmlPrefilter filter_;
  std::string filtered_;
  std::unique_ptr<Utf16Bytes> utf16_;  // set when the file is UTF-16
  std::string decoded_;
  bool first_piece_ = true;
  bool ended_ = false;        // the parser has seen the whole document or failed
  std::u16string failure_;    // why it failed; empty when it did not
  bool fault_ = false;        // the failure is a fault in the file's bytes
  bool salvage_ = false;
  uint64_t complete_before_fault_ = 0;
  uint64_t given_count_ = 0;  // messages given out

  std::string root_name_;
  bool root_seen_ = false;
  uint32_t declared_count_ = 0;
  int depth_ = 0;
  // <sms> and <mms> elements where a message stands (children of the root), and deeper.
  uint64_t messages_in_place_ = 0;
  uint64_t messages_deeper_ = 0;

  // The <mms> being read.
  bool in_mms_ = false;
  Pending mms_;
  std::u16string mms_subject_, mms_address_, mms_contact_;
  bool mms_outgoing_ = false;
  std::vector<TextPart> text_parts_;
  size_t text_units_ = 0;
  std::vector<Addr> addrs_;
  size_t parts_seen_ = 0, addrs_seen_ = 0;

  NameSet element_names_, attribute_names_;

  std::deque<Pending> ready_;
  std::unique_ptr<MmsContent> given_;  // the content of the message Next gave last
  ReadRemarks remarks_;
};

}  // namespace formats
