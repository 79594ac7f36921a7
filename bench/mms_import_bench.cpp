// How fast the desktop store imports an Android XML backup full of pictures, beside a
// baseline run on the same file: read it, decode the pictures' base64 and write the
// decoded bytes to one file with one sync. Each run is a process of its own (this
// program again), so that its peak memory is its own. Also reported: the store's growth
// against the distinct decoded bytes (the same picture in many messages is stored
// once), and a second import of the same file, which is to add nothing, against the
// first. Then the filled store is exported as an Android XML backup again, pictures
// streamed back out as base64, against the same baseline. A report to read, not a
// test: it never fails on a slow figure.
//
//   mms_import_bench [--dir FOLDER] [--pictures N] [--sms M] [--picture-kb K] [--backup-only FILE]
//   mms_import_bench --baseline FILE OUT | --import FILE STORE | --export STORE FILE
//                                                                  (one measured run)

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bench/bench_support.h"
#include "desktop/jobs/export_job.h"
#include "desktop/jobs/export_rows.h"
#include "desktop/jobs/import_job.h"
#include "desktop/store/part_tables.h"
#include "desktop/store/query_plans.h"
#include "desktop/store/store_file.h"
#include "desktop/store/store_indexes.h"
#include "formats/android_xml_io.h"
#include "formats/base64_decoder.h"
#include "formats/base64_encoder.h"
#include "formats/message_file.h"

namespace {

using namespace bench;

// Lines of 76 characters, broken by references as some apps write them.
std::string Base64(std::string_view bytes) {
  formats::Base64Encoder encoder;
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4 + bytes.size() / 57 * 5);
  for (size_t i = 0; i < bytes.size(); i += 57) {
    encoder.Feed(bytes.substr(i, 57), out);
    if (i + 57 < bytes.size()) out += "&#10;";
  }
  encoder.Finish(out);
  return out;
}

struct Generated {
  uint64_t messages = 0;
  uint64_t distinct_bytes = 0;  // decoded bytes of the distinct pictures
};

// |pictures| picture messages of about |picture_kb| random bytes each among |sms| text
// messages; every tenth picture repeats an earlier one (sent again, to someone else).
Generated Generate(const fs::path& path, int pictures, int sms, int picture_kb) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) DieOfErrno(path.string());
  Rng rng(20240301);
  Generated g;
  std::unordered_set<int> seen;
  const auto write = [&](const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) DieOfErrno(path.string());
  };
  write("<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<smses count=\"0\">\n");
  int64_t date = 1500000000000;
  const int per_picture = pictures > 0 ? sms / pictures : sms;
  int sms_left = sms;
  for (int p = 0; p <= pictures; ++p) {
    for (int i = 0; i < per_picture && sms_left > 0; ++i, --sms_left) {
      date += 1000 * (1 + rng.Below(600));
      write("<sms protocol=\"0\" address=\"+49151" + std::to_string(1000 + rng.Below(50)) + "\" date=\"" +
            std::to_string(date) + "\" type=\"" + std::to_string(1 + rng.Below(2)) +
            "\" subject=\"null\" body=\"Message " + std::to_string(g.messages) + " see you soon\" read=\"1\" />\n");
      ++g.messages;
    }
    if (p == pictures) break;
    const int source = p % 10 == 9 ? static_cast<int>(rng.Below(static_cast<uint32_t>(p))) : p;
    Rng bytes_rng(1000 + static_cast<uint64_t>(source));
    std::string picture(static_cast<size_t>(picture_kb) << 10, '\0');
    for (size_t i = 0; i < picture.size(); i += 8) {
      const uint64_t r = bytes_rng.Next();
      for (size_t k = 0; k < 8 && i + k < picture.size(); ++k) picture[i + k] = static_cast<char>(r >> (8 * k));
    }
    if (seen.insert(source).second) g.distinct_bytes += picture.size();
    date += 1000;
    const std::string to = "+49160" + std::to_string(1000 + p);
    write("<mms date=\"" + std::to_string(date) + "\" msg_box=\"2\" read=\"1\" m_id=\"m" + std::to_string(p) +
          "\" ct_t=\"application/vnd.wap.multipart.related\" sub=\"null\" address=\"" + to +
          "\"><parts><part seq=\"-1\" ct=\"application/smil\" name=\"smil.xml\" text=\"&lt;smil/&gt;\" />"
          "<part seq=\"0\" ct=\"image/jpeg\" name=\"IMG_" + std::to_string(p) + ".jpg\" data=\"");
    write(Base64(picture));
    write("\" /></parts><addrs><addr address=\"insert-address-token\" type=\"137\" charset=\"106\" /><addr address=\"" +
          to + "\" type=\"151\" charset=\"106\" /></addrs></mms>\n");
    ++g.messages;
  }
  write("</smses>\n");
  if (std::fclose(f) != 0) DieOfErrno(path.string());
  return g;
}

