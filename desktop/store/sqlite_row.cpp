/*
 * Builds and reads compact result rows. Each CSqliteMap appends values in column order. An integer
 * or float is split into the two 32-bit halves of a CSqliteValue. A text or blob is appended to
 * the row's single byte buffer and recorded as an offset and a length. Lookups go through Find,
 * which compares the requested name with the shared lower-cased column names. The getters then
 * convert whatever kind was stored, through IntegerOf or std::to_string.
 */
#include "desktop/store/sqlite_row.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace korr {

double CSqliteValue::real() const {
  // This rebuilds the 64 bits that AddFloat split; memcpy reinterprets them as a double.
  const uint64_t bits = (static_cast<uint64_t>(second) << 32) | first;
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Only A-Z are folded, so other letters keep their case in column names.
std::u16string LowerAscii(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return out;
}

CSqliteMap::CSqliteMap(std::shared_ptr<const CSqliteColumns> columns) : columns_(std::move(columns)) {
  // The constructor dereferences columns, so it must not be null. One slot is reserved for each
  // column, since a full row adds exactly one value per column.
  values_.reserve(columns_->size());
}

void CSqliteMap::AddNull() { values_.push_back({}); }

void CSqliteMap::AddInteger(int64_t value) {
  CSqliteValue v;
  v.kind = CSqliteValue::kInteger;
  // Example: -1 is stored as first = second = 0xFFFFFFFF, and integer64 rebuilds -1 from them.
  v.first = static_cast<uint32_t>(value);
  v.second = static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
  values_.push_back(v);
}

void CSqliteMap::AddFloat(double value) {
  CSqliteValue v;
  v.kind = CSqliteValue::kFloat;
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  v.first = static_cast<uint32_t>(bits);
  v.second = static_cast<uint32_t>(bits >> 32);
  values_.push_back(v);
}

void CSqliteMap::AddBytes(CSqliteValue::Kind kind, std::string_view bytes) {
  CSqliteValue v;
  v.kind = kind;
  // The offset is the buffer's current end. "ab" then "xyz" are recorded as (0, 2) and (2, 3).
  v.first = static_cast<uint32_t>(bytes_.size());
  v.second = static_cast<uint32_t>(bytes.size());
  bytes_.append(bytes);
  values_.push_back(v);
}

void CSqliteMap::AddText(std::string_view utf8) { AddBytes(CSqliteValue::kText, utf8); }

void CSqliteMap::AddBlob(std::string_view bytes) { AddBytes(CSqliteValue::kBlob, bytes); }

std::string_view CSqliteMap::Bytes(const CSqliteValue& value) const {
  return std::string_view(bytes_).substr(value.first, value.second);
}

const CSqliteValue* CSqliteMap::Find(std::u16string_view name) const {
  // Compared in place: every field of every exported row is looked up by name.
  const auto same = [name](const std::u16string& lower) {
    // Stored names are already lower-case, so only the requested name is folded, one character at
    // a time. A length mismatch rejects a name without scanning it.
    if (lower.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
      const char16_t c = name[i];
      if ((c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c) != lower[i]) return false;
    }
    return true;
  };
  // The loop is bounded by both sizes. When a query has two columns of the same name, the first
  // one wins.
  for (size_t i = 0; i < values_.size() && i < columns_->size(); ++i) {
    if (same((*columns_)[i])) return &values_[i];
  }
  return nullptr;
}

namespace {

// A float truncated toward zero, 0 outside |Int|'s range; a text's leading decimal
// integer (white space skipped, an optional sign, digits), wrapping as |Int| does.
template <typename Int>
Int IntegerOf(const CSqliteValue& v, std::string_view text) {
  using Unsigned = std::make_unsigned_t<Int>;
  switch (v.kind) {
    case CSqliteValue::kInteger:
      return static_cast<Int>(v.integer64());
    case CSqliteValue::kFloat: {
      const double t = std::trunc(v.real());
      // The upper bound as a power of two, which a double holds exactly.
      const double limit = std::ldexp(1.0, std::numeric_limits<Int>::digits);
      // For int32_t, digits is 31, so the accepted range is [-2^31, 2^31). NaN fails both
      // comparisons and gives 0, as 1e300 does.
      if (!(t >= -limit && t < limit)) return 0;
      return static_cast<Int>(t);
    }
    case CSqliteValue::kText: {
      size_t i = 0;
      while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
      bool negative = false;
      if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
      Unsigned value = 0;
      for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Arithmetic is unsigned, so it wraps modulo 2^N instead of overflowing: "4294967297" read
        // as int32_t gives 1.
        value = static_cast<Unsigned>(value * 10 + static_cast<Unsigned>(text[i] - '0'));
      }
      // Negating in unsigned arithmetic and then casting gives -7 for "-7".
      return static_cast<Int>(negative ? static_cast<Unsigned>(0u - value) : value);
    }
    default:
      return 0;
  }
}

}  // namespace

int32_t CSqliteMap::GetInt(std::u16string_view name) const {
  const CSqliteValue* v = Find(name);
  if (!v) return 0;
  // Only a text needs its bytes; the other kinds ignore the view.
  return IntegerOf<int32_t>(*v, v->kind == CSqliteValue::kText ? Bytes(*v) : std::string_view());
}

int64_t CSqliteMap::GetInt64(std::u16string_view name) const {
  const CSqliteValue* v = Find(name);
  if (!v) return 0;
  return IntegerOf<int64_t>(*v, v->kind == CSqliteValue::kText ? Bytes(*v) : std::string_view());
}

std::string CSqliteMap::GetText(std::u16string_view name) const {
  const CSqliteValue* v = Find(name);
  if (!v) return {};
  switch (v->kind) {
    case CSqliteValue::kInteger:
      // The decimal comes from all 64 bits, even where GetInt keeps only 32.
      return std::to_string(v->integer64());
    case CSqliteValue::kFloat:
      // std::to_string formats a double with six decimals, so -2.75 becomes "-2.750000".
      return std::to_string(v->real());
    case CSqliteValue::kText:
      return std::string(Bytes(*v));
    default:
      return {};
  }
}

void CSqliteMap::SetText(std::u16string_view name, std::string_view utf8) {
  const CSqliteValue* found = Find(name);
  if (!found) return;
  // Find returns a const pointer into values_; the pointer difference recovers the index, which
  // gives a writable element.
  CSqliteValue& v = values_[static_cast<size_t>(found - values_.data())];
  v.kind = CSqliteValue::kText;
  v.first = static_cast<uint32_t>(bytes_.size());
  v.second = static_cast<uint32_t>(utf8.size());
  // The new text is appended; the old bytes stay in the buffer.
  bytes_.append(utf8);
}

}  // namespace korr
