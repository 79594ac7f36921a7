// The store reader: reads run off the window's thread on a connection of their own,
// a newer read in a lane drops (and stops) the older ones, the wait cursor shows while
// any read is pending, and writes on the window's connection are seen by later reads.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "desktop/ui/store_reader.h"
#include "desktop/ui/widgets_test_support.h"
#include "platform/wait_budget_test_support.h"

namespace desktop_ui {

using Lane = StoreReader::Lane;

class StoreReaderTest : public testing::StoreTest {
  Q_OBJECT

 private:
  // Counts far beyond what runs in a test's time, unless stopped: true when it was.
  static bool CountUntilStopped(korr::CSqliteDatabase& db) {
    int64_t n = 0;
    return db.QueryInt(&n, "with recursive c(i) as (select 1 union all select i + 1 from c where i < 2000000000) "
                           "select count(*) from c") < 0;
  }

  // A read that applies |text| into |out|.
  static StoreReader::Read Note(QStringList& out, const QString& text) {
    return [&out, text](korr::CSqliteDatabase&, desktop_store::QueryPlans&) -> StoreReader::Apply {
      return [&out, text] { out << text; };
    };
  }

 private slots:
  void init() { OpenStore(); }
  void cleanup() { CloseStore(); }

  void readsRunOffTheWindowThreadWithTheirOwnConnection() {
    StoreReader reader(*db_);
    std::thread::id ran_on;
    korr::CSqliteDatabase* used = nullptr;
    int32_t count = -1;
    reader.Post(Lane::kPage, [&](korr::CSqliteDatabase& db, desktop_store::QueryPlans&) -> StoreReader::Apply {
      ran_on = std::this_thread::get_id();
      used = &db;
      int64_t n = -1;
      db.QueryInt(&n, "select count(*) from SMSMsg");
      return [&count, n] { count = n; };
    });
    QVERIFY(reader.Busy());
    reader.Wait();
    QVERIFY(!reader.Busy());
    QVERIFY(ran_on != std::this_thread::get_id());
    QVERIFY(used != db_.get());
    QCOMPARE(count, 0);

    // A write on the window's connection is what the next read finds.
    ImportThroughJob({formats::testing::SampleMessage(1), formats::testing::SampleMessage(2)});
    reader.Post(Lane::kPage, [&](korr::CSqliteDatabase& db, desktop_store::QueryPlans&) -> StoreReader::Apply {
      int64_t n = -1;
      db.QueryInt(&n, "select count(*) from SMSMsg");
      return [&count, n] { count = n; };
    });
    reader.Wait();
    QCOMPARE(count, 2);
  }

