// Result rows of the store's access layer.
//
// A row maps each lower-cased column name to a value. Rows of one statement share
// one table of names, and keep every text and blob of the row in one buffer, so that
// a query of a million messages stays within a few hundred bytes a row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korr {

// The lower-cased column names of one statement, in column order.
using CSqliteColumns = std::vector<std::u16string>;

// One column value: the kinds a query produces. Twelve bytes, since a large export
// holds every row of the store at once.
struct CSqliteValue {
  enum Kind : uint8_t { kNull, kInteger, kFloat, kText, kBlob };
  Kind kind = kNull;
  uint32_t first = 0;   // kInteger, kFloat: the low half of the value's 64 bits; kText,
                        // kBlob: where the bytes start in the row's buffer
  uint32_t second = 0;  // kInteger, kFloat: the high half; kText, kBlob: how many bytes
                        // there are

  // The low 32 bits, as the store's 32-bit words read back.
  int32_t integer() const { return static_cast<int32_t>(first); }
  int64_t integer64() const { return static_cast<int64_t>((static_cast<uint64_t>(second) << 32) | first); }
  double real() const;
};

class CSqliteMap final {
 public:
  explicit CSqliteMap(std::shared_ptr<const CSqliteColumns> columns);

  // Room for this many bytes of texts and blobs, so the row holds no spare capacity.
  void ReserveBytes(size_t size) { bytes_.reserve(size); }
  // Appends the next column's value, in column order.
  void AddNull();
  void AddInteger(int64_t value);
  void AddFloat(double value);
  void AddText(std::string_view utf8);
  void AddBlob(std::string_view bytes);

  // The name is looked up without regard to the case of A-Z. A missing column or a
  // NULL gives 0; a float is truncated; a text gives its leading decimal integer.
  // GetInt keeps an integer's low 32 bits (the store's words); ids, which may be any
  // 64-bit integer, are read with GetInt64.
  int32_t GetInt(std::u16string_view name) const;
  int64_t GetInt64(std::u16string_view name) const;
  // A missing column, NULL or blob gives ""; an integer its decimal form.
  std::string GetText(std::u16string_view name) const;
  // Replaces an existing column's value by a text; nothing when the column is absent.
  void SetText(std::u16string_view name, std::string_view utf8);

  const CSqliteColumns& columns() const { return *columns_; }
  const CSqliteValue* Find(std::u16string_view name) const;

 private:
  std::string_view Bytes(const CSqliteValue& value) const;
  void AddBytes(CSqliteValue::Kind kind, std::string_view bytes);

  std::shared_ptr<const CSqliteColumns> columns_;
  std::vector<CSqliteValue> values_;
  std::string bytes_;
};

// Where a query delivers its rows.
class CSqliteListStruct {
 public:
  virtual ~CSqliteListStruct() = default;
  virtual void AddRow(std::shared_ptr<CSqliteMap> row) = 0;
  virtual void Clear() = 0;
};

// Rows in arrival order. Rows are shared, so a vector that borrows rows from another
// (the selection of a page) keeps them valid however the two are cleared.
class CSqliteVector final : public CSqliteListStruct {
 public:
  void AddRow(std::shared_ptr<CSqliteMap> row) override { rows_.push_back(std::move(row)); }
  void Clear() override { rows_.clear(); }

  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const CSqliteMap& operator[](size_t i) const { return *rows_[i]; }
  CSqliteMap& operator[](size_t i) { return *rows_[i]; }
  const std::shared_ptr<CSqliteMap>& Shared(size_t i) const { return rows_[i]; }

 private:
  std::vector<std::shared_ptr<CSqliteMap>> rows_;
};

// Lower-cases the letters A-Z only, as the column names are compared.
std::u16string LowerAscii(std::u16string_view text);

}  // namespace korr
