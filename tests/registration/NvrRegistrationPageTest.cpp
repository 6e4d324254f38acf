// The recorder registration page and its dialogs, offscreen, with scripted
// prompts; versions and discovery from an in-test device on 127.0.0.1.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "DiscoveryTestSupport.h"
#include "platform/Messages.h"
#include "registration/DiscoveryDlg.h"
#include "registration/NvrRecorderDialogs.h"
#include "registration/NvrRegistration.h"
#include "support/TestEnv.h"
#include "widgets/PropertySheet.h"

using discoverytest::Device;
using discoverytest::Item;
using discoverytest::LoopbackDiscoveryTest;
using platform::IDCANCEL;
using platform::IDNO;
using platform::IDOK;
using platform::IDYES;
using testsupport::WaitUntil;

namespace {

// The name, address, port and login vary between tests; transport TCP and the password are the
// same for each record.
std::unique_ptr<CCameraInfo> Recorder(const QString& name, const QString& address, const QString& port,
                                      const QString& login = QStringLiteral("admin"))
{
    return std::make_unique<CCameraInfo>(u"", name, address, port, u"", 1, u"TCP", login, u"pw");
}

// Record i is named nvr<i> and has port 2220 + i. Without an address it gets 10.1.0.<i+1>; with
// one, all records share it and only their ports tell them apart. That is enough, since a
// duplicate means the same address and the same port.
CameraList Numbered(int count, const QString& address = QString())
{
    CameraList list;
    for (int i = 0; i < count; ++i)
        list.push_back(Recorder(QStringLiteral("nvr%1").arg(i),
                                address.isEmpty() ? QStringLiteral("10.1.0.%1").arg(i + 1) : address,
                                QString::number(2220 + i)));
    return list;
}

// The names in list order, so one comparison checks both which records are left and how they are
// sorted.
QStringList NvrRegistrationPageNames(const CameraList& list)
{
    QStringList names;
    for (const auto& r : list)
        names << r->GetName();
    return names;
}

// Stands in for the sheet around the page: it counts the page's reports of being changed or
// unchanged and ignores the rest.
class CountingSite : public PropertyPageSite {
public:
    void OnPageChanged(PropertyPage&) override { ++changed; }
    void OnPageUnchanged(PropertyPage&) override { ++unchanged; }
    void OnUserAdded(const QString&) override {}
    void OnUserRemoved(const QString&) override {}
    void SetPageBusy(PropertyPage&, bool) override {}
    int changed = 0;
    int unchanged = 0;
};

class ViewWindow : public platform::MessageTarget {
public:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM) override
    {
        // The whole wParam is compared, so a command that carries a notification code in its high
        // word would not be counted.
        if (msg == WM_COMMAND && wParam == CNVRRegistration::ID_NVR_LIST_CHANGED)
            ++listChanged;
        return 0;
    }
    int listChanged = 0;
};

// Drives the registration page without its sheet. A test builds the records, hands them to Open,
// works the page through its buttons and list, and then checks the widget and the records
// separately, because either could be right while the other is stale.
class NvrPage : public LoopbackDiscoveryTest {
protected:
    void TearDown() override
    {
        // The page's window goes before its parent, since a Qt parent deletes its children with
        // it. The listener and the prompts are taken down last, after the page that uses them.
        page.DestroyWindow();
        parent.reset();
        LoopbackDiscoveryTest::TearDown();
    }
    // The page's window on a test parent, over the records.
    void Open(CameraList records, bool mayChange = true)
    {
        page.SetContext(&view, mayChange);
        // The list is moved into the page, so from here on a test has to look at page.Records()
        // and not at its own variable.
        page.AttachRecords(std::move(records));
        parent = std::make_unique<QWidget>();
        page.Create(site, parent.get());
        page.ShowWindow(true);
        parent->show();
    }
    // Looked up afresh on each call. Inside the fixture this name hides discoverytest::List, which
    // therefore has to be written out in full where another dialog's list is meant.
    QTreeWidget* List() { return Item<QTreeWidget>(page.Window(), CNVRRegistration::IDC_LIST); }
    void Click(int id) { Item<QPushButton>(page.Window(), id)->click(); }
    void Select(std::initializer_list<int> rows)
    {
        // Clearing first makes `rows` the whole selection. Each number must be an existing row,
        // since topLevelItem gives null outside the list.
        List()->clearSelection();
        for (int row : rows)
            List()->topLevelItem(row)->setSelected(true);
    }
    // The ticks as the widget shows them; Connected() below gives the state kept in the records.
    // Tests compare the two to see that they agree.
    std::vector<int> Checked()
    {
        std::vector<int> rows;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            if (List()->topLevelItem(i)->checkState(0) == Qt::Checked)
                rows.push_back(i);
        }
        return rows;
    }
    std::vector<int> Connected()
    {
        std::vector<int> rows;
        for (std::size_t i = 0; i < page.Records().size(); ++i) {
            if (page.Records()[i]->GetConnectState())
                rows.push_back(int(i));
        }
        return rows;
    }
    // Answers the next add dialog: fills what is given and presses OK.
    void QueueAddDialog(QString name, QString address, QString port, int* opened = nullptr)
    {
        // Captured by value, because the script runs only at the later click, when this function's
        // arguments are gone. `opened` is copied as a pointer, so the counter must still exist
        // then.
        Prompts().QueueDialog([=](QDialog& d) {
            if (opened)
                ++*opened;
            d.show();
            // Null and empty differ here: a null string leaves the dialog's own default in the
            // field, an empty one would clear it.
            if (!name.isNull())
                Item<QLineEdit>(&d, CNVRAddCamera::IDC_NAME)->setText(name);
            if (!address.isNull())
                Item<QLineEdit>(&d, CNVRAddCamera::IDC_ADDRESS)->setText(address);
            if (!port.isNull())
                Item<QLineEdit>(&d, CNVRAddCamera::IDC_PORT)->setText(port);
            Item<QPushButton>(&d, IDOK)->click();
            // 0 if the dialog refused the input and is still open.
            return d.result();
        });
    }

    CNVRRegistration page;
    CountingSite site;
    ViewWindow view;
    std::unique_ptr<QWidget> parent;
};

}  // namespace

