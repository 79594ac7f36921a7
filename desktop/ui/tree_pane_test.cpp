// The folder and contact tree over a store filled by the import job, on the offscreen
// platform. Every modal question is answered by ScriptedPrompts.
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "desktop/jobs/import_job.h"
#include "desktop/store/contacts.h"
#include "desktop/store/import.h"
#include "desktop/store/store_file.h"
#include "desktop/ui/command_ids.h"
#include "desktop/ui/store_reader.h"
#include "desktop/ui/tree_icons.h"
#include "desktop/ui/tree_pane.h"
#include "desktop/ui/widgets_test_support.h"
#include "formats/message_file.h"
#include "formats/test_support.h"
#include "formats/usms_io.h"

namespace desktop_ui {
namespace {

using formats::testing::StoredMessage;
using testing::ScriptedPrompts;

// The caption every prompt raised by the pane is expected to carry.
const QString kCaption = QStringLiteral("Quillbright Chatledger v3.1");

// Builds a stored message from a sample and overwrites its folder, sender and first recipient.
// front() requires the sample to have at least one recipient.
StoredMessage Message(int32_t id, const char16_t* folder, const char16_t* sender, const char16_t* address,
                      const char16_t* rec_name, const char16_t* rec_address) {
  StoredMessage m = formats::testing::SampleMessage(id);
  m.record.Folder = folder;
  m.record.Sender = sender;
  m.record.SendAddress = address;
  m.recipients.front().RecName = rec_name;
  m.recipients.front().RecAddress = rec_address;
  return m;
}

// Three received, one sent from this phone's own address (not a contact), one draft.
std::vector<StoredMessage> Phone() {
  // Every expected folder count and contact label below is derived from these five messages.
  return {
      Message(1, u"Inbox", u"Anna", u"+491111", u"Bob", u"+4930123456"),
      Message(2, u"Inbox", u"Carl", u"+492222", u"Bob", u"+4930123456"),
      Message(3, u"Inbox", u"+493333", u"+493333", u"Bob", u"+4930123456"),
      Message(4, u"Sentedbox", u"Me", u"+490000", u"Anna", u"+491111"),
      Message(5, u"Draft", u"Me", u"+490000", u"Carl", u"+492222"),
  };
}

// Folder labels are listed in tree order, with their counts taken from the messages above: three
// in the inbox and one each in the draft and sent folders. The sent folder's key is "Sentedbox".
const QStringList kPhoneFolders{"Draft(1)", "Inbox(3)", "Outbox(0)", "Sent Items(1)", "Deleted Items(0)"};
// Each contact shows as its address followed by a name in brackets. An address whose sender name
// is the address itself shows bare, and the phone's own sending address is not listed.
const QStringList kPhoneContacts{"+491111(Anna)", "+492222(Carl)", "+4930123456(Bob)", "+493333"};

// The labels of the root's direct children, in row order.
QStringList ChildTexts(const QTreeWidgetItem* root) {
  QStringList out;
  for (int i = 0; i < root->childCount(); ++i) out << root->child(i)->text(0);
  return out;
}

// Both overloads convert to ARGB32, so QCOMPARE compares the item's icon and the drawn icon pixel
// by pixel in the same format.
QImage Picture(const QTreeWidgetItem* item, QIcon::Mode mode) {
  return item->icon(0).pixmap(kTreeIconSize, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}
QImage Picture(int id) { return TreeIcon(id).toImage().convertToFormat(QImage::Format_ARGB32); }

}  // namespace

class LeftFormTest : public testing::StoreTest {
  Q_OBJECT

 private:

  // qFatal ends the run when the label is missing, so callers never get null.
  static QTreeWidgetItem* Contact(CLeftForm& form, const QString& label) {
    for (int i = 0; i < form.ContactsRoot()->childCount(); ++i) {
      if (form.ContactsRoot()->child(i)->text(0) == label) return form.ContactsRoot()->child(i);
    }
    qFatal("no contact %s", qPrintable(label));
  }

