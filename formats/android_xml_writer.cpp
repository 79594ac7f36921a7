/*
 * Builds the text of an Android XML backup: a header whose message count sits in a fixed-width
 * field so it can be patched later, one <sms> line per address of a message, and <mms> elements
 * whose part data is base64-encoded while it is read. The SMS attributes common to one message are
 * built once and spliced between each line's address and contact_name. MMS output grows in the
 * caller's buffer, which the caller's flush drains whenever it reaches the piece size.
 */
#include "formats/android_xml_writer.h"

#include "formats/android_xml_fields.h"
#include "formats/base64_encoder.h"
#include "formats/markup_text.h"
#include "formats/time_text.h"
#include "platform/file_time.h"
#include "platform/wide_text.h"

namespace formats::android_xml {
namespace {

constexpr std::string_view kDeclaration = "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n";
constexpr std::string_view kRootStart = "<smses count=\"";
// Ten digits hold every 32-bit count.
constexpr size_t kCountDigits = 10;

// The attributes every element of one message shares, from date to readable_date:
// built once however many recipients the message has.
std::string SharedAttributes(const OutgoingMessage& message, int box) {
  const uint64_t delivered = message.DeliveryTime();
  // The date's own offset, summer or winter, as the phone showed it then.
  const std::string readable = LocalTimeTextAt(delivered);
  // The leading quote closes the address attribute that AppendElement opened, so this text must be
  // spliced directly after the escaped address.
  std::string out = "\" date=\"" + std::to_string(JavaMillisOfFileTime(delivered));
  out += "\" type=\"" + std::to_string(box);
  out += "\" subject=\"null\" body=\"";
  AppendXmlAttributeValue(message.Text(), out);
  out += "\" toa=\"null\" sc_toa=\"null\" service_center=\"null\" read=\"";
  out += (message.Flags() & kFlagRead) ? '1' : '0';
  out += "\" status=\"-1\" locked=\"0\" date_sent=\"0\"";
  // When the local-time text is empty, readable_date is left out altogether rather than written
  // empty.
  if (!readable.empty()) {
    out += " readable_date=\"";
    out += readable;  // digits, '-', ':' and a space: nothing to escape
    out += '"';
  }
  return out;
}

void AppendElement(std::u16string_view address, std::u16string_view contact_name, const std::string& shared,
                   std::string& out) {
  out += "  <sms protocol=\"0\" address=\"";
  AppendXmlAttributeValue(address, out);
  out += shared;
  out += " contact_name=\"";
  // An empty name, including the one passed for a message without recipients, is written as
  // kUnknownContact.
  AppendXmlAttributeValue(contact_name.empty() ? kUnknownContact : contact_name, out);
  out += "\" />\n";
}

void AppendAttribute(std::string_view name, std::string_view value, std::string& out) {
  out += ' ';
  // Names come from a parser that accepted them as XML names.
  out += name;
  out += "=\"";
  // Values arrive as UTF-8 and are turned into UTF-16 for the same escaper the SMS attributes use.
  AppendXmlAttributeValue(platform::Utf8ToUtf16(value), out);
  out += '"';
}

void AppendAttributes(const XmlAttributes& attributes, std::string& out) {
  for (const auto& a : attributes) AppendAttribute(a.name, a.value, out);
}

}  // namespace

std::string CountField(uint32_t count) {
  std::string field = std::to_string(count) + '"';
  // For example, 42 gives the bytes 42 and a quote, then eight spaces, eleven bytes in all. A
  // uint32_t has at most ten digits, so every count has the same width and can be overwritten at
  // CountFieldOffset without shifting the rest of the file.
  field.resize(kCountDigits + 1, ' ');
  return field;
}

// Header puts the field directly after the declaration and the root's opening text.
size_t CountFieldOffset() { return kDeclaration.size() + kRootStart.size(); }

std::string Header(uint32_t count) {
  std::string header(kDeclaration);
  header += kRootStart;
  header += CountField(count);
  header += ">\n";
  return header;
}

uint32_t AppendSmsElements(const OutgoingMessage& message, const RecipientList& recipients, std::string& out) {
  const int box = BoxOf(message.FolderPath(), message.Flags());
  const std::string shared = SharedAttributes(message, box);
  // A message outside the outgoing boxes gives one element from its sender, whatever the recipient
  // list holds.
  if (!IsOutgoingBox(box)) {
    AppendElement(message.SenderAddress(), message.SenderName(), shared, out);
    return 1;
  }
  if (recipients.empty()) {
    AppendElement(u"", u"", shared, out);
    return 1;
  }
  for (const auto& r : recipients) AppendElement(r->RecAddress, r->RecName, shared, out);
  return static_cast<uint32_t>(recipients.size());
}

bool AppendMmsElement(const OutgoingMessage& message, const OutgoingMms& mms, std::string& out,
                      const FlushBytes& flush, std::u16string& error, size_t piece) {
  out += "  <mms";
  for (const auto& a : mms.attributes) {
    // The stored read value is replaced by the record's flag bit.
    if (a.name == "read") {
      AppendAttribute(a.name, (message.Flags() & kFlagRead) ? "1" : "0", out);
    } else {
      AppendAttribute(a.name, a.value, out);
    }
  }
  out += ">\n    <parts>\n";
  Base64Encoder encoder;
  for (size_t i = 0; i < mms.parts.size(); ++i) {
    const OutgoingPart& part = mms.parts[i];
    out += "      <part";
    bool data_written = false;
    // Writes the data attribute once: at the place of the part's own data attribute, or after all
    // other attributes if there is none. data_written stops a second data attribute from writing
    // it again.
    const auto write_data = [&]() -> bool {
      data_written = true;
      // An undecodable part gets the fixed marker value and no bytes are read.
      if (part.state == PartDataState::kUndecodable) {
        out += " data=\"";
        out += kUndecodableDataValue;
        out += '"';
        return true;
      }
      out += " data=\"";
      if (part.size > 0) {
        if (!mms.data) {
          error = u"write sms error, the part's data cannot be read";
          return false;
        }
        bool flushed = true;
        std::u16string flush_error;
        // Each chunk from ReadPart is encoded straight into out. Once out holds piece bytes, flush
        // is called, and a false result ends the read because the callback returns false. The
        // flush error is kept apart and copied to error afterwards, so it is the error the caller
        // sees.
        const bool read = mms.data->ReadPart(
            i,
            [&](std::string_view bytes) {
              encoder.Feed(bytes, out);
              if (out.size() >= piece) flushed = flush(flush_error);
              return flushed;
            },
            error);
        if (!flushed) {
          error = flush_error;
          return false;
        }
        if (!read) return false;
      }
      // This also runs for a zero-size part, giving an empty data value. Finish clears the
      // encoder's pending bytes, so the one encoder starts clean for the next part.
      encoder.Finish(out);
      out += '"';
      return true;
    };
    for (const auto& a : part.attributes) {
      if (a.name != "data") {
        AppendAttribute(a.name, a.value, out);
      } else if (part.state != PartDataState::kNone && !data_written && !write_data()) {
        return false;
      }
    }
    // A part with data but no data attribute in its list gets it appended here.
    if (part.state != PartDataState::kNone && !data_written && !write_data()) return false;
    out += " />\n";
    if (out.size() >= piece && !flush(error)) return false;
  }
  out += "    </parts>\n    <addrs>\n";
  for (const auto& address : mms.addresses) {
    out += "      <addr";
    AppendAttributes(address.attributes, out);
    out += " />\n";
  }
  out += "    </addrs>\n  </mms>\n";
  return true;
}

}  // namespace formats::android_xml
