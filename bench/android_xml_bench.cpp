// Reads a large generated Android XML backup through the Android XML reader and sets
// its time and peak memory beside a plain read of the same file's bytes, each in a
// process of its own so that the peak memory (maxrss) is that run's alone. The
// backup is written on the fly into a work folder: text messages with emoji written
// as surrogate references, and now and then a picture message whose base64 part runs
// to megabytes (about half the file). A report to read, not a test: it never fails on a slow figure.
//
//   android_xml_bench [--dir FOLDER] [--mb N | --gb]     (default 256 MB)
//   android_xml_bench --plain FILE | --reader FILE       (one measured run; used by the above)

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "formats/android_xml_io.h"
#include "platform/file.h"

namespace {

using namespace bench;

constexpr const char* kTexts[] = {
    "See you at the station tomorrow &amp; bring the keys",
    "Running late, sorry &#55357;&#56832;",
    "Gr\xC3\xBC\xC3\x9F" "e aus Z\xC3\xBCrich &#55356;&#57225;&#55356;&#57225;",
    "Call me when you land&#10;Love, Mum",
    "\xE8\xB0\xA2\xE8\xB0\xA2\xEF\xBC\x8C\xE6\x98\x8E\xE5\xA4\xA9\xE8\xA7\x81",
    "Meeting moved to 3pm &lt;room 4&gt;",
    "Happy birthday!! &#55357;&#56842;&#55357;&#56842; have a great day",
};
constexpr const char* kNames[] = {"Anna Schmidt", "Bob", "Jos\xC3\xA9 Garc\xC3\xAD" "a", "(Unknown)", "Mum", "null"};

// Writes about |bytes| of backup to |path|; returns the number of messages.
uint64_t Generate(const fs::path& path, uint64_t bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) DieOfErrno(path.string());
  Rng rng(20240301);
  std::string base64;
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < (1u << 20); ++i) base64.push_back(kAlphabet[rng.Below(64)]);

  uint64_t written = 0, messages = 0;
  std::string out = "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<smses count=\"0\">\n";
  int64_t date = 1500000000000;
  auto flush = [&] {
    if (std::fwrite(out.data(), 1, out.size(), f) != out.size()) DieOfErrno(path.string());
    written += out.size();
    out.clear();
  };
  while (written + out.size() < bytes) {
    date += 1000 * (1 + rng.Below(3600));
    ++messages;
    if (rng.Below(10000) == 0) {
      // A picture of 1 to 8 MB, its base64 in one attribute as the apps write it.
      const uint32_t megabytes = 1 + rng.Below(8);
      out += "  <mms date=\"" + std::to_string(date) + "\" msg_box=\"" + (rng.Percent(50) ? "1" : "2") +
             "\" read=\"1\" address=\"+49151" + std::to_string(1000000 + rng.Below(9000000)) +
             "\" contact_name=\"Anna\" sub=\"null\">\n    <parts>\n"
             "      <part seq=\"-1\" ct=\"application/smil\" text=\"&lt;smil&gt;&lt;/smil&gt;\" />\n"
             "      <part seq=\"0\" ct=\"image/jpeg\" name=\"IMG.jpg\" data=\"";
      flush();
      for (uint32_t m = 0; m < megabytes; ++m) {
        out = base64;
        flush();
      }
      out += "\" />\n      <part seq=\"0\" ct=\"text/plain\" text=\"" + std::string(rng.Pick(kTexts)) +
             "\" />\n    </parts>\n    <addrs>\n      <addr address=\"+4915100000\" type=\"137\" charset=\"106\" />\n"
             "      <addr address=\"+4930123456\" type=\"151\" charset=\"106\" />\n    </addrs>\n  </mms>\n";
    } else {
      out += "  <sms protocol=\"0\" address=\"+49151" + std::to_string(1000000 + rng.Below(9000000)) + "\" date=\"" +
             std::to_string(date) + "\" type=\"" + std::to_string(1 + rng.Below(2)) +
             "\" subject=\"null\" body=\"" + rng.Pick(kTexts) +
             "\" toa=\"null\" sc_toa=\"null\" service_center=\"null\" read=\"1\" status=\"-1\" locked=\"0\" "
             "date_sent=\"0\" readable_date=\"Mar 1, 2024 12:30:00 PM\" contact_name=\"" + rng.Pick(kNames) +
             "\" />\n";
    }
    if (out.size() > (1u << 20)) flush();
  }
  out += "</smses>\n";
  flush();
  std::fclose(f);
  return messages;
}

