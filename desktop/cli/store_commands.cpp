/*
 * Runs the store commands. RunStoreCommand rejects unknown names, parses only the options that the
 * command accepts and checks its operand count. It then opens the store, creates any missing
 * indexes, sweeps orphan parts and hands the store to one handler per command. Handlers return 0
 * on success. Failures go through Fail, which prints one line on out and returns 1; bad usage goes
 * through Usage, which prints to err and returns 2. Any file, folder or store text sent to the
 * terminal first passes through TerminalText. All waits for another program's lock within one
 * command draw on a single WaitScope budget.
 */
#include "desktop/cli/store_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "desktop/jobs/attachment_files.h"
#include "desktop/jobs/export_job.h"
#include "desktop/model/string_table.h"
#include "desktop/jobs/import_job.h"
#include "desktop/model/folder_tree.h"
#include "desktop/model/message_page.h"
#include "formats/message_file.h"
#include "desktop/store/contacts.h"
#include "desktop/store/message_parts.h"
#include "desktop/store/part_tables.h"
#include "desktop/store/message_queries.h"
#include "desktop/store/query_plans.h"
#include "desktop/store/search_file/builder.h"
#include "desktop/store/store_file.h"
#include "desktop/store/store_indexes.h"
#include "platform/terminal_text.h"
#include "platform/wait_budget.h"
#include "platform/wide_text.h"

