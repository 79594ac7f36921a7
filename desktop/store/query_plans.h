// How the message list, the tree and the export answer their questions quickly, with
// exactly the answers of the store's statements (message_queries.h, contacts.h).
//
// The rule for every answer is the statement; the plan is how the answer is found:
//
//   question            statement (the rule)               plan
//   ------------------  ---------------------------------  ------------------------------------
//   folder count        count(*) where folder like 'F%'    one grouped pass over the Folder
//                                                          index, counts of the matching values
//   folder page         ... order by DTime limit n, m      the matching folder values' index
//                                                          ranges, already in delivery order,
//                                                          merged as they are read
//   contact             AddressCondition, NameTable        the names NameTable pairs with the
//                                                          address, found per name by index;
//                                                          the ids by index, their folder and
//                                                          time from the narrow id index,
//                                                          then sorted (with a keyword, many
//                                                          kept from one merged pass over the
//                                                          chat folders' ranges)
//   keyword             subject like '%k%'                 the search file's hits in its list
//                                                          order (search_file/search.h); for a
//                                                          keyword it cannot take, one scan, the
//                                                          matches put in the file's order;
//                                                          without a current file, one scan,
//                                                          matches sorted
//   keyword in contact  both conditions                    the contact's ids, kept where the
//                                                          search file found the keyword; else
//                                                          LIKE on the conversation's texts
//   contacts (tree)     NameTable minus Sentedbox senders  the first row of each name by index
//
// A query's message ids are listed once, in list order, and kept; a page is then the
// rows of its ids, so any page costs the same. The ids are kept only while the store
// is unchanged: our own writes and any other program's are both noticed.
//
// Order: the list order of list_order.h, which the statements give over the store's
// rowid scan and every plan gives by naming its tie-break.
//
// What the plans keep between calls lives in a QueryPlans object that the caller holds
// beside its connection (the window's reader, a command of the command line). Every
// plan runs on that connection on the caller's thread; failures return false with the
// connection's LastError set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "desktop/store/contacts.h"
#include "desktop/store/message_queries.h"
#include "desktop/store/sqlite_database.h"

namespace desktop_store {

// What the plans keep; known only to them.
struct PlanCache;

// The plans of one connection and what they keep between calls: the store's folders
// and names as last read, the last query's ids, the search file held open. Borrows
// |db|, which must stay open on the same file and outlive the object. Used on the
// connection's thread only.
class QueryPlans final {
 public:
  explicit QueryPlans(korr::CSqliteDatabase& db);
  ~QueryPlans();
  QueryPlans(const QueryPlans&) = delete;
  QueryPlans& operator=(const QueryPlans&) = delete;

  korr::CSqliteDatabase& db() const { return db_; }
  // For the plans themselves.
  PlanCache& cache() { return *cache_; }

 private:
  korr::CSqliteDatabase& db_;
  std::unique_ptr<PlanCache> cache_;
};

// The same count as CountByFolder.
bool PlannedCountByFolder(QueryPlans& plans, std::u16string_view folder, int32_t page_size, int32_t& count,
                          int32_t& pages);
// The same counts and pages as the statements StatementCountQuery and
// StatementLoadQueryPage choose.
bool PlannedCountQuery(QueryPlans& plans, const MessageQuery& query, int32_t page_size, int32_t& count,
                       int32_t& pages);
bool PlannedLoadQueryPage(QueryPlans& plans, korr::CSqliteVector& rows, const MessageQuery& query, int32_t page,
                          int32_t page_size);
// The ids of the rows StatementLoadQueryPage gives for page 0 (every row), in that
// order, and of QueryAllMessages's rows in its order: what an export reads a batch at
// a time.
bool PlannedQueryIds(QueryPlans& plans, const MessageQuery& query, std::vector<int64_t>& ids);
bool PlannedAllMessageIds(QueryPlans& plans, std::vector<int64_t>& ids);
// The same contacts and names as LoadContacts.
bool PlannedLoadContacts(QueryPlans& plans, ContactNames& contacts);

// Reads the narrow id index into |db|'s page cache. A busy conversation's lookups land
// all over it; read ahead in one pass, the first such click after the store opened or
// changed finds its pages there instead of reading each from the system. False when
// the store has no such index or the read failed or was stopped; |db|'s last error is
// left alone either way.
bool WarmPlanPages(korr::CSqliteDatabase& db);

}  // namespace desktop_store
