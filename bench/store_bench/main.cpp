// How fast the desktop store imports, pages and exports compared with plain SQLite
// doing the same work on the same files, measured in the same run. The parts, each a
// function of its own (kParts below names them for --only):
//
//   - import: importing a .usms file through the import job into an empty store,
//     against the same rows inserted with one prepared statement per table in one
//     transaction; the same import into a store that already holds a million messages,
//     against the import into the empty store; the same file imported a second time,
//     every message a duplicate; a file of newer messages into the big store, against
//     the same into an empty one;
//   - queries: counting a folder, a contact and keywords (frequent, rare, within a
//     contact, and ones the search file does not take) and loading the page the window
//     opens on, against one scan of the table; the search file's build time and size,
//     the time to read and check it whole, and the time to bring it up to date after
//     the file's import into a copy, against building it anew;
//   - window: the real window (offscreen): start-up until the tree is painted, the
//     first contact click after it, a folder click, a contact click, a keyword search,
//     a page flip in the middle of the biggest folder and the tree read again after a
//     change, each until what the store reader read is painted, against one scan of the
//     table; beside them the longest stretch of work of the window's thread during each
//     action, and the window's resident memory;
//   - export: exporting every message to .usms and .csv, against the sqlite3 shell's
//     own CSV output of the table, and the export's peak memory.
//
// Every measurement except the exports is repeated and the best taken, as load from
// other processes only ever adds time. Each export runs once, in a process of its own
// (this program again, with --export-child) so that its peak memory is its own and not
// this process's, and stops after --export-limit seconds with its rate extrapolated.
// Prints a table and the targets; a missed target is reported, never turned into a
// failing exit status.
//
//   store_bench [--dir FOLDER] [--messages N] [--store-messages M] [--reps N]
//               [--export-limit SECONDS] [--big-store FILE] [--only PARTS]

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/store_bench/plain_sqlite.h"
#include "bench/store_bench/store_bench.h"
#include "formats/time_text.h"
#include "platform/command_line.h"

