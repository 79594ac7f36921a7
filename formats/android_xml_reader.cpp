/*
 * Streams an Android XML message backup through a prefilter into expat and turns each <sms> or
 * <mms> child of the root into a queued Pending record. Pump reads one piece of the file and
 * detects UTF-16 or UTF-32 on the first piece. It then filters the piece, which decodes part data
 * into the spool, and feeds the result to the parser. The parser's Start and End handlers build
 * records through StartSms, StartMms/EndMms and Queue. HasNext pumps until the front of ready_ can
 * be given out, and Next moves that record out, keeping its MmsContent in given_ until the next
 * call. ReleaseSpool lets the spool drop bytes below the lowest decoded offset still held by
 * given_, ready_ or the open <mms>.
 */
#include "formats/android_xml_reader.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <string_view>
#include <utility>

#include "formats/android_xml_fields.h"
#include "platform/file_time.h"
#include "platform/system_message.h"
#include "platform/wide_text.h"

namespace formats {
namespace {

using namespace android_xml;

// What the apps write as the sender of an outgoing <mms>: the phone's own number,
// filled in by the network.
constexpr std::u16string_view kOwnAddressToken = u"insert-address-token";

// Expat passes attributes as a null-terminated array of name/value pairs; the first pair whose
// name matches wins, and null means the attribute is absent.
const char* Attribute(const char** attributes, std::string_view name) {
  for (const char** a = attributes; a[0] != nullptr; a += 2) {
    if (name == a[0]) return a[1];
  }
  return nullptr;
}

std::u16string TextAttribute(const char** attributes, std::string_view name) {
  const char* value = Attribute(attributes, name);
  // A missing attribute and an empty one both give empty text.
  return value ? platform::Utf8ToUtf16(value) : std::u16string();
}

// A decimal integer, spaces around it allowed; |fallback| when there is none.
int64_t IntegerAttribute(const char** attributes, std::string_view name, int64_t fallback) {
  const char* value = Attribute(attributes, name);
  if (!value) return fallback;
  std::string_view text(value);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int64_t number = 0;
  // from_chars rejects a leading '+', trailing text and values out of range, so " 12 " gives 12
  // while "12px", "+5" or "99999999999999999999" give the fallback.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return fallback;
  return number;
}

int BoxAttribute(const char** attributes, std::string_view name) {
  const int64_t box = IntegerAttribute(attributes, name, 0);
  // A box outside int range reads as 0, the same as a missing one, so type="4294967297" is not
  // wrapped to 1.
  return box >= INT_MIN && box <= INT_MAX ? static_cast<int>(box) : 0;
}

std::u16string Address(std::u16string text) { return text == kNullText ? std::u16string() : text; }
std::u16string ContactName(std::u16string text) { return MeansNoContact(text) ? std::u16string() : text; }

// Whether the text was longer than |units|.
bool Cut(std::u16string& text, size_t units) {
  // A text of exactly |units| units is kept whole and reports false.
  if (text.size() <= units) return false;
  // Keep a surrogate pair whole.
  if (units > 0 && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF) --units;
  // Cutting to 3 units when unit 3 is a high surrogate keeps only 2 units, so the result can be
  // one unit shorter than asked.
  text.resize(units);
  return true;
}

// The media type of a part, lower case, without parameters.
std::vector<std::u16string> Split(std::u16string_view text, std::u16string_view separator) {
  // Every separator splits and empty pieces are kept: "a~~b" gives "a", "" and "b", and an empty
  // text gives one empty piece.
  std::vector<std::u16string> pieces;
  size_t from = 0;
  while (true) {
    const size_t at = text.find(separator, from);
    pieces.emplace_back(text.substr(from, at == std::u16string_view::npos ? std::u16string_view::npos : at - from));
    if (at == std::u16string_view::npos) return pieces;
    from = at + separator.size();
  }
}

XmlAttributes AttributeList(const char** attributes) {
  XmlAttributes list;
  // Copies every pair in document order, duplicates included.
  for (const char** a = attributes; a[0] != nullptr; a += 2) list.push_back({a[0], a[1]});
  return list;
}

// Both times from the element's `date`, read as ReadDate says.
DateReading SetTimes(SmsMessage& message, const char** attributes) {
  const char* readable = Attribute(attributes, "readable_date");
  int64_t java_millis = 0;
  // A missing or non-numeric date reads as 0 and a missing readable_date as empty text; ReadDate
  // picks the reading and reports which one it used.
  const DateReading reading = ReadDate(IntegerAttribute(attributes, "date", 0), readable ? readable : "", java_millis);
  const uint64_t time = FileTimeOfJavaMillis(java_millis);
  // Delivery and modification times get the same FILETIME, split into its low and high 32-bit
  // halves.
  message.LWDTime = message.LWMTime = platform::FileTimeLow(time);
  message.HWDTime = message.HWMTime = platform::FileTimeHigh(time);
  return reading;
}

std::u16string LimitText(std::string_view what, size_t limit, std::string_view where) {
  // Builds texts such as "more than 1000 distinct element names" from the pieces and the limit.
  return platform::AsciiToUtf16(std::string(what) + std::to_string(limit) + std::string(where));
}

}  // namespace

void AndroidXmlReader::ParserDeleter::operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }

