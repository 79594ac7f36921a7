// Writes and reads a large set of realistic messages in every message-file format and
// sets each time against plain I/O of the same number of bytes, measured in the same
// run and folder: one large write (with and without fsync, as every format's
// PublishBackup syncs) and one large read of a file just written. Every measurement is
// repeated and the best taken, as load from other processes only ever adds time.
// Prints a table and the targets; a missed target is reported, never turned into a
// failing exit status.
//
//   formats_bench [--dir FOLDER] [--messages N] [--reps N] [--only NAME]

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "bench/sample_messages.h"
#include "formats/csv_io.h"
#include "formats/encoding.h"
#include "formats/esms_io.h"
#include "formats/record_message.h"
#include "formats/sms_io.h"
#include "formats/sms_io_base.h"
#include "formats/text_io.h"
#include "formats/time_text.h"
#include "formats/usms_io.h"
#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/file_time.h"

namespace {

using namespace bench;

// ---------------------------------------------------------------------------
// Messages

constexpr std::u16string_view kNames[] = {
    u"Anna Schmidt", u"Bob", u"José García", u"Zoë Müller", u"Chloé Dubois", u"Jürgen Weiß",
    u"李伟", u"田中 花子", u"Mum", u"Dr. Patel", u"Office", u"Lena", u"Marco Rossi", u"Sam",
};

struct Folder {
  std::u16string_view path;
  uint32_t weight;
};
constexpr Folder kFolders[] = {
    {u"Inbox", 40},         {u"Sentedbox", 25},          {u"Sentedbox\\Work", 10},
    {u"Inbox\\Family", 10}, {u"Inbox\\Work\\Projects", 5}, {u"Draft", 4},
    {u"Outbox", 2},         {u"Wastebox", 4},
};

class BenchRecipients final : public formats::RecipientSource {
 public:
  void Add(int32_t msg_id, formats::SmsRecipient recipient) {
    if (by_id_.size() <= static_cast<size_t>(msg_id)) by_id_.resize(msg_id + 1);
    by_id_[msg_id].push_back(std::move(recipient));
    ++count_;
  }
  bool LoadRecipients(int64_t msg_id, formats::RecipientList& out, std::u16string&) override {
    for (const auto& r : by_id_[static_cast<size_t>(msg_id)]) {
      out.push_back(std::make_unique<formats::SmsRecipient>(r));
    }
    return true;
  }
  size_t count() const { return count_; }

