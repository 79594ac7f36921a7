/*
 * Tests DeviceMessage: which store properties a loaded message takes, how the sender text is
 * split, when recipients are read, and what Save writes and releases. Messages are put into the
 * fixture's store, opened through a folder's message list, and compared in the pipe-separated form
 * of testing::Describe or read back from the store. The last group writes a folder through the
 * USMS, CSV and text writers, which take the folder path, sender and recipients from each message.
 */
#include "device/store/device_message.h"

#include <gtest/gtest.h>

#include "device/store/device_message_list.h"
#include "device/store/store_test_support.h"
#include "formats/address_lines.h"
#include "formats/csv_io.h"
#include "formats/encoding.h"
#include "formats/test_support.h"
#include "formats/text_io.h"
#include "formats/usms_io.h"
#include "platform/code_page.h"
#include "platform/wide_text.h"

namespace device {
namespace {

using namespace messaging;
using testing::Int32Value;
using testing::Recipient;
using testing::StoreTest;
using testing::TextValue;
using testing::TimeValue;

class MessageTest : public StoreTest {
 protected:
  // The one message of the inbox, opened through its list.
  DeviceMessage& OnlyInboxMessage() {
    DeviceMessageList* list = Inbox().Messages(10);
    // The folder keeps its list between calls, so Reset is needed to start again from the first
    // row.
    EXPECT_TRUE(list && list->Reset() && list->Next());
    return *list->Current();
  }

  // A message holding all eight properties, with the sender as given.
  void PutWithSender(const char16_t* sender_text, const char16_t* sender_name) {
    PutRawMessage(Inbox(), {TextValue(PR_SUBJECT_W, u"hi"), Int32Value(PR_MESSAGE_FLAGS, 1),
                            TimeValue(PR_LAST_MODIFICATION_TIME, 2), TimeValue(PR_MESSAGE_DELIVERY_TIME, 3),
                            TextValue(PR_SENDER_EMAIL_ADDRESS_W, sender_text),
                            TextValue(PR_SENDER_NAME_W, sender_name), Int32Value(PR_MESSAGE_SIZE, 4)});
  }

