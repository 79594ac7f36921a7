// The byte filter between an Android XML backup and the strict XML parser that reads
// it. Real backups break XML in known ways and carry attachments far larger than a
// parser should hold; the filter repairs the one and drops the other as the bytes
// stream through, so the parser needs no more memory than the largest element keeps:
//
//  - Two numeric character references to the halves of a surrogate pair
//    ("&#55357;&#56832;") become one reference to the character they encode; a lone
//    half, and a reference to a character XML forbids ("&#1;"), become U+FFFD; so
//    does a raw control character in text or in an attribute value.
//  - The value of the `data` attribute of a `part` element (an attachment in base64)
//    goes, as it streams, to the data sink when there is one (part_data_sink.h), and
//    the parser sees the number the sink gave it instead; without a sink it is
//    dropped. Any other attribute value keeps whole characters up to at least
//    kMaxValueUnits UTF-16 units, as the parser will give it, and drops the rest:
//    a reader that keeps fewer units sees whether the value was longer. Comments are
//    emptied.
//  - A document type declaration, and a start tag, end tag, processing instruction
//    or declaration longer than kMaxMarkupBytes after filtering, stop the filter with
//    an error: no backup has them, and passing them on would unbound the parser.
//
// The filter knows only as much XML as these rules need; whatever else is wrong with
// the bytes passes through for the parser to report. Line ends that were dropped are
// recorded, so that a line number the parser gives for the filtered bytes can be
// turned into the line of the input. Input may arrive in pieces of any size.
// An object filters one document from one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/part_data_sink.h"

namespace formats {

class XmlPrefilter final {
 public:
  static constexpr size_t kMaxValueUnits = (1 << 20) + 1;
  static constexpr size_t kMaxMarkupBytes = 8 << 20;

  // Appends the filtered form of |in| to |out|. |final| says that no input follows;
  // a reference or markup left open is then passed on as it is. False on an error
  // (error(), error_line()), for this call and every later one.
  bool Filter(std::string_view in, bool final, std::string& out);

  // Where `data` values of parts go from now on; |sink| must outlive its use here.
  void SetDataSink(PartDataSink* sink) { sink_ = sink; }

  const std::string& error() const { return error_; }
  // The input's line (from 1) where the error was found.
  uint64_t error_line() const { return error_line_; }

  // Bytes appended to the outputs so far, over all calls.
  uint64_t output_size() const { return output_size_; }
  // How many of the input's line ends were dropped before output offset |offset|:
  // the input's line of a position is the parser's line plus this.
  uint64_t DroppedLineEndsBefore(uint64_t offset) const;
  // The parser has passed |offset| for good; earlier records can be summed up.
  void ForgetBefore(uint64_t offset);

 private:
  enum class State {
    kText, kLt, kBang, kTagName, kInTag, kAttrName, kAfterAttrName, kAfterEquals, kValue,
    kEndTag, kProcessingInstruction, kComment, kCData, kOtherMarkup,
  };

  // One byte in a state other than the text and value runs; returns how many bytes
  // of |in| from |at| it consumed (0 to look at the same byte again in a new state).
  size_t Step(std::string_view in, size_t at);
  size_t TextRun(std::string_view in, size_t at);
  size_t ValueRun(std::string_view in, size_t at);
  size_t DropRun(std::string_view in, size_t at);
  size_t CommentRun(std::string_view in, size_t at);
  // Collects a reference from '&'; resolves it when complete.
  size_t ReferenceStep(std::string_view in, size_t at);
  void ResolveReference();
  void FlushReference();
  void FlushHighSurrogate();

  void Emit(std::string_view bytes);
  void Emit(char byte) { Emit(std::string_view(&byte, 1)); }
  void EmitReplacement();
  void EmitCharReference(uint32_t c);
  void CountLines(std::string_view bytes);
  // Units of the value being read that the parser will see for the bytes emitted now.
  void CountUnits(size_t units);
  void RecordDropped(uint64_t line_ends);
  bool Fail(const char* what);

  State state_ = State::kText;
  bool in_value_context_ = false;  // a reference being collected belongs to a value
  std::string* out_ = nullptr;     // the current call's output
  std::string reference_;          // "&..." collected so far, empty when none
  uint32_t high_surrogate_ = 0;    // a lone high half waiting for its low half
  std::string lookahead_;          // bytes after "<!" until the markup is known
  std::string tag_name_;           // the start tag's name (its first bytes)
  std::string attribute_name_;     // the attribute's name (its first bytes)
  char quote_ = '"';
  bool dropping_ = false;          // the rest of this value goes
  size_t value_units_ = 0;         // kept UTF-16 units of the current value
  bool value_after_cr_ = false;    // its last unit was a raw carriage return
  bool to_sink_ = false;           // ... to the data sink
  PartDataSink* sink_ = nullptr;
  size_t markup_bytes_ = 0;        // emitted bytes of the current markup
  int marks_ = 0;                  // '-' before '>' of a comment, '?' or ']' before an end

  uint64_t line_ = 1;              // the input's line at the current byte
  bool after_cr_ = false;          // the last byte counted was a carriage return
  uint64_t dropped_line_ends_ = 0; // line ends dropped in the value or comment now open
  uint64_t output_size_ = 0;
  uint64_t forgotten_line_ends_ = 0;
  std::vector<std::pair<uint64_t, uint64_t>> dropped_;  // output offset, line ends

  std::string error_;
  uint64_t error_line_ = 0;
};

}  // namespace formats