  // Each read is one action of the window: with the store held by another program, its
  // statements wait one budget in all, and the next read has a budget of its own.
  void eachReadWaitsOneBudgetForAHeldStore() {
    sqlite3* other = nullptr;
    sqlite3_open(sqlite3_db_filename(db_->handle(), "main"), &other);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> holder(other, sqlite3_close);  // its end lets go
    QCOMPARE(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    platform::testing::FakeWaitClock clock;
    const platform::ScopedWaitClock use(clock);
    const auto budget = std::chrono::milliseconds(platform::kBusyTimeoutMs);
    StoreReader reader(*db_);
    QVERIFY(clock.elapsed() <= budget);  // setting its connection up
    QStringList errors;
    for (int read = 1; read <= 2; ++read) {
      const std::chrono::microseconds before = clock.elapsed();
      reader.Post(Lane::kPage, [&errors](korr::CSqliteDatabase& db, desktop_store::QueryPlans&) -> StoreReader::Apply {
        QStringList seen;
        for (int step = 0; step < 3; ++step) {
          int64_t n = 0;
          if (db.QueryInt(&n, "select count(*) from SMSMsg") < 0) seen << QString::fromStdU16String(db.LastError());
        }
        return [&errors, seen] { errors << seen; };
      });
      reader.Wait();
      QVERIFY(clock.elapsed() - before == budget);
    }
    QCOMPARE(errors, QStringList(6, QStringLiteral("database is locked")));
  }

  void newerReadInALaneDropsTheOlder() {
    StoreReader reader(*db_);
    QStringList applied;
    // The first read holds the worker until the later ones are queued behind it.
    std::atomic<bool> release{false};
    reader.Post(Lane::kPage, [&](korr::CSqliteDatabase&, desktop_store::QueryPlans&) -> StoreReader::Apply {
      while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return [&applied] { applied << QStringLiteral("page 1"); };
    });
    reader.Post(Lane::kTree, Note(applied, QStringLiteral("tree")));
    reader.Post(Lane::kPage, Note(applied, QStringLiteral("page 2")));
    reader.Post(Lane::kPage, Note(applied, QStringLiteral("page 3")));
    reader.Post(Lane::kExport, Note(applied, QStringLiteral("export")));
    reader.Cancel(Lane::kExport);
    release.store(true);
    reader.Wait();
    // Other lanes are left alone; within a lane only the newest counts.
    QCOMPARE(applied, (QStringList{"tree", "page 3"}));
  }

  void newerReadStopsARunningStatement() {
    StoreReader reader(*db_);
    std::atomic<bool> started{false};
    QString first_error;
    bool first_applied = false;
    reader.Post(Lane::kPage, [&](korr::CSqliteDatabase& db, desktop_store::QueryPlans&) -> StoreReader::Apply {
      started.store(true);
      first_error = CountUntilStopped(db) ? QString::fromStdU16String(db.LastError()) : QString();
      return [&first_applied] { first_applied = true; };
    });
    while (!started.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QElapsedTimer clock;
    clock.start();
    QStringList applied;
    reader.Post(Lane::kPage, Note(applied, QStringLiteral("second")));
    reader.Wait();
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(first_error, QStringLiteral("interrupted"));
    QVERIFY(!first_applied);
    QCOMPARE(applied, QStringList{"second"});
  }

  void idleWorkGivesWayToReadsAndRunsAgainAfter() {
    StoreReader reader(*db_);
    std::atomic<int> starts{0};
    std::atomic<bool> stopped_first{false};
    std::thread::id ran_on;
    reader.PostIdle([&](korr::CSqliteDatabase& db) {
      ran_on = std::this_thread::get_id();
      if (starts.fetch_add(1) > 0) return true;
      stopped_first.store(CountUntilStopped(db));
      return false;
    });
    // Nothing the user waits for: no cursor, and Wait returns at once.
    QVERIFY(!reader.Busy());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    while (starts.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QElapsedTimer clock;
    clock.start();
    QStringList applied;
    reader.Post(Lane::kPage, Note(applied, QStringLiteral("page")));
    reader.Wait();
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(applied, QStringList{"page"});
    reader.WaitForIdleWork();
    QVERIFY(stopped_first.load());
    QCOMPARE(starts.load(), 2);
    QVERIFY(ran_on != std::this_thread::get_id());

    // Done work is not run again; newer work replaces what is queued.
    std::atomic<int> newer{0};
    reader.PostIdle([&](korr::CSqliteDatabase&) { return ++newer > 0; });
    reader.WaitForIdleWork();
    QCOMPARE(starts.load(), 2);
    QCOMPARE(newer.load(), 1);
  }

  void idleWorkGivesWayToAWrite() {
    StoreReader reader(*db_);
    std::atomic<int> starts{0};
    std::atomic<bool> running{false};
    reader.PostIdle([&](korr::CSqliteDatabase& db) {
      if (starts.fetch_add(1) > 0) return true;
      running.store(true);
      const bool stopped = CountUntilStopped(db);
      running.store(false);
      return !stopped;
    });
    while (!running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bool stopped_for_write = false;
    bool held_back = false;
    int starts_during_write = -1;
    QVERIFY(reader.RunWrite([&] {
      QElapsedTimer clock;
      clock.start();
      while (running.load() && clock.elapsed() < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      stopped_for_write = !running.load();
      // Free again, the worker comes back to the stopped work and holds it back.
      const uint64_t held = reader.IdleWorkHeldForWrites();
      while (reader.IdleWorkHeldForWrites() == held && clock.elapsed() < 5000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      held_back = reader.IdleWorkHeldForWrites() > held;
      starts_during_write = starts.load();
      return db_->Execute("delete from SMSMsg");
    }));
    QVERIFY(stopped_for_write);
    QVERIFY(held_back);
    QCOMPARE(starts_during_write, 1);
    reader.WaitForIdleWork();
    QCOMPARE(starts.load(), 2);
  }

  void writeRunsOnItsOwnThreadAndReadsWaitForIt() {
    ImportThroughJob({formats::testing::SampleMessage(1)});
    StoreReader reader(*db_);
    std::atomic<bool> writing{false};
    std::atomic<bool> read_done{false};
    QList<bool> applied_while_writing;
    reader.Post(Lane::kPage, [&](korr::CSqliteDatabase&, desktop_store::QueryPlans&) -> StoreReader::Apply {
      read_done.store(true);
      return [&] { applied_while_writing << writing.load(); };
    });
    std::thread::id wrote_on;
    const bool ok = reader.RunWrite([&] {
      writing.store(true);
      wrote_on = std::this_thread::get_id();
      // The read's result reaches the window while the write still runs.
      while (!read_done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const bool deleted = db_->Execute("delete from SMSMsg");
      writing.store(false);
      return deleted;
    });
    QVERIFY(ok);
    QVERIFY(wrote_on != std::this_thread::get_id());
    QCOMPARE(StoredCount(), 0);
    reader.Wait();
    QCOMPARE(applied_while_writing, QList<bool>{false});

    // A failed write says so.
    QVERIFY(!reader.RunWrite([&] { return db_->Execute("delete from NoSuchTable"); }));
  }

  void waitCursorShowsWhileAReadIsPending() {
    StoreReader reader(*db_);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QStringList applied;
    Qt::CursorShape while_pending = Qt::ArrowCursor;
    reader.Post(Lane::kTree, Note(applied, QStringLiteral("tree")));
    reader.Post(Lane::kPage, [&](korr::CSqliteDatabase&, desktop_store::QueryPlans&) -> StoreReader::Apply {
      return [&] {
        applied << QStringLiteral("page");
        // The last result is applied without the cursor: it may open a message box.
        while_pending = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
      };
    });
    QVERIFY(QApplication::overrideCursor() != nullptr);
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    reader.Wait();
    QCOMPARE(applied, (QStringList{"tree", "page"}));
    QCOMPARE(while_pending, Qt::ArrowCursor);
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // A reader that goes while a read is pending applies nothing and gives the cursor back.
    {
      StoreReader leaving(*db_);
      leaving.Post(Lane::kPage, Note(applied, QStringLiteral("never")));
    }
    QTest::qWait(20);
    QCOMPARE(applied, (QStringList{"tree", "page"}));
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }
};

}  // namespace desktop_ui

QTEST_MAIN(desktop_ui::StoreReaderTest)
#include "store_reader_test.moc"
