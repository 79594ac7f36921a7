// The paging bar's state: which rows of a query are on screen.
#pragma once

#include <cstdint>
#include <string>

namespace desktop_model {

inline constexpr int32_t kPageSize = 100;

class PagingState {
 public:
  // Both non-zero: the first page of |count| items; otherwise nothing to page.
  void SetTotal(int32_t page_size, int32_t count);
  // Each returns whether the page changed.
  bool FirstPage();
  bool PrevPage();
  bool NextPage();
  bool LastPage();
  // Moves to |page| when it exists; for callers that name a page directly.
  bool GoTo(int32_t page);

  // "%d-%d of %d (%d of %d pages)".
  std::u16string Label() const;

  int32_t total() const { return total_; }
  int32_t current_page() const { return current_page_; }
  int32_t page_count() const { return page_count_; }
  int32_t page_size() const { return page_size_; }

 private:
  int32_t total_ = 0;
  int32_t current_page_ = 0;  // 1-based; 0 without items
  int32_t page_count_ = 0;
  int32_t page_size_ = 0;
};

}  // namespace desktop_model
