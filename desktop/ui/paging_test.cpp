/*
 * Checks PagingState's label and moves: 250 rows make three pages, and a move that cannot change
 * the page returns false.
 */
#include "desktop/ui/paging.h"

#include <gtest/gtest.h>

namespace desktop_ui {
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
  // A zero count returns to the empty label, and no move succeeds.
  paging.SetTotal(kPageSize, 0);
  EXPECT_EQ(paging.Label(), u"0-0 of 0 (0 of 0 pages)");
  EXPECT_FALSE(paging.LastPage());
  EXPECT_FALSE(paging.NextPage());
}

}  // namespace
}  // namespace desktop_ui
