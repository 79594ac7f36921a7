/*
 * Hands out heap buffers that are released with FreeBuffer, and builds three kinds of
 * single-allocation blocks in them: a value array followed by its texts and then its binaries, an
 * error record followed by its two strings, and a row set followed by its rows. Pointers inside a
 * block point back into the same buffer, so one FreeBuffer releases it whole.
 */
#include "device/messaging/value_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace messaging::sqlite_store {

void* AllocateBuffer(size_t size) {
  if (size > kMaxBuffer) return nullptr;
  // A zero size is requested as one byte, so a success still returns a usable pointer. The nothrow
  // form gives null instead of throwing when the heap is exhausted.
  return ::operator new(size == 0 ? 1 : size, std::nothrow);
}

void FreeBuffer(void* buffer) { ::operator delete(buffer); }

namespace {

size_t TextUnits(const ValueSource& source) { return source.size / 2; }

}  // namespace

PropValue* PackValues(std::span<const ValueSource> sources) {
  // Values first, then the texts (two-byte aligned as each takes an even number of
  // bytes), then the binaries, which need no alignment.
  size_t size = sources.size() * sizeof(PropValue);
  // Sizing pass. For a 5-byte text and a 4-byte binary, the text keeps 2 units plus a terminator
  // (6 bytes) and the binary keeps 4, so size is two PropValues plus 10.
  for (const ValueSource& source : sources) {
    switch (PropType(source.tag)) {
      case kTypeUnicode:
        size += (TextUnits(source) + 1) * sizeof(char16_t);
        break;
      case kTypeBinary:
        size += source.size;
        break;
      default:
        break;
    }
  }
  void* buffer = AllocateBuffer(size);
  if (!buffer) return nullptr;

  auto* values = static_cast<PropValue*>(buffer);
  auto* texts = reinterpret_cast<char16_t*>(values + sources.size());
  size_t text_units = 0;
  // Counts the same text units as the sizing pass, so the binaries start right after the last text
  // terminator.
  for (const ValueSource& source : sources) {
    if (PropType(source.tag) == kTypeUnicode) text_units += TextUnits(source) + 1;
  }
  auto* bytes = reinterpret_cast<uint8_t*>(texts + text_units);

  for (size_t i = 0; i < sources.size(); ++i) {
    const ValueSource& source = sources[i];
    // Zero-initialised first, so a tag of any other type keeps only its tag and an empty value.
    PropValue* value = new (values + i) PropValue{};
    value->tag = source.tag;
    switch (PropType(source.tag)) {
      case kTypeInt32:
        value->value.u32 = static_cast<uint32_t>(source.number);
        break;
      case kTypeFileTime:
        value->value.time = FileTime{static_cast<uint32_t>(source.number), static_cast<uint32_t>(source.number >> 32)};
        break;
      case kTypeUnicode: {
        const size_t units = TextUnits(source);
        for (size_t u = 0; u < units; ++u) {
          // Each unit is read little-endian: low byte first, high byte second.
          texts[u] = static_cast<char16_t>(source.bytes[2 * u] | (source.bytes[2 * u + 1] << 8));
        }
        texts[units] = u'\0';
        value->value.text = texts;
        texts += units + 1;
        break;
      }
      case kTypeBinary:
        if (source.size > 0) std::memcpy(bytes, source.bytes, source.size);
        value->value.binary = Binary{static_cast<uint32_t>(source.size), bytes};
        bytes += source.size;
        break;
      case kTypeError:
        value->value.error = source.error;
        break;
      default:
        break;
    }
  }
  return values;
}

MapiError* PackError(std::u16string_view error, std::u16string_view component) {
  void* buffer = AllocateBuffer(sizeof(MapiError) + (error.size() + 1 + component.size() + 1) * sizeof(char16_t));
  if (!buffer) return nullptr;
  auto* packed = new (buffer) MapiError{};
  // The two strings follow the record directly, each with its own terminator; the two "+ 1" terms
  // in the size above pay for these.
  auto* texts = reinterpret_cast<char16_t*>(packed + 1);
  const auto copy = [&texts](std::u16string_view text) {
    const char16_t* start = texts;
    texts = std::copy(text.begin(), text.end(), texts);
    *texts++ = u'\0';
    return start;
  };
  packed->error = copy(error);
  packed->component = copy(component);
  return packed;
}

RowSet* AllocateRowSet(uint32_t row_count) {
  // Widened before multiplying, so the product is computed in size_t rather than in 32 bits. The
  // rows start right after the RowSet header.
  void* buffer = AllocateBuffer(sizeof(RowSet) + size_t{row_count} * sizeof(Row));
  if (!buffer) return nullptr;
  auto* rows = new (buffer) RowSet{};
  auto* first = reinterpret_cast<Row*>(static_cast<unsigned char*>(buffer) + sizeof(RowSet));
  for (uint32_t i = 0; i < row_count; ++i) new (first + i) Row{};
  rows->row_count = row_count;
  rows->rows = first;
  return rows;
}

void FreeRowSet(RowSet* rows) {
  if (!rows) return;
  // The rows live inside the set's buffer, so only their value buffers are freed one by one. The
  // set's single FreeBuffer then releases the rows too.
  for (uint32_t i = 0; i < rows->row_count; ++i) FreeBuffer(rows->rows[i].values);
  FreeBuffer(rows);
}

}  // namespace messaging::sqlite_store
