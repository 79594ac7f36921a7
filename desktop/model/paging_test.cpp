/*
 * Checks the label text and the page moves on an empty state, a three-page count, and a count at
 * the 32-bit limit.
 */
#include "desktop/model/paging.h"

#include <gtest/gtest.h>

namespace desktop_model {
namespace {

TEST(PagingStateTest, LabelAndMoves) {
  PagingState paging;
  EXPECT_EQ(paging.Label(), u"0-0 of 0 (0 of 0 pages)");
  paging.SetTotal(kPageSize, 250);
  EXPECT_EQ(paging.Label(), u"1-100 of 250 (1 of 3 pages)");
  EXPECT_FALSE(paging.PrevPage());
  EXPECT_FALSE(paging.FirstPage());
  EXPECT_TRUE(paging.LastPage());
  EXPECT_EQ(paging.Label(), u"201-250 of 250 (3 of 3 pages)");
  EXPECT_FALSE(paging.NextPage());
  EXPECT_FALSE(paging.LastPage());
  EXPECT_TRUE(paging.PrevPage());
  EXPECT_EQ(paging.Label(), u"101-200 of 250 (2 of 3 pages)");
  paging.SetTotal(kPageSize, 0);
  EXPECT_EQ(paging.Label(), u"0-0 of 0 (0 of 0 pages)");
  EXPECT_FALSE(paging.LastPage());
  EXPECT_FALSE(paging.NextPage());
}

TEST(PagingStateTest, CountsNearTheIntegerLimit) {
  PagingState paging;
  paging.SetTotal(kPageSize, 2147483647);
  EXPECT_TRUE(paging.LastPage());
  // 2147483647 rows round up to 21474837 pages. The last page starts at 21474836*100+1, computed
  // in 64 bits so it does not wrap.
  EXPECT_EQ(paging.Label(), u"2147483601-2147483647 of 2147483647 (21474837 of 21474837 pages)");
}

}  // namespace
}  // namespace desktop_model