namespace desktop_cli {

// The table FindCommandHelp searches by name: IsStoreCommand, Usage and --help all depend on every
// store command having an entry here, and HelpLines prints the table in this order.
constexpr platform::CommandHelp kStoreCommands[] = {
    {"import", "import FILE...|--salvage FILE [--store PATH]",
     "import .sms, .usms and Android .xml files, one job per file;\n"
     "--salvage: the complete messages before the fault\n"
     "of an Android .xml file cut short or damaged"},
    {"export", "export FORMAT FILE [QUERY] [--store PATH]",
     "export every message, or every row of QUERY;\n"
     "FORMAT: sms usms txt-ansi txt-unicode txt-utf8\n"
     "csv-ansi csv-utf8 android-xml html"},
    {"list", "list [QUERY] [--page N] [--store PATH]", "one page of QUERY (the last page by default)"},
    {"tree", "tree [--store PATH]", "the folders with their counts and the contacts"},
    {"delete", "delete ID... [--store PATH]", "delete messages, all or none"},
    {"delete-contact", "delete-contact ADDRESS [--store PATH]", "delete a contact's conversation"},
    {"edit", "edit ID TEXT [--store PATH]", "replace a message's text"},
    {"attachments", "attachments [QUERY] [--store PATH]",
     "list the parts of every multimedia message, or of QUERY's:\n"
     "message id, seq, type, name, size"},
    {"save-attachments", "save-attachments DIR [QUERY] [--store PATH]",
     "save the attachments of every message, or of QUERY's, in DIR\n"
     "as DATE_TIME_CONTACT_NAME files, never replacing one"},
};

// Appended to the usage of the commands that take a QUERY (export, list, attachments,
// save-attachments).
constexpr char kStoreCommandsNote[] =
    "  QUERY is --folder NAME, --contact ADDRESS and/or --keyword TEXT: a contact\n"
    "  without keyword lists the conversation; else a folder lists the folder; else\n"
    "  the keyword is searched, within the contact if one is given.\n"
    "  --store PATH names the store (default: db2.smsdb2 beside the program when it\n"
    "  runs from its build tree, else in $XDG_DATA_HOME/Chatledger, where\n"
    "  XDG_DATA_HOME is ~/.local/share unless set to an absolute path).\n";

// The order is relied on: OptionsOf hands out first(1) (just --store) and first(4) (--store,
// --folder, --contact and --keyword), while list alone gets all five, --page included. Moving an
// entry changes which commands accept which options.
constexpr platform::OptionRule kStoreCommandOptions[] = {{"--store"}, {"--folder"}, {"--contact"}, {"--keyword"},
                                                         {"--page"}};
// Import accepts no query options, only the store and --salvage.
constexpr platform::OptionRule kImportOptions[] = {{"--store"}, {"--salvage"}};

std::string StoreCommandsHelp() { return platform::HelpLines(kStoreCommands) + "\n" + kStoreCommandsNote; }

namespace {

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

// The operands plus each option's value; an option the command line did not give stays empty.
struct Parsed {
  std::vector<std::string> positional;
  std::optional<std::string> store, folder, contact, keyword, page, salvage;
};

// The commands that take a query but no page.
bool UsesQuery(const std::string& command) {
  return command == "export" || command == "attachments" || command == "save-attachments";
}

// The options |command| takes: the store always, the query for export, list and the
// attachments, the page for list.
std::span<const platform::OptionRule> OptionsOf(const std::string& command) {
  const std::span<const platform::OptionRule> all(kStoreCommandOptions);
  // Import has a table of its own; every other command takes a prefix of kStoreCommandOptions.
  if (command == "import") return kImportOptions;
  if (command == "list") return all;
  if (UsesQuery(command)) return all.first(4);
  return all.first(1);
}

Parsed ParsedOf(const platform::ParsedCommandLine& line) {
  Parsed p;
  p.positional = line.operands;
  p.store = line.Value("--store");
  p.folder = line.Value("--folder");
  p.contact = line.Value("--contact");
  p.keyword = line.Value("--keyword");
  p.page = line.Value("--page");
  p.salvage = line.Value("--salvage");
  return p;
}

// Only given options set query fields, so a query built from no options has KindOf kNone. The
// keyword's spaces are trimmed before it is stored.
desktop_store::MessageQuery QueryOf(const Parsed& p) {
  desktop_store::MessageQuery q;
  if (p.contact) q.address = Utf8ToUtf16(*p.contact);
  if (p.folder) q.folder = Utf8ToUtf16(*p.folder);
  if (p.keyword) q.keyword = desktop_model::TrimSpaces(Utf8ToUtf16(*p.keyword));
  return q;
}

// A result or failure, which may quote a file, a folder or the store: one line, and
// nothing in it that the terminal would act on.
std::string Sentence(std::u16string_view text) { return platform::TerminalText(text, platform::Backslashes::kKeep); }
// The UTF-8 overload is for paths and command names as they came from the command line.
std::string Sentence(std::string_view utf8) { return platform::TerminalText(utf8, platform::Backslashes::kKeep); }

// Failures go to out, not err, so the failure text is always the last line of out, after anything
// the command printed before it.
int Fail(std::ostream& out, const std::u16string& text) {
  out << Sentence(text) << "\n";
  return 1;
}

// Dereferences the FindCommandHelp result, so |command| must already be known to be a store
// command; RunStoreCommand checks that before any call here. The query note is added for the
// commands that take one.
int Usage(std::ostream& err, const std::string& command, const std::string& detail = "") {
  err << platform::BadUsage("chatledger-cli", command, detail)
      << platform::CommandUsage("chatledger-cli", *platform::FindCommandHelp(kStoreCommands, command));
  if (UsesQuery(command) || command == "list") err << "\n" << kStoreCommandsNote;
  return 2;
}

// A decimal integer; ids are 64-bit, as the store's are.
bool ParseId(const std::string& text, int64_t& id) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE) return false;
  id = value;
  return true;
}

// One line per field, and nothing in it that the terminal would act on.
std::string OneLine(const std::u16string& text) { return platform::TerminalText(text); }

// The extension decides the import format, whatever its case, so "phone.XML" is Android XML. An
// empty result makes RunStoreCommand report bad usage, so every path that reaches Import has a
// format.
std::optional<formats::FileFormat> ImportFormatOf(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.ends_with(".usms")) return formats::FileFormat::kUsms;
  if (lower.ends_with(".sms")) return formats::FileFormat::kSms;
  if (lower.ends_with(".xml")) return formats::FileFormat::kAndroidXml;
  return std::nullopt;
}

