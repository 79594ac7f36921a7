// The message list's order, which every way of listing messages keeps: the store's
// statements (message_queries.h), the query plans (query_plans.h) and the search file
// (search_file/format.h).
//
// The rule: the delivery time (DTime) as the engine orders it in the column's collation
// (NULL first, then numbers by value, then texts, then blobs), and messages of the same
// time by MsgID.
//
// Why by MsgID: the statements name only the time ("order by DTIME asc") and read
// SMSMsg in the order of its rowid, MsgID, which is how their ties come out. The fast
// paths read rows in other orders (an index, a contact's ids, the search file's hits)
// and so name the tie-break themselves, to give the statements' order whatever they
// read. The statements keep their own words: they are the oracle that the tests hold
// every fast path to, over data full of ties.
//
// Pure functions; any thread.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace desktop_store {

// The statements' own order clause.
inline constexpr char kStatementOrder[] = " order by DTIME asc";

// The rule in SQL, for a fast path whose statement reads or sorts |time| and |id|
// columns: "order by TIME, ID", or "order by TIME collate COLLATION, ID" where the
// time column's collation must be named (a table of another file).
inline std::string ListOrderBy(std::string_view time, std::string_view id, std::string_view collation = {}) {
  std::string clause = "order by ";
  clause.append(time);
  if (!collation.empty()) clause.append(" collate ").append(collation);
  return clause.append(", ").append(id);
}

// A value as the engine orders it under the BINARY collation, read once and compared
// many times: a delivery time as the list sorts it, or a name. The import's own
// "YYYY-MM-DD hh:mm:ss" texts, nearly every delivery time, compare as one number; any
// other value keeps what the engine compares.
struct OrderKey {
  uint8_t cls = 0;
  bool packed = false;  // a text of the import's form, held in |number|
  int64_t number = 0;
  double real = 0;
  bool is_real = false;
  std::string bytes;

  // The engine's order of two values under the BINARY collation: NULL, then numbers,
  // then texts, then blobs.
  static int ClassOf(int type) {
    switch (type) {
      case SQLITE_NULL:
        return 0;
      case SQLITE_INTEGER:
      case SQLITE_FLOAT:
        return 1;
      case SQLITE_TEXT:
        return 2;
      default:
        return 3;
    }
  }

  static OrderKey Of(sqlite3_value* v) {
    OrderKey k;
    const int type = sqlite3_value_type(v);
    k.cls = static_cast<uint8_t>(ClassOf(type));
    if (type == SQLITE_INTEGER) {
      k.number = sqlite3_value_int64(v);
    } else if (type == SQLITE_FLOAT) {
      k.real = sqlite3_value_double(v);
      k.is_real = true;
    } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
      const auto* p = static_cast<const char*>(type == SQLITE_TEXT
                                                    ? static_cast<const void*>(sqlite3_value_text(v))
                                                    : sqlite3_value_blob(v));
      const int n = sqlite3_value_bytes(v);
      if (type == SQLITE_TEXT && Pack(p, n, k.number)) {
        k.packed = true;
      } else {
        k.bytes.assign(p ? p : "", static_cast<size_t>(n));
      }
    }
    return k;
  }

  // "dddd-dd-dd dd:dd:dd" as its 14 digits: texts of this one form and length order
  // as their digits do.
  static bool Pack(const char* p, int n, int64_t& out) {
    static constexpr char kForm[] = "dddd-dd-dd dd:dd:dd";
    if (n != 19 || !p) return false;
    int64_t value = 0;
    for (int i = 0; i < 19; ++i) {
      if (kForm[i] == 'd') {
        if (p[i] < '0' || p[i] > '9') return false;
        value = value * 10 + (p[i] - '0');
      } else if (p[i] != kForm[i]) {
        return false;
      }
    }
    out = value;
    return true;
  }

  std::string Text() const {
    if (!packed) return bytes;
    char digits[15];
    int64_t v = number;
    for (int i = 13; i >= 0; --i, v /= 10) digits[i] = static_cast<char>('0' + v % 10);
    std::string t = "0000-00-00 00:00:00";
    static constexpr int kAt[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    for (int i = 0; i < 14; ++i) t[static_cast<size_t>(kAt[i])] = digits[i];
    return t;
  }

  friend int Compare(const OrderKey& a, const OrderKey& b) {
    if (a.cls != b.cls) return a.cls < b.cls ? -1 : 1;
    if (a.cls == 0) return 0;
    if (a.cls == 1) {
      if (!a.is_real && !b.is_real) return a.number < b.number ? -1 : a.number > b.number;
      const long double x = a.is_real ? a.real : static_cast<long double>(a.number);
      const long double y = b.is_real ? b.real : static_cast<long double>(b.number);
      return x < y ? -1 : x > y;
    }
    if (a.packed && b.packed) return a.number < b.number ? -1 : a.number > b.number;
    const std::string x = a.Text(), y = b.Text();
    const int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
    if (c != 0) return c < 0 ? -1 : 1;
    return x.size() < y.size() ? -1 : x.size() > y.size();
  }
};

// The rule in C++, for a fast path that sorts what it read (BINARY collation): whether
// the message with delivery time |a| and id |a_id| comes before the one with |b|, |b_id|.
inline bool ListsBefore(const OrderKey& a, int64_t a_id, const OrderKey& b, int64_t b_id) {
  const int c = Compare(a, b);
  return c != 0 ? c < 0 : a_id < b_id;
}

}  // namespace desktop_store
