// The progress dialog: its count and bar polled from a job's counters, the result
// box at the end, and that nothing but the job's end closes it.
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "device/app/progress_dialog.h"
#include "device/app/screen_scale.h"
#include "device/app/widgets_test_support.h"

using namespace std::chrono_literals;

namespace device_app {

class ProgressDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // ProgressPosition computes in floating point and truncates: 29 / 100 * 100.0 comes to
  // 28.999..., giving 28; 1 of 3 gives 33.3, so 33; 2 of 3 gives 66.6, so 66. A zero total gives 0
  // whatever the count, a count past the total stays at 100, and values near the top of uint still
  // give 99.
  void positionIsTheTruncatedPercentage_data() {
    QTest::addColumn<uint>("current");
    QTest::addColumn<uint>("total");
    QTest::addColumn<int>("position");
    QTest::newRow("no total") << 0u << 0u << 0;
    QTest::newRow("count without total") << 5u << 0u << 0;
    QTest::newRow("29 of 100") << 29u << 100u << 28;
    QTest::newRow("1 of 3") << 1u << 3u << 33;
    QTest::newRow("2 of 3") << 2u << 3u << 66;
    QTest::newRow("all") << 7u << 7u << 100;
    QTest::newRow("past the total") << 9u << 7u << 100;
    QTest::newRow("huge") << 4294967294u << 4294967295u << 99;
  }
  void positionIsTheTruncatedPercentage() {
    QFETCH(uint, current);
    QFETCH(uint, total);
    QFETCH(int, position);
    QCOMPARE(ProgressPosition(current, total), position);
  }

  // Before any tick the label reads "0 /  0" with two spaces, so waiting for the single-spaced
  // text proves that a poll has run.
  void zeroTotalShowsZerosAndAnEmptyBarThenTheResult() {
    testing::ScriptedPrompts prompts;
    std::atomic<uint32_t> current{0}, total{0};
    std::atomic<bool> done{false};
    std::u16string result;
    CProgressDialog dialog(current, total, done, result, prompts, nullptr);
    QCOMPARE(dialog.CountLabel()->text(), QStringLiteral("0 /  0"));
    QCOMPARE(dialog.Bar()->value(), 0);
    // The dialog has no soft-key bar, so it offers no key that could close it.
    QCOMPARE(dialog.SoftKeys(), nullptr);

    // A 5 ms poll lets the QTRY waits below succeed quickly.
    dialog.SetTickInterval(5ms);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QTRY_COMPARE(dialog.CountLabel()->text(), QStringLiteral("0 / 0"));
    QVERIFY(dialog.isVisible());
    // The text is written before the release store of done, so a reader that sees done with
    // acquire also sees it.
    result = u"Backup Completed.";
    done.store(true, std::memory_order_release);
    QTRY_COMPARE(finished.count(), 1);

    // The dialog ends Accepted after showing exactly one information box with the result text, and
    // the count and bar as they stood when that box came up.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(prompts.boxes.size(), size_t{1});
    QCOMPARE(prompts.boxes[0].text, QStringLiteral("Backup Completed."));
    QCOMPARE(prompts.boxes[0].caption, QStringLiteral("Quillbright Parcelkeep v3.1"));
    QCOMPARE(prompts.boxes[0].icon, BoxIcon::kInformation);
    QCOMPARE(prompts.boxes[0].count, QStringLiteral("0 / 0"));
    QCOMPARE(prompts.boxes[0].bar, 0);
  }

  // ShowProgress blocks until done is set, so the worker must finish the job on its own thread,
  // and join only afterwards.
  void followsAWorkerAndShowsItsLastCounts() {
    testing::ScriptedPrompts prompts;
    std::atomic<uint32_t> current{0}, total{0};
    std::atomic<bool> done{false};
    std::u16string result;
    std::thread worker([&] {
      total.store(300, std::memory_order_relaxed);
      for (uint32_t i = 1; i <= 87; ++i) {
        current.store(i, std::memory_order_relaxed);
        std::this_thread::sleep_for(100us);
      }
      result = u"No.0:Write to file failed.";
      done.store(true, std::memory_order_release);
    });
    ShowProgress(nullptr, prompts, current, total, done, result);
    worker.join();

    QCOMPARE(prompts.dialogs, QStringList{"device_app::CProgressDialog"});
    QCOMPARE(prompts.boxes.size(), size_t{1});
    QCOMPARE(prompts.boxes[0].text, QStringLiteral("No.0:Write to file failed."));
    // The box shows the last counts the worker stored, read after done.
    QCOMPARE(prompts.boxes[0].count, QStringLiteral("87 / 300"));
    // 87 / 300 * 100.0 is 28.999...: truncated, as the phone shows it.
    QCOMPARE(prompts.boxes[0].bar, 28);
  }

  // reject(), close() and Escape each leave the dialog open with no box; only done closes it.
  void onlyTheJobsEndClosesIt() {
    testing::ScriptedPrompts prompts;
    std::atomic<uint32_t> current{1}, total{2};
    std::atomic<bool> done{false};
    const std::u16string result = u"Restore Completed.";
    QWidget owner;
    // The owner is given the phone window's size at the screen factor, and the dialog is expected
    // to cover that owner's whole frame.
    owner.resize(PhoneWindowSize(ScreenScaleFactor()));
    owner.show();
    CProgressDialog dialog(current, total, done, result, prompts, &owner);
    dialog.SetTickInterval(5ms);
    dialog.show();
    QTRY_COMPARE(dialog.CountLabel()->text(), QStringLiteral("1 / 2"));
    QCOMPARE(dialog.Bar()->value(), 50);
    QCOMPARE(dialog.geometry(), owner.frameGeometry());

    dialog.reject();
    // close() returns false because the close was refused.
    QVERIFY(!dialog.close());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QVERIFY(prompts.boxes.empty());

    // The count is stored before done, so the box reports 2 / 2 and a full bar.
    current.store(2);
    done.store(true, std::memory_order_release);
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(prompts.boxes.size(), size_t{1});
    QCOMPARE(prompts.boxes[0].count, QStringLiteral("2 / 2"));
    QCOMPARE(prompts.boxes[0].bar, 100);
  }
};

}  // namespace device_app

QTEST_MAIN(device_app::ProgressDialogTest)
#include "progress_dialog_test.moc"