TEST_F(NvrPage, ColumnsAndRowsFollowTheRecords)
{
    CameraList records = Numbered(3);
    // Set before the page sees the records, so the tick on row 1 must come from filling the list.
    records[1]->SetConnectState(1);
    Open(std::move(records));
    ASSERT_EQ(List()->columnCount(), 5);
    QStringList headers;
    for (int i = 0; i < 5; ++i)
        headers << List()->headerItem()->text(i);
    EXPECT_EQ(headers, (QStringList{"Name", "Address", "Port", "Login", "Version"}));
    EXPECT_EQ(List()->topLevelItemCount(), 3);
    EXPECT_EQ(List()->topLevelItem(2)->text(1), QStringLiteral("10.1.0.3"));
    EXPECT_EQ(List()->topLevelItem(2)->text(2), QStringLiteral("2222"));
    EXPECT_EQ(Checked(), std::vector<int>{1});
    // Filling the list sets a check state as well, and that must not pass for an edit by the user.
    EXPECT_FALSE(page.IsModified());
    EXPECT_TRUE(page.OwnsListener());
}

TEST_F(NvrPage, CheckingOneRowUnchecksEveryOtherAndUncheckingLeavesNone)
{
    CameraList records = Numbered(4);
    // One row starts out connected, so the new tick has to clear an old one and not just set its
    // own.
    records[0]->SetConnectState(1);
    Open(std::move(records));
    List()->topLevelItem(2)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(Checked(), std::vector<int>{2});
    EXPECT_EQ(Connected(), std::vector<int>{2});
    EXPECT_TRUE(page.IsModified());
    // At least one report is required; how many the page sends for one click is left open.
    EXPECT_GE(site.changed, 1);
    // Unlike a radio group, the column may end with nothing ticked, and the record's connect state
    // follows.
    List()->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(Checked().empty());
    EXPECT_TRUE(Connected().empty());
}

TEST_F(NvrPage, UpAndDownMoveTheSelectedBlockAndKeepItSelected)
{
    Open(Numbered(5));
    Select({2, 3});
    // The block nvr2, nvr3 moves above nvr1, which lands below it. The selection moves along, so
    // rows 1 and 2 are the selected ones afterwards.
    Click(CNVRRegistration::IDC_UP);
    EXPECT_EQ(NvrRegistrationPageNames(page.Records()), (QStringList{"nvr0", "nvr2", "nvr3", "nvr1", "nvr4"}));
    EXPECT_EQ(List()->topLevelItem(1)->text(0), QStringLiteral("nvr2"));
    EXPECT_TRUE(List()->topLevelItem(1)->isSelected());
    EXPECT_TRUE(List()->topLevelItem(2)->isSelected());
    EXPECT_TRUE(page.IsModified());
    // Rows 3 and 4 now hold nvr1 and nvr4. The last row has nowhere to go, but the one above it
    // still moves down, so the two change places and the order ends in nvr4, nvr1.
    Select({3, 4});
    Click(CNVRRegistration::IDC_DOWN);
    EXPECT_EQ(NvrRegistrationPageNames(page.Records()), (QStringList{"nvr0", "nvr2", "nvr3", "nvr4", "nvr1"}));
}