 private:
  std::vector<std::vector<formats::SmsRecipient>> by_id_;
  size_t count_ = 0;
};

struct Corpus {
  std::vector<formats::SmsMessage> records;
  BenchRecipients recipients;
  size_t text_units = 0;
  size_t non_ascii_units = 0;
};

void BuildCorpus(int count, Corpus& corpus) {
  Rng rng(20240301);
  uint64_t time = platform::CivilToFileTime({2023, 1, 1, 8, 0, 0});
  corpus.records.reserve(count);
  for (int32_t id = 1; id <= count; ++id) {
    formats::SmsMessage m;
    m.MsgID = id;
    m.MsgClass = u"IPM.SMStext";
    m.Folder = PickWeighted(rng, kFolders).path;
    m.Sender = rng.Pick(kNames);
    m.SendAddress = PhoneNumber(rng);
    // 60 to 160 characters.
    m.Subject = MessageText(rng, 60 + rng.Below(101), std::span(kAsciiWords).first(kFirstAsciiWords));
    time += (30 + rng.Below(7200)) * uint64_t{10'000'000};
    SetTimesAndFlags(rng, time, m);
    corpus.text_units += m.Subject.size();
    for (const char16_t c : m.Subject) corpus.non_ascii_units += c >= 0x80;

    const int recipients = rng.Percent(75) ? 1 : 2;
    for (int i = 0; i < recipients; ++i) {
      formats::SmsRecipient r;
      r.RecName = rng.Pick(kNames);
      r.RecAddress = PhoneNumber(rng);
      r.RecFlag = i == 0 ? 1 : 2;
      r.MsgID = id;
      corpus.recipients.Add(id, std::move(r));
    }
    corpus.records.push_back(std::move(m));
  }
}

// ---------------------------------------------------------------------------
// The formats through the interface, in the jobs' order

// Out of line, like ReadFormat, so that a profile of the bench names the phase. Both
// time wall time and this thread's CPU time split into user and system, so that the
// table can tell the format's own work from system calls and from waiting on the disk.
[[gnu::noinline]] bool WriteFormat(formats::CSmsIoBase& io, const std::u16string& path,
                                   Corpus& corpus, Timing& timing, std::u16string& error) {
  const Stopwatch watch;
  platform::File file;
  std::u16string ignored;
  if (!io.BeginBackup(path, file, error)) return false;
  bool ok = io.ReserveHeader(file, error) &&
            io.WriteTotal(file, static_cast<uint32_t>(corpus.records.size()), error);
  for (size_t i = 0; ok && i < corpus.records.size(); ++i) {
    ok = io.WriteSms(file, formats::RecordMessage(corpus.records[i], corpus.recipients), error);
  }
  ok = ok && io.WriteValidate(file, error) && io.PublishBackup(file, error);
  io.EndBackup(file, ignored);
  timing = watch.Stop();
  return ok;
}

// A fresh message and recipient list per message, as a restore job keeps each one.
// The counts let the caller see that the whole file came back.
[[gnu::noinline]] bool ReadFormat(formats::CSmsIoBase& io, const std::u16string& path,
                                  Timing& timing, uint32_t& total, size_t& recipients_read,
                                  std::u16string& error) {
  const Stopwatch watch;
  platform::File file;
  std::u16string ignored;
  total = 0;
  recipients_read = 0;
  if (!io.BeginRestore(path, file, error)) return false;
  bool ok = io.ReadValidate(file, error) && io.ReadTotal(file, total, error);
  for (uint32_t i = 0; ok && i < total; ++i) {
    formats::SmsMessage message;
    formats::RecipientList recipients;
    ok = io.ReadSms(file, message, recipients, error);
    recipients_read += recipients.size();
  }
  io.EndRestore(file, ignored);
  timing = watch.Stop();
  return ok;
}

// ---------------------------------------------------------------------------
// The plain baseline: one write call (and fsync) and one read call

void WriteEverything(int fd, const char* data, size_t size, const fs::path& path) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) DieOfErrno("write " + path.string());
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Open, write, optionally fsync, close: what a format's Begin to End costs the disk.
// Without the fsync the written pages are synced after the clock stops, so that they
// do not drain into the next measurement.
double RawWrite(const fs::path& path, const std::string& bytes, uint64_t size, bool sync) {
  const auto start = Clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) DieOfErrno("create " + path.string());
  WriteEverything(fd, bytes.data(), size, path);
  if (sync && ::fsync(fd) != 0) DieOfErrno("fsync " + path.string());
  const auto stop = Clock::now();
  if (!sync) ::fsync(fd);
  ::close(fd);
  return Seconds(start, stop);
}

// The same bytes handed over in one write() per message, as a format must that
// promises each message is with the operating system once WriteSms returns: the floor
// of any such writer on this machine.
double RawWritePerMessage(const fs::path& path, const std::string& bytes, uint64_t size,
                          uint64_t messages) {
  const uint64_t chunk = std::max<uint64_t>(1, size / std::max<uint64_t>(1, messages));
  const auto start = Clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) DieOfErrno("create " + path.string());
  for (uint64_t at = 0; at < size; at += chunk) {
    WriteEverything(fd, bytes.data() + at, std::min(chunk, size - at), path);
  }
  if (::fsync(fd) != 0) DieOfErrno("fsync " + path.string());
  const auto stop = Clock::now();
  ::close(fd);
  return Seconds(start, stop);
}

// One read into a buffer that was touched before, so the figure is the copy out of the
// page cache and not the first use of fresh memory.
double RawRead(const fs::path& path, std::string& buffer, uint64_t size) {
  const auto start = Clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) DieOfErrno("open " + path.string());
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, buffer.data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) DieOfErrno("read " + path.string());
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  const auto stop = Clock::now();
  if (done != size) Die("short read of " + path.string());
  return Seconds(start, stop);
}

// ---------------------------------------------------------------------------
// Cases, samples and the report

struct Case {
  std::string name;
  std::string file_name;
  std::function<std::unique_ptr<formats::CSmsIoBase>()> make;
  bool readable;
  double target;  // the format may take this many times the raw time; 0 for none
};

