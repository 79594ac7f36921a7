// How the window fares paging through a conversation full of pictures: a generated
// Android backup of PICTURES picture messages with one contact is imported, the real
// window (offscreen) shows the conversation, and every page is scrolled through from
// top to bottom, each view of it drawn and its pictures decoded. Reports the resident
// memory after opening the window (the baseline) and its peak while paging, the
// pictures' cache, and the longest the window's thread was busy in one step, beside
// the time one step's decoding took on the worker. A report to read, not a test.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "desktop/jobs/import_job.h"
#include "desktop/store/store_file.h"
#include "desktop/ui/chatledger_view.h"
#include "desktop/ui/main_frame.h"
#include "desktop/ui/paging_bar.h"
#include "desktop/ui/picture_loader.h"
#include "desktop/ui/skinned_form_label.h"
#include "desktop/ui/sms_rich_edit.h"
#include "desktop/ui/store_reader.h"
#include "desktop/ui/tree_pane.h"
#include "desktop/ui/ui_prompts.h"
#include "formats/message_file.h"

namespace {

using namespace bench;

class SilentPrompts final : public desktop_ui::UiPrompts {
 public:
  QString OpenFile(QWidget*, const QString&) override { return {}; }
  QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString ChooseFolder(QWidget*) override { return {}; }
  void Information(QWidget*, const QString&, const QString&) override {}
  void Error(QWidget*, const QString&, const QString& text) override {
    std::fprintf(stderr, "error: %s\n", qPrintable(text));
  }
  bool Question(QWidget*, const QString&, const QString&) override { return false; }
  bool Offer(QWidget*, const QString&, const QString&, const QString&) override { return false; }
  bool EditMessage(desktop_ui::CEditSMSForm&) override { return false; }
};

// A photo-sized JPEG with noise, so that it neither compresses to nothing nor decodes
// in no time; |n| makes each one different.
QByteArray Photo(int n, Rng& rng) {
  QImage image(1600, 1200, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(image.rect(), QColor::fromHsv(n * 37 % 360, 120, 200));
  for (int i = 0; i < 400; ++i) {
    p.fillRect(static_cast<int>(rng.Below(1600)), static_cast<int>(rng.Below(1200)), 40, 40,
               QColor::fromHsv(static_cast<int>(rng.Below(360)), 200, 220));
  }
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 80);
  return bytes;
}

void WriteBackup(const fs::path& path, int pictures) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) DieOfErrno("cannot write " + path.string());
  std::fputs("<?xml version='1.0' encoding='UTF-8'?>\n<smses>\n", out);
  Rng rng(42);
  for (int i = 0; i < pictures; ++i) {
    const QByteArray data = Photo(i, rng).toBase64();
    std::fprintf(out,
                 "<mms date=\"%" PRId64 "\" msg_box=\"1\" address=\"+15550100\" contact_name=\"Ann\"><parts>"
                 "<part seq=\"0\" ct=\"image/jpeg\" name=\"IMG_%04d.jpg\" data=\"",
                 int64_t{1700000000000} + int64_t{i} * 60000, i);
    std::fwrite(data.constData(), 1, static_cast<size_t>(data.size()), out);
    std::fprintf(out, "\" /><part seq=\"1\" ct=\"text/plain\" text=\"picture %d\" /></parts></mms>\n", i);
  }
  std::fputs("</smses>\n", out);
  if (std::fclose(out) != 0) DieOfErrno("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  fs::path dir = fs::temp_directory_path();
  int pictures = 1000;
  const Option options[] = {
      PathOption("--dir", "FOLDER", "where the work folder is made and removed", dir),
      IntOption("--pictures", "N", "picture messages in the conversation", pictures),
  };
  int exit_status = 0;
  if (!ParseOptions(argc, argv, {"picture_paging_bench", options, ""}, exit_status)) return exit_status;
  QApplication app(argc, argv);

  WorkFolder work(dir, "picture-paging-bench");
  const fs::path backup = work.path() / "pictures.xml";
  WriteBackup(backup, pictures);
  korr::CSqliteDatabase db;
  std::u16string error;
  if (!desktop_store::OpenMessageStore(db, Wide(work.path() / "db2.smsdb2"), error)) Die(Narrow(error));
  {
    formats::MessageFile reader(formats::FileFormat::kAndroidXml);
    desktop_store::ImportProgress progress;
    if (!desktop_jobs::RunImportWorker(db, Wide(backup), reader.io(), progress)) Die(Narrow(progress.result));
  }
  RemoveFile(backup);

  SilentPrompts prompts;
  desktop_ui::CMainFrame frame(db, prompts);
  frame.resize(1000, 700);
  frame.show();
  frame.Reader().Wait();
  QTreeWidget& tree = *frame.LeftForm()->Tree();
  tree.expandAll();
  const QList<QTreeWidgetItem*> found = tree.findItems(QStringLiteral("+15550100"), Qt::MatchStartsWith | Qt::MatchRecursive);
  if (found.isEmpty()) Die("the tree shows no contact");
  desktop_ui::CChatledgerView& view = *frame.View();
  const long baseline_kb = RssKb();

  tree.setCurrentItem(found.front());
  frame.Reader().Wait();
  view.RunCommand(desktop_ui::kCmdFirstPage);
  frame.Reader().Wait();
  double longest_ui_ms = 0, longest_wait_ms = 0, longest_render_ms = 0;
  long peak_kb = RssKb();
  int views = 0;
  const Clock::time_point start = Clock::now();
  for (bool more = true; more;) {
    // What showing a page does on the window's thread once the reader has it.
    Stopwatch render;
    view.RenderTranscript();
    longest_render_ms = std::max(longest_render_ms, render.Stop().wall * 1000);
    QScrollBar& bar = *view.Viewer()->verticalScrollBar();
    for (int at = 0;; at += bar.pageStep()) {
      Stopwatch ui;
      bar.setValue(at);
      // One paint asks for the pictures in view.
      view.Viewer()->viewport()->repaint();
      longest_ui_ms = std::max(longest_ui_ms, ui.Stop().wall * 1000);
      const Clock::time_point waited = Clock::now();
      view.Pictures().Wait();
      longest_wait_ms = std::max(longest_wait_ms, Seconds(waited, Clock::now()) * 1000);
      ++views;
      peak_kb = std::max(peak_kb, RssKb());
      if (at >= bar.maximum()) break;
    }
    const QString before = view.PagingBar()->Label()->text();
    Stopwatch ui;
    view.RunCommand(desktop_ui::kCmdNextPage);
    longest_ui_ms = std::max(longest_ui_ms, ui.Stop().wall * 1000);
    frame.Reader().Wait();
    more = view.PagingBar()->Label()->text() != before;
  }
  const double seconds = Seconds(start, Clock::now());
  std::printf("picture messages           %d\n", pictures);
  std::printf("views drawn                %d in %.1f s\n", views, seconds);
  std::printf("resident after opening     %.1f MB (baseline)\n", baseline_kb / 1024.0);
  std::printf("resident peak paging       %.1f MB (%.2fx the baseline; target < 300 MB)\n", peak_kb / 1024.0,
              static_cast<double>(peak_kb) / std::max(1L, baseline_kb));
  std::printf("pictures' cache            %.1f MB\n", view.Pictures().CachedBytes() / 1048576.0);
  std::printf("longest UI step            %.1f ms (target ~100 ms)\n", longest_ui_ms);
  std::printf("longest page render        %.1f ms (target ~100 ms)\n", longest_render_ms);
  std::printf("longest wait for pictures  %.1f ms (on the worker; the window stays live)\n", longest_wait_ms);
  return 0;
}
