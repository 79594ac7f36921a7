/*
 * Streams a backup's XML through a byte-level state machine. Filter sends each position to a run
 * method for text, attribute values, dropped values or comments; while an "&" reference is being
 * collected it goes to ReferenceStep, and in any other markup state it goes to Step. Each method
 * returns the bytes it consumed, and a return of 0 makes the same byte be looked at again in the
 * new state. All output passes through Emit, which keeps output_size_ and markup_bytes_ current,
 * while CountLines follows the input's line and RecordDropped keys line ends that never reach the
 * output by output offset. Every piece of state lives in members, so the input may be cut
 * anywhere.
 */
#include "formats/xml_prefilter.h"

#include <algorithm>
#include <cstring>

#include "formats/markup_text.h"

namespace formats {
namespace {

// "&#x10FFFF;" and then some room for leading zeros; longer is never a reference we
// need to look at, and passes on as it is.
constexpr size_t kMaxReferenceBytes = 32;

bool IsSpace(unsigned char b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; }
bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }
// A raw byte XML forbids: the control characters but tab, line feed and return.
bool IsForbiddenControl(unsigned char b) { return b < 0x20 && b != '\t' && b != '\n' && b != '\r'; }
// Bytes that may continue a collected reference; any byte from 0x80 up counts, so a non-ASCII
// entity name is kept whole and left for the parser to judge.
bool IsReferenceByte(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '#' || b == '_' ||
         b == '-' || b == '.' || b == ':' || b >= 0x80;
}

// Bytes that cannot end an attribute's name.
bool IsNameByte(unsigned char b) {
  return !IsSpace(b) && b != '=' && b != '>' && b != '/' && b != '"' && b != '\'' && b != '<' && b != '&' &&
         !IsForbiddenControl(b);
}

bool IsPrefixOf(std::string_view prefix, std::string_view whole) {
  return prefix.size() <= whole.size() && whole.substr(0, prefix.size()) == prefix;
}

// The value of "&#...;" or "&#x...;", or nothing when it is not a well-formed numeric
// reference. Values beyond Unicode come back as 0x110000.
bool NumericReferenceValue(std::string_view reference, uint32_t& value) {
  if (reference.size() < 4 || reference[1] != '#') return false;
  const bool hex = reference[2] == 'x';
  const std::string_view digits = reference.substr(hex ? 3 : 2, reference.size() - (hex ? 4 : 3));
  if (digits.empty()) return false;
  value = 0;
  for (const char d : digits) {
    uint32_t digit;
    if (d >= '0' && d <= '9') {
      digit = d - '0';
    } else if (hex && d >= 'a' && d <= 'f') {
      digit = d - 'a' + 10;
    } else if (hex && d >= 'A' && d <= 'F') {
      digit = d - 'A' + 10;
    } else {
      return false;
    }
    // Clamping at each digit keeps a long run of digits from overflowing: "&#99999999999;" ends as
    // 0x110000, and "&#x1F600;" gives 0x1F600.
    value = std::min<uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
  }
  return true;
}

}  // namespace

bool XmlPrefilter::Filter(std::string_view in, bool final, std::string& out) {
  // An error sticks, and every later call fails at once.
  if (!error_.empty()) return false;
  // Emit writes through out_, so it is valid only during this call.
  out_ = &out;
  size_t at = 0;
  while (at < in.size()) {
    // A reference being collected takes every byte before the state does, whatever the state is.
    if (!reference_.empty()) {
      at += ReferenceStep(in, at);
      continue;
    }
    switch (state_) {
      case State::kText: at += TextRun(in, at); break;
      case State::kValue: at += dropping_ ? DropRun(in, at) : ValueRun(in, at); break;
      case State::kComment: at += CommentRun(in, at); break;
      default: at += Step(in, at); break;
    }
    if (!error_.empty()) return false;
  }
  if (final) {
    if (!reference_.empty()) FlushReference();
    FlushHighSurrogate();
    // The bytes after "<!" are held back until they name a known opener; at the end they pass on
    // as they are.
    if (state_ == State::kBang) Emit(lookahead_);
    // A value or comment still open at the end has dropped line ends that no closing quote or
    // "-->" will record.
    if (dropping_ || state_ == State::kComment) RecordDropped(dropped_line_ends_);
    dropped_line_ends_ = 0;
  }
  out_ = nullptr;
  return true;
}