// One operation of one format over the repetitions: the format's timings and the
// baseline run right after each of them.
struct Series {
  std::vector<Timing> format;
  std::vector<double> raw;         // write: with fsync; read: one read()
  std::vector<double> raw_nosync;  // write only
  std::vector<double> raw_per_message;  // write only: one write() per message, then fsync
};

struct Samples {
  uint64_t bytes = 0;
  Series write, read;
  bool failed = false;
};

std::vector<double> Walls(const std::vector<Timing>& timings) {
  std::vector<double> out;
  for (const auto& t : timings) out.push_back(t.wall);
  return out;
}

struct Options {
  fs::path dir = fs::temp_directory_path();
  int messages = 100'000;
  int reps = 5;
  std::string only;
};

std::vector<Option> OptionTable(Options& o) {
  return {
      PathOption("--dir", "FOLDER", "where the work folder is made and removed", o.dir),
      IntOption("--messages", "N", "messages per file", o.messages),
      IntOption("--reps", "N", "repetitions of every measurement", o.reps),
      TextOption("--only", "NAME", "run only the formats whose name contains NAME, e.g. usms", o.only),
  };
}

void MeasureCase(const Case& c, Corpus& corpus, const fs::path& dir, std::string& raw_bytes,
                 std::string& read_buffer, Samples& s) {
  const fs::path format_path = dir / c.file_name;
  const fs::path raw_path = dir / "raw.bin";
  const std::u16string path16 = Wide(format_path);

  // Both the format and the baseline start from no file at all.
  RemoveFile(format_path);
  Timing timing;
  std::u16string error;
  if (!WriteFormat(*c.make(), path16, corpus, timing, error)) {
    std::fprintf(stderr, "%s: write failed: %s\n", c.name.c_str(), Narrow(error).c_str());
    s.failed = true;
    return;
  }
  s.write.format.push_back(timing);
  std::error_code ec;
  s.bytes = fs::file_size(format_path, ec);
  if (raw_bytes.size() < s.bytes) raw_bytes.resize(s.bytes, 'x');
  if (read_buffer.size() < s.bytes) read_buffer.resize(s.bytes, 'y');

  if (c.readable) {
    uint32_t total = 0;
    size_t recipients = 0;
    if (!ReadFormat(*c.make(), path16, timing, total, recipients, error)) {
      std::fprintf(stderr, "%s: read failed: %s\n", c.name.c_str(), Narrow(error).c_str());
      s.failed = true;
    } else if (total != corpus.records.size() ||
               recipients != corpus.recipients.count()) {
      std::fprintf(stderr, "%s: read back %u messages and %zu recipients, wrote %zu and %zu\n",
                   c.name.c_str(), total, recipients, corpus.records.size(),
                   corpus.recipients.count());
      s.failed = true;
    }
    s.read.format.push_back(timing);
  }
  RemoveFile(format_path);

  RemoveFile(raw_path);
  s.write.raw.push_back(RawWrite(raw_path, raw_bytes, s.bytes, true));
  if (c.readable) s.read.raw.push_back(RawRead(raw_path, read_buffer, s.bytes));
  RemoveFile(raw_path);
  s.write.raw_nosync.push_back(RawWrite(raw_path, raw_bytes, s.bytes, false));
  RemoveFile(raw_path);
  s.write.raw_per_message.push_back(RawWritePerMessage(raw_path, raw_bytes, s.bytes, corpus.records.size()));
  RemoveFile(raw_path);
}

constexpr double kMB = 1e6;

