#include "formats/android_xml_writer.h"

#include "formats/android_xml_fields.h"
#include "formats/markup_text.h"
#include "formats/time_text.h"
#include "platform/file_time.h"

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
  const std::u16string readable = TimeText(platform::FileTimeLow(delivered), platform::FileTimeHigh(delivered));
  std::string out = "\" date=\"" + std::to_string(JavaMillisOfFileTime(delivered));
  out += "\" type=\"" + std::to_string(box);
  out += "\" subject=\"null\" body=\"";
  AppendXmlAttributeValue(message.Text(), out);
  out += "\" toa=\"null\" sc_toa=\"null\" service_center=\"null\" read=\"";
  out += (message.Flags() & kFlagRead) ? '1' : '0';
  out += "\" status=\"-1\" locked=\"0\" date_sent=\"0\"";
  if (!readable.empty()) {
    out += " readable_date=\"";
    AppendXmlAttributeValue(readable, out);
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
  AppendXmlAttributeValue(contact_name.empty() ? kUnknownContact : contact_name, out);
  out += "\" />\n";
}

}  // namespace

std::string CountField(uint32_t count) {
  std::string field = std::to_string(count) + '"';
  field.resize(kCountDigits + 1, ' ');
  return field;
}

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

}  // namespace formats::android_xml