size_t XmlPrefilter::TextRun(std::string_view in, size_t at) {
  size_t end = at;
  while (end < in.size()) {
    const auto b = static_cast<unsigned char>(in[end]);
    // Everything else, including '>' and non-ASCII bytes, is copied in one append.
    if (b == '<' || b == '&' || IsForbiddenControl(b)) break;
    ++end;
  }
  if (end > at) {
    // Any output other than a low half makes a waiting high half lone, so it becomes U+FFFD first.
    FlushHighSurrogate();
    Emit(in.substr(at, end - at));
    CountLines(in.substr(at, end - at));
    return end - at;
  }
  const auto b = static_cast<unsigned char>(in[at]);
  if (b == '&') {
    reference_ = "&";
    in_value_context_ = false;
    return 1;
  }
  FlushHighSurrogate();
  if (b == '<') {
    // Each markup's size is counted from its '<'.
    markup_bytes_ = 0;
    Emit('<');
    state_ = State::kLt;
  } else {
    EmitReplacement();
  }
  return 1;
}

size_t XmlPrefilter::ValueRun(std::string_view in, size_t at) {
  size_t end = at;
  size_t units = 0;
  while (end < in.size()) {
    const auto b = static_cast<unsigned char>(in[end]);
    // Tab, CR and LF also stop the run, so the branch below can count their units one byte at a
    // time.
    if (b == static_cast<unsigned char>(quote_) || b == '&' || b < 0x20) break;
    if (!IsContinuation(b)) {
      // Cut only in front of a character's first byte.
      if (value_units_ + units >= kMaxValueUnits) break;
      units += b >= 0xF0 ? 2 : 1;
    }
    ++end;
  }
  if (end > at) {
    FlushHighSurrogate();
    CountUnits(units);
    Emit(in.substr(at, end - at));
    if (markup_bytes_ > kMaxMarkupBytes) Fail("element too large");
    return end - at;
  }
  const auto b = static_cast<unsigned char>(in[at]);
  if (b == static_cast<unsigned char>(quote_)) {
    FlushHighSurrogate();
    Emit(quote_);
    state_ = State::kInTag;
    return 1;
  }
  // At the limit, any byte other than the closing quote turns the rest into dropped bytes. A
  // waiting high half goes with them, and DropRun sees this same byte.
  if (value_units_ >= kMaxValueUnits) {
    high_surrogate_ = 0;
    dropping_ = true;
    dropped_line_ends_ = 0;
    return 0;
  }
  if (b == '&') {
    reference_ = "&";
    in_value_context_ = true;
    return 1;
  }
  FlushHighSurrogate();
  if (IsForbiddenControl(b)) {
    EmitReplacement();
  } else {
    // Tab and line ends stay raw: the parser turns them into spaces, as every reader
    // of the format does, and a CR LF into one.
    const bool after_cr = value_after_cr_;
    // A LF right after a raw CR adds no unit, because the parser reads CR LF as one space.
    // value_after_cr_ is set after CountUnits, which clears it.
    CountUnits(b == '\n' && after_cr ? 0 : 1);
    value_after_cr_ = b == '\r';
    Emit(static_cast<char>(b));
    CountLines(in.substr(at, 1));
  }
  return 1;
}

size_t XmlPrefilter::DropRun(std::string_view in, size_t at) {
  const char* begin = in.data() + at;
  // Dropped bytes are not examined: '&' and control bytes inside them are never parsed, only
  // skipped to the quote.
  const auto* quote = static_cast<const char*>(std::memchr(begin, quote_, in.size() - at));
  const size_t length = quote ? static_cast<size_t>(quote - begin) : in.size() - at;
  const uint64_t before = line_;
  CountLines(in.substr(at, length));
  dropped_line_ends_ += line_ - before;
  if (to_sink_ && length > 0) sink_->WriteData(in.substr(at, length));
  if (!quote) return length;
  // The record goes at the output offset of the closing quote, so offsets from the quote on
  // include these line ends.
  RecordDropped(dropped_line_ends_);
  dropped_line_ends_ = 0;
  dropping_ = false;
  if (to_sink_) sink_->EndData();
  to_sink_ = false;
  Emit(quote_);
  state_ = State::kInTag;
  return length + 1;
}