TEST_F(NvrPage, DeleteOfThreeRowsAsksOnceAndNoKeepsThem)
{
    Open(Numbered(5));
    // The rows are not adjacent, so each removal shifts those still to be removed. Only nvr1 and
    // nvr3 may be left.
    Select({0, 2, 4});
    Prompts().QueueAnswer(IDNO);
    Click(CNVRRegistration::IDC_DELETE);
    EXPECT_EQ(page.Records().size(), 5u);
    EXPECT_FALSE(page.IsModified());
    // No new selection is made: the refused delete must have left the three rows selected for the
    // second click.
    Prompts().QueueAnswer(IDYES);
    Click(CNVRRegistration::IDC_DELETE);
    EXPECT_EQ(NvrRegistrationPageNames(page.Records()), (QStringList{"nvr1", "nvr3"}));
    EXPECT_EQ(List()->topLevelItemCount(), 2);
    // Two clicks gave two questions, so three rows are asked about once and not one by one.
    ASSERT_EQ(Prompts().Messages().size(), 2u);
    EXPECT_EQ(Prompts().Messages()[1].text, QStringLiteral("You really want to remove?"));
    EXPECT_TRUE(page.IsModified());
}

TEST_F(NvrPage, TheLimitStopsAddAndDiscoveryBeforeAnyDialog)
{
    // 128 records fill the list to its limit. They share one address and have the ports 2220 to
    // 2347, so none is a duplicate.
    Open(Numbered(128, QStringLiteral("10.2.0.1")));
    Click(CNVRRegistration::IDC_ADD);
    Click(CNVRRegistration::IDC_DISCOVERY);
    // Each button reports the limit by itself, hence two messages. The discovery button stops
    // before it lends out the listener, which the page still owns at the end.
    EXPECT_EQ(Prompts().DialogsRun(), 0);
    ASSERT_EQ(Prompts().Messages().size(), 2u);
    EXPECT_EQ(Prompts().Messages()[0].text, QStringLiteral("No more registration of NVRS is allowed in this version."));
    EXPECT_EQ(page.Records().size(), 128u);
    EXPECT_TRUE(page.OwnsListener());
}

TEST_F(NvrPage, AddedRecorderGoesBelowTheSelectedRowCheckedAndSelected)
{
    CameraList records = Numbered(5);
    // The last row is connected beforehand, so the added recorder has to take the tick away from
    // it.
    records[4]->SetConnectState(1);
    Open(std::move(records));
    Select({1});
    int opened = 0;
    // The port is passed as null, so the record must end up with the dialog's default 2220; login
    // and password are defaults as well.
    QueueAddDialog(QStringLiteral("new"), QStringLiteral("10.9.0.1"), QString(), &opened);
    Click(CNVRRegistration::IDC_ADD);
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(page.Records().size(), 6u);
    // The selected row was 1, so the new record stands at index 2 and the old rows from 2 on move
    // down by one.
    const CCameraInfo& added = *page.Records()[2];
    EXPECT_EQ(added.GetName(), QStringLiteral("new"));
    EXPECT_EQ(added.GetPort(), QStringLiteral("2220"));
    EXPECT_EQ(added.GetLogin(), QStringLiteral("admin"));
    EXPECT_EQ(added.GetPassword(), QStringLiteral("6083"));
    EXPECT_EQ(Checked(), std::vector<int>{2});
    EXPECT_EQ(Connected(), std::vector<int>{2});
    // Checks each row, so that the formerly selected row 1 must have lost its selection.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(List()->topLevelItem(i)->isSelected(), i == 2) << i;
    EXPECT_TRUE(page.IsModified());
    ASSERT_EQ(page.Groups().size(), 1u);  // the group with the empty name, once
    EXPECT_TRUE(page.Relays().empty());
}

