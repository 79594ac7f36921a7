/*
 * Keeps the paging bar's position as plain integers. SetTotal starts a query on page 1. The moves
 * change current_page_ only within 1..page_count_ and report whether they did. Label prints the
 * range of rows shown.
 */
#include "desktop/model/paging.h"

#include <algorithm>
#include <cstdio>

namespace desktop_model {

void PagingState::SetTotal(int32_t page_size, int32_t count) {
  page_size_ = page_size;
  // A zero size or count clears every field, so every move returns false and Label reads 0-0 of 0.
  if (page_size != 0 && count != 0) {
    total_ = count;
    current_page_ = 1;
    // Widened: a count near the 32-bit limit plus a page would wrap.
    page_count_ = static_cast<int32_t>((int64_t{count} + page_size - 1) / page_size);
  } else {
    total_ = current_page_ = page_count_ = 0;
  }
}

bool PagingState::FirstPage() {
  if (current_page_ <= 1) return false;
  current_page_ = 1;
  return true;
}

bool PagingState::PrevPage() {
  if (current_page_ <= 1) return false;
  --current_page_;
  return true;
}

bool PagingState::NextPage() {
  // With no pages, 0 + 1 > 0 holds, so this refuses too.
  if (current_page_ + 1 > page_count_) return false;
  ++current_page_;
  return true;
}

bool PagingState::LastPage() {
  if (current_page_ == page_count_ || page_count_ == 0) return false;
  current_page_ = page_count_;
  return true;
}

bool PagingState::GoTo(int32_t page) {
  if (page < 1 || page > page_count_ || page == current_page_) return false;
  current_page_ = page;
  return true;
}

std::u16string PagingState::Label() const {
  int64_t first = 0, last = 0;
  if (current_page_ > 0) {
    // Page 3 of 250 rows at 100 per page: first is 2*100+1 = 201, and last is min(300, 250) = 250.
    first = int64_t{current_page_ - 1} * page_size_ + 1;
    last = std::min<int64_t>(first - 1 + page_size_, total_);
  }
  char text[96];
  const int n = std::snprintf(text, sizeof text, "%lld-%lld of %d (%d of %d pages)",
                              static_cast<long long>(first), static_cast<long long>(last), total_,
                              current_page_, page_count_);
  return std::u16string(text, text + n);
}

}  // namespace desktop_model