size_t XmlPrefilter::CommentRun(std::string_view in, size_t at) {
  size_t end = at;
  bool closed = false;
  while (end < in.size()) {
    // marks_ counts the '-' bytes just before; a '>' after two or more closes the comment. Nothing
    // of the body is emitted.
    const char b = in[end++];
    if (b == '>' && marks_ >= 2) {
      closed = true;
      break;
    }
    marks_ = b == '-' ? marks_ + 1 : 0;
  }
  const uint64_t before = line_;
  CountLines(in.substr(at, end - at));
  dropped_line_ends_ += line_ - before;
  if (closed) {
    // The record goes at the offset where "-->" starts.
    RecordDropped(dropped_line_ends_);
    dropped_line_ends_ = 0;
    Emit("-->");
    state_ = State::kText;
  }
  return end - at;
}

size_t XmlPrefilter::Step(std::string_view in, size_t at) {
  const auto b = static_cast<unsigned char>(in[at]);
  const char c = static_cast<char>(b);
  auto consume = [&](bool emit) {
    if (emit) Emit(c);
    CountLines(in.substr(at, 1));
    if (markup_bytes_ > kMaxMarkupBytes) Fail("element too large");
    return size_t{1};
  };
  switch (state_) {
    case State::kLt:
      if (b == '!') {
        lookahead_.clear();
        state_ = State::kBang;
        return consume(true);
      }
      if (b == '?') {
        marks_ = 0;
        state_ = State::kProcessingInstruction;
        return consume(true);
      }
      if (b == '/') {
        state_ = State::kEndTag;
        return consume(true);
      }
      // Any other byte starts a tag name, and Step reads it again in kTagName.
      tag_name_.clear();
      state_ = State::kTagName;
      return 0;

    case State::kBang: {
      // The lookahead is not emitted and not size-checked until it is known. For "<!-x", "-" could
      // still begin "--", but "-x" begins nothing known, so "-x" is emitted and the markup becomes
      // kOtherMarkup.
      lookahead_.push_back(c);
      CountLines(in.substr(at, 1));
      if (lookahead_ == "DOCTYPE") {
        Fail("document type declarations are not supported");
        return 1;
      }
      if (lookahead_ == "--") {
        Emit(lookahead_);
        marks_ = 0;
        dropped_line_ends_ = 0;
        state_ = State::kComment;
      } else if (lookahead_ == "[CDATA[") {
        Emit(lookahead_);
        marks_ = 0;
        state_ = State::kCData;
      } else if (!IsPrefixOf(lookahead_, "--") && !IsPrefixOf(lookahead_, "[CDATA[") &&
                 !IsPrefixOf(lookahead_, "DOCTYPE")) {
        Emit(lookahead_);
        // "<!>" closes at once and returns to text.
        state_ = b == '>' ? State::kText : State::kOtherMarkup;
      }
      return 1;
    }

    case State::kTagName:
      if (IsSpace(b) || b == '/') {
        state_ = State::kInTag;
      } else if (b == '>') {
        state_ = State::kText;
      } else if (tag_name_.size() < 16) {
        // Sixteen bytes are enough to tell "part" from longer names.
        tag_name_.push_back(c);
      }
      return consume(true);

    case State::kInTag:
      if (b == '>') {
        state_ = State::kText;
      } else if (b == '"' || b == '\'') {
        // Out of place, but a parser takes what follows as quoted too; stay in step.
        quote_ = c;
        dropping_ = false;
        to_sink_ = false;
        state_ = State::kValue;
        const size_t used = consume(true);
        value_units_ = 0;
        value_after_cr_ = false;
        return used;
      } else if (!IsSpace(b) && b != '/') {
        attribute_name_.clear();
        state_ = State::kAttrName;
        return 0;
      }
      return consume(true);

    case State::kAttrName:
      if (IsNameByte(b)) {
        // The rest of the name in one go: names are a good part of a backup's bytes.
        size_t end = at + 1;
        while (end < in.size() && IsNameByte(static_cast<unsigned char>(in[end]))) ++end;
        const std::string_view name = in.substr(at, end - at);
        // Appends only as many bytes as keep the name at 16.
        attribute_name_.append(name.substr(0, std::min(name.size(), 16 - std::min<size_t>(attribute_name_.size(), 16))));
        Emit(name);
        // Name bytes never pass through CountLines, and none is a line end, so only the CR state
        // has to be cleared.
        after_cr_ = false;
        if (markup_bytes_ > kMaxMarkupBytes) Fail("element too large");
        return end - at;
      }
      if (IsSpace(b)) {
        state_ = State::kAfterAttrName;
      } else if (b == '=') {
        state_ = State::kAfterEquals;
      } else if (b == '>' || b == '/' || b == '"' || b == '\'') {
        state_ = State::kInTag;
        return 0;
      } else if (attribute_name_.size() < 16) {
        attribute_name_.push_back(c);
      }
      return consume(true);

    case State::kAfterAttrName:
      if (b == '=') {
        state_ = State::kAfterEquals;
      } else if (!IsSpace(b)) {
        state_ = State::kInTag;
        return 0;
      }
      return consume(true);

    case State::kAfterEquals:
      if (b == '"' || b == '\'') {
        quote_ = c;
        // Only the data attribute of a part element goes. When a sink exists, its number, for
        // example "41", takes the value's place right after the opening quote.
        dropping_ = tag_name_ == "part" && attribute_name_ == "data";
        to_sink_ = dropping_ && sink_ != nullptr;
        dropped_line_ends_ = 0;
        state_ = State::kValue;
        const size_t used = consume(true);
        if (to_sink_) Emit(std::to_string(sink_->BeginData()));
        value_units_ = 0;
        value_after_cr_ = false;
        return used;
      } else if (!IsSpace(b)) {
        state_ = State::kInTag;
        return 0;
      }
      return consume(true);

    case State::kEndTag:
    case State::kOtherMarkup:
      if (b == '>') state_ = State::kText;
      return consume(true);

    case State::kProcessingInstruction:
      // marks_ is 1 only when the previous byte was '?', so "?>" ends the instruction.
      if (b == '>' && marks_ == 1) state_ = State::kText;
      marks_ = b == '?' ? 1 : 0;
      return consume(true);

    case State::kCData:
      if (b == '>' && marks_ >= 2) state_ = State::kText;
      marks_ = b == ']' ? marks_ + 1 : 0;
      // Nobody reads character data in a backup; a forbidden byte only has to go.
      if (IsForbiddenControl(b)) {
        // Inside character data a reference would not be read, so a space stands in for the
        // forbidden byte.
        Emit(' ');
        CountLines(in.substr(at, 1));
        return 1;
      }
      CountLines(in.substr(at, 1));
      Emit(c);
      return 1;

    case State::kText:
    case State::kValue:
    case State::kComment:
      break;
  }
  return 0;
}