AndroidXmlReader::AndroidXmlReader(platform::File& file) : file_(file), parser_(XML_ParserCreate(nullptr)) {
  // The prefilter writes decoded part data into spool_, which the header declares before filter_
  // so that it is built first.
  filter_.SetDataSink(&spool_);
  // OnStart and OnEnd get this pointer as their user data and forward to Start and End.
  XML_SetUserData(parser_.get(), this);
  XML_SetElementHandler(parser_.get(), &AndroidXmlReader::OnStart, &AndroidXmlReader::OnEnd);
}

AndroidXmlReader::~AndroidXmlReader() = default;

bool AndroidXmlReader::ReadRoot(std::u16string& error) {
  // Pumps until the first element start is seen, or until the document ends or fails.
  while (!root_seen_ && Pump()) {
  }
  if (root_seen_) return true;
  error = failure_.empty() ? u"read xml error, no root element" : failure_;
  return false;
}

bool AndroidXmlReader::HasNext() {
  // Dropping given_ first ends the previous Content, so its spooled data no longer holds the spool
  // back.
  given_.reset();
  ReleaseSpool();
  while (!CanGiveFront() && Pump()) ReleaseSpool();
  if (!ready_.empty()) return true;
  // With nothing queued, this is true only when a failure waits to be reported by Next; under
  // salvage a fault in the bytes ends the messages quietly instead, and a clean end gives false.
  return !failure_.empty() && !(salvage_ && fault_);
}

ReadRemarks AndroidXmlReader::Remarks() const {
  // The fault and the count of complete messages before it are added only when the failure was
  // damage in the bytes.
  ReadRemarks remarks = remarks_;
  if (fault_) {
    remarks.fault = failure_;
    remarks.complete_before_fault = complete_before_fault_;
  }
  return remarks;
}

void AndroidXmlReader::ReleaseSpool() {
  // Starting from the spool's end means that, with nothing held, every byte may go.
  uint64_t lowest = spool_.end();
  const auto hold = [&lowest](const MmsContent* content) {
    if (!content) return;
    for (const MmsPart& part : content->parts) {
      // Only decoded parts point into the spool; the lowest such offset is the first byte that
      // must stay.
      if (part.data.state == PartDataState::kDecoded) lowest = std::min(lowest, part.data.offset);
    }
  };
  hold(given_.get());
  for (const Pending& pending : ready_) hold(pending.content.get());
  if (in_mms_) hold(mms_.content.get());
  spool_.Release(lowest);
}