  // Sends the event straight to the viewport. The tree has CustomContextMenu policy, so it turns
  // the event into customContextMenuRequested. pos is given in viewport coordinates.
  static void RightClick(CLeftForm& form, const QPoint& pos) {
    QWidget* viewport = form.Tree()->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
    QCoreApplication::sendEvent(viewport, &event);
  }

 private slots:
  // Each test opens the store here and closes it in cleanup.
  void init() {
    OpenStore();
  }

  void cleanup() {
    CloseStore();
  }

  void treeShowsStoreContent_data() {
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("contacts");
    // An empty store still lists all five folders with zero counts, and no contacts.
    QTest::newRow("empty store") << false
                                 << QStringList{"Draft(0)", "Inbox(0)", "Outbox(0)", "Sent Items(0)",
                                                "Deleted Items(0)"}
                                 << QStringList{};
    QTest::newRow("phone") << true << kPhoneFolders << kPhoneContacts;
  }

  void treeShowsStoreContent() {
    QFETCH(bool, filled);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, contacts);
    if (filled) ImportThroughJob(Phone());
    StoreReader reader(*db_);
    CLeftForm form(*db_, reader, *prompts_);
    // Until the reader's work is applied, the tree holds only the two roots.
    reader.Wait();

    QTreeWidget* tree = form.Tree();
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(form.FoldersRoot()->text(0), QStringLiteral("Folders"));
    QCOMPARE(form.ContactsRoot()->text(0), QStringLiteral("Contacts"));
    QCOMPARE(ChildTexts(form.FoldersRoot()), folders);
    QCOMPARE(ChildTexts(form.ContactsRoot()), contacts);
    // The first fill expands both roots, because nothing was shown before.
    QVERIFY(form.FoldersRoot()->isExpanded());
    QVERIFY(form.ContactsRoot()->isExpanded());
    // The column is as wide as the widest label, which scrolls rather than being cut.
    for (const QString& label : folders + contacts) {
      // resizeColumnToContents after filling must make the column wider than each label's text
      // plus the icon.
      QVERIFY2(tree->columnWidth(0) > tree->fontMetrics().horizontalAdvance(label) + kTreeIconSize,
               qPrintable(label));
    }
    // The first build selects nothing and raises no prompt.
    QVERIFY(tree->selectedItems().isEmpty());
    QVERIFY(prompts_->boxes.empty());

    // The records follow the items in insertion order and are what the items carry.
    const std::vector<const desktop_model::TreeNode*> nodes = form.Nodes();
    // There are five folder records, then one per contact.
    QCOMPARE(nodes.size(), size_t(5 + contacts.size()));
    // The folder keys in tree order, with the waste folder last.
    const QStringList keys{"Draft", "Inbox", "Outbox", "Sentedbox", "Wastebox"};
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(CLeftForm::NodeOf(form.FoldersRoot()->child(i)), nodes[i]);
      QCOMPARE(nodes[i]->kind, desktop_model::TreeNodeKind::kFolder);
      QCOMPARE(QString::fromStdU16String(nodes[i]->key), keys[i]);
      QVERIFY(nodes[i]->label.empty());
    }
    for (int i = 0; i < contacts.size(); ++i) {
      const desktop_model::TreeNode* node = nodes[5 + i];
      QCOMPARE(CLeftForm::NodeOf(form.ContactsRoot()->child(i)), node);
      QCOMPARE(node->kind, desktop_model::TreeNodeKind::kContact);
      QCOMPARE(QString::fromStdU16String(node->label), contacts[i]);
      // A contact's key is its address, which starts its label.
      QVERIFY(contacts[i].startsWith(QString::fromStdU16String(node->key)));
      // The pane cuts long labels; the whole one shows on hover.
      QCOMPARE(form.ContactsRoot()->child(i)->toolTip(0), contacts[i]);
    }
    QCOMPARE(CLeftForm::NodeOf(form.FoldersRoot()), nullptr);
    QCOMPARE(CLeftForm::NodeOf(form.ContactsRoot()), nullptr);
  }