TEST_F(NvrPage, AddRefusesADuplicateAndStaysOpenWithTheInput)
{
    CameraList records;
    records.push_back(Recorder(QStringLiteral("a"), QStringLiteral("nvr.lan"), QStringLiteral("2220")));
    Open(std::move(records));
    Prompts().QueueDialog([&](QDialog& d) {
        d.show();
        auto* ok = Item<QPushButton>(&d, IDOK);
        // OK stays disabled while the name and the address are missing.
        EXPECT_FALSE(ok->isEnabled());
        Item<QLineEdit>(&d, CNVRAddCamera::IDC_NAME)->setText(QStringLiteral("other name"));
        // Differs from the record only in case, and the port is left at its default 2220. Host
        // names compare without regard to case, so this is a duplicate, and the different name
        // does not help.
        Item<QLineEdit>(&d, CNVRAddCamera::IDC_ADDRESS)->setText(QStringLiteral("NVR.lan"));
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
        EXPECT_EQ(d.result(), 0);  // still open
        EXPECT_EQ(Item<QLineEdit>(&d, CNVRAddCamera::IDC_ADDRESS)->text(), QStringLiteral("NVR.lan"));
        // Another port on the same host makes the recorder a new one, and the same dialog accepts
        // it without asking for the rest again.
        Item<QLineEdit>(&d, CNVRAddCamera::IDC_PORT)->setText(QStringLiteral("2221"));
        ok->click();
        return d.result();
    });
    Click(CNVRRegistration::IDC_ADD);
    ASSERT_EQ(Prompts().Messages().size(), 1u);
    EXPECT_EQ(Prompts().Messages()[0].text, QStringLiteral("Adding duplicate NVRs prohibited"));
    EXPECT_EQ(Prompts().Messages()[0].type & platform::MB_ICONERROR, platform::MB_ICONERROR);
    ASSERT_EQ(page.Records().size(), 2u);
    EXPECT_EQ(page.Records()[1]->GetPort(), QStringLiteral("2221"));
}

TEST_F(NvrPage, ModifyOneKeepsWhatTheDialogDoesNotShowAndIsNoDuplicateOfItself)
{
    CameraList records = Numbered(2);
    // These four values have no field in the dialog, so they are lost if the page builds a new
    // record from the fields instead of changing the old one.
    records[0]->SetChannel(u"3");
    records[0]->SetGroup(u"site");
    records[0]->SetRelayName(u"relay");
    records[0]->SetUserInfo2(u"info");
    Open(std::move(records));
    Select({0});
    Prompts().QueueDialog([&](QDialog& d) {
        d.show();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("NVR Modify"));
        // When modifying, OK waits for a first change; it is enabled by the new name below.
        EXPECT_FALSE(Item<QPushButton>(&d, IDOK)->isEnabled());
        EXPECT_EQ(Item<QLineEdit>(&d, CNVRAddCamera::IDC_ADDRESS)->text(), QStringLiteral("10.1.0.1"));
        EXPECT_EQ(Item<QLineEdit>(&d, CNVRAddCamera::IDC_PASSWORD)->echoMode(), QLineEdit::Password);
        Item<QLineEdit>(&d, CNVRAddCamera::IDC_NAME)->setText(QStringLiteral("renamed"));
        Item<QPushButton>(&d, IDOK)->click();
        return d.result();
    });
    Click(CNVRRegistration::IDC_MODIFY);
    // Address and port are unchanged and so equal the record's own. The duplicate test has to
    // leave out the record being edited, or a plain rename would be refused.
    EXPECT_TRUE(Prompts().Messages().empty());
    const CCameraInfo& r = *page.Records()[0];
    EXPECT_EQ(r.GetName(), QStringLiteral("renamed"));
    EXPECT_EQ(r.GetChannel(), QStringLiteral("3"));
    EXPECT_EQ(r.GetGroup(), QStringLiteral("site"));
    EXPECT_EQ(r.GetRelayName(), QStringLiteral("relay"));
    EXPECT_EQ(r.GetUserInfo2(), QStringLiteral("info"));
    EXPECT_EQ(r.GetTransportText(), QStringLiteral("TCP"));
    EXPECT_EQ(List()->topLevelItem(0)->text(0), QStringLiteral("renamed"));
    EXPECT_TRUE(page.IsModified());
}

TEST_F(NvrPage, ModifySeveralShowsEmptyDifferingLoginsAndAppliesOnlyCheckedValues)
{
    CameraList records;
    // The logins differ and the ports are equal, which gives one case of each for what the dialog
    // shows for several records.
    for (int i = 0; i < 3; ++i)
        records.push_back(Recorder(QStringLiteral("n%1").arg(i), QStringLiteral("10.3.0.%1").arg(i),
                                   QStringLiteral("2220"), QStringLiteral("user%1").arg(i)));
    Open(std::move(records));
    Select({0, 1, 2});
    Prompts().QueueDialog([&](QDialog& d) {
        d.show();
        // A value the records do not share is shown as empty, a shared one such as the port is
        // shown as it is.
        EXPECT_TRUE(Item<QLineEdit>(&d, CNVRModifyCameras::IDC_LOGIN)->text().isEmpty());
        EXPECT_EQ(Item<QLineEdit>(&d, CNVRModifyCameras::IDC_PORT)->text(), QStringLiteral("2220"));
        EXPECT_FALSE(Item<QLineEdit>(&d, CNVRModifyCameras::IDC_PASSWORD)->isEnabled());
        // The check box decides whether a value is applied at all and also enables its field.
        Item<QCheckBox>(&d, CNVRModifyCameras::IDC_USE_PASSWORD)->setChecked(true);
        EXPECT_TRUE(Item<QLineEdit>(&d, CNVRModifyCameras::IDC_PASSWORD)->isEnabled());
        Item<QLineEdit>(&d, CNVRModifyCameras::IDC_PASSWORD)->setText(QStringLiteral("fresh"));
        Item<QPushButton>(&d, IDOK)->click();
        return d.result();
    });
    Click(CNVRRegistration::IDC_MODIFY);
    for (int i = 0; i < 3; ++i) {
        // The login field was empty when OK was pressed. Since its box was not checked, the
        // records keep their own logins instead of getting the empty text.
        EXPECT_EQ(page.Records()[std::size_t(i)]->GetLogin(), QStringLiteral("user%1").arg(i));
        EXPECT_EQ(page.Records()[std::size_t(i)]->GetPassword(), QStringLiteral("fresh"));
    }
    EXPECT_TRUE(page.IsModified());
}