bool AndroidXmlReader::Next(SmsMessage& message, RecipientList& recipients, std::u16string& error) {
  if (!HasNext()) {
    error = u"read sms error, " + platform::SystemMessageFor(platform::kErrorEndOfFile);
    return false;
  }
  // HasNext is true with nothing queued only when a failure waits.
  if (ready_.empty()) {
    error = failure_;
    return false;
  }
  Pending next = std::move(ready_.front());
  ready_.pop_front();
  const SmsMessage& m = next.message;
  // MsgID is left as the caller has it.
  message.Sender = m.Sender;
  message.SendAddress = m.SendAddress;
  message.Subject = m.Subject;
  message.MsgClass = m.MsgClass;
  message.Folder = m.Folder;
  message.HWMTime = m.HWMTime;
  message.LWMTime = m.LWMTime;
  message.HWDTime = m.HWDTime;
  message.LWDTime = m.LWDTime;
  message.MsgFlag = m.MsgFlag;
  message.MsgSize = m.MsgSize;
  // Recipients are appended to what |recipients| already holds.
  for (SmsRecipient& r : next.recipients) recipients.push_back(std::make_unique<SmsRecipient>(std::move(r)));
  given_ = std::move(next.content);
  if (given_) given_->bytes = &spool_;
  ++given_count_;
  // Remarks count only messages given out, not ones still queued.
  if (next.date == DateReading::kSeconds) ++remarks_.dates_in_seconds;
  if (next.date == DateReading::kImplausible) ++remarks_.implausible_dates;
  if (next.text_cut) ++remarks_.texts_cut;
  return true;
}

bool AndroidXmlReader::CanGiveFront() const {
  // A lone joinable front waits, since the next <sms> may still join it; it can go once a second
  // record is queued or the document has ended.
  return !ready_.empty() && (ready_.size() > 1 || ended_ || !ready_.front().joinable);
}

bool AndroidXmlReader::Pump() {
  if (ended_) return false;
  filtered_.clear();
  const unsigned char* data = nullptr;
  size_t size = 0;
  bool final = false;
  // The filter reads bytes as UTF-8 or another encoding that keeps ASCII; UTF-16
  // becomes UTF-8 on the way.
  std::string_view piece;
  decoded_.clear();
  // Peek shows bytes without consuming them; they are consumed only after the filter has taken
  // them.
  if (file_.Peek(data, size)) {
    piece = std::string_view(reinterpret_cast<const char*>(data), size);
    if (first_piece_) {
      first_piece_ = false;
      // The encoding is judged once, from the first four bytes of the first piece.
      const ByteEncoding encoding = DetectByteEncoding(piece.substr(0, 4));
      if (encoding == ByteEncoding::kUtf32) {
        Fail(u"read xml error, line 1: UTF-32 files cannot be read");
        return false;
      }
      if (encoding == ByteEncoding::kUtf16Le || encoding == ByteEncoding::kUtf16Be) {
        utf16_ = std::make_unique<Utf16Bytes>(encoding == ByteEncoding::kUtf16Be);
        // The declaration still says UTF-16, but the parser sees UTF-8.
        XML_SetEncoding(parser_.get(), "UTF-8");
      }
    }
    if (utf16_) {
      utf16_->Convert(piece, false, decoded_);
      piece = decoded_;
    }
  } else {
    // Peek failing with end of file is the normal end; any other error fails the read.
    if (platform::LastErrorCode() != platform::kErrorEndOfFile) {
      Fail(u"read xml error, " + platform::SystemMessage());
      return false;
    }
    if (utf16_) utf16_->Convert({}, true, decoded_);
    piece = decoded_;
    final = true;
  }
  const bool filtered = filter_.Filter(piece, final, filtered_);
  // At end of file nothing was peeked, so nothing is consumed.
  if (!final) file_.Consume(size);
  // The filter writes part data into the spool, so a failed spool write ends the read with the
  // spool's own message.
  if (spool_.failed()) {
    Fail(u"read xml error, " + spool_.error());
    return false;
  }
  if (!filtered) {
    // What came before the fault is still read; a fault the parser finds there
    // comes first.
    if (XML_Parse(parser_.get(), filtered_.data(), static_cast<int>(filtered_.size()), XML_FALSE) ==
        XML_STATUS_ERROR) {
      if (failure_.empty()) FailParse();
    } else if (failure_.empty()) {
      Fail(u"read xml error, line " + platform::DecimalText(static_cast<int64_t>(filter_.error_line())) + u": " +
           platform::AsciiToUtf16(filter_.error()));
    }
    // A prefilter fault ends the document even when the parser accepted everything before it.
    ended_ = true;
    return false;
  }
  // XML_TRUE is passed only on the last call, so that the parser then checks that the document is
  // complete.
  if (XML_Parse(parser_.get(), filtered_.data(), static_cast<int>(filtered_.size()), final ? XML_TRUE : XML_FALSE) ==
      XML_STATUS_ERROR) {
    // A handler that refused the file has said why already.
    if (failure_.empty()) FailParse();
    ended_ = true;
    return false;
  }
  if (final) {
    ended_ = true;
    // Read as it stands, such a file would import nothing and call that a success.
    if (declared_count_ > 0 && messages_in_place_ == 0) {
      std::u16string why = u"read xml error, count=\"" + platform::DecimalText(int64_t{declared_count_}) +
                           u"\" but no <sms> or <mms> stands directly inside <smses>";
      if (messages_deeper_ > 0) {
        // Example: count="5" with three <sms> inside a nested element adds "; 3 stand deeper".
        why += u"; " + platform::DecimalText(static_cast<int64_t>(messages_deeper_)) + u" stand deeper";
      }
      Fail(std::move(why));
    }
  }
  return !ended_;
}