void PrintRow(const std::string& name, const char* op, double messages, uint64_t bytes,
              const Series& series, double target, bool failed, int& misses) {
  const std::vector<double> format = Walls(series.format);
  const double t = Best(format), r = Best(series.raw);
  const double ratio = r > 0 ? t / r : 0;
  const double median_ratio = Median(series.raw) > 0 ? Median(format) / Median(series.raw) : 0;
  double lo = 1e300, hi = 0;
  for (size_t i = 0; i < format.size() && i < series.raw.size(); ++i) {
    lo = std::min(lo, format[i] / series.raw[i]);
    hi = std::max(hi, format[i] / series.raw[i]);
  }
  if (hi == 0) lo = 0;

  char nosync[32];
  if (!series.raw_nosync.empty()) {
    const double rn = Best(series.raw_nosync);
    std::snprintf(nosync, sizeof nosync, "%6.1f %7.1fx", rn * 1e3, rn > 0 ? t / rn : 0);
  } else {
    std::snprintf(nosync, sizeof nosync, "%6s %8s", "-", "-");
  }
  const std::string verdict = failed ? "ERROR" : Verdict(ratio, target, misses);
  std::printf("%-12s %-5s %6.2f %7.1f %8.0f %6.1f | %6.1f %7.0f | %s | %6.2fx %6.2fx %6.2f-%-6.2f | %s\n",
              name.c_str(), op, bytes / kMB, t * 1e3, t > 0 ? messages / t : 0,
              t > 0 ? bytes / kMB / t : 0, r * 1e3, r > 0 ? bytes / kMB / r : 0, nosync, ratio,
              median_ratio, lo, hi, verdict.c_str());
}