  void itemsShowTheirPictures() {
    ImportThroughJob(Phone());
    StoreReader reader(*db_);
    CLeftForm form(*db_, reader, *prompts_);
    reader.Wait();
    struct Expected {
      const QTreeWidgetItem* item;
      int normal, selected;
    };
    // child(1) is the inbox; child(4) is the waste folder, which shows the bin both selected and
    // unselected.
    const Expected expected[] = {
        {form.FoldersRoot(), kIconFoldersRoot, kIconFoldersRoot},
        {form.FoldersRoot()->child(1), kIconFolderClosed, kIconFolderOpen},
        {form.FoldersRoot()->child(4), kIconWasteBin, kIconWasteBin},
        {form.ContactsRoot(), kIconContactsRoot, kIconContactsRoot},
        {form.ContactsRoot()->child(0), kIconContact, kIconContactSelected},
    };
    for (const Expected& e : expected) {
      QCOMPARE(Picture(e.item, QIcon::Normal), Picture(e.normal));
      QCOMPARE(Picture(e.item, QIcon::Selected), Picture(e.selected));
    }
    // Seven different pictures, each of the tree's size.
    QList<QImage> seen;
    // The ids run consecutively from kIconFolderClosed to kIconContactsRoot, so this loop covers
    // all seven.
    for (int id = kIconFolderClosed; id <= kIconContactsRoot; ++id) {
      const QImage image = Picture(id);
      QCOMPARE(image.size(), QSize(kTreeIconSize, kTreeIconSize));
      QVERIFY2(!seen.contains(image), qPrintable(QString::number(id)));
      seen << image;
    }
    // An id just below the range gives a null pixmap.
    QVERIFY(TreeIcon(210).isNull());
  }

  void brokenStoreStillListsFolders_data() {
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QStringList>("folders");
    // Dropping the contact view leaves the folder counts intact; renaming the message table turns
    // each count into -1.
    QTest::newRow("contact list gone") << "drop view NameTable" << kPhoneFolders;
    QTest::newRow("messages gone") << "alter table SMSMsg rename to SMSMsgGone"
                                   << QStringList{"Draft(-1)", "Inbox(-1)", "Outbox(-1)", "Sent Items(-1)",
                                                  "Deleted Items(-1)"};
  }