uint64_t AndroidXmlReader::CurrentLine() const {
  XML_Parser parser = parser_.get();
  const XML_Index at = XML_GetCurrentByteIndex(parser);
  // The prefilter drops some line ends, so those dropped before the parser's byte index are added
  // back to give the file's line; a negative index counts as 0.
  return XML_GetCurrentLineNumber(parser) + filter_.DroppedLineEndsBefore(at < 0 ? 0 : static_cast<uint64_t>(at));
}

void AndroidXmlReader::FailParse() {
  const XML_Error code = XML_GetErrorCode(parser_.get());
  Fail(u"read xml error, line " + platform::DecimalText(static_cast<int64_t>(CurrentLine())) + u": " +
       platform::AsciiToUtf16(XML_ErrorString(code)));
  // The bytes are damaged from here on (or end too soon); what came before stands.
  // Running out of memory is no damage of the bytes.
  if (code != XML_ERROR_NO_MEMORY) {
    fault_ = true;
    // Messages given out plus those queued are complete; the <mms> still open is not counted.
    complete_before_fault_ = given_count_ + ready_.size();
  }
}

void AndroidXmlReader::Refuse(std::u16string what) {
  Fail(u"read xml error, line " + platform::DecimalText(static_cast<int64_t>(CurrentLine())) + u": " + what);
  // The parser is stopped without resuming, so the parse call returns an error, and Pump keeps
  // this message because failure_ is already set.
  XML_StopParser(parser_.get(), XML_FALSE);
}

bool AndroidXmlReader::NameAllowed(NameSet& names, std::string_view name, const char* kind) {
  // A name already known passes even past the limits; only new names are checked for length and
  // count.
  if (names.find(name) != names.end()) return true;
  if (name.size() > kMaxNameBytes) {
    Refuse(LimitText(std::string("an ") + kind + " name longer than ", kMaxNameBytes, " bytes"));
    return false;
  }
  if (names.size() >= kMaxNames) {
    Refuse(LimitText("more than ", kMaxNames, std::string(" distinct ") + kind + " names"));
    return false;
  }
  names.emplace(name);
  return true;
}

void AndroidXmlReader::Fail(std::u16string text) {
  // A later call overwrites the message, so callers that want the first failure to win check
  // failure_ first.
  failure_ = std::move(text);
  ended_ = true;
}