// The fastest repetition's wall time split into this thread's user and system CPU time
// and the rest, off the CPU: for a write mostly the final fsync, otherwise time the
// scheduler gave to other processes.
void PrintSplit(const std::string& name, const char* op, const Series& series) {
  if (series.format.empty()) return;
  const Timing& t = *std::min_element(series.format.begin(), series.format.end(),
                                      [](const Timing& a, const Timing& b) { return a.wall < b.wall; });
  char fsync_text[16] = "-";
  char per_message_text[32] = "-";
  if (!series.raw_nosync.empty()) {
    std::snprintf(fsync_text, sizeof fsync_text, "%.1f",
                  std::max(0.0, Best(series.raw) - Best(series.raw_nosync)) * 1e3);
    const double floor = Best(series.raw_per_message);
    std::snprintf(per_message_text, sizeof per_message_text, "%.1f (%.1fx)", floor * 1e3,
                  Best(series.raw) > 0 ? floor / Best(series.raw) : 0);
  }
  std::printf("%-12s %-5s %8.1f %8.1f %8.1f %8.1f | %9s | %15s\n", name.c_str(), op, t.wall * 1e3,
              t.user * 1e3, t.system * 1e3, std::max(0.0, t.wall - t.user - t.system) * 1e3,
              fsync_text, per_message_text);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const std::vector<Option> option_table = OptionTable(options);
  int exit_status = 0;
  if (!ParseOptions(argc, argv, {"formats_bench", option_table, ""}, exit_status)) return exit_status;

  static const formats::ANSIEncoding ansi;
  static const formats::UnicodeEncoding unicode;
  static const formats::UTF8Encoding utf8;
  using formats::CSmsIoBase;
  const std::vector<Case> all_cases = {
      {".sms", "bench.sms", [] { return std::unique_ptr<CSmsIoBase>(new formats::CSmsIo()); }, true, 6},
      {".usms", "bench.usms", [] { return std::unique_ptr<CSmsIoBase>(new formats::CUSmsIo()); }, true, 4},
      {".esms", "bench.esms",
       [] { return std::unique_ptr<CSmsIoBase>(new formats::CESmsIo(u"bench passphrase")); }, true, 0},
      {".txt ANSI", "ansi.txt", [] { return std::unique_ptr<CSmsIoBase>(new formats::CTextIO(ansi)); }, false, 6},
      {".txt Unicode", "unicode.txt",
       [] { return std::unique_ptr<CSmsIoBase>(new formats::CTextIO(unicode)); }, false, 6},
      {".txt UTF-8", "utf8.txt", [] { return std::unique_ptr<CSmsIoBase>(new formats::CTextIO(utf8)); }, false, 6},
      {".csv ANSI", "ansi.csv", [] { return std::unique_ptr<CSmsIoBase>(new formats::CCSVIo(ansi)); }, false, 6},
      {".csv UTF-8", "utf8.csv", [] { return std::unique_ptr<CSmsIoBase>(new formats::CCSVIo(utf8)); }, false, 6},
  };
  std::vector<Case> cases;
  for (const auto& c : all_cases) {
    if (options.only.empty() || c.name.find(options.only) != std::string::npos) cases.push_back(c);
  }
  if (cases.empty()) {
    std::fprintf(stderr, "formats_bench: no format matches \"%s\"\n", options.only.c_str());
    return 2;
  }

  Corpus corpus;
  BuildCorpus(options.messages, corpus);
  // Loading the code page tables and the time zone is a one-time cost of the
  // process, not of a format.
  (void)platform::CodePage::Ansi();
  (void)formats::TimeText(corpus.records[0].LWMTime, corpus.records[0].HWMTime);

  WorkFolder work(options.dir, "formats-bench");
  std::printf("formats_bench: %d messages (%zu recipients, text %.1f characters on average, "
              "%.1f%% of them non-ASCII), %d repetitions, ANSI code page %u\n",
              options.messages, corpus.recipients.count(),
              double(corpus.text_units) / options.messages,
              100.0 * corpus.non_ascii_units / std::max<size_t>(1, corpus.text_units), options.reps,
              platform::CodePage::Ansi().Number());
  std::printf("work folder: %s (removed at the end)\n\n", work.path().c_str());

  std::string raw_bytes, read_buffer;
  std::vector<Samples> samples(cases.size());
  // Every repetition runs every format once, so a burst of load on the machine
  // spreads over the formats instead of landing on one of them.
  for (int rep = 0; rep < options.reps; ++rep) {
    for (size_t i = 0; i < cases.size(); ++i) {
      if (samples[i].failed) continue;
      MeasureCase(cases[i], corpus, work.path(), raw_bytes, read_buffer, samples[i]);
    }
    std::fprintf(stderr, "repetition %d of %d done\n", rep + 1, options.reps);
  }

  std::printf(
      "Times are the best of %d repetitions (noise from other processes only ever adds time);\n"
      "\"median\" is the ratio of the medians and \"range\" the lowest and highest ratio of\n"
      "single repetitions, each format run paired with the baseline right after it.\n"
      "MB = 10^6 bytes of the format's file. raw = the same number of bytes in one write()\n"
      "+ fsync() for the write rows, one read() of a file just written (so in the page cache,\n"
      "like the format's own file) for the read rows. ratio = format time / raw time, for\n"
      "writes against raw WITH fsync, since every format's PublishBackup syncs. \"nosync\" is the\n"
      "raw write alone and the format's time against it: the format's own cost once the disk\n"
      "is out of the picture.\n\n",
      options.reps);
  std::printf("%-12s %-5s %6s %7s %8s %6s | %6s %7s | %6s %9s | %7s %7s %13s | %s\n", "format",
              "op", "MB", "ms", "msg/s", "MB/s", "raw ms", "raw MB/s", "nosync", "x nosync",
              "ratio", "median", "range", "target");
  std::printf("%s\n", std::string(130, '-').c_str());
  int misses = 0;
  const double n = options.messages;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Samples& s = samples[i];
    PrintRow(cases[i].name, "write", n, s.bytes, s.write, cases[i].target, s.failed, misses);
    if (cases[i].readable) {
      PrintRow(cases[i].name, "read", n, s.bytes, s.read, cases[i].target, s.failed, misses);
    }
  }
  std::printf("\nTargets: .usms within 4x of raw, .sms and the .txt/.csv exports within 6x; .esms has\n"
              "none. %d target(s) missed.\n",
              misses);

  std::printf("\nWhere the time goes in the fastest repetition (ms): user and system CPU time of\n"
              "this thread, and off-CPU for the rest of the wall time. For writes off-CPU is mostly\n"
              "the final fsync, which \"raw fsync\" prices for as many bytes; anything more there,\n"
              "and any off-CPU time of a read, is the scheduler running other processes.\n\n");
  std::printf("\"1 write/msg\" is the raw write again as one write() call per message and an\n"
              "fsync, with its ratio to the raw write: the floor of a format that hands every\n"
              "message to the operating system before WriteSms returns.\n\n");
  std::printf("%-12s %-5s %8s %8s %8s %8s | %9s | %15s\n", "format", "op", "wall", "user", "system",
              "off-CPU", "raw fsync", "1 write/msg");
  std::printf("%s\n", std::string(89, '-').c_str());
  for (size_t i = 0; i < cases.size(); ++i) {
    PrintSplit(cases[i].name, "write", samples[i].write);
    if (cases[i].readable) PrintSplit(cases[i].name, "read", samples[i].read);
  }
  return 0;
}