  std::unique_ptr<DeviceMessage> NewWithRecipients(const std::vector<Recipient>& recipients) {
    std::unique_ptr<DeviceMessage> message = Inbox().NewMessage();
    formats::RecipientList* list = message->Recipients();
    for (const Recipient& r : recipients) {
      // Each entry becomes an SmsRecipient whose RecFlag carries the recipient type number.
      auto recipient = std::make_unique<formats::SmsRecipient>();
      recipient->RecName = r.name;
      recipient->RecAddress = r.address;
      recipient->RecFlag = r.type;
      list->push_back(std::move(recipient));
    }
    return message;
  }
};

TEST_F(MessageTest, LoadsTheEightPropertiesAndAlwaysReportsTheSmsClass) {
  PutRawMessage(Inbox(), {TextValue(PR_SUBJECT_W, u"two\nlines"), Int32Value(PR_MESSAGE_FLAGS, 0x80000001),
                          TimeValue(PR_LAST_MODIFICATION_TIME, 0x01C99A0000000001),
                          TimeValue(PR_MESSAGE_DELIVERY_TIME, 0x01C99B0000000002),
                          TextValue(PR_MESSAGE_CLASS_W, u"IPM.Note"),
                          TextValue(PR_SENDER_EMAIL_ADDRESS_W, u"\"Anna\" <+123>"),
                          TextValue(PR_SENDER_NAME_W, u"ignored"), Int32Value(PR_MESSAGE_SIZE, 77)});
  const DeviceMessage& m = OnlyInboxMessage();
  // The stored class IPM.Note is reported as IPM.SMStext, and the sender name property is not used
  // because the address text splits into Anna and +123. Fields in order: folder, class, modify
  // time, delivery time, flags, size, sender name, address, text.
  EXPECT_EQ(testing::Describe(m), "Inbox|IPM.SMStext|128803389147447297|128804488659075074|2147483649|77|"
                                  "Anna|+123|two\nlines|");
  EXPECT_FALSE(m.EntryId().empty());
}

TEST_F(MessageTest, AMissingPropertyKeepsItsDefaultAndTheOthersTheirValues) {
  // No times, no size.
  PutRawMessage(Inbox(), {TextValue(PR_SUBJECT_W, u"text"), Int32Value(PR_MESSAGE_FLAGS, 5),
                          TextValue(PR_SENDER_EMAIL_ADDRESS_W, u"\"Anna\" <+1>")});
  const DeviceMessage& m = OnlyInboxMessage();
  // The missing times and size read as 0 while the subject, flags and sender keep their stored
  // values.
  EXPECT_EQ(testing::Describe(m), "Inbox|IPM.SMStext|0|0|5|0|Anna|+1|text|");
  EXPECT_FALSE(m.EntryId().empty());

  // A warning forced on a complete message takes every value; a failed read none.
  PutWithSender(u"\"Anna\" <+1>", u"");
  // Forced on every GetProps, the warning still lets each value be taken.
  platform_.FailAlways("IMessage::GetProps", MAPI_W_VALUES_MISSING);
  DeviceMessageList* list = Inbox().Messages(10);
  // The first Next gives the message put above, so a second is needed to reach the complete one.
  ASSERT_TRUE(list->Reset() && list->Next() && list->Next());
  EXPECT_EQ(testing::Describe(*list->Current()), "Inbox|IPM.SMStext|2|3|1|4|Anna|+1|hi|");
  platform_.FailAlways("IMessage::GetProps", MAPI_E_FAILURE);
  ASSERT_TRUE(list->Reset() && list->Next());
  // With GetProps failing, no value is taken: every field keeps its default and the entry
  // identifier stays empty.
  EXPECT_EQ(testing::Describe(*list->Current()), "Inbox|IPM.SMStext|0|0|0|0||||");
  EXPECT_TRUE(list->Current()->EntryId().empty());
}

TEST_F(MessageTest, TheSenderTextIsSplitIntoNameAndAddress) {
  struct Case {
    const char16_t* sender_text;
    const char16_t* sender_name;  // PR_SENDER_NAME_W
    const char16_t* name;
    const char16_t* address;
  } cases[] = {
      {u"\"Anna\" <+123>", u"Bob", u"Anna", u"+123"},
      {u"+123", u"Bob", u"+123", u"+123"},                   // no match: the whole text twice
      {u"\"\" <+123>", u"Bob", u"", u"+123"},                // an empty name stays empty
      {u"", u"Bob", u"Bob", u""},                            // an empty sender text: the name property
      {u"\"\" <+123>", u"", u"", u"+123"},
      {u"x \"A\" <1> \"B\" <2> y", u"", u"A\" <1> \"B", u"2"},  // greedy
      {u"\"Zoë\" <+33 1>", u"", u"Zoë", u"+33 1"},           // held by the ANSI code page
      {u"\"Σοφία 😀\" <+30>", u"", u"????? ?", u"+30"},       // not held: lost in the split
      {u"Σοφία", u"", u"Σοφία", u"Σοφία"},                   // no split, nothing lost
  };
  for (const Case& c : cases) PutWithSender(c.sender_text, c.sender_name);
  DeviceMessageList* list = Inbox().Messages(10);
  for (const Case& c : cases) {
    ASSERT_TRUE(list->Next());
    EXPECT_EQ(list->Current()->SenderName(), c.name) << platform::Utf16ToUtf8(c.sender_text);
    EXPECT_EQ(list->Current()->SenderAddress(), c.address) << platform::Utf16ToUtf8(c.sender_text);
  }
}

TEST_F(MessageTest, RecipientsAreReadOnceAndNoneIsAnEmptyList) {
  PutMessage(Inbox(), u"none", 1);
  DeviceMessage& m = OnlyInboxMessage();
  formats::RecipientList* none = m.Recipients();
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(m.Recipients(), none);
  // The second Recipients call gives the same list and does not read the recipient table again.
  EXPECT_EQ(platform_.CallCount("IMessage::GetRecipientTable"), 2u);  // PutMessage's and this one

  PutRawMessage(Sent(), {}, {{u"Bob", u"+2", 2}, {u"Cy", u"+3", 3}});
  DeviceMessageList* list = Sent().Messages(10);
  ASSERT_TRUE(list->Next());
  platform_.FailOnCall("IMessage::GetRecipientTable", 1, MAPI_E_FAILURE);
  // A failed read gives null, and the failure is not kept.
  EXPECT_EQ(list->Current()->Recipients(), nullptr);
  formats::RecipientList copies;
  std::u16string error;
  platform_.FailOnCall("IMessage::GetRecipientTable", 1, MAPI_E_FAILURE);
  // The two-argument form reports success with no recipients when the table cannot be read.
  EXPECT_TRUE(list->Current()->Recipients(copies, error));  // the writers see none
  EXPECT_TRUE(copies.empty());
  ASSERT_TRUE(list->Current()->Recipients(copies, error));  // asked again: now read
  // Each recipient is written as quoted name, address in angle brackets and type number, separated
  // by semicolons.
  EXPECT_EQ(formats::RecipientsField(copies), u"\"Bob\" <+2> 2;\"Cy\" <+3> 3");
}

TEST_F(MessageTest, SaveWritesEveryRecipientOnceAndAnEmptyListToo) {
  std::unique_ptr<DeviceMessage> three = NewWithRecipients({{u"A", u"+1", 1}, {u"B", u"+2", 2}, {u"C", u"+3", 3}});
  const uint64_t writes = platform_.CallCount("IMessage::ModifyRecipients");
  ASSERT_TRUE(three->Save());
  // One Save with recipients makes one ModifyRecipients call for all three.
  EXPECT_EQ(platform_.CallCount("IMessage::ModifyRecipients"), writes + 1);
  ASSERT_TRUE(three->Save());  // saved again: nothing is added twice
  std::unique_ptr<DeviceMessage> empty = NewWithRecipients({});
  ASSERT_TRUE(empty->Save());
  // The second save of three and the save of the empty list each made one more call, while the
  // stored list of three below holds each recipient once.
  EXPECT_EQ(platform_.CallCount("IMessage::ModifyRecipients"), writes + 3);
  std::unique_ptr<DeviceMessage> never_asked = Inbox().NewMessage();
  ASSERT_TRUE(never_asked->Save());
  // Recipients were never asked for on this message, so its Save makes no ModifyRecipients call.
  EXPECT_EQ(platform_.CallCount("IMessage::ModifyRecipients"), writes + 3);

  const std::vector<std::string> stored = ReadBack(u"Inbox");
  ASSERT_EQ(stored.size(), 3u);
  // A new message is saved with flags 40 (0x28) and zero times and size.
  EXPECT_EQ(stored[0], "Inbox|IPM.SMStext|0|0|40|0||||\"A\" <+1> 1;\"B\" <+2> 2;\"C\" <+3> 3");
  EXPECT_EQ(stored[1], "Inbox|IPM.SMStext|0|0|40|0||||");
}

TEST_F(MessageTest, AFailedSaveReportsFalseAndReleasesItsBuffers) {
  for (const char* operation : {"IMessage::SetProps", "MAPIAllocateBuffer", "IMessage::ModifyRecipients"}) {
    for (uint64_t nth : {1, 2}) {
      std::unique_ptr<DeviceMessage> m = NewWithRecipients({{u"A", u"+1", 1}});
      const uint64_t writes = platform_.CallCount("IMessage::ModifyRecipients");
      platform_.FailOnCall(operation, nth, MAPI_E_NO_MEMORY);
      const bool saved = m->Save();
      // Failing the second SetProps or ModifyRecipients call still saves, so Save makes one call
      // of each; failing the second MAPIAllocateBuffer does not, so Save allocates at least twice.
      EXPECT_EQ(saved, nth == 2 && operation != std::string("MAPIAllocateBuffer")) << operation << nth;
      if (operation == std::string("IMessage::SetProps")) {
        // A failed SetProps means ModifyRecipients is not called, so the properties are written
        // before the recipients.
        EXPECT_EQ(platform_.CallCount("IMessage::ModifyRecipients"), writes + (saved ? 1 : 0));
      }
      platform_.ClearFaults();
      // Whether the save succeeded or not, every buffer it allocated is freed.
      EXPECT_EQ(platform_.OutstandingBuffers(), 0u);
    }
  }
}

TEST_F(MessageTest, TheSenderTextKeepsItsFormWithin255Characters) {
  const std::u16string name(300, u'n');
  std::unique_ptr<DeviceMessage> m = Inbox().NewMessage();
  m->SetSenderName(name);
  m->SetSenderAddress(u"+4915112345");
  const std::u16string text = m->SenderText();
  EXPECT_EQ(text.size(), 255u);
  // The 255 characters are 1 quote, 239 name characters, 3 for the closing quote, space and angle
  // bracket, 11 for the address and 1 closing bracket: the name is cut so that the whole address
  // fits.
  EXPECT_EQ(text, u"\"" + name.substr(0, 239) + u"\" <+4915112345>");
  ASSERT_TRUE(m->Save());

  m->SetSenderName(u"Anna");
  m->SetSenderAddress(std::u16string(400, u'9'));
  // With an address too long, the name is dropped and the address cut to 250: 2 quotes, 2 for
  // space and angle bracket, 250 digits and 1 bracket make 255.
  EXPECT_EQ(m->SenderText(), u"\"\" <" + std::u16string(250, u'9') + u">");

  const std::vector<std::string> stored = ReadBack(u"Inbox");
  ASSERT_EQ(stored.size(), 1u);
  // The store holds the name already cut to 239 characters.
  EXPECT_NE(stored[0].find("|" + std::string(239, 'n') + "|+4915112345|"), std::string::npos);
}

TEST_F(MessageTest, ASavedMessageReadsBackTheSame) {
  std::unique_ptr<DeviceMessage> m = NewWithRecipients({{u"Bob Smith", u"+4930123456", 1}, {u"", u"+1555", 2}});
  m->SetModifyTime(0x01C99A0000000001);
  m->SetDeliveryTime(0x01C99B0000000002);
  m->SetFlags(0x21);
  m->SetSize(321);
  m->SetSenderName(u"Anna Müller");
  m->SetSenderAddress(u"+49151123451");
  m->SetText(u"Grüße,\r\nsee you \u4e2d\u6587 \U0001F600");
  ASSERT_TRUE(m->Save());
  EXPECT_EQ(ReadBack(u"Inbox"), std::vector<std::string>{testing::Describe(*m)});

  // An empty name reads back empty, not made up from the address.
  std::unique_ptr<DeviceMessage> unnamed = Sent().NewMessage();
  unnamed->SetSenderAddress(u"+1");
  ASSERT_TRUE(unnamed->Save());
  // The Sent folder's program name is Sentedbox, and the sender name stays empty beside the
  // address +1.
  EXPECT_EQ(ReadBack(u"Sentedbox"), std::vector<std::string>{"Sentedbox|IPM.SMStext|0|0|40|0||+1||"});
}

TEST_F(MessageTest, DeleteFromFolderRemovesOnlyThatMessage) {
  PutMessage(Inbox(), u"keep", 1);
  PutMessage(Inbox(), u"drop", 2);
  std::unique_ptr<DeviceMessage> drop = Inbox().FindByDeliveryTime(2);
  ASSERT_TRUE(drop);
  EXPECT_TRUE(drop->DeleteFromFolder());
  // The second delete still returns true, as the existing comment says: the store answers that it
  // was partly done.
  EXPECT_TRUE(drop->DeleteFromFolder());  // already gone: the store says partly done
  const std::vector<std::string> left = ReadBack(u"Inbox");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0].find("|keep|"), std::string::npos);
  platform_.FailOnCall("IMAPIFolder::DeleteMessages", 1, MAPI_E_FAILURE);
  EXPECT_FALSE(drop->DeleteFromFolder());
}