TEST_F(NvrPage, OnePortForTwoRowsOfOneAddressIsRefusedAndNothingChanges)
{
    CameraList records = Numbered(3, QStringLiteral("10.4.0.1"));
    Open(std::move(records));
    // The three records share an address and have the ports 2220, 2221 and 2222. No record has
    // port 3000 yet; the clash arises only between the two rows that would both get it.
    Select({0, 2});
    Prompts().QueueDialog([&](QDialog& d) {
        d.show();
        Item<QCheckBox>(&d, CNVRModifyCameras::IDC_USE_PORT)->setChecked(true);
        Item<QLineEdit>(&d, CNVRModifyCameras::IDC_PORT)->setText(QStringLiteral("3000"));
        Item<QCheckBox>(&d, CNVRModifyCameras::IDC_USE_LOGIN)->setChecked(true);
        Item<QLineEdit>(&d, CNVRModifyCameras::IDC_LOGIN)->setText(QStringLiteral("x"));
        Item<QPushButton>(&d, IDOK)->click();
        return d.result();
    });
    Click(CNVRRegistration::IDC_MODIFY);
    ASSERT_EQ(Prompts().Messages().size(), 1u);
    EXPECT_EQ(Prompts().Messages()[0].text, QStringLiteral("Adding duplicate NVRs prohibited"));
    EXPECT_EQ(page.Records()[0]->GetPort(), QStringLiteral("2220"));
    EXPECT_EQ(page.Records()[2]->GetPort(), QStringLiteral("2222"));
    // The new login would have been fine by itself, but the change applies as a whole or not at
    // all, so the duplicate has to be found before anything is written.
    EXPECT_EQ(page.Records()[0]->GetLogin(), QStringLiteral("admin"));
    EXPECT_FALSE(page.IsModified());
}

TEST_F(NvrPage, VersionsShowWithinATickOnEveryRowOfTheAddressButNeverOnAHostName)
{
    responder.SetReplies({tools::DiscoveryResponder::ReplyFor(Device(1, "Corvane NVR", "6.1.2")),
                          tools::DiscoveryResponder::ReplyFor(Device(2, "IPCAM", "9.9"))});
    // One reply has to fill many rows, since the records differ only in their ports. Row 5 gets a
    // host name, which is not matched to the address in a reply.
    CameraList records = Numbered(128, QStringLiteral("10.0.0.1"));
    records[5]->SetAddress(u"nvr.lan");
    records[6]->SetAddress(u"10.0.0.2");  // not one of the maker's recorders
    Open(std::move(records));
    // Waits on the last row, so the check below runs when the version has reached the end of the
    // list.
    ASSERT_TRUE(WaitUntil([&] { return List()->topLevelItem(127)->text(4) == QStringLiteral("6.1.2"); }));
    for (int i = 0; i < 128; ++i) {
        const QString expected = i == 5 || i == 6 ? QString() : QStringLiteral("6.1.2");
        EXPECT_EQ(List()->topLevelItem(i)->text(4), expected) << i;
    }
    EXPECT_FALSE(page.IsModified());  // showing versions is no edit
}