namespace store_bench {
namespace {

// The parts, in the order they run.
struct Part {
  const char* name;  // as --only names it
  const char* help;
  void (*measure)(Context& context);
};
constexpr Part kParts[] = {
    {"import",
     "the file's import into an empty store, the same again,\n"
     "into the big store, and newer messages into it",
     MeasureImports},
    {"queries",
     "the search file's build, check and update; folder,\n"
     "contact and keyword queries, a page flip, the tree after\n"
     "a change",
     MeasureQueries},
    {"window",
     "the window (offscreen): start-up, clicks, a search, a\n"
     "page flip, the tree after a change; its thread's longest\n"
     "work and its memory",
     MeasureWindow},
    {"export", "every message exported to .usms and to .csv, and the\nexport's peak memory", MeasureExports},
};

// The part names of the comma-separated |list|; false when one is no part's.
bool ReadPartNames(std::string_view list, std::vector<std::string>& names) {
  names.clear();
  for (;;) {
    const size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    const auto named = [name](const Part& part) { return name == part.name; };
    if (std::find_if(std::begin(kParts), std::end(kParts), named) == std::end(kParts)) return false;
    names.emplace_back(name);
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

std::vector<bench::Option> OptionTable(Options& o) {
  return {
      bench::PathOption("--dir", "FOLDER", "where the work folder is made and removed", o.dir),
      bench::IntOption("--messages", "N", "messages in the imported file", o.messages),
      bench::IntOption("--store-messages", "M", "messages in the big store", o.store_messages),
      bench::IntOption("--reps", "N", "repetitions of the imports and queries", o.reps),
      bench::NumberOption("--export-limit", "SECONDS",
                          "seconds an export may run before it is stopped and its\nrate extrapolated", o.export_limit),
      bench::PathOption("--big-store", "FILE", "keep the big store in FILE and reuse it when it holds M\nmessages",
                        o.big_store),
      {"--only", "PARTS", "the parts to run, comma-separated (default all)",
       [&o](const std::string& value) { return ReadPartNames(value, o.only); }},
  };
}

std::string PartsHelp() {
  std::vector<platform::CommandHelp> lines;
  for (const Part& part : kParts) lines.push_back({part.name, part.name, part.help});
  return "\nThe parts, in the order they run:\n" + platform::HelpLines(lines);
}

// The big store: plain inserts into the template, in one transaction. A kept one is
// reused when it holds the messages asked for, and gains any index it lacks as the
// program's own open would add it.
void PrepareBigStore(const Context& context, const std::vector<Contact>& contacts, uint64_t span_seconds) {
  const int m = context.options.store_messages;
  const fs::path& big = context.big;
  std::error_code ec;
  if (!context.options.big_store.empty() && fs::exists(big) && CountRows(big, "SMSMsg") == m) {
    const auto start = Clock::now();
    OpenWithIndexes(big);
    std::printf("big store: %d messages kept in %s, %.1f MB, indexes checked in %.1f s\n", m, big.c_str(),
                fs::file_size(big, ec) / 1e6, Seconds(start, Clock::now()));
    return;
  }
  const auto start = Clock::now();
  CreateStore(big);
  PlainInserter inserter(big);
  MessageMaker maker(19700101, contacts, span_seconds / m);
  formats::SmsMessage msg;
  std::vector<formats::SmsRecipient> recipients;
  for (int i = 0; i < m; ++i) {
    maker.Next(msg, recipients);
    inserter.Insert(ToRows(msg, recipients));
  }
  inserter.Commit();
  std::printf("big store: %d messages, %lld recipients, %.1f MB, built in %.1f s\n", m,
              static_cast<long long>(CountRows(big, "MsgRec")), fs::file_size(big, ec) / 1e6,
              Seconds(start, Clock::now()));
  std::fflush(stdout);
}

// The files and the big store every part works on.
void SetUp(Context& context) {
  const Options& options = context.options;
  const int n = options.messages;
  constexpr uint64_t kSpanSeconds = 8ull * 365 * 24 * 3600;
  const std::vector<Contact> contacts = BuildContacts(3000);
  // Loading the time zone is a one-time cost of the process, not of an operation.
  (void)formats::TimeText(0xD53E8000u, 0x019DB1DEu);
  context.big = options.big_store.empty() ? context.work / "big.smsdb2" : options.big_store;
  std::printf("store_bench: file of %d messages into a store, big store of %d messages, %d repetitions\n", n,
              options.store_messages, options.reps);
  std::printf("work folder: %s (removed at the end)\n", context.work.c_str());
  std::fflush(stdout);

  // The file, written by the format's own writer: its messages spread over the big
  // store's years, so that every index takes them all over; and a second file of as many
  // messages from the years after, what a phone's new backup mostly brings. The rows for
  // plain inserts are kept only for the part that inserts them.
  context.file = MakeImportFile(MessageMaker(20240301, contacts, kSpanSeconds / n), n, context.work / "import.usms",
                                options.Runs("import"));
  context.newer_file = MakeImportFile(MessageMaker(20240302, contacts, kSpanSeconds / 8 / n, {2023, 1, 1, 8, 0, 0}),
                                      n, context.work / "import-newer.usms", false);
  std::error_code ec;
  std::printf("import file: %d messages, %zu recipients, %.1f MB\n", n, context.file.recipients,
              fs::file_size(context.file.path, ec) / 1e6);
  std::fflush(stdout);

  PrepareBigStore(context, contacts, kSpanSeconds);
  context.busy_contact = contacts[0].address;
  context.query_cases = QueryCases(context.busy_contact);
}

}  // namespace
}  // namespace store_bench

int main(int argc, char** argv) {
  using namespace store_bench;
  if (argc == 5 && std::string_view(argv[1]) == "--export-child") return RunExportChild(argv[2], argv[3], argv[4]);
  // The window is measured offscreen unless a display is asked for. The application
  // takes its own options (-platform and the like) out of argv.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication app(argc, argv);
  Context context;
  const std::vector<bench::Option> options = OptionTable(context.options);
  int exit_status = 0;
  if (!bench::ParseOptions(argc, argv, {"store_bench", options, PartsHelp()}, exit_status)) return exit_status;

  bench::WorkFolder work(context.options.dir, "store-bench");
  context.work = work.path();
  SetUp(context);
  for (const Part& part : kParts) {
    if (context.options.Runs(part.name)) part.measure(context);
  }
  PrintReport(context);
  return 0;
}
