/*
 * Builds the one-line status-bar help of menu commands. CommandHelp maps a command id to fixed
 * text and gives an empty string for any id it does not list, the export ids included, since their
 * text depends on the menu. ExportHelp joins a scope phrase to FileOf's format phrase: kSelection
 * with kCsvUtf8 gives "Export the selected messages to a spreadsheet file (.csv) in UTF-8".
 */
#include "desktop/ui/command_help.h"

#include "desktop/ui/chatledger_view.h"
#include "desktop/ui/command_ids.h"
#include "desktop/ui/sms_rich_edit.h"

namespace desktop_ui {
namespace {

// The phrase that follows " to " in ExportHelp, article included.
const char16_t* FileOf(formats::FileFormat format) {
  using formats::FileFormat;
  switch (format) {
    case FileFormat::kSms: return u"a .sms file";
    case FileFormat::kUsms: return u"a .usms file (Unicode)";
    case FileFormat::kTxtAnsi: return u"a text file (.txt) in the system's ANSI code page";
    case FileFormat::kTxtUnicode: return u"a text file (.txt) in UTF-16";
    case FileFormat::kTxtUtf8: return u"a text file (.txt) in UTF-8";
    case FileFormat::kCsvAnsi: return u"a spreadsheet file (.csv) in the system's ANSI code page";
    case FileFormat::kCsvUtf8: return u"a spreadsheet file (.csv) in UTF-8";
    case FileFormat::kAndroidXml: return u"an Android backup (.xml)";
    case FileFormat::kHtml: return u"a web page (.html)";
  }
  // The switch has no default, so only a value outside the listed formats reaches this fallback.
  return u"a file";
}

}  // namespace

std::u16string CommandHelp(int command) {
  switch (command) {
    case kCmdImportSms: return u"Import the messages of a .sms backup";
    case kCmdImportUsms: return u"Import the messages of a .usms backup";
    case kCmdImportAndroidXml: return u"Import the messages of an Android backup (.xml)";
    case kCmdAppAbout: return u"Show the version, the store in use and the licences of the libraries";
    case kCmdAppExit: return u"Quit Chatledger";
    case kCmdDeleteContactSms: return u"Delete every message to and from this contact";
    case kCmdDeleteSelection: return u"Delete the selected messages";
    case kCmdEditMessage: return u"Show the selected message and change its text";
    case kCmdFirstPage: return u"Show the first page";
    case kCmdPrevPage: return u"Show the page before this one";
    case kCmdNextPage: return u"Show the page after this one";
    case kCmdLastPage: return u"Show the last page";
    case kCmdCopy: return u"Copy the selected text";
    case kCmdSelectAll: return u"Select the whole transcript";
    case kCmdSaveAttachment: return u"Save the attachment under the pointer as a file";
    case kCmdSaveAllAttachments: return u"Save every attachment of this page in a folder";
    // The export ids land here too; their help comes from ExportHelp.
    default: return u"";
  }
}

std::u16string ExportHelp(ExportScope scope, formats::FileFormat format) {
  // kStore keeps this text; each later check replaces it for one other scope.
  const char16_t* what = u"Export every stored message";
  if (scope == ExportScope::kSelection) what = u"Export the selected messages";
  if (scope == ExportScope::kPage) what = u"Export the messages of this page";
  if (scope == ExportScope::kAllPages) what = u"Export every message of this list";
  // kPage with kSms gives "Export the messages of this page to a .sms file".
  return std::u16string(what) + u" to " + FileOf(format);
}

}  // namespace desktop_ui