TEST_F(NvrPage, IpDiscoveryLendsTheListenerAndPrefillsTheAddDialog)
{
    responder.SetReplies({tools::DiscoveryResponder::ReplyFor(Device(7, "Corvane NVR"))});
    Open(Numbered(1));
    ASSERT_TRUE(page.OwnsListener());
    // One click runs two dialogs in turn: OK in the discovery dialog leads to the add dialog,
    // which takes the second script.
    Prompts().QueueDialog([&](QDialog& d) {
        // The listener serves one callback at a time, and a second start keeps the first one. The
        // page therefore has to give it up before the dialog can receive replies, and takes it
        // back afterwards.
        EXPECT_FALSE(page.OwnsListener());
        EXPECT_TRUE(static_cast<CDiscoveryDlg&>(d).OwnsListener());
        d.show();
        QTreeWidget* list = discoverytest::List(&d);
        EXPECT_TRUE(WaitUntil([&] { return list->topLevelItemCount() == 1; }));
        list->setCurrentItem(list->topLevelItem(0));
        Item<QPushButton>(&d, IDOK)->click();
        return d.result();
    });
    Prompts().QueueDialog([&](QDialog& d) {
        d.show();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("NVR Add"));
        EXPECT_EQ(Item<QLineEdit>(&d, CNVRAddCamera::IDC_ADDRESS)->text(), QStringLiteral("10.0.0.7"));
        EXPECT_EQ(Item<QLineEdit>(&d, CNVRAddCamera::IDC_PORT)->text(), QStringLiteral("2227"));
        EXPECT_EQ(Item<QLineEdit>(&d, CNVRAddCamera::IDC_LOGIN)->text(), QStringLiteral("admin"));
        EXPECT_EQ(Item<QLineEdit>(&d, CNVRAddCamera::IDC_PASSWORD)->text(), QStringLiteral("6083"));
        // Discovery gives no name, so OK stays disabled until one is typed.
        EXPECT_TRUE(Item<QLineEdit>(&d, CNVRAddCamera::IDC_NAME)->text().isEmpty());
        EXPECT_FALSE(Item<QPushButton>(&d, IDOK)->isEnabled());
        Item<QLineEdit>(&d, CNVRAddCamera::IDC_NAME)->setText(QStringLiteral("found"));
        Item<QPushButton>(&d, IDOK)->click();
        return d.result();
    });
    Click(CNVRRegistration::IDC_DISCOVERY);
    EXPECT_EQ(Prompts().DialogsRun(), 2);
    EXPECT_TRUE(page.OwnsListener());
    ASSERT_EQ(page.Records().size(), 2u);
    EXPECT_EQ(page.Records()[1]->GetAddress(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(page.Records()[1]->GetName(), QStringLiteral("found"));
}

TEST_F(NvrPage, WithoutTheSetupRightNothingChanges)
{
    CameraList records = Numbered(3);
    records[0]->SetConnectState(1);
    // The second argument opens the page without the right to change anything.
    Open(std::move(records), false);
    for (int id : {CNVRRegistration::IDC_ADD, CNVRRegistration::IDC_MODIFY, CNVRRegistration::IDC_DELETE,
                   CNVRRegistration::IDC_DISCOVERY, CNVRRegistration::IDC_UP, CNVRRegistration::IDC_DOWN})
        EXPECT_FALSE(Item<QPushButton>(page.Window(), id)->isEnabled()) << id;
    Select({1, 2});
    // Calls the handlers directly, past the disabled buttons, so the handlers themselves have to
    // check the right. With rows 1 and 2 selected, a missing check would have something to act on.
    page.OnBnClickedButtonAdd();
    page.OnBnClickedButtonDiscovery();
    page.OnBnClickedButtonModify();
    page.OnBnClickedButtonDelete();
    page.OnBnClickedButtonUp();
    // The list lets the tick be set, so the page has to put it back: both the widget and the
    // records must still show row 0 alone.
    List()->topLevelItem(2)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(Prompts().DialogsRun(), 0);
    EXPECT_TRUE(Prompts().Messages().empty());
    EXPECT_EQ(NvrRegistrationPageNames(page.Records()), (QStringList{"nvr0", "nvr1", "nvr2"}));
    EXPECT_EQ(Connected(), std::vector<int>{0});
    EXPECT_EQ(Checked(), std::vector<int>{0});
    EXPECT_FALSE(page.IsModified());
}

// ---- the sheet the view runs -------------------------------------------------------------------

class NvrSheet : public LoopbackDiscoveryTest {
protected:
    // Queues a script that shows the sheet and hands `body` the dialog and the page, then runs the
    // sheet, which calls it. `records` goes in by reference and holds the outcome afterwards. The
    // result is 1 after OK or an earlier Apply and 0 when the sheet is cancelled with nothing
    // applied.
    int Run(CameraList& records, std::function<void(QDialog&, CNVRRegistration&)> body, bool mayChange = true)
    {
        Prompts().QueueDialog([&, body](QDialog& d) {
            d.show();
            body(d, sheet.Page());
            return d.result();
        });
        INvrRegistration::RunContext context;
        context.caption = QStringLiteral("NVR registration");
        context.viewWindow = &view;
        context.mayChange = mayChange;
        return sheet.Run(context, records);
    }
    static void Press(QDialog& d, int id) { Item<QPushButton>(&d, id)->click(); }

    CNvrRegistrationSheet sheet;
    ViewWindow view;
};

TEST_F(NvrSheet, OkWithoutChangeTellsTheViewNothing)
{
    CameraList records = Numbered(2);
    records[0]->SetRecorderUidText(u"42");
    const int result = Run(records, [](QDialog& d, CNVRRegistration& page) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("NVR registration"));
        EXPECT_TRUE(page.HasWindow());
        Press(d, IDOK);
    });
    // OK counts as accepted even without an edit, but the view is told only about a real change.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(view.listChanged, 0);
    EXPECT_EQ(NvrRegistrationPageNames(records), (QStringList{"nvr0", "nvr1"}));
    // The sheet outlives its run, but the page must not keep the window, the records or the
    // listener.
    EXPECT_FALSE(sheet.Page().HasWindow());
    EXPECT_FALSE(sheet.Page().HasRecordList());
    EXPECT_FALSE(sheet.Page().OwnsListener());
}