// The measured runs, each in a process of its own.
int PlainRead(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return 1;
  std::vector<char> buffer(64 * 1024);
  uint64_t total = 0, sum = 0;
  for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
    total += static_cast<uint64_t>(n);
    sum += static_cast<unsigned char>(buffer[static_cast<size_t>(n) - 1]);
  }
  ::close(fd);
  std::printf("%" PRIu64 " bytes (%" PRIu64 ")\n", total, sum);
  return 0;
}

int ReaderRun(const char* path) {
  formats::CAndroidXmlIo io;
  platform::File file;
  std::u16string error;
  uint32_t total = 0;
  uint64_t messages = 0, units = 0, parts = 0;
  if (!io.BeginRestore(Wide(path), file, error) || !io.ReadValidate(file, error) ||
      !io.ReadTotal(file, total, error)) {
    std::fprintf(stderr, "%s\n", Narrow(error).c_str());
    return 1;
  }
  while (io.HasNextMessage(file)) {
    formats::SmsMessage message;
    formats::RecipientList recipients;
    if (!io.ReadSms(file, message, recipients, error)) {
      std::fprintf(stderr, "No.%" PRIu64 ":%s\n", messages + 1, Narrow(error).c_str());
      return 1;
    }
    ++messages;
    units += message.Subject.size();
    if (const formats::MmsContent* content = io.ReadContent()) parts += content->parts.size();
  }
  std::printf("%" PRIu64 " messages, %" PRIu64 " text units, %" PRIu64 " parts\n", messages, units, parts);
  io.EndRestore(file, error);
  return 0;
}

struct Run {
  double seconds = 0;
  double cpu_seconds = 0;  // user and system: what the run cost, whatever else the machine does
  long maxrss_kb = 0;
  std::string output;
  bool ok = false;
};

Run Measure(const char* mode, const fs::path& file) {
  const Clock::time_point start = Clock::now();
  ChildRun child({"android_xml_bench", mode, file.string()});
  Run run;
  run.output = child.ReadAll();
  const ChildRun::End end = child.Wait();
  run.seconds = Seconds(start, Clock::now());
  run.maxrss_kb = end.usage.ru_maxrss;
  run.cpu_seconds = CpuOf(end.usage).total();
  run.ok = end.succeeded();
  while (!run.output.empty() && run.output.back() == '\n') run.output.pop_back();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--plain") return PlainRead(argv[2]);
  if (argc == 3 && std::string_view(argv[1]) == "--reader") return ReaderRun(argv[2]);
  fs::path dir = fs::temp_directory_path();
  int megabytes = 256;
  const Option options[] = {
      PathOption("--dir", "FOLDER", "where the work folder is made and removed", dir),
      IntOption("--mb", "N", "megabytes of backup to read", megabytes),
      {"--gb", "", "the same as --mb 1024", [&megabytes](const std::string&) {
         megabytes = 1024;
         return true;
       }},
  };
  int exit_status = 0;
  if (!ParseOptions(argc, argv, {"android_xml_bench", options, ""}, exit_status)) return exit_status;

  WorkFolder work(dir, "android-xml-bench");
  const fs::path file = work.path() / "backup.xml";
  const Clock::time_point start = Clock::now();
  const uint64_t messages = Generate(file, static_cast<uint64_t>(megabytes) << 20);
  const double generated = Seconds(start, Clock::now());
  const double size_mb = static_cast<double>(fs::file_size(file)) / (1 << 20);
  std::printf("Android XML backup: %.0f MB, %" PRIu64 " messages, written in %.1f s\n\n", size_mb, messages,
              generated);

  std::printf("%-22s %9s %9s %12s %12s  %s\n", "run", "seconds", "CPU s", "CPU MB/s", "peak RSS MB", "result");
  int status = 0;
  for (const auto& [label, mode] : {std::pair{"plain read of bytes", "--plain"}, std::pair{"Android XML reader", "--reader"}}) {
    const Run run = Measure(mode, file);
    std::printf("%-22s %9.2f %9.2f %12.0f %12.1f  %s\n", label, run.seconds, run.cpu_seconds,
                size_mb / std::max(run.cpu_seconds, 1e-3), run.maxrss_kb / 1024.0, run.ok ? run.output.c_str() : "FAILED");
    if (!run.ok) status = 1;
  }
  std::printf("\nTarget: the reader's peak memory stays under 100 MB whatever the file's size.\n");
  return status;
}