  void brokenStoreStillListsFolders() {
    QFETCH(QString, breakage);
    QFETCH(QStringList, folders);
    ImportThroughJob(Phone());
    // The store is broken after the import, before the pane reads it.
    QVERIFY(db_->Execute(breakage.toStdString().c_str()));
    StoreReader reader(*db_);
    CLeftForm form(*db_, reader, *prompts_);
    reader.Wait();

    QCOMPARE(ChildTexts(form.FoldersRoot()), folders);
    QCOMPARE(form.ContactsRoot()->childCount(), 0);
    // When contacts fail to load, the fill skips setExpanded, so both roots stay collapsed.
    QVERIFY(!form.FoldersRoot()->isExpanded());
    QVERIFY(!form.ContactsRoot()->isExpanded());
    QCOMPARE(form.Nodes().size(), size_t{5});
    // Exactly one error box is raised, after the tree was filled.
    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].kind, QStringLiteral("error"));
    QCOMPARE(prompts_->boxes[0].caption, kCaption);
    // The store's own text follows the prefix.
    QVERIFY2(prompts_->boxes[0].text.startsWith(QStringLiteral("Contacts failed to load.,no such ")),
             qPrintable(prompts_->boxes[0].text));
  }

  void selectionAsksForMessages() {
    ImportThroughJob(Phone());
    StoreReader reader(*db_);
    CLeftForm form(*db_, reader, *prompts_);
    reader.Wait();
    form.show();
    // The form must be exposed for keyboard navigation and for the repaint done on selection.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QSignalSpy show(&form, &CLeftForm::ShowMessagesRequested);
    QSignalSpy range(&form, &CLeftForm::SelectContactInRangeBox);
    // One request, as "recount|address|folder|keyword"; anything else shows as a count.
    const auto take = [&show] {
      if (show.count() != 1) return QStringList{QStringLiteral("%1 requests").arg(show.count())};
      const QList<QVariant> args = show.takeFirst();
      return QStringList{args[0].toBool() ? "recount" : "", args[1].toString(), args[2].toString(),
                         args[3].toString()};
    };

    // child(3) is the sent folder; a folder request carries an empty address.
    form.Tree()->setCurrentItem(form.FoldersRoot()->child(3));
    QCOMPARE(take(), (QStringList{"recount", "", "Sentedbox", ""}));
    QCOMPARE(range.count(), 0);

    QTreeWidgetItem* carl = Contact(form, "+492222(Carl)");
    // Selecting a contact also hands the Range box the record the item carries.
    form.Tree()->setCurrentItem(carl);
    QCOMPARE(take(), (QStringList{"recount", "+492222", "", ""}));
    QCOMPARE(range.count(), 1);
    QCOMPARE(range.takeFirst()[0].value<const desktop_model::TreeNode*>(), CLeftForm::NodeOf(carl));

    // The arrow keys load each item as it becomes selected; the root loads nothing.
    form.Tree()->setFocus();
    // From the second contact, Up reaches the first contact. The next Up reaches the Contacts
    // root, which has no record, so it asks for nothing. The one after that reaches the last
    // folder, because the Folders root is expanded.
    QTest::keyClick(form.Tree(), Qt::Key_Up);
    QCOMPARE(take(), (QStringList{"recount", "+491111", "", ""}));
    QTest::keyClick(form.Tree(), Qt::Key_Up);
    QCOMPARE(form.Tree()->currentItem(), form.ContactsRoot());
    QCOMPARE(show.count(), 0);
    QTest::keyClick(form.Tree(), Qt::Key_Up);
    QCOMPARE(take(), (QStringList{"recount", "", "Wastebox", ""}));

    // Choosing the selected item again asks for nothing.
    form.Tree()->setCurrentItem(form.FoldersRoot()->child(4));
    // Clicking the item that is already selected changes no selection, so no signal fires.
    QTest::mouseClick(form.Tree()->viewport(), Qt::LeftButton, {},
                      form.Tree()->visualItemRect(form.FoldersRoot()->child(4)).center());
    QCOMPARE(show.count(), 0);
    QCOMPARE(range.count(), 1);
  }

  void rightClickOpensMenuOnlyOnContacts_data() {
    QTest::addColumn<bool>("contact");
    // -1 places the point past the label's text, outside the area the pane counts as the item.
    QTest::addColumn<int>("x");  // from the row's left edge; -1: a little past the label's text
    QTest::addColumn<bool>("selects");
    QTest::addColumn<bool>("menu");
    QTest::newRow("contact icon") << true << 5 << true << true;
    QTest::newRow("contact label") << true << 30 << true << true;
    QTest::newRow("beside contact label") << true << -1 << false << false;
    QTest::newRow("folder label") << false << 30 << true << false;
  }

  void rightClickOpensMenuOnlyOnContacts() {
    QFETCH(bool, contact);
    QFETCH(int, x);
    QFETCH(bool, selects);
    QFETCH(bool, menu);
    ImportThroughJob(Phone());
    StoreReader reader(*db_);
    CLeftForm form(*db_, reader, *prompts_);
    reader.Wait();
    form.resize(400, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTreeWidgetItem* item = contact ? Contact(form, "+493333") : form.FoldersRoot()->child(1);
    const QRect row = form.Tree()->visualItemRect(item);
    // Two icon widths plus the text's advance plus 10 lies beyond the icon, its margins and the
    // text.
    const int past_label = 2 * kTreeIconSize + form.Tree()->fontMetrics().horizontalAdvance(item->text(0)) + 10;
    const QPoint pos(row.left() + (x < 0 ? past_label : x), row.center().y());
    // Still on the item's row: a longer label widens the column.
    QCOMPARE(form.Tree()->itemAt(pos), item);
    QSignalSpy show(&form, &CLeftForm::ShowMessagesRequested);

    // On the icon or label, the item becomes current, so it is selected and one request follows.
    // Beside the label, nothing happens.
    RightClick(form, pos);

    QCOMPARE(item->isSelected(), selects);
    QCOMPARE(show.count(), selects ? 1 : 0);
    if (menu) {
      // QTRY_VERIFY polls, since the popup may appear only after events are processed.
      QTRY_VERIFY(form.ContactMenu()->isVisible());
      QCOMPARE(form.ContactMenu()->actions(), QList<QAction*>{form.DeleteContactAction()});
      QCOMPARE(form.DeleteContactAction()->text(), QStringLiteral("&Delete sms of this contact"));
      QCOMPARE(form.DeleteContactAction()->property("command").toInt(), kCmdDeleteContactSms);
      // Closed again so the root check below starts from a hidden menu.
      form.ContactMenu()->hide();
    } else {
      QVERIFY(!form.ContactMenu()->isVisible());
    }
    // The roots carry no menu either.
    RightClick(form, form.Tree()->visualItemRect(form.ContactsRoot()).topLeft() + QPoint(5, 5));
    QVERIFY(!form.ContactMenu()->isVisible());
    QVERIFY(prompts_->boxes.empty());
  }

  void deleteContactAsksFirst_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
  }

  void deleteContactAsksFirst() {
    QFETCH(bool, yes);
    ImportThroughJob(Phone());
    StoreReader reader(*db_);
    CLeftForm form(*db_, reader, *prompts_);
    reader.Wait();
    form.Tree()->setCurrentItem(Contact(form, "+492222(Carl)"));
    QSignalSpy deleted(&form, &CLeftForm::ContactDeleted);
    // The scripted answer to the deletion question.
    prompts_->yes = yes;

    // The action posts the message count. This single Wait has to cover the count, the question,
    // the deletion and the re-read that follows, because the checks below need all of them.
    form.DeleteContactAction()->trigger();
    reader.Wait();

    QCOMPARE(prompts_->boxes.size(), size_t{1});
    QCOMPARE(prompts_->boxes[0].kind, QStringLiteral("question"));
    QCOMPARE(prompts_->boxes[0].caption, kCaption);
    // Carl's conversation is the one message he sent; the draft to him is not part of it.
    QCOMPARE(prompts_->boxes[0].text, QStringLiteral("Delete the conversation with +492222(Carl), 1 message?"));
    if (yes) {
      // Carl's received message is gone; the draft to him stays with its recipient, so
      // he is still a contact.
      QCOMPARE(StoredCount(), 4);
      QCOMPARE(ChildTexts(form.FoldersRoot()),
               (QStringList{"Draft(1)", "Inbox(2)", "Outbox(0)", "Sent Items(1)", "Deleted Items(0)"}));
      QCOMPARE(ChildTexts(form.ContactsRoot()), kPhoneContacts);
      QCOMPARE(deleted.count(), 1);
      // After a deletion the fresh build selects nothing, while the contacts root keeps its
      // expanded state.
      QVERIFY(form.Tree()->selectedItems().isEmpty());
      QVERIFY(form.ContactsRoot()->isExpanded());
    } else {
      QCOMPARE(StoredCount(), 5);
      QCOMPARE(ChildTexts(form.ContactsRoot()), kPhoneContacts);
      QCOMPARE(deleted.count(), 0);
      // Answering No leaves the store, the tree and the selection as they were.
      QCOMPARE(form.Tree()->currentItem()->text(0), QStringLiteral("+492222(Carl)"));
    }
  }

  // A rebuild (after an import, or a deletion in the message pane) keeps the roots as
  // the user left them and the selection where its item still exists, without loading
  // the message pane again.
  void rebuildKeepsOpenRootsAndSelection() {
    ImportThroughJob(Phone());
    StoreReader reader(*db_);
    CLeftForm form(*db_, reader, *prompts_);
    reader.Wait();
    form.FoldersRoot()->setExpanded(false);
    form.Tree()->setCurrentItem(Contact(form, "+492222(Carl)"));
    QSignalSpy show(&form, &CLeftForm::ShowMessagesRequested);

    // Carl's received message goes; his draft keeps him a contact.
    QVERIFY(desktop_store::DeleteContact(*db_, u"+492222"));
    form.BuildTree();
    reader.Wait();
    QCOMPARE(ChildTexts(form.FoldersRoot()),
             (QStringList{"Draft(1)", "Inbox(2)", "Outbox(0)", "Sent Items(1)", "Deleted Items(0)"}));
    QVERIFY(!form.FoldersRoot()->isExpanded());
    QVERIFY(form.ContactsRoot()->isExpanded());
    // The new item for the same kind and key is selected again.
    QCOMPARE(form.Tree()->currentItem()->text(0), QStringLiteral("+492222(Carl)"));
    QVERIFY(form.Tree()->currentItem()->isSelected());
    // The restored selection asks the message pane for nothing.
    QCOMPARE(show.count(), 0);

    // A root stays selected too; a contact who is gone leaves nothing selected.
    form.Tree()->setCurrentItem(form.ContactsRoot());
    form.ContactsRoot()->setExpanded(false);
    form.BuildTree();
    reader.Wait();
    QCOMPARE(form.Tree()->currentItem(), form.ContactsRoot());
    QVERIFY(!form.ContactsRoot()->isExpanded());
    form.ContactsRoot()->setExpanded(true);
    form.Tree()->setCurrentItem(Contact(form, "+491111(Anna)"));
    show.clear();
    // Once the contact is gone, no item matches, so nothing stays selected.
    QVERIFY(desktop_store::DeleteContact(*db_, u"+491111"));
    form.BuildTree();
    reader.Wait();
    QVERIFY(form.Tree()->selectedItems().isEmpty());
    QVERIFY(!ChildTexts(form.ContactsRoot()).contains(QStringLiteral("+491111(Anna)")));
    QCOMPARE(show.count(), 0);
  }

  void deleteWithoutSelectedContactAsksNothing() {
    ImportThroughJob(Phone());
    StoreReader reader(*db_);
    CLeftForm form(*db_, reader, *prompts_);
    reader.Wait();
    // No selection, a folder, then a root: none of them is a contact, so each call returns before
    // posting anything.
    form.DeleteSelectedContact();
    form.Tree()->setCurrentItem(form.FoldersRoot()->child(1));
    form.DeleteSelectedContact();
    form.Tree()->setCurrentItem(form.ContactsRoot());
    form.DeleteSelectedContact();
    QVERIFY(prompts_->boxes.empty());
    QCOMPARE(StoredCount(), 5);
  }

  void failedDeleteKeepsStoreAndTree() {
    ImportThroughJob(Phone());
    StoreReader reader(*db_);
    CLeftForm form(*db_, reader, *prompts_);
    reader.Wait();
    QTreeWidgetItem* carl = Contact(form, "+492222(Carl)");
    form.Tree()->setCurrentItem(carl);
    // The temporary trigger aborts any delete on the message table with the text 'boom'.
    QVERIFY(db_->Execute(
        "create temp trigger no_delete before delete on smsmsg begin select raise(abort, 'boom'); end"));
    QSignalSpy deleted(&form, &CLeftForm::ContactDeleted);

    form.DeleteContactAction()->trigger();
    reader.Wait();

    // Two boxes: the question, answered by the script's default, then the store's error.
    QCOMPARE(prompts_->boxes.size(), size_t{2});
    QCOMPARE(prompts_->boxes[1].kind, QStringLiteral("error"));
    QCOMPARE(prompts_->boxes[1].caption, kCaption);
    QCOMPARE(prompts_->boxes[1].text, QString::fromStdU16String(db_->LastError()));
    QVERIFY(prompts_->boxes[1].text.contains(QStringLiteral("boom")));
    QCOMPARE(deleted.count(), 0);
    QCOMPARE(StoredCount(), 5);
    // The tree was not read again: the very same item is still there and selected.
    QCOMPARE(Contact(form, "+492222(Carl)"), carl);
    QCOMPARE(form.Tree()->currentItem(), carl);
    QCOMPARE(ChildTexts(form.FoldersRoot()), kPhoneFolders);
  }
};

}  // namespace desktop_ui

// QTEST_MAIN creates the application and runs every private slot as a test.
QTEST_MAIN(desktop_ui::LeftFormTest)
#include "tree_pane_test.moc"