size_t XmlPrefilter::ReferenceStep(std::string_view in, size_t at) {
  const auto b = static_cast<unsigned char>(in[at]);
  if (b == ';') {
    reference_.push_back(';');
    ResolveReference();
    return 1;
  }
  // A reference longer than kMaxReferenceBytes, or one hitting a byte no reference has, is
  // flushed, and the byte is looked at again in the current state.
  if (reference_.size() < kMaxReferenceBytes && IsReferenceByte(b)) {
    reference_.push_back(static_cast<char>(b));
    return 1;
  }
  // Not a reference after all: the parser sees the bytes and judges them.
  FlushReference();
  return 0;
}

void XmlPrefilter::ResolveReference() {
  uint32_t value = 0;
  if (!NumericReferenceValue(reference_, value)) {
    FlushReference();
    return;
  }
  const bool low = value >= 0xDC00 && value <= 0xDFFF;
  if (high_surrogate_ != 0 && low) {
    // "&#55357;&#56832;" is 0xD83D and then 0xDE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    EmitCharReference(0x10000 + ((high_surrogate_ - 0xD800) << 10) + (value - 0xDC00));
    high_surrogate_ = 0;
    reference_.clear();
    return;
  }
  FlushHighSurrogate();
  if (value >= 0xD800 && value <= 0xDBFF) {
    high_surrogate_ = value;
  } else if (low || !IsXmlChar(value)) {
    EmitReplacement();
  } else {
    CountUnits(value > 0xFFFF ? 2 : 1);
    // A valid reference is passed on as it was written, decimal or hex.
    Emit(reference_);
  }
  reference_.clear();
}