TEST_F(NvrSheet, CancelAfterApplyGivesTheRecordsAsApplied)
{
    CameraList records = Numbered(3);
    const int result = Run(records, [&](QDialog& d, CNVRRegistration& page) {
        QTreeWidget* list = Item<QTreeWidget>(page.Window(), CNVRRegistration::IDC_LIST);
        // Deleting row 1 and applying leaves nvr0, nvr2 as the state that Cancel must fall back
        // to.
        list->topLevelItem(1)->setSelected(true);
        Prompts().QueueAnswer(IDYES);
        Item<QPushButton>(page.Window(), CNVRRegistration::IDC_DELETE)->click();
        Press(d, PropertySheet::ID_APPLY_NOW);
        // An edit after the apply is dropped by Cancel.
        list->topLevelItem(0)->setSelected(true);
        // Would give nvr2, nvr0. The order expected below shows that this move did not get
        // through.
        Item<QPushButton>(page.Window(), CNVRRegistration::IDC_DOWN)->click();
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(result, 1);
    // The one notice belongs to Apply; Cancel adds none, though the result is 1 because records
    // were applied.
    EXPECT_EQ(view.listChanged, 1);
    EXPECT_EQ(NvrRegistrationPageNames(records), (QStringList{"nvr0", "nvr2"}));
}

TEST_F(NvrSheet, CancelWithoutApplyLeavesTheRecords)
{
    CameraList records = Numbered(3);
    const int result = Run(records, [&](QDialog& d, CNVRRegistration& page) {
        Item<QTreeWidget>(page.Window(), CNVRRegistration::IDC_LIST)->topLevelItem(2)->setSelected(true);
        // Moves nvr2 above nvr1 on the page only. The caller's list keeps its order, since nothing
        // was applied.
        Item<QPushButton>(page.Window(), CNVRRegistration::IDC_UP)->click();
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(view.listChanged, 0);
    EXPECT_EQ(NvrRegistrationPageNames(records), (QStringList{"nvr0", "nvr1", "nvr2"}));
}

// What the connection cannot take is refused in the add dialog, naming the
// field as the dialog labels it; the dialog stays open with the input.
TEST_F(NvrPage, AddRefusesWhatTheConnectionCannotTakeAndKeepsOnePortForm)
{
    // One character over the limit of 63; the last case below uses exactly 63 and is accepted.
    const QString longLogin(64, QChar('a'));
    struct Case {
        const char* address;
        const char* port;
        QString login;
        QString password;
        const char* message;  // the start of the message; null: accepted
        // The port as the record stores it, which may differ from what was typed: "02222" is kept
        // as "2222". Null where the input is refused.
        const char* keptPort;
    } const cases[] = {
        {"10.1.0.9", "70000", "admin", "pw", "Port: \"70000\" is not a port", nullptr},
        {"10.1.0.9", "99999", "admin", "pw", "Port: \"99999\" is not a port", nullptr},
        {"10.1.0.9", "0", "admin", "pw", "Port: \"0\" is not a port", nullptr},
        {"999.1.1.1", "2220", "admin", "pw", "Address: \"999.1.1.1\" is neither an IPv4 address", nullptr},
        {"1.2.3.400", "2220", "admin", "pw", "Address: \"1.2.3.400\" is neither", nullptr},
        {"1.2.3", "2220", "admin", "pw", "Address: \"1.2.3\" is neither", nullptr},
        {"nvr..lan", "2220", "admin", "pw", "Address: \"nvr..lan\" is neither", nullptr},
        {"10.1.0.9", "2220", longLogin, "pw", "Login: the recorder takes at most 63 characters", nullptr},
        {"10.1.0.9", "2220", "admin", QStringLiteral("\u65e5\u672c"), "Password: the recorder takes at most", nullptr},
        {"10.1.0.9", "02222", "admin", "pw", nullptr, "2222"},
        {"nvr-2.lan", "2220", QString(63, QChar('b')), "pw", nullptr, "2220"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.port);
        Open(Numbered(1));
        Prompts().QueueDialog([&](QDialog& d) {
            d.show();
            Item<QLineEdit>(&d, CNVRAddCamera::IDC_NAME)->setText(QStringLiteral("new"));
            Item<QLineEdit>(&d, CNVRAddCamera::IDC_ADDRESS)->setText(QString::fromLatin1(c.address));
            Item<QLineEdit>(&d, CNVRAddCamera::IDC_PORT)->setText(QString::fromLatin1(c.port));
            Item<QLineEdit>(&d, CNVRAddCamera::IDC_LOGIN)->setText(c.login);
            Item<QLineEdit>(&d, CNVRAddCamera::IDC_PASSWORD)->setText(c.password);
            Item<QPushButton>(&d, IDOK)->click();
            if (d.result() == 0) {  // still open, with the input
                EXPECT_EQ(Item<QLineEdit>(&d, CNVRAddCamera::IDC_ADDRESS)->text(), QString::fromLatin1(c.address));
            }
            // After a refusal this is 0, and the script ends without adding a record.
            return d.result();
        });
        Click(CNVRRegistration::IDC_ADD);
        if (c.message) {
            ASSERT_EQ(Prompts().Messages().size(), 1u);
            EXPECT_TRUE(Prompts().Messages()[0].text.startsWith(QString::fromUtf8(c.message)))
                << Prompts().Messages()[0].text.toStdString();
            EXPECT_EQ(page.Records().size(), 1u);
        } else {
            EXPECT_TRUE(Prompts().Messages().empty());
            ASSERT_EQ(page.Records().size(), 2u);
            EXPECT_EQ(page.Records()[1]->GetPort(), QString::fromLatin1(c.keptPort));
        }
        // The messages are counted per case, so the old ones have to go. The window is destroyed
        // here because the next Open replaces the parent widget, which would delete the window
        // along with it.
        Prompts().Clear();
        page.DestroyWindow();
    }
}

TEST_F(NvrPage, APortWithLeadingZerosIsTheSamePortForTheDuplicateTests)
{
    CameraList records;
    // Two recorders at one address, told apart only by the ports 2222 and 2223.
    records.push_back(Recorder(QStringLiteral("a"), QStringLiteral("10.5.0.1"), QStringLiteral("2222")));
    records.push_back(Recorder(QStringLiteral("b"), QStringLiteral("10.5.0.1"), QStringLiteral("2223")));
    Open(std::move(records));
    // As text "02222" matches neither port; read as a number it is 2222 and so a duplicate of the
    // first record.
    QueueAddDialog(QStringLiteral("again"), QStringLiteral("10.5.0.1"), QStringLiteral("02222"));
    Click(CNVRRegistration::IDC_ADD);
    ASSERT_EQ(Prompts().Messages().size(), 1u);
    EXPECT_EQ(Prompts().Messages()[0].text, QStringLiteral("Adding duplicate NVRs prohibited"));
    EXPECT_EQ(page.Records().size(), 2u);

    // Several recorders: a port out of range is refused in the dialog, one
    // with a leading zero is the other row's port.
    Select({0, 1});
    Prompts().QueueDialog([&](QDialog& d) {
        d.show();
        Item<QCheckBox>(&d, CNVRModifyCameras::IDC_USE_PORT)->setChecked(true);
        Item<QLineEdit>(&d, CNVRModifyCameras::IDC_PORT)->setText(QStringLiteral("70000"));
        Item<QPushButton>(&d, IDOK)->click();
        EXPECT_EQ(d.result(), 0);
        Item<QLineEdit>(&d, CNVRModifyCameras::IDC_PORT)->setText(QStringLiteral("03000"));
        Item<QPushButton>(&d, IDOK)->click();
        return d.result();
    });
    Click(CNVRRegistration::IDC_MODIFY);
    // One message from the add dialog, one for the port out of range and one for the duplicate.
    ASSERT_EQ(Prompts().Messages().size(), 3u);
    EXPECT_TRUE(Prompts().Messages()[1].text.startsWith(QStringLiteral("Port: \"70000\" is not a port")))
        << Prompts().Messages()[1].text.toStdString();
    EXPECT_EQ(Prompts().Messages()[2].text, QStringLiteral("Adding duplicate NVRs prohibited"));
    // The refused change leaves the record with its old port.
    EXPECT_EQ(page.Records()[0]->GetPort(), QStringLiteral("2222"));
}
