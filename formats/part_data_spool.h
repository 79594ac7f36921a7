// The decoded data of an Android XML backup's parts while the reader holds them: each
// `data` value is decoded from base64 as it streams out of the filter (PartDataSink),
// and appended to a scratch file, so that memory does not grow with an
// attachment's size. Each value becomes an item, numbered as BeginData numbered it, that
// the reader takes (Take) when the parser reaches its <part>.
//
// The reader says which bytes it still needs (Release): the scratch file gives back the
// rest and starts afresh at offset 0 whenever nothing is held, so that it stays about
// one message large. A failure to write the scratch file is kept (failed(), error());
// from then on items come out as undecodable, and the reader fails the read.
// One document at a time, on the reader's thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "formats/base64_decoder.h"
#include "formats/mms_content.h"
#include "formats/part_data_sink.h"
#include "platform/scratch_file.h"

namespace formats {

class PartDataSpool final : public PartDataSink, public PartBytes {
 public:
  PartDataSpool() = default;
  PartDataSpool(const PartDataSpool&) = delete;
  PartDataSpool& operator=(const PartDataSpool&) = delete;

  uint64_t BeginData() override;
  void WriteData(std::string_view raw) override;
  void EndData() override;

  // The item numbered |number| (the `data` value the parser saw), which leaves the
  // spool's keeping; items with lower numbers that nobody took are dropped. False when
  // there is no such item (the value was not a number BeginData gave).
  bool Take(std::string_view number, PartData& data);
  // The reader holds nothing below |offset| any more (the end of the file: nothing at
  // all). Items not yet taken, and the one being written, stay.
  void Release(uint64_t offset);
  // Offset where the next item would start.
  uint64_t end() const { return file_.size(); }

  bool Read(const PartData& data, uint64_t at, void* out, size_t size, std::u16string& error) const override;

  bool failed() const { return !error_.empty(); }
  const std::u16string& error() const { return error_; }

 private:
  void Fail();

  platform::ScratchFile file_;
  Base64Decoder decoder_;
  std::string decoded_;              // one piece's decoded bytes on their way to the file
  uint64_t next_number_ = 1;
  bool open_ = false;                // a value is being written
  PartData current_;                 // ... and what it has so far
  uint64_t current_number_ = 0;
  std::map<uint64_t, PartData> items_;  // finished, not yet taken
  std::u16string error_;
};

}  // namespace formats