// The baseline: the file read in large pieces, every data value decoded, the bytes
// written to |out|, one sync.
int BaselineRun(const char* path, const char* out_path) {
  const int in = ::open(path, O_RDONLY | O_CLOEXEC);
  const int out = ::open(out_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (in < 0 || out < 0) DieOfErrno("open");
  std::vector<char> buffer(1 << 20);
  std::string decoded;
  formats::Base64Decoder decoder;
  static constexpr std::string_view kStart = "data=\"";
  size_t matched = 0;  // bytes of kStart matched so far, outside a value
  bool in_value = false;
  uint64_t written = 0;
  for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;) {
    const std::string_view piece(buffer.data(), static_cast<size_t>(n));
    size_t at = 0;
    while (at < piece.size()) {
      if (in_value) {
        const size_t end = piece.find('"', at);
        decoded.clear();
        decoder.Feed(piece.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at), decoded);
        if (end != std::string_view::npos) {
          decoder.Finish(decoded);
          in_value = false;
        }
        if (::write(out, decoded.data(), decoded.size()) != static_cast<ssize_t>(decoded.size())) DieOfErrno("write");
        written += decoded.size();
        at = end == std::string_view::npos ? piece.size() : end + 1;
        continue;
      }
      const char c = piece[at++];
      matched = c == kStart[matched] ? matched + 1 : (c == kStart[0] ? 1 : 0);
      if (matched == kStart.size()) {
        matched = 0;
        in_value = true;
        decoder.Reset();
      }
    }
  }
  if (::fsync(out) != 0) DieOfErrno("fsync");
  ::close(out);
  ::close(in);
  std::printf("%" PRIu64 " decoded bytes\n", written);
  return 0;
}

int ImportRun(const char* path, const char* store_path) {
  korr::CSqliteDatabase db;
  std::u16string error;
  if (!desktop_store::OpenMessageStore(db, Wide(store_path), error)) Die(Narrow(error));
  if (desktop_store::StoreIndexesMissing(db) && !desktop_store::CreateStoreIndexes(db)) Die(Narrow(db.LastError()));
  formats::CAndroidXmlIo io;
  desktop_store::ImportProgress progress;
  if (!desktop_jobs::RunImportWorker(db, Wide(path), io, progress)) Die(Narrow(progress.result));
  std::string result = Narrow(progress.result);
  std::replace(result.begin(), result.end(), '\n', ' ');
  // What every start now costs: finding that there are no orphaned parts to sweep.
  const Clock::time_point sweep_start = Clock::now();
  if (!desktop_store::SweepOrphanParts(db)) Die(Narrow(db.LastError()));
  const double sweep_ms = Seconds(sweep_start, Clock::now()) * 1e3;
  // The part tables' own pages, where the engine can count them.
  int64_t part_bytes = -1;
  db.QueryInt(&part_bytes, "select sum(pgsize) from dbstat where name like '%Mms%'");
  std::printf("%s (sweep on open %.2f ms)|%" PRId64 "\n", result.c_str(), sweep_ms, part_bytes);
  return 0;
}

