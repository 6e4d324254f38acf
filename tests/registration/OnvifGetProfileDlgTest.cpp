/*
 * Runs the ONVIF profile dialog modally against a test device and checks what it shows, which
 * messages it raises and what its getters return. A test queues a handler with the scripted prompt
 * service before calling DoModal; the handler then plays the operator inside that call and copies
 * what it sees into locals, which are compared afterwards. Handlers that need the camera's answer
 * are wrapped in Loaded, which waits until the dialog is no longer busy. The fixture swaps the
 * prompt service in and out and lets running ONVIF calls end before it does the latter. The choice
 * rules behind the dialog are tested first, without a window or a device.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <chrono>
#include <functional>

#include "DiscoveryTestSupport.h"
#include "common/Language.h"
#include "platform/Prompt.h"
#include "registration/OnvifGetProfileDlg.h"
#include "support/OnvifTestDevice.h"
#include "support/TestEnv.h"

namespace {

using platform::IDCANCEL;
using platform::IDNO;
using platform::IDOK;
using platform::IDYES;
using platform::ScriptedPromptService;
using testsupport::OnvifTestDevice;

const QString kLogin = QStringLiteral("admin");
const QString kPassword = QStringLiteral("6083");

using discoverytest::Item;

QTreeWidget* ProfileList(QWidget* d)
{
    return Item<QTreeWidget>(d, COnvifGetProfileDlg::IDC_PROFILE_LIST);
}

// The row has to exist: topLevelItem gives null for an index out of range, and the result is used
// unchecked.
QStringList RowTexts(QTreeWidget* list, int row)
{
    QStringList texts;
    for (int c = 0; c < list->columnCount(); ++c)
        texts << list->topLevelItem(row)->text(c);
    return texts;
}

// Qt keeps the current item and the selection apart, so both are set here. The old selection is
// cleared first so that no second row can stay selected.
void OnvifGetProfileDlgSelectRow(QTreeWidget* list, int row)
{
    list->clearSelection();
    list->setCurrentItem(list->topLevelItem(row));
    list->topLevelItem(row)->setSelected(true);
}

// Goes by the selection, not by the current item: a row that is merely current counts as none and
// gives -1.
int SelectedRow(QTreeWidget* list)
{
    const auto selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.first());
}

class ProfileDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The service owns the object from the next line on. The raw pointer is kept so that tests
        // can queue answers and read messages, and it may be used only while the scripted service
        // is installed.
        prompts_ = new ScriptedPromptService;
        previous_ = platform::SetPromptService(std::unique_ptr<platform::PromptService>(prompts_));
    }
    void TearDown() override
    {
        // The order matters. Calls still running on a worker are waited for first, then their
        // queued results are delivered, and only then is the scripted service taken out, so a late
        // message would still land in the script and not in the former service.
        EXPECT_TRUE(WaitForOnvifCalls(30000));
        QCoreApplication::processEvents();
        platform::SetPromptService(std::move(previous_));
    }

    ScriptedPromptService& Prompts() { return *prompts_; }
    // Copies the texts in the order the messages came, so that a test can compare the whole
    // sequence at once.
    std::vector<QString> MessageTexts() const
    {
        std::vector<QString> texts;
        for (const auto& m : prompts_->Messages())
            texts.push_back(m.text);
        return texts;
    }

    // A dialog handler that waits until the camera answered, then goes on.
    static ScriptedPromptService::DialogHandler Loaded(std::function<int(COnvifGetProfileDlg&)> then)
    {
        // The lambda runs later, inside DoModal, so it holds its own copy of the callback. Locals
        // which the callback itself captured by reference must still be alive then.
        return [then](QDialog& d) {
            // The cast is unchecked, so such a handler may be queued only for this dialog class.
            auto& dlg = static_cast<COnvifGetProfileDlg&>(d);
            // A timeout is recorded as a failure but the handler goes on, so that DoModal still
            // gets a result. ASSERT_TRUE would not compile here, because it returns without a
            // value.
            EXPECT_TRUE(testsupport::WaitUntil([&] { return !dlg.IsBusy(); }, std::chrono::seconds(20)));
            return then(dlg);
        };
    }

private:
    ScriptedPromptService* prompts_ = nullptr;
    std::unique_ptr<platform::PromptService> previous_;
};

// Checks the three plain functions the dialog is built on: how a fetch result decides the opening,
// whether a row may be chosen, and how a profile becomes five cell texts.
TEST(ProfileDialogRules, OpeningChoiceAndRows)
{
    struct Opening {
        int info;
        bool listAsked;
        int list;
        int profiles;
        ProfileOpening expected;
    };
    // The result of the information call decides first; the list result counts once that call
    // succeeded. So a timeout on the information gives InfoUnreachable whatever the list field
    // holds, while OK for both calls still gives ListUnusable when the list came back with 0
    // profiles.
    const Opening openings[] = {
        {STRAND_OK, true, STRAND_OK, 2, ProfileOpening::Rows},
        {STRAND_NOT_AUTHORIZED, false, STRAND_E_CONNECT, 0, ProfileOpening::InfoAuthFailed},
        {STRAND_HTTP_UNAUTHORIZED, false, STRAND_E_CONNECT, 0, ProfileOpening::InfoAuthFailed},
        {STRAND_E_TIMEOUT, false, STRAND_E_CONNECT, 0, ProfileOpening::InfoUnreachable},
        {STRAND_OK, true, STRAND_NOT_AUTHORIZED, 0, ProfileOpening::ListAuthFailed},
        {STRAND_OK, true, STRAND_HTTP_UNAUTHORIZED, 0, ProfileOpening::ListAuthFailed},
        {STRAND_OK, true, STRAND_E_REPLY, 0, ProfileOpening::ListUnusable},
        {STRAND_OK, true, STRAND_OK, 0, ProfileOpening::ListUnusable},
    };
    for (const Opening& o : openings) {
        OnvifProfileFetch fetch;
        fetch.infoResult = o.info;
        fetch.listAsked = o.listAsked;
        fetch.listResult = o.list;
        // Default profiles are enough, since the expected opening depends on how many there are
        // and not on what they contain.
        fetch.profiles.resize(static_cast<size_t>(o.profiles));
        EXPECT_EQ(DecideOpening(fetch), o.expected) << o.info << " " << o.list << " " << o.profiles;
    }

    struct Choice {
        int row, mode, primary, secondary;
        ProfileChoice expected;
    };
    // An index of -1 stands for none. A row is refused when the other mode already holds it: row 1
    // in primary mode with secondary 1 is AlreadySelected, whereas row 0 in primary mode with
    // primary 0 is accepted.
    const Choice choices[] = {
        {-1, kProfileModePrimary, -1, -1, ProfileChoice::NoRow},
        {1, kProfileModePrimary, 0, 1, ProfileChoice::AlreadySelected},
        {0, kProfileModeSecondary, 0, 1, ProfileChoice::AlreadySelected},
        {0, kProfileModePrimary, 0, 1, ProfileChoice::Accept},  // choosing the same primary again
        {1, kProfileModeSecondary, 0, 1, ProfileChoice::Accept},
        {2, kProfileModePrimary, -1, -1, ProfileChoice::Accept},
    };
    for (const Choice& c : choices)
        EXPECT_EQ(CheckProfileChoice(c.row, c.mode, c.primary, c.secondary), c.expected) << c.row << " " << c.mode;

    OnvifProfileItem item{QStringLiteral("t"), QStringLiteral("H265"), 2560, 1440, QString(), 0};
    // Width and height are joined to one text, an absent audio codec stays an empty cell, and a
    // rate of 0 is written out as "0".
    EXPECT_EQ(ProfileRowTexts(item), (std::array<QString, 5>{"t", "H265", "2560 x 1440", "", "0"}));
}

TEST_F(ProfileDialog, ListsTheProfilesAndReturnsTheChosenOne)
{
    OnvifTestDevice device;
    // The start values are the opposite of what is expected later, so the checks fail if the
    // handler never ran.
    bool busyAtFirst = false, selectEnabledAtFirst = true;
    Qt::CursorShape cursorAtFirst = Qt::ArrowCursor;
    QStringList headers, buttons;
    QString title;
    std::vector<QStringList> rows;
    bool selectEnabledAfter = false;
    // Reads the dialog before the camera's answer is waited for, then calls the Loaded wrapper
    // directly with the same dialog. One queued handler thus sees both the busy and the filled
    // state.
    Prompts().QueueDialog([&](QDialog& d) {
        auto& dlg = static_cast<COnvifGetProfileDlg&>(d);
        busyAtFirst = dlg.IsBusy();
        selectEnabledAtFirst = Item<QPushButton>(&d, IDOK)->isEnabled();
        cursorAtFirst = d.cursor().shape();
        return Loaded([&](COnvifGetProfileDlg& loaded) {
            QTreeWidget* list = ProfileList(&loaded);
            for (int c = 0; c < list->columnCount(); ++c)
                headers << list->headerItem()->text(c);
            buttons << Item<QPushButton>(&loaded, IDOK)->text() << Item<QPushButton>(&loaded, IDCANCEL)->text();
            title = loaded.windowTitle();
            for (int r = 0; r < list->topLevelItemCount(); ++r)
                rows.push_back(RowTexts(list, r));
            selectEnabledAfter = Item<QPushButton>(&loaded, IDOK)->isEnabled();
            OnvifGetProfileDlgSelectRow(list, 1);
            Item<QPushButton>(&loaded, IDOK)->click();
            // The click has already ended the dialog, so its own result is handed on as the
            // outcome of DoModal.
            return loaded.result();
        })(d);
    });
    COnvifGetProfileDlg dlg(device.Address(), kLogin, kPassword);
    dlg.SetMode(kProfileModePrimary);
    ASSERT_EQ(dlg.DoModal(), IDOK);

    EXPECT_TRUE(busyAtFirst);
    EXPECT_FALSE(selectEnabledAtFirst);
    EXPECT_EQ(cursorAtFirst, Qt::WaitCursor);
    EXPECT_TRUE(selectEnabledAfter);
    EXPECT_EQ(title, QStringLiteral("Get profiles"));
    EXPECT_EQ(headers, (QStringList{"Profile", "Video", "Resolution", "Audio", "Samplerate"}));
    EXPECT_EQ(buttons, (QStringList{"Select", "Close"}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (QStringList{"main", "H264", "1920 x 1080", "G711", "8"}));
    EXPECT_EQ(rows[1], (QStringList{"sub", "H264", "640 x 360", "", "0"}));
    // The quote, ampersand and angle bracket must arrive as the plain characters they stand for,
    // not as escaped markup.
    EXPECT_EQ(rows[2], (QStringList{"tok<&\"3", "JPEG", "352 x 288", "AAC", "16"}));

    EXPECT_EQ(dlg.GetSelectedIndex(), 1);
    EXPECT_EQ(dlg.GetSelectedToken(), QStringLiteral("sub"));
    // The chosen row "sub" has an empty audio cell, hence 0. A profile with audio gives 1, as the
    // refusal test shows for row 0.
    EXPECT_EQ(dlg.GetAudio(), 0);
    EXPECT_EQ(dlg.GetContinue(), 0);
    EXPECT_EQ(dlg.GetManufacturer(), QStringLiteral("Halden Optics"));
    EXPECT_EQ(dlg.GetModel(), QStringLiteral("ND-2040"));
    EXPECT_EQ(dlg.GetFirmware(), QStringLiteral("2.4.1"));
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(ProfileDialog, PreselectsTheCurrentChoiceOfItsMode)
{
    OnvifTestDevice device;
    struct Case {
        int mode, primary, secondary, selected;
    };
    // The index of the dialog's own mode picks the row: primary mode with 2 and 0 selects row 2,
    // secondary mode with 0 and 1 selects row 1. An index of -1 selects nothing even if the other
    // mode has one, and neither does 7, which lies beyond the three profiles.
    const Case cases[] = {
        {kProfileModePrimary, 2, 0, 2},
        {kProfileModeSecondary, 0, 1, 1},
        {kProfileModePrimary, -1, 1, -1},
        {kProfileModeSecondary, 0, -1, -1},
        {kProfileModePrimary, 7, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.primary << " " << c.secondary);
        // A value no row lookup can give, so a handler that did not run is not mistaken for an
        // empty selection of -1.
        int selected = -2;
        Prompts().QueueDialog(Loaded([&](COnvifGetProfileDlg& d) {
            selected = SelectedRow(ProfileList(&d));
            Item<QPushButton>(&d, IDCANCEL)->click();
            return d.result();
        }));
        COnvifGetProfileDlg dlg(device.Address(), kLogin, kPassword);
        dlg.SetMode(c.mode);
        dlg.SetPrimaryIndex(c.primary);
        dlg.SetSecondaryIndex(c.secondary);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(selected, c.selected);
        // Closing the dialog reports no choice, even where a row had been preselected.
        EXPECT_EQ(dlg.GetSelectedIndex(), -1);
    }
}

TEST_F(ProfileDialog, RefusesTheOtherModesProfileAndAnEmptySelection)
{
    OnvifTestDevice device;
    struct Case {
        int mode, primary, secondary, refusedRow, acceptedRow, audio;
    };
    // Row 1 is the secondary profile in the first case and row 2 the primary one in the second, so
    // those are refused; the accepted rows 0 and 1 are free.
    for (const Case& c : {Case{kProfileModePrimary, -1, 1, 1, 0, 1}, Case{kProfileModeSecondary, 2, -1, 2, 1, 0}}) {
        SCOPED_TRACE(c.mode);
        // The fixture's prompt service serves both passes, so the messages of the first have to go
        // before the second list is compared.
        Prompts().Clear();
        int resultWhileRefused = -1;
        bool stillLoaded = false;
        Prompts().QueueDialog(Loaded([&](COnvifGetProfileDlg& d) {
            QTreeWidget* list = ProfileList(&d);
            list->clearSelection();
            Item<QPushButton>(&d, IDOK)->click();  // nothing selected
            OnvifGetProfileDlgSelectRow(list, c.refusedRow);
            Item<QPushButton>(&d, IDOK)->click();
            // Expected to be 0, the result of a dialog that has not been ended: both refusals must
            // leave it open.
            resultWhileRefused = d.result();
            stillLoaded = list->topLevelItemCount() == 3;
            // A double click chooses as Select does.
            OnvifGetProfileDlgSelectRow(list, c.acceptedRow);
            // The signal is emitted directly, which spares the test from working out a mouse
            // position for the row.
            emit list->itemDoubleClicked(list->topLevelItem(c.acceptedRow), 0);
            return d.result();
        }));
        COnvifGetProfileDlg dlg(device.Address(), kLogin, kPassword);
        dlg.SetMode(c.mode);
        dlg.SetPrimaryIndex(c.primary);
        dlg.SetSecondaryIndex(c.secondary);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(resultWhileRefused, 0);
        EXPECT_TRUE(stillLoaded);
        // The exact list also shows that the accepted double click raised no message of its own.
        EXPECT_EQ(MessageTexts(),
                  (std::vector<QString>{"Please select a profile.", "This profile is Already selected."}));
        for (const auto& m : Prompts().Messages())
            EXPECT_EQ(m.caption, QStringLiteral("Wardwell"));
        EXPECT_EQ(dlg.GetSelectedIndex(), c.acceptedRow);
        EXPECT_EQ(dlg.GetAudio(), c.audio);
    }
}

// When no profile can be offered the dialog ends by itself with IDOK. A caller therefore cannot
// take IDOK for a choice: the selected index is still -1, and the continue flag tells whether the
// operator wants to go on.
TEST_F(ProfileDialog, ACameraThatCannotBeAskedEndsWithOkAndMaybeTheContinueAnswer)
{
    const QString authText = QStringLiteral("Connection to the camera failed.\n ID or password incorrect.");
    const QString question = QStringLiteral(
        "Connection to the camera failed.\n Camera unreachable.\n\r Continue addition of this camera?");
    struct Case {
        const char* what;
        unsigned faults;
        bool closedPort;
        QString password;
        int answer;
        QString message;
        unsigned type;
        int continueFlag;
        bool info;
    };
    const unsigned info = platform::MB_OK | platform::MB_ICONINFORMATION;
    const unsigned yesNo = platform::MB_YESNO | platform::MB_ICONQUESTION;
    // Rejected credentials give a plain notice and a continue flag of 0. An unreachable camera,
    // malformed answers and an empty profile list give the yes/no question instead, where IDYES
    // sets the flag to 1 and IDNO leaves it at 0.
    const Case cases[] = {
        {"wrong password", 0, false, QStringLiteral("nope"), IDOK, authText, info, 0, false},
        {"HTTP 401", tools::kFaultOnly401, false, kPassword, IDOK, authText, info, 0, false},
        {"unreachable, go on", 0, true, kPassword, IDYES, question, yesNo, 1, false},
        {"unreachable, stop", 0, true, kPassword, IDNO, question, yesNo, 0, false},
        {"malformed answers", tools::kFaultMalformed, false, kPassword, IDYES, question, yesNo, 1, false},
        {"no profiles", tools::kFaultNoProfiles, false, kPassword, IDNO, question, yesNo, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OnvifTestDevice device;
        device->SetFaults(c.faults);
        QString address = device.Address();
        // The device keeps running here but is not the one addressed; the dialog is pointed at a
        // port where nobody listens.
        if (c.closedPort)
            address = QStringLiteral("http://127.0.0.1:%1/onvif/device_service").arg(testsupport::ClosedLoopbackPort());
        Prompts().Clear();
        // Has to be queued before DoModal, because the message comes up while that call runs.
        Prompts().QueueAnswer(c.answer);
        // Presses no button: it waits for the fetch to end and passes on the result the dialog has
        // set itself.
        Prompts().QueueDialog(Loaded([](COnvifGetProfileDlg& d) { return d.result(); }));
        COnvifGetProfileDlg dlg(address, kLogin, c.password);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.GetSelectedIndex(), -1);
        EXPECT_EQ(dlg.GetContinue(), c.continueFlag);
        ASSERT_EQ(Prompts().Messages().size(), 1u);
        EXPECT_EQ(Prompts().Messages()[0].text, c.message);
        EXPECT_EQ(Prompts().Messages()[0].caption, QStringLiteral("Wardwell"));
        EXPECT_EQ(Prompts().Messages()[0].type, c.type);
        // The information is returned whenever it was obtained.
        EXPECT_EQ(dlg.GetManufacturer(), c.info ? QStringLiteral("Halden Optics") : QString());
    }
}

TEST_F(ProfileDialog, CloseWhileASilentCameraIsAskedReturnsAtOnce)
{
    OnvifTestDevice device;
    device->SetFault(tools::kFaultSilent, true);
    QElapsedTimer timer;
    {
        bool busy = false;
        // Not wrapped in Loaded, since that would wait for an answer which does not come. The
        // dialog is closed while it is still busy.
        Prompts().QueueDialog([&](QDialog& d) {
            busy = static_cast<COnvifGetProfileDlg&>(d).IsBusy();
            Item<QPushButton>(&d, IDCANCEL)->click();
            return d.result();
        });
        COnvifGetProfileDlg dlg(device.Address(), kLogin, kPassword);
        timer.start();
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        // The camera never answers: its call ends only at the library's own
        // bound, and it still runs when the dialog has returned.
        EXPECT_FALSE(WaitForOnvifCalls(0)) << "the close waited for the silent camera ("
                                           << timer.elapsed() << " ms)";
        EXPECT_TRUE(busy);
    }
    // The dialog is gone; the worker ends within the library's bound and its
    // late answer goes nowhere.
    EXPECT_TRUE(WaitForOnvifCalls(30000));
    // Delivers whatever the finished worker may have queued, so that a late answer would show its
    // message before the next check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Prompts().Messages().empty());
    device->Stop();
}

TEST_F(ProfileDialog, AMissingLibraryIsReportedAndNothingIsShown)
{
    // The folder exists but holds no library, so the failure comes from the missing file and not
    // from a missing folder.
    const QString empty = testsupport::TestRoot() + QStringLiteral("/profile-no-library");
    QDir().mkpath(empty);
    const int runs = Prompts().DialogsRun();
    COnvifGetProfileDlg dlg(QStringLiteral("http://127.0.0.1/onvif/device_service"), kLogin, kPassword);
    dlg.SetLibraryFolder(empty);
    // Neither IDOK nor IDCANCEL: 0 tells the caller that the dialog did not run. The unchanged
    // count of dialogs confirms it.
    EXPECT_EQ(dlg.DoModal(), 0);
    EXPECT_EQ(Prompts().DialogsRun(), runs);
    ASSERT_EQ(Prompts().Messages().size(), 1u);
    // The number at the end is the loader's error, here ENOENT, which is 2.
    EXPECT_EQ(Prompts().Messages()[0].text, QStringLiteral("Strand10.dll is not found. 2"));
    EXPECT_EQ(Prompts().Messages()[0].caption, QStringLiteral("Wardwell. Warning!"));
}

TEST_F(ProfileDialog, TextsComeFromTheLanguageFile)
{
    CLanguage* language = CreateLanguage();
    // Gives just some of the texts. The others, such as the "Video" header checked below, must
    // fall back to their built-in wording.
    ASSERT_TRUE(language->InitXML(
        u"<l><PROFILE_DLG><dlg_caption>Profile holen</dlg_caption><txt_onvif_token>Profil</txt_onvif_token>"
        u"<btn_close>Schliessen</btn_close><msg_cap>Kamera</msg_cap>"
        u"<msg_select_profile>Bitte ein Profil waehlen.</msg_select_profile></PROFILE_DLG></l>"));
    OnvifTestDevice device;
    QString title, header0, header1, close;
    Prompts().QueueDialog(Loaded([&](COnvifGetProfileDlg& d) {
        title = d.windowTitle();
        header0 = ProfileList(&d)->headerItem()->text(0);
        header1 = ProfileList(&d)->headerItem()->text(1);
        close = Item<QPushButton>(&d, IDCANCEL)->text();
        // Select without a selected row brings up the translated message and leaves the dialog
        // open, so Close can end it next.
        Item<QPushButton>(&d, IDOK)->click();
        Item<QPushButton>(&d, IDCANCEL)->click();
        return d.result();
    }));
    COnvifGetProfileDlg dlg(device.Address(), kLogin, kPassword);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The language is shared state, so it is removed before the ASSERT below could leave the test
    // early.
    DestroyLanguage();
    EXPECT_EQ(title, QStringLiteral("Profile holen"));
    EXPECT_EQ(header0, QStringLiteral("Profil"));
    EXPECT_EQ(header1, QStringLiteral("Video"));
    EXPECT_EQ(close, QStringLiteral("Schliessen"));
    ASSERT_EQ(Prompts().Messages().size(), 1u);
    EXPECT_EQ(Prompts().Messages()[0].text, QStringLiteral("Bitte ein Profil waehlen."));
    EXPECT_EQ(Prompts().Messages()[0].caption, QStringLiteral("Kamera"));
}

}  // namespace