class WriterTest : public MessageTest {
 protected:
  // Writes every message of the inbox's subfolder Work, as listed under the inbox.
  std::u16string WriteWork(formats::CSmsIoBase& io) {
    // Work is the inbox's first and only subfolder here.
    DeviceFolder& work = *(*Inbox().Subfolders())[0];
    DeviceMessageList* list = work.Messages(10);
    platform::File file;
    std::u16string error, ignored;
    if (!io.BeginBackup(path_, file, error)) return error;
    // Reset is needed because the folder's list is kept across the three writers and was used up
    // by the previous write.
    bool ok = list->Reset() && io.ReserveHeader(file, error) && io.WriteTotal(file, list->Count(), error);
    while (ok && list->Next()) ok = io.WriteSms(file, *list->Current(), error);
    ok = ok && io.WriteValidate(file, error) && io.PublishBackup(file, error);
    // EndBackup runs whatever happened before it, and its own error text is ignored.
    io.EndBackup(file, ignored);
    return ok ? u"" : error;
  }

  formats::testing::TempDir dir_;
  std::u16string path_ = dir_.File("backup");
};

TEST_F(WriterTest, WritersTakeTheFolderPathSenderAndRecipientsFromTheMessage) {
  {
    std::unique_ptr<DeviceFolder> work = Inbox().CreateSubfolder(u"Work");
    PutMessage(*work, u"first", 1, {{u"Bob", u"+2", 1}});
    std::unique_ptr<DeviceMessage> m = work->NewMessage();
    m->SetSenderName(u"\"Eve\" <+5>");  // a name that is itself a sender field
    m->SetSenderAddress(u"+6");
    m->SetText(u"second");
    ASSERT_TRUE(m->Save());
  }
  formats::CUSmsIo usms(formats::DeviceTexts());
  ASSERT_EQ(WriteWork(usms), u"");
  const formats::testing::ReadResult read = formats::testing::ReadAll(usms, path_);
  ASSERT_EQ(read.error, u"");
  ASSERT_EQ(read.messages.size(), 2u);
  // The folder path joins the program's name of the special folder and the subfolder name with a
  // backslash, and the flags are 0x28 as saved.
  EXPECT_EQ(read.messages[0].record.Folder, u"Inbox\\Work");
  EXPECT_EQ(read.messages[0].record.MsgClass, u"IPM.SMStext");
  EXPECT_EQ(read.messages[0].record.MsgFlag, 0x28u);
  ASSERT_EQ(read.messages[0].recipients.size(), 1u);
  EXPECT_EQ(read.messages[0].recipients[0].RecAddress, u"+2");
  // Stored as "\"\"Eve\" <+5>\" <+6>", read back split at the last " <.
  EXPECT_EQ(read.messages[1].record.Sender, u"\"Eve\" <+5>");
  EXPECT_EQ(read.messages[1].record.SendAddress, u"+6");

  const formats::UTF8Encoding utf8;
  formats::CCSVIo csv(utf8);
  ASSERT_EQ(WriteWork(csv), u"");
  const std::string bytes = formats::testing::ReadFileBytes(path_);
  EXPECT_NE(bytes.find("\"IPM.SMStext\",\"Inbox\\Work\","), std::string::npos);
  EXPECT_NE(bytes.find(",\"\"\"Bob\"\" <+2>\",\"\",\"\",\"first\"\n"), std::string::npos);
  // CSV writes the sender name's own parts, Eve and +5, in place of the saved name and address.
  EXPECT_NE(bytes.find(",\"\",\"Eve\",\"+5\",\"second\"\n"), std::string::npos);  // the name's own parts

  formats::CTextIO text(utf8, formats::DeviceTexts());
  ASSERT_EQ(WriteWork(text), u"");
  const std::string lines = formats::testing::ReadFileBytes(path_);
  // A message saved with no sender is written by the text writer as an empty quoted name with
  // empty angle brackets.
  EXPECT_NE(lines.find("Sender: \"\" <>\r\nRecipients: \"Bob\" <+2>\r\n"), std::string::npos);
  EXPECT_NE(lines.find("Sender: \"\"Eve\" <+5>\" <+6>\r\n"), std::string::npos);
}

}  // namespace
}  // namespace device