// Every message of the store, in the export's order, as `chatledger-cli export` writes them.
int ExportRun(const char* store_path, const char* path) {
  korr::CSqliteDatabase db;
  std::u16string error;
  if (!desktop_store::OpenMessageStore(db, Wide(store_path), error)) Die(Narrow(error));
  std::vector<int64_t> ids;
  desktop_store::QueryPlans plans(db);
  if (!desktop_store::PlannedAllMessageIds(plans, ids)) Die(Narrow(db.LastError()));
  desktop_jobs::StoredRows rows(db, std::move(ids));
  if (!rows.ReadAhead()) Die(Narrow(db.LastError()));
  formats::MessageFile file(*formats::FormatNamed("android-xml"));
  desktop_jobs::ExportProgress progress;
  desktop_jobs::RunExportWorker(db, Wide(path), file.io(), rows, progress);
  if (!progress.completed) Die(Narrow(progress.result));
  std::printf("%d messages exported|0\n", progress.total.load());
  return 0;
}

struct Run {
  double seconds = 0;
  long maxrss_kb = 0;
  std::string output;
};

Run Measure(const std::vector<std::string>& args) {
  const Clock::time_point start = Clock::now();
  ChildRun child(args);
  Run run;
  run.output = child.ReadAll();
  const ChildRun::End end = child.Wait();
  run.seconds = Seconds(start, Clock::now());
  run.maxrss_kb = end.usage.ru_maxrss;
  if (!end.succeeded()) Die(args[1] + " failed: " + run.output);
  while (!run.output.empty() && run.output.back() == '\n') run.output.pop_back();
  return run;
}