void XmlPrefilter::FlushReference() {
  FlushHighSurrogate();
  // The reference is moved out and then cleared, because a moved-from string has no set value.
  const std::string reference = std::move(reference_);
  reference_.clear();
  // An entity, or bytes the parser will refuse.
  CountUnits(1);
  Emit(reference);
  if (in_value_context_ && markup_bytes_ > kMaxMarkupBytes) Fail("element too large");
}

void XmlPrefilter::FlushHighSurrogate() {
  if (high_surrogate_ == 0) return;
  high_surrogate_ = 0;
  EmitReplacement();
}

void XmlPrefilter::Emit(std::string_view bytes) {
  out_->append(bytes);
  output_size_ += bytes.size();
  // markup_bytes_ also grows with text; it is only compared inside markup and values.
  markup_bytes_ += bytes.size();
}

void XmlPrefilter::CountUnits(size_t units) {
  if (state_ != State::kValue) return;
  value_units_ += units;
  value_after_cr_ = false;
}

void XmlPrefilter::EmitReplacement() { EmitCharReference(0xFFFD); }

void XmlPrefilter::EmitCharReference(uint32_t c) {
  // A reference rather than UTF-8, so that it means the same in every encoding the
  // document may declare.
  static constexpr char kHex[] = "0123456789ABCDEF";
  char text[16] = "&#x";
  size_t length = 3;
  int shift = 20;
  while (shift > 0 && (c >> shift) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) text[length++] = kHex[(c >> shift) & 0xF];
  text[length++] = ';';
  CountUnits(c > 0xFFFF ? 2 : 1);
  Emit(std::string_view(text, length));
}

void XmlPrefilter::CountLines(std::string_view bytes) {
  if (bytes.empty()) return;
  // A single byte that is not a line end only clears the CR state.
  if (bytes.size() == 1 && bytes[0] != '\n' && bytes[0] != '\r') {
    after_cr_ = false;
    return;
  }
  // The parser's rule: CR LF is one line end, so are a lone CR and a lone LF.
  if (std::memchr(bytes.data(), '\r', bytes.size()) == nullptr) {
    // Long runs (a picture's base64) mostly hold no line end at all: memchr passes them
    // many bytes at a time.
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) != nullptr) {
      ++line_;
      if (++at == end) break;
    }
    // A LF that opens this piece after a CR that ended the last one belongs to that CR's line end,
    // so it is taken back.
    if (after_cr_ && bytes.front() == '\n') --line_;
    after_cr_ = false;
    return;
  }
  for (const char b : bytes) {
    if (b == '\r' || (b == '\n' && !after_cr_)) ++line_;
    after_cr_ = b == '\r';
  }
}

void XmlPrefilter::RecordDropped(uint64_t line_ends) {
  if (line_ends == 0) return;
  // Records are appended at a growing output_size_, so dropped_ stays in offset order.
  dropped_.emplace_back(output_size_, line_ends);
}

uint64_t XmlPrefilter::DroppedLineEndsBefore(uint64_t offset) const {
  uint64_t sum = forgotten_line_ends_;
  for (const auto& [at, line_ends] : dropped_) {
    // A record placed exactly at |offset| still counts.
    if (at > offset) break;
    sum += line_ends;
  }
  return sum;
}

void XmlPrefilter::ForgetBefore(uint64_t offset) {
  size_t n = 0;
  while (n < dropped_.size() && dropped_[n].first < offset) forgotten_line_ends_ += dropped_[n++].second;
  dropped_.erase(dropped_.begin(), dropped_.begin() + static_cast<std::ptrdiff_t>(n));
}

bool XmlPrefilter::Fail(const char* what) {
  error_ = what;
  // The line is the input's line at the byte being read when the error was found.
  error_line_ = line_;
  return false;
}

}  // namespace formats
