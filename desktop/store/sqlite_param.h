// One statement parameter of the store's access layer, passed by value in a list.
// Texts and blobs point at the caller's bytes, which must stay alive until the
// operation that binds them has returned: the engine does not copy them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korr {

enum class CSqliteParamKind : int32_t {
  kBlob = 1,
  kFloat = 2,
  kInt = 3,
  kInt64 = 4,
  kNull = 5,
  kText = 6,      // UTF-8 up to its terminating zero
  kWideText = 7,  // UTF-16 up to its terminating zero
};

struct CSqliteParam {
  CSqliteParamKind kind = CSqliteParamKind::kNull;
  int32_t position = 0;  // 1-based, filled in when bound
  union {
    int32_t i32;
    int64_t i64;
    double f64;
    const void* data;
  } value{};
  int32_t length = 0;  // blobs only
};

using CSqliteParams = std::vector<CSqliteParam>;

inline CSqliteParam MakeInt(int32_t v) {
  CSqliteParam p;
  p.kind = CSqliteParamKind::kInt;
  p.value.i32 = v;
  return p;
}

// The store keeps its 32-bit words sign-extended: pass them as int32_t. Ids pass whole.
inline CSqliteParam MakeInt64(int64_t v) {
  CSqliteParam p;
  p.kind = CSqliteParamKind::kInt64;
  p.value.i64 = v;
  return p;
}

inline CSqliteParam MakeNull() { return CSqliteParam{}; }

// |bytes| must outlive the operation the parameter is bound in.
inline CSqliteParam MakeBlob(std::string_view bytes) {
  CSqliteParam p;
  p.kind = CSqliteParamKind::kBlob;
  p.value.data = bytes.data();
  p.length = static_cast<int32_t>(bytes.size());
  return p;
}

// |utf8| must outlive the operation the parameter is bound in.
inline CSqliteParam MakeText(const std::string& utf8) {
  CSqliteParam p;
  p.kind = CSqliteParamKind::kText;
  p.value.data = utf8.c_str();
  return p;
}

}  // namespace korr
