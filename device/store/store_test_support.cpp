/*
 * Fixture helpers for the store tests. They open and close the session, check that the platform
 * got back every object, buffer and row set, and put messages into folders either raw through the
 * platform or through DeviceMessage. ReadBack and Describe read a folder back in a second session
 * as text lines.
 */
#include "device/store/store_test_support.h"

#include "device/store/device_message_list.h"
#include "device/store/folder_path.h"
#include "formats/address_lines.h"
#include "platform/file_time.h"
#include "platform/wide_text.h"

namespace device::testing {

using namespace messaging;

// Splits the 64-bit file time into the low and high 32-bit halves the platform value takes.
PropValue TimeValue(PropTag tag, uint64_t file_time) {
  return messaging::testing::TimeValue(tag, platform::FileTimeLow(file_time), platform::FileTimeHigh(file_time));
}

void StoreTest::SetUp() {
  session_.Open(kSmsStoreName);
  ASSERT_TRUE(session_.IsReady());
}

void StoreTest::TearDown() {
  // The session is closed first, so that the objects it holds have come back before the counts are
  // checked.
  session_.Close();
  EXPECT_EQ(platform_.OutstandingObjects(), 0u);
  EXPECT_EQ(platform_.OutstandingBuffers(), 0u);
  EXPECT_EQ(platform_.OutstandingRowSets(), 0u);
  EXPECT_EQ(platform_.BadFrees(), 0u);
}

void StoreTest::PutRawMessage(DeviceFolder& folder, std::initializer_list<PropValue> values,
                              const std::vector<Recipient>& recipients) {
  Ref<IMessage> message;
  ASSERT_EQ(folder.Handle()->CreateMessage(0, message.put()), MAPI_OK);
  ASSERT_EQ(message->SetProps(std::span(values.begin(), values.size()), nullptr), MAPI_OK);
  // Without recipients, ModifyRecipients is never called.
  if (recipients.empty()) return;
  std::vector<std::vector<PropValue>> entry_values;
  std::vector<AddressEntry> entries;
  for (const Recipient& r : recipients) {
    entry_values.push_back({TextValue(PR_EMAIL_ADDRESS_W, r.address.c_str()), Int32Value(PR_RECIPIENT_TYPE, r.type),
                            TextValue(PR_DISPLAY_NAME_W, r.name.c_str())});
  }
  // Entries are made only once every value list is in place, so each entry points at its final
  // vector. The text values point into |recipients|, which outlive the call.
  for (auto& v : entry_values) entries.push_back({static_cast<uint32_t>(v.size()), v.data()});
  const AddressList list{static_cast<uint32_t>(entries.size()), entries.data()};
  ASSERT_EQ(message->ModifyRecipients(MODRECIP_ADD, &list), MAPI_OK);
}

void StoreTest::PutMessage(DeviceFolder& folder, const std::u16string& text, uint64_t delivery_time,
                           const std::vector<Recipient>& recipients) {
  std::unique_ptr<DeviceMessage> message = folder.NewMessage();
  ASSERT_TRUE(message);
  message->SetText(text);
  message->SetDeliveryTime(delivery_time);
  formats::RecipientList* list = message->Recipients();
  ASSERT_TRUE(list);
  for (const Recipient& r : recipients) {
    auto recipient = std::make_unique<formats::SmsRecipient>();
    recipient->RecName = r.name;
    recipient->RecAddress = r.address;
    recipient->RecFlag = r.type;
    list->push_back(std::move(recipient));
  }
  // Nothing is stored until Save succeeds.
  ASSERT_TRUE(message->Save());
}

std::vector<std::string> StoreTest::ReadBack(const std::u16string& path) {
  // The session is declared before the resolved folder, so the folder is destroyed first, as
  // FolderPathCache's rules require of every folder.
  DeviceStoreSession second(platform_);
  second.Open(kSmsStoreName);
  ResolvedFolder folder = ResolveFolderPath(second, path);
  std::vector<std::string> lines;
  if (!folder) return {"cannot resolve " + platform::Utf16ToUtf8(path)};
  DeviceMessageList* list = folder.folder->Messages(kDefaultBatchSize);
  if (!list) return {"no message list"};
  while (list->Next()) lines.push_back(Describe(*list->Current()));
  return lines;
}

std::string Describe(const DeviceMessage& message) {
  formats::RecipientList recipients;
  std::u16string error;
  // A recipient read error is ignored; the field then shows whatever the list holds.
  message.Recipients(recipients, error);
  // Fields are joined by '|'. The times are cast to signed 64 bits for DecimalText.
  const std::u16string text = message.FolderPath() + u"|" + message.MessageClass() + u"|" +
                              platform::DecimalText(static_cast<int64_t>(message.ModifyTime())) + u"|" +
                              platform::DecimalText(static_cast<int64_t>(message.DeliveryTime())) + u"|" +
                              platform::DecimalText(message.Flags()) + u"|" + platform::DecimalText(message.Size()) +
                              u"|" + message.SenderName() + u"|" + message.SenderAddress() + u"|" + message.Text() +
                              u"|" + formats::RecipientsField(recipients);
  return platform::Utf16ToUtf8(text);
}

}  // namespace device::testing