void AndroidXmlReader::OnStart(void* self, const char* name, const char** attributes) {
  static_cast<AndroidXmlReader*>(self)->Start(name, attributes);
}

void AndroidXmlReader::OnEnd(void* self, const char* name) { static_cast<AndroidXmlReader*>(self)->End(name); }

void AndroidXmlReader::Start(const char* name, const char** attributes) {
  // The parser may still call after a refusal.
  if (!failure_.empty()) return;
  ++depth_;
  const std::string_view element(name);
  // The root is depth 1, messages depth 2, parts and addrs depth 3.
  if (depth_ > kMaxDepth) {
    Refuse(LimitText("elements nested more than ", kMaxDepth, " deep"));
    return;
  }
  if (!NameAllowed(element_names_, element, "element")) return;
  for (const char** a = attributes; a[0] != nullptr; a += 2) {
    if (!NameAllowed(attribute_names_, a[0], "attribute")) return;
  }
  if (depth_ == 1) {
    root_seen_ = true;
    root_name_ = element;
    const int64_t count = IntegerAttribute(attributes, "count", 0);
    // count="-3" gives 0, and anything past INT32_MAX is capped there.
    declared_count_ = count < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(count, INT32_MAX));
    return;
  }
  // Every part's data is taken from the spool, also where no message keeps it, so
  // that the spool lets it go.
  PartData data;
  const char* data_number = element == "part" ? Attribute(attributes, "data") : nullptr;
  // A data reference the spool cannot resolve marks the part undecodable instead of failing the
  // file.
  if (data_number && !spool_.Take(data_number, data)) data.state = PartDataState::kUndecodable;
  const bool message = element == "sms" || element == "mms";
  if (depth_ == 2) {
    // Nothing before this element can be the place of a later fault.
    const XML_Index at = XML_GetCurrentByteIndex(parser_.get());
    if (at > 0) filter_.ForgetBefore(static_cast<uint64_t>(at));
    // Only elements directly under the root become records; deeper ones are only counted, for
    // Pump's end check.
    if (message) ++messages_in_place_;
    if (element == "sms") StartSms(attributes);
    if (element == "mms") StartMms(attributes);
    return;
  }
  if (message) ++messages_deeper_;
  // Elements inside an <sms>, and those inside an <mms> other than part and addr, are ignored.
  if (!in_mms_) return;
  if (element == "part") {
    // Every part counts, so the limit holds even once text parts are no longer taken.
    if (++parts_seen_ > kMaxParts) {
      Refuse(LimitText("more than ", kMaxParts, " parts in one <mms>"));
      return;
    }
    MmsPart& part = mms_.content->parts.emplace_back();
    part.attributes = AttributeList(attributes);
    part.data = data;
    for (XmlAttribute& a : part.attributes) {
      // The data attribute's value is emptied because the part's data now lives in part.data.
      if (a.name == "data") a.value.clear();
    }
    const std::string type = MediaType(AttributeValue(part.attributes, "ct"));
    if (type == "text/plain") {
      std::u16string text = TextAttribute(attributes, "text");
      // The literal null text is skipped entirely, neither using the budget nor joining the
      // subject.
      if (text == kNullText) return;
      if (text_units_ >= kMaxTextUnits) {
        // Once the budget is used up, any further non-empty text marks the message as cut.
        mms_.text_cut = mms_.text_cut || !text.empty();
        return;
      }
      // Parts share one budget: with 1,048,000 of the 1,048,576 units taken, a 1,000-unit text
      // keeps 576.
      if (Cut(text, kMaxTextUnits - text_units_)) mms_.text_cut = true;
      text_units_ += text.size();
      text_parts_.push_back({IntegerAttribute(attributes, "seq", 0), std::move(text)});
    }
  } else if (element == "addr") {
    if (++addrs_seen_ > kMaxAddrs) {
      Refuse(LimitText("more than ", kMaxAddrs, " addresses in one <mms>"));
      return;
    }
    // Every addr stays in the content with all its attributes, while addrs_ keeps at most
    // kMaxRecipients + 1 entries for naming.
    mms_.content->addresses.push_back({AttributeList(attributes)});
    if (addrs_.size() > kMaxRecipients) return;
    addrs_.push_back({Address(TextAttribute(attributes, "address")),
                      static_cast<int>(IntegerAttribute(attributes, "type", 0))});
  }
}

