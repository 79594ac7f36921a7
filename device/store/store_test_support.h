// The fixture of the store tests: a fresh in-memory message store with its "SMS"
// store, seen through the fault-injecting platform, and a session opened on it. At the
// end of each test the session is closed and everything the platform handed out must
// have come back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "device/messaging/fault_injecting_platform.h"
#include "device/messaging/messaging_test_support.h"
#include "device/messaging/sqlite_platform.h"
#include "device/store/device_folder.h"
#include "device/store/device_message.h"
#include "device/store/device_store_session.h"

namespace device::testing {

using messaging::testing::Int32Value;
using messaging::testing::TextValue;
messaging::PropValue TimeValue(messaging::PropTag tag, uint64_t file_time);

struct Recipient {
  std::u16string name, address;
  uint32_t type;
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  DeviceFolder& Inbox() { return *session_.SpecialFolder(SpecialFolderKind::kInbox); }
  DeviceFolder& Sent() { return *session_.SpecialFolder(SpecialFolderKind::kSent); }

  // A message made through the platform alone, holding exactly |values|, so that a
  // test controls what the store holds independently of DeviceMessage::Save.
  void PutRawMessage(DeviceFolder& folder, std::initializer_list<messaging::PropValue> values,
                     const std::vector<Recipient>& recipients = {});
  // A message made through NewMessage and Save.
  void PutMessage(DeviceFolder& folder, const std::u16string& text, uint64_t delivery_time,
                  const std::vector<Recipient>& recipients = {});

  // Opens the store anew in a second session and returns every message of the folder
  // at |path| ("Inbox\Work"), in order, as the lines of Describe.
  std::vector<std::string> ReadBack(const std::u16string& path);

  messaging::SqliteMessagingPlatform store_{u":memory:"};
  messaging::FaultInjectingPlatform platform_{store_};
  DeviceStoreSession session_{platform_};
};

// Every field a writer reads of |message|, in one line of UTF-8.
std::string Describe(const DeviceMessage& message);

}  // namespace device::testing
