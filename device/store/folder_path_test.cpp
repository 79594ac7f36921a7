/*
 * Tests for resolving folder paths, singly and through FolderPathCache, against the fixture's
 * store. They check what each path creates, how many folders stay open, and that a failure
 * releases what it opened.
 */
#include "device/store/folder_path.h"

#include <gtest/gtest.h>

#include "device/store/store_test_support.h"
#include "platform/wide_text.h"

namespace device {
namespace {

using testing::StoreTest;

class FolderPathTest : public StoreTest {
 protected:
  // The names of the inbox's direct subfolders, read afresh from the store.
  std::vector<std::u16string> SubfolderNames(SpecialFolderKind kind) {
    // A second session reads the store anew, so the names come from what was stored and not from
    // this session's folder objects.
    DeviceStoreSession second(platform_);
    second.Open(kSmsStoreName);
    std::vector<std::u16string> names;
    for (const auto& f : *second.SpecialFolder(kind)->Subfolders()) names.push_back(f->Name());
    return names;
  }
};

TEST_F(FolderPathTest, ASpecialFolderAloneIsTheSessionsOwn) {
  ResolvedFolder first = ResolveFolderPath(session_, u"Inbox");
  ResolvedFolder second = ResolveFolderPath(session_, u"Inbox");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first.is_top);
  EXPECT_EQ(first.folder, &Inbox());
  EXPECT_EQ(second.folder, first.folder);
  EXPECT_EQ(first.owned, nullptr);
}

TEST_F(FolderPathTest, NestedPathsCreateEachLevelAndKeepOnlyTheLast) {
  // Counted before the resolve, so that the +2 below counts only what the result keeps open.
  const size_t before = platform_.OutstandingObjects();
  ResolvedFolder folder = ResolveFolderPath(session_, u"Sentedbox\\Work\\2009");
  ASSERT_TRUE(folder);
  EXPECT_FALSE(folder.is_top);
  EXPECT_EQ(folder.folder->Name(), u"2009");
  EXPECT_EQ(folder.owned.get(), folder.folder);
  // The sent folder was opened on the way and 2009 is held; Work is gone again.
  EXPECT_EQ(platform_.OutstandingObjects(), before + 2);
  EXPECT_EQ(SubfolderNames(SpecialFolderKind::kSent), std::vector<std::u16string>{u"Work"});

  ResolvedFolder again = ResolveFolderPath(session_, u"Sentedbox\\Work\\2009");
  ASSERT_TRUE(again);
  EXPECT_EQ(SubfolderNames(SpecialFolderKind::kSent), std::vector<std::u16string>{u"Work"});
  // The fixture's store starts with 5 folders. Work and 2009 add 2, and the second resolve adds
  // none.
  EXPECT_EQ(store_.CountFolders(), 5 + 2);
}

TEST_F(FolderPathTest, EmptyAndBlankComponentsLandInNewFolder) {
  // All three paths resolve to one and the same NewFolder, as the single name checked below shows.
  for (const char16_t* path : {u"Inbox\\", u"Inbox\\ ", u"Inbox\\   "}) {
    ResolvedFolder folder = ResolveFolderPath(session_, path);
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder.is_top);
    EXPECT_EQ(folder.folder->Name(), u"NewFolder");
  }
  EXPECT_EQ(SubfolderNames(SpecialFolderKind::kInbox), std::vector<std::u16string>{u"NewFolder"});
  // A name with blanks around other characters keeps them.
  ResolvedFolder padded = ResolveFolderPath(session_, u"Inbox\\ Work ");
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded.folder->Name(), u" Work ");
}

TEST_F(FolderPathTest, UnknownFirstComponentsFail) {
  // Matching is exact: "inbox" and "INBOX" fail, as do an empty path, a leading separator and
  // "Drafts", which is not a special name.
  for (const char16_t* path : {u"inbox", u"INBOX\\Work", u"Sent items\\x", u"", u"\\Inbox", u"Drafts"}) {
    EXPECT_FALSE(ResolveFolderPath(session_, path)) << platform::Utf16ToUtf8(path);
  }
  EXPECT_EQ(store_.CountFolders(), 5);
}

TEST_F(FolderPathTest, AFailedLevelFailsTheWholePathAndReleasesWhatItOpened) {
  // The second CreateFolder call fails, so Archive is made and 2010 is not.
  platform_.FailOnCall("IMAPIFolder::CreateFolder", 2, messaging::MAPI_E_FAILURE);
  EXPECT_FALSE(ResolveFolderPath(session_, u"Outbox\\Archive\\2010"));
  platform_.FailOnCall("IMsgStore::OpenEntry", 1, messaging::MAPI_E_FAILURE);
  EXPECT_FALSE(ResolveFolderPath(session_, u"Draft\\x"));
  // TearDown checks that nothing is left open.
}

// The cache answers a path again with the folder it resolved last, opening nothing;
// any other path, and a path that failed, are resolved afresh.
TEST_F(FolderPathTest, TheCacheKeepsTheLastFolderForTheSamePath) {
  FolderPathCache cache(session_);
  DeviceFolder* work = cache.Resolve(u"Inbox\\Work").folder;
  ASSERT_NE(work, nullptr);
  const uint64_t creations = platform_.CallCount("IMAPIFolder::CreateFolder");
  // A repeated path is answered from the cache without any CreateFolder call.
  EXPECT_EQ(cache.Resolve(u"Inbox\\Work").folder, work);
  EXPECT_EQ(platform_.CallCount("IMAPIFolder::CreateFolder"), creations);

  ResolvedFolder& top = cache.Resolve(u"Inbox");
  EXPECT_TRUE(top.is_top);
  EXPECT_EQ(top.folder, &Inbox());
  // Resolving again after another path calls CreateFolder once more, even though Work already
  // exists.
  EXPECT_EQ(cache.Resolve(u"Inbox\\Work").folder->Name(), u"Work");
  EXPECT_EQ(platform_.CallCount("IMAPIFolder::CreateFolder"), creations + 1);

  platform_.FailOnCall("IMAPIFolder::CreateFolder", 1, messaging::MAPI_E_FAILURE);
  EXPECT_FALSE(cache.Resolve(u"Inbox\\Home"));
  // The failure was not kept, so the same path is resolved afresh and now succeeds.
  EXPECT_TRUE(cache.Resolve(u"Inbox\\Home"));
  cache.Forget();
  EXPECT_EQ(cache.Resolve(u"Inbox\\Home").folder->Name(), u"Home");
  // Only Work and Home exist, so resolving Home twice did not make a second folder.
  EXPECT_EQ(SubfolderNames(SpecialFolderKind::kInbox), (std::vector<std::u16string>{u"Work", u"Home"}));
}

}  // namespace
}  // namespace device