void AndroidXmlReader::End(const char*) {
  // After a failure depth_ is no longer tracked.
  if (!failure_.empty()) return;
  // Only the end of a depth-2 element closes the <mms>; its parts and addrs end at depth 3.
  if (depth_ == 2 && in_mms_) EndMms();
  --depth_;
}

void AndroidXmlReader::StartSms(const char** attributes) {
  const int box = BoxAttribute(attributes, "type");
  Pending p;
  SmsMessage& m = p.message;
  m.MsgClass = kSmsMessageClass;
  m.Folder = FolderOfBox(box);
  p.date = SetTimes(m, attributes);
  m.MsgFlag = FlagsOfBox(box, IntegerAttribute(attributes, "read", 0) != 0);
  m.Subject = TextAttribute(attributes, "body");
  p.text_cut = Cut(m.Subject, kMaxTextUnits);
  // The size is in bytes of UTF-16 text, two per unit.
  m.MsgSize = static_cast<uint32_t>(m.Subject.size() * 2);
  std::u16string address = Address(TextAttribute(attributes, "address"));
  std::u16string name = ContactName(TextAttribute(attributes, "contact_name"));
  // For an outgoing box the address is a recipient; for any other box it is the sender. An
  // outgoing <sms> with neither address nor name gets no recipient, so Queue never joins it.
  if (IsOutgoingBox(box)) {
    p.joinable = true;
    if (!address.empty() || !name.empty()) {
      SmsRecipient r;
      r.RecAddress = std::move(address);
      r.RecName = std::move(name);
      r.RecFlag = kRecipientTo;
      p.recipients.push_back(std::move(r));
    }
  } else {
    m.SendAddress = std::move(address);
    m.Sender = std::move(name);
  }
  Queue(std::move(p));
}

void AndroidXmlReader::StartMms(const char** attributes) {
  in_mms_ = true;
  // While in_mms_ is set, ReleaseSpool holds back this message's decoded part data.
  mms_ = Pending();
  mms_.content = std::make_unique<MmsContent>();
  mms_.content->attributes = AttributeList(attributes);
  const int box = BoxAttribute(attributes, "msg_box");
  mms_outgoing_ = IsOutgoingBox(box);
  SmsMessage& m = mms_.message;
  m.MsgClass = kSmsMessageClass;
  m.Folder = FolderOfBox(box);
  mms_.date = SetTimes(m, attributes);
  m.MsgFlag = FlagsOfBox(box, IntegerAttribute(attributes, "read", 0) != 0);
  // The subject goes through Address so that the literal null text is dropped.
  mms_subject_ = Address(TextAttribute(attributes, "sub"));
  mms_address_ = TextAttribute(attributes, "address");
  mms_contact_ = TextAttribute(attributes, "contact_name");
  text_parts_.clear();
  text_units_ = 0;
  addrs_.clear();
  // The counters restart so that the part and addr limits apply to each <mms> separately.
  parts_seen_ = addrs_seen_ = 0;
}