const char* Verdict(bool pass) { return pass ? "PASS" : "MISS"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--baseline") return BaselineRun(argv[2], argv[3]);
  if (argc == 4 && std::string_view(argv[1]) == "--import") return ImportRun(argv[2], argv[3]);
  if (argc == 4 && std::string_view(argv[1]) == "--export") return ExportRun(argv[2], argv[3]);
  fs::path dir = fs::temp_directory_path();
  fs::path backup_only;
  int pictures = 1000, sms = 100000, picture_kb = 1024;
  const Option options[] = {
      PathOption("--dir", "FOLDER", "where the work folder is made and removed", dir),
      IntOption("--pictures", "N", "picture messages in the backup", pictures, 0),
      IntOption("--sms", "M", "text messages in the backup", sms, 0),
      IntOption("--picture-kb", "K", "kilobytes of random bytes in each picture", picture_kb),
      PathOption("--backup-only", "FILE", "only write the backup into FILE (e.g. to import it into\nanother store)",
                 backup_only),
  };
  int exit_status = 0;
  if (!ParseOptions(argc, argv, {"mms_import_bench", options, ""}, exit_status)) return exit_status;

  if (!backup_only.empty()) {
    const Generated g = Generate(backup_only, pictures, sms, picture_kb);
    std::printf("%s: %" PRIu64 " messages, %.1f MB distinct decoded\n", backup_only.c_str(), g.messages,
                g.distinct_bytes / 1e6);
    return 0;
  }
  WorkFolder work(dir, "mms-import-bench");
  const fs::path file = work.path() / "backup.xml";
  const fs::path store = work.path() / "db2.smsdb2";
  const Generated g = Generate(file, pictures, sms, picture_kb);
  std::printf("Android XML backup: %.0f MB, %" PRIu64 " messages, %d pictures (%.1f MB distinct decoded)\n\n",
              fs::file_size(file) / 1e6, g.messages, pictures, g.distinct_bytes / 1e6);

  const Run baseline = Measure({"mms_import_bench", "--baseline", file.string(), (work.path() / "decoded").string()});
  RemoveFile(work.path() / "decoded");
  // The empty store as the programs make it, so that its growth is the import's alone.
  const fs::path empty = work.path() / "empty.xml";
  if (std::FILE* f = std::fopen(empty.c_str(), "wb")) {
    std::fputs("<?xml version='1.0' encoding='UTF-8'?>\n<smses count=\"0\" />\n", f);
    std::fclose(f);
  }
  Measure({"mms_import_bench", "--import", empty.string(), store.string()});
  const uintmax_t empty_size = fs::file_size(store);
  const Run first = Measure({"mms_import_bench", "--import", file.string(), store.string()});
  const uintmax_t grown = fs::file_size(store) - empty_size;
  const Run second = Measure({"mms_import_bench", "--import", file.string(), store.string()});
  // The children print "result|part table bytes".
  const fs::path exported = work.path() / "exported.xml";
  const Run out = Measure({"mms_import_bench", "--export", store.string(), exported.string()});
  const double exported_mb = fs::file_size(exported) / 1e6;
  RemoveFile(exported);
  const auto result_of = [](const Run& run) { return run.output.substr(0, run.output.rfind('|')); };
  const long long part_bytes = std::atoll(second.output.substr(second.output.rfind('|') + 1).c_str());

  std::printf("%-34s %10s %8s %12s  %s\n", "run", "ms", "ratio", "peak RSS MB", "result");
  std::printf("%-34s %10.0f %8s %12.1f  %s\n", "baseline: read, decode, write, sync", baseline.seconds * 1e3, "1.00",
              baseline.maxrss_kb / 1024.0, baseline.output.c_str());
  const double import_ratio = first.seconds / baseline.seconds;
  const double again_ratio = second.seconds / first.seconds;
  std::printf("%-34s %10.0f %8.2f %12.1f  %s\n", "import into an empty store", first.seconds * 1e3, import_ratio,
              first.maxrss_kb / 1024.0, result_of(first).c_str());
  std::printf("%-34s %10.0f %8.2f %12.1f  %s\n", "the same file again (vs first)", second.seconds * 1e3, again_ratio,
              second.maxrss_kb / 1024.0, result_of(second).c_str());
  const double export_ratio = out.seconds / baseline.seconds;
  std::printf("%-34s %10.0f %8.2f %12.1f  %s (%.0f MB)\n", "export as android-xml", out.seconds * 1e3, export_ratio,
              out.maxrss_kb / 1024.0, result_of(out).c_str(), exported_mb);
  const double distinct = static_cast<double>(std::max<uint64_t>(g.distinct_bytes, 1));
  // The part tables alone, where the engine counts pages; else the whole store, text
  // messages and their indexes included.
  const double growth = (part_bytes > 0 ? static_cast<double>(part_bytes) : static_cast<double>(grown)) / distinct;
  std::printf("\nstore growth %.1f MB (part tables %.1f MB) for %.1f MB of distinct pictures: %.3fx, whole store %.3fx\n",
              grown / 1e6, part_bytes / 1e6, g.distinct_bytes / 1e6, growth, static_cast<double>(grown) / distinct);
  const bool adds_nothing = second.output.find(" 0 added") != std::string::npos;
  std::printf("\nTargets:\n  import <= 3x the baseline: %s (%.2fx)\n  peak memory < 100 MB: %s (%.1f MB)\n"
              "  store growth <= 1.02x distinct bytes: %s (%.3fx)\n  second import <= 0.5x the first: %s (%.2fx)\n"
              "  second import adds nothing: %s\n  export <= 3x the baseline: %s (%.2fx)\n"
              "  export peak memory < 100 MB: %s (%.1f MB)\n",
              Verdict(import_ratio <= 3), import_ratio, Verdict(first.maxrss_kb < 100 * 1024), first.maxrss_kb / 1024.0,
              Verdict(growth <= 1.02), growth, Verdict(again_ratio <= 0.5), again_ratio, Verdict(adds_nothing),
              Verdict(export_ratio <= 3), export_ratio, Verdict(out.maxrss_kb < 100 * 1024), out.maxrss_kb / 1024.0);
  return 0;
}