// Runs one import job per file, in command-line order, and stops at the first failure; the files
// before it have already been imported by then. Each file's result is printed under its path.
int Import(korr::CSqliteDatabase& db, const std::u16string& store_path, const Parsed& p, std::ostream& out) {
  // The search file is never built here, but one that matched the store before an
  // import is brought up to date with it, as the window does, before the next import.
  desktop_store::SearchFileBuilder search_file(store_path);
  // With --salvage, the one file is imported up to its fault instead of failing whole.
  const auto mode = p.salvage ? desktop_jobs::ImportMode::kSalvage : desktop_jobs::ImportMode::kWhole;
  // --salvage replaces the operand list, and RunStoreCommand has already made sure there are no
  // operands alongside it.
  for (const std::string& path : p.salvage ? std::vector<std::string>{*p.salvage} : p.positional) {
    // The optional is engaged, because usage checking accepted only paths that ImportFormatOf
    // knows.
    formats::MessageFile file(*ImportFormatOf(path));
    desktop_store::ImportProgress progress;
    const bool ok = desktop_jobs::RunImportWorker(db, Utf8ToUtf16(path), file.io(), progress, mode);
    // A worker that returned without setting done is reported as unfinished, before its result
    // text is used.
    if (!progress.done.load(std::memory_order_acquire)) return Fail(out, u"the import did not finish");
    if (!ok) {
      out << Sentence(path) << ":\n";
      // When complete messages came before the fault, the failure names the option that imports
      // them, e.g. "...; 3 complete messages come before it, import them with --salvage".
      if (progress.salvageable > 0) progress.result += u", import them with --salvage";
      return Fail(out, progress.result);
    }
    // The window's result box, its later lines indented under the file's name.
    out << Sentence(path) << ":";
    std::u16string_view rest = progress.result;
    // The first line of the result follows "PATH:" after a space, and each later line goes on a
    // new line indented by two spaces. "Import Completed.\n120 messages read, ..." becomes "PATH:
    // Import Completed.\n  120 messages read, ...". Each line is sanitized on its own, so the
    // separating newlines are not escaped.
    for (const char* separator = " ";; separator = "\n  ") {
      const size_t end = rest.find(u'\n');
      out << separator << Sentence(rest.substr(0, end));
      if (end == std::u16string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    out << "\n";
    // Hands the finished import to the search file and waits for it before the next file is
    // imported.
    search_file.Imported(progress.search_file);
    search_file.Wait();
  }
  return 0;
}

// The ids of every message, or of the query's, in list order.
bool SelectedIds(korr::CSqliteDatabase& db, const desktop_store::MessageQuery& query, std::vector<int64_t>& ids) {
  desktop_store::QueryPlans plans(db);
  return desktop_store::KindOf(query) == desktop_store::QueryKind::kNone
             ? desktop_store::PlannedAllMessageIds(plans, ids)
             : desktop_store::PlannedQueryIds(plans, query, ids);
}

int Export(korr::CSqliteDatabase& db, const Parsed& p, std::ostream& out) {
  // Engaged, because RunStoreCommand accepted only a FORMAT that FormatNamed knows.
  const auto format = formats::FormatNamed(p.positional[0]);
  const desktop_store::MessageQuery query = QueryOf(p);
  std::vector<int64_t> ids;
  const desktop_store::QueryKind kind = desktop_store::KindOf(query);
  const bool all = kind == desktop_store::QueryKind::kNone;
  bool listed = SelectedIds(db, query, ids);
  // The ids are moved into the rows, and ReadAhead is tried before any output file is made, so a
  // store that cannot be read fails here without leaving a file behind.
  desktop_jobs::StoredRows rows(db, std::move(ids));
  listed = listed && rows.ReadAhead();
  // Only an export of every message puts the export prefix before the store's error; a query's
  // failure shows the engine's text alone, e.g. "LIKE or GLOB pattern too complex".
  if (!listed) return Fail(out, all ? u"Error occurred while exporting, " + db.LastError() : db.LastError());
  formats::MessageFile file(*format);
  // Only a keyword search gives the output the keyword to mark; an html export of every message
  // has no <mark>.
  if (kind == desktop_store::QueryKind::kKeyword) file.MarkKeyword(query.keyword);
  desktop_jobs::ExportProgress progress;
  desktop_jobs::RunExportWorker(db, Utf8ToUtf16(p.positional[1]), file.io(), rows, progress);
  if (!progress.completed) return Fail(out, progress.result);
  out << Sentence(desktop_model::LoadString(desktop_model::kIdsExportCompleted)) << " (" << progress.total.load()
      << " messages)\n";
  // The count of attachments the export could not write gets its own indented line.
  if (progress.attachments_not_exported > 0) {
    out << "  " << Sentence(desktop_jobs::AttachmentsNotExportedText(progress.attachments_not_exported)) << "\n";
  }
  return 0;
}

// The parts of the query's messages (every message's without one).
bool SelectedParts(korr::CSqliteDatabase& db, const Parsed& p, std::vector<desktop_store::StoredPart>& parts) {
  std::vector<int64_t> ids;
  return SelectedIds(db, QueryOf(p), ids) && desktop_store::LoadParts(db, ids, parts);
}

// One tab-separated line per part: message id, seq (empty when there is none), type, name, then
// the size for decoded data, "undecodable", or "-" when there is no data. For example
// "1\t0\timage/jpeg\tIMG_0042.jpg\t3".
int Attachments(korr::CSqliteDatabase& db, const Parsed& p, std::ostream& out) {
  std::vector<desktop_store::StoredPart> parts;
  if (!SelectedParts(db, p, parts)) return Fail(out, db.LastError());
  for (const desktop_store::StoredPart& part : parts) {
    out << part.msg_id << "\t" << (part.has_seq ? std::to_string(part.seq) : "") << "\t" << OneLine(Utf8ToUtf16(part.type))
        << "\t" << OneLine(Utf8ToUtf16(part.name)) << "\t";
    switch (part.state) {
      case formats::PartDataState::kDecoded: out << part.size; break;
      case formats::PartDataState::kUndecodable: out << "undecodable"; break;
      case formats::PartDataState::kNone: out << "-"; break;
    }
    out << "\n";
  }
  return 0;
}

int SaveAttachments(korr::CSqliteDatabase& db, const Parsed& p, std::ostream& out, std::ostream& err) {
  const std::string& folder = p.positional[0];
  std::error_code error;
  // The error_code overload reports a missing or unreadable folder as false instead of throwing;
  // the folder is checked before the store is read.
  if (!std::filesystem::is_directory(folder, error)) {
    return Fail(out, u"No folder " + Utf8ToUtf16(folder) + u" to save the attachments in.");
  }
  std::vector<desktop_store::StoredPart> parts;
  if (!SelectedParts(db, p, parts)) return Fail(out, db.LastError());
  // Progress only where someone watches it; a redirected run keeps its output clean.
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  size_t saved = 0;
  std::u16string failure;
  const bool ok = desktop_jobs::SaveAttachments(
      db, parts, folder,
      [&](size_t index, size_t total, const std::string& name) {
        if (terminal) err << "\rSaved " << index + 1 << " of " << total << std::flush;
        out << Sentence(name) << "\n";
      },
      saved, failure);
  // Ends the progress line so that later output on err starts on a line of its own.
  if (terminal && saved > 0) err << "\n";
  if (!ok) return Fail(out, failure);
  out << "Saved " << saved << (saved == 1 ? " attachment" : " attachments") << " in " << Sentence(folder) << ".\n";
  return 0;
}

// Prints one page of the query's messages: a label line, then one tab-separated line per message
// with its id, sender, recipients, time and text.
int List(korr::CSqliteDatabase& db, const Parsed& p, std::ostream& out, std::ostream& err) {
  const desktop_store::MessageQuery query = QueryOf(p);
  desktop_model::PagingState paging;
  korr::CSqliteVector rows;
  desktop_model::TranscriptStyle style = desktop_model::TranscriptStyle::kConversation;
  std::u16string error;
  // A command line with no query lists nothing and prints the label of a list that has not been
  // queried yet, without reading the store.
  if (desktop_store::KindOf(query) == desktop_store::QueryKind::kNone) {
    out << "0 of 0 (0 of 0 pages)\n";  // the bar before its first query
    return 0;
  }
  desktop_store::QueryPlans plans(db);
  // The first load passes true and opens on the last page; with 119 messages in Inbox it shows
  // "101-119 of 119 (2 of 2 pages)".
  if (!desktop_model::LoadMessagePage(plans, query, true, paging, rows, style, error)) return Fail(out, error);
  if (p.page) {
    // An empty result is listed as the window shows it ("0 of 0 pages"), which is what
    // the listing without --page prints: its page 1. Past the last page is bad usage
    // for every result alike.
    const int32_t last = std::max(1, paging.page_count());
    int64_t page = 0;
    // Rejects text that is not a number, and numbers outside 1 to last; "99999999999" parses but
    // is over the limit, so the cast to int32_t below only ever sees a page in range.
    if (!ParseId(*p.page, page) || page < 1 || page > last) {
      err << "chatledger-cli list: --page must be between 1 and " << last << "\n";
      return 2;
    }
    // The page is loaded again only when GoTo reports that it moved.
    if (paging.GoTo(static_cast<int32_t>(page)) &&
        !desktop_model::LoadMessagePage(plans, query, false, paging, rows, style, error)) {
      return Fail(out, error);
    }
  }
  // The window shows a page whose recipients cannot be read without them; printed, that
  // would pass a damaged store off as messages without recipients.
  desktop_store::RecipientBatch recipients;
  // The recipients of the page's rows are loaded in one batch; if they cannot be read, nothing of
  // the page is printed.
  if (!desktop_model::LoadPageRecipients(db, rows, recipients)) return Fail(out, db.LastError());
  out << Utf16ToUtf8(paging.Label()) << "\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    // ListRow formats a row with the batch's recipients; each field is made one line before it is
    // printed.
    const desktop_model::ListRowText row = desktop_model::ListRow(recipients, rows[i]);
    out << row.msg_id << "\t" << OneLine(row.sender) << "\t" << OneLine(row.recipients) << "\t"
        << OneLine(row.time) << "\t" << OneLine(row.content) << "\n";
  }
  return 0;
}

// Folders first, then contacts. A contacts failure ends the output after the "Contacts" header,
// and a count failure comes last, so the folders and contacts are still listed before the status
// turns to 1.
int Tree(korr::CSqliteDatabase& db, std::ostream& out) {
  desktop_store::QueryPlans plans(db);
  const desktop_model::FolderTree tree = desktop_model::BuildFolderTree(plans);
  out << "Folders\n";
  for (const auto& folder : tree.folders) out << "  " << OneLine(folder.text) << "\n";
  out << "Contacts\n";
  if (!tree.contacts_loaded) return Fail(out, tree.contacts_error);
  for (const auto& contact : tree.contacts) out << "  " << OneLine(contact.label) << "\n";
  // The window shows a count that failed as -1; here the failure also sets the status.
  if (!tree.counts_error.empty()) return Fail(out, tree.counts_error);
  return 0;
}

// Every id is parsed before anything is deleted, so one bad id makes it bad usage and leaves the
// store untouched.
int Delete(korr::CSqliteDatabase& db, const Parsed& p, std::ostream& out, std::ostream& err) {
  std::vector<int64_t> ids;
  for (const std::string& text : p.positional) {
    int64_t id = 0;
    if (!ParseId(text, id)) return Usage(err, "delete");
    ids.push_back(id);
  }
  // The count of messages actually deleted, not of ids given: ids "2 2" delete one message, and an
  // id that does not exist deletes none, still with status 0.
  int32_t deleted = 0;
  if (!desktop_store::DeleteMessages(db, ids, &deleted)) return Fail(out, db.LastError());
  out << "Deleted " << deleted << " message(s).\n";
  return 0;
}

}  // namespace