void AndroidXmlReader::EndMms() {
  in_mms_ = false;
  SmsMessage& m = mms_.message;

  // Stable sorting keeps document order among parts with the same seq; a missing seq reads 0.
  std::stable_sort(text_parts_.begin(), text_parts_.end(),
                   [](const TextPart& a, const TextPart& b) { return a.seq < b.seq; });
  // Subject "Hi" with parts seq 1 "a" and seq 0 "b" gives "Hi\nb\na".
  std::u16string text = mms_subject_;
  for (const TextPart& part : text_parts_) {
    if (!text.empty()) text += u'\n';
    text += part.text;
  }
  // The joined text is cut again, since the subject and line breaks come on top of the parts'
  // budget.
  if (Cut(text, kMaxTextUnits)) mms_.text_cut = true;
  m.Subject = std::move(text);
  m.MsgSize = static_cast<uint32_t>(m.Subject.size() * 2);

  // The apps name the conversation's members in `contact_name`, in the order of the
  // addresses in `address` ("a~b" and "Anna, Bob"); a name with a comma in it
  // breaks the pairing, and then nobody is named.
  std::vector<std::u16string> addresses = Split(mms_address_, u"~");
  std::vector<std::u16string> names = Split(mms_contact_, u", ");
  auto name_of = [&](const std::u16string& address) {
    // A mismatch, such as "a~b" with contact_name "Anna", names nobody.
    if (addresses.size() != names.size()) return std::u16string();
    for (size_t i = 0; i < addresses.size(); ++i) {
      if (addresses[i] == address) return ContactName(names[i]);
    }
    return std::u16string();
  };

  // The owner's own number, as the phone wrote it, is nobody to list.
  bool have_sender = false;
  for (const Addr& addr : addrs_) {
    if (addr.address == kOwnAddressToken) continue;
    if (addr.type == kAddrFrom) {
      // Only the first From address is the sender; later ones are dropped.
      if (have_sender) continue;
      have_sender = true;
      m.SendAddress = addr.address;
      m.Sender = name_of(addr.address);
    } else if (const uint32_t kind = RecipientKindOfAddr(addr.type);
               kind != 0 && mms_.recipients.size() < kMaxRecipients) {
      SmsRecipient r;
      r.RecAddress = addr.address;
      r.RecName = name_of(addr.address);
      r.RecFlag = kind;
      mms_.recipients.push_back(std::move(r));
    }
  }
  // A received message whose From address is missing came from the one who is named
  // in `address`, the first one named when it lists several.
  if (!have_sender && !mms_outgoing_) {
    for (const std::u16string& address : addresses) {
      const std::u16string sender = Address(address);
      if (sender.empty() || sender == kOwnAddressToken) continue;
      m.SendAddress = sender;
      // With a single address the whole contact_name is the name, even one containing ", ".
      m.Sender = addresses.size() == 1 ? ContactName(mms_contact_) : name_of(address);
      break;
    }
  }
  text_parts_.clear();
  addrs_.clear();
  Queue(std::move(mms_));
  mms_ = Pending();
}

void AndroidXmlReader::Queue(Pending pending) {
  // Only an outgoing <sms> with exactly one recipient can join the record queued last.
  if (pending.joinable && pending.recipients.size() == 1 && !ready_.empty()) {
    Pending& last = ready_.back();
    const SmsMessage& a = last.message;
    const SmsMessage& b = pending.message;
    const SmsRecipient& added = pending.recipients.front();
    // The modification time always equals the delivery time here, so comparing delivery times is
    // enough; a joined record stops growing at kMaxRecipients and a new one starts.
    const bool same = last.joinable && a.Folder == b.Folder && a.LWDTime == b.LWDTime && a.HWDTime == b.HWDTime &&
                      a.MsgFlag == b.MsgFlag && a.Subject == b.Subject && !last.recipients.empty() &&
                      last.recipients.size() < kMaxRecipients;
    // The same address twice is the same message twice, not one to two people.
    const bool new_address =
        same && std::none_of(last.recipients.begin(), last.recipients.end(),
                             [&](const SmsRecipient& r) { return r.RecAddress == added.RecAddress; });
    if (new_address) {
      // The earlier record carries the join; the later element adds only its recipient.
      last.recipients.push_back(added);
      return;
    }
  }
  // A repeated address or any difference queues the element as a record of its own.
  ready_.push_back(std::move(pending));
}

}  // namespace formats