bool IsStoreCommand(const std::string& command) {
  return platform::FindCommandHelp(kStoreCommands, command) != nullptr;
}

int RunStoreCommand(const std::string& command, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err) {
  // Comes first because Usage and the --help branch dereference the FindCommandHelp result.
  if (!IsStoreCommand(command)) {
    err << "chatledger-cli: unknown command '" << Sentence(command) << "'\n";
    return 2;
  }
  // Only the command's own options parse, so an option such as --folder on tree is a parse error
  // and leads to bad usage.
  const platform::ParsedCommandLine line = platform::ParseCommandLine(args, OptionsOf(command));
  if (line.help) {
    out << platform::CommandUsage("chatledger-cli", *platform::FindCommandHelp(kStoreCommands, command));
    if (UsesQuery(command) || command == "list") out << "\n" << kStoreCommandsNote;
    return 0;
  }
  if (!line.error.empty()) return Usage(err, command, line.error);
  const Parsed p = ParsedOf(line);
  const size_t n = p.positional.size();
  // One rule per command. import takes one or more known files, or --salvage with one known file
  // and no operands; export takes a known FORMAT and a FILE; delete takes one or more ids; edit
  // takes an id and a text; the others take a fixed count. Anything else prints the usage and
  // returns 2 before the store is opened.
  const bool usage_ok =
      (command == "import" && !p.salvage && n >= 1 &&
       std::all_of(p.positional.begin(), p.positional.end(), [](const std::string& f) { return ImportFormatOf(f).has_value(); })) ||
      (command == "import" && p.salvage && n == 0 && ImportFormatOf(*p.salvage)) ||
      (command == "export" && n == 2 && formats::FormatNamed(p.positional[0])) ||
      (command == "list" && n == 0) || (command == "tree" && n == 0) || (command == "delete" && n >= 1) ||
      (command == "delete-contact" && n == 1) || (command == "edit" && n == 2) ||
      (command == "attachments" && n == 0) || (command == "save-attachments" && n == 1);
  if (!usage_ok) return Usage(err, command);

  // Every wait of the command for another program's lock draws on one budget.
  const platform::WaitScope waits;
  korr::CSqliteDatabase db;
  std::u16string error;
  // --store overrides the default path that DefaultStorePath computes.
  const std::u16string path = p.store ? Utf8ToUtf16(*p.store) : desktop_store::DefaultStorePath();
  if (!desktop_store::OpenMessageStore(db, path, error)) return Fail(out, error);
  // As the window does; a store that cannot take its indexes still answers, slower.
  if (desktop_store::StoreIndexesMissing(db)) desktop_store::CreateStoreIndexes(db);
  // Runs before every command, the read-only ones included.
  desktop_store::SweepOrphanParts(db);

  // One handler per command; edit, the only one left, falls through to the code after
  // delete-contact.
  if (command == "import") return Import(db, path, p, out);
  if (command == "export") return Export(db, p, out);
  if (command == "list") return List(db, p, out, err);
  if (command == "tree") return Tree(db, out);
  if (command == "attachments") return Attachments(db, p, out);
  if (command == "save-attachments") return SaveAttachments(db, p, out, err);
  if (command == "delete") return Delete(db, p, out, err);
  if (command == "delete-contact") {
    int32_t deleted = 0;
    // Prints how many messages were deleted, which can be 0, and returns 0 in that case too.
    if (!desktop_store::DeleteContact(db, Utf8ToUtf16(p.positional[0]), &deleted)) return Fail(out, db.LastError());
    out << "Deleted the conversation of " << Sentence(p.positional[0]) << ": " << deleted << " message(s).\n";
    return 0;
  }
  int64_t id = 0;
  // A bad id is usage (status 2), unlike an id that no message has (status 1 below).
  if (!ParseId(p.positional[0], id)) return Usage(err, command);
  int32_t changed = 0;
  if (!desktop_store::UpdateMessageText(db, id, Utf8ToUtf16(p.positional[1]), &changed)) {
    return Fail(out, db.LastError());
  }
  // An update that ran but touched no row means there is no such id, e.g. "No message has the id
  // 9999.".
  if (changed == 0) return Fail(out, u"No message has the id " + platform::DecimalText(id) + u".");
  out << "Saved the text of message " << id << ".\n";
  return 0;
}

}  // namespace desktop_cli
