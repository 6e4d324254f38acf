// The setup dialog as the program runs it against the recorder simulator on
// 127.0.0.1: a servers configuration or a holidays edit the recorder never
// takes leaves the pages changed, and what the recorder did not give is
// neither shown nor sent back as its own (network values, destinations,
// holidays, cameras).

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTreeWidget>
#include <optional>
#include <thread>

#include "BusyWindowCanceller.h"
#include "RecorderFrame.h"
#include "app/MainFrame.h"
#include "registration/CameraRegistration.h"
#include "setup/EtcPage.h"
#include "setup/GeneralSettingsDlg.h"
#include "setup/NetworkSetup.h"
#include "setup/RecorgSetup.h"
#include "setup/SearchPlaybackDlg.h"
#include "setup/SetupDlg.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"
#include "view/NvrAppView.h"
#include "view/ServersConfigXml.h"
#include "view/SetupPageMask.h"

using namespace std::chrono_literals;
using testsupport::WaitUntil;

namespace {

constexpr int kCamerasCommandBit = 2;
constexpr int kRecordingCommandBit = 4;
constexpr int kNetworkCommandBit = 16;

const QString kHall = QStringLiteral(
    "<mpeg_ts_receiver_list><ts_receiver id=\"11\"><name>Hall</name><address>239.0.0.1</address>"
    "<port>5000</port></ts_receiver></mpeg_ts_receiver_list>");

// The recorder's holidays at the connection, and after another client added
// Christmas Eve.
const QString kNewYear = QStringLiteral(
    "<holidays><day><date>2026.01.01</date><description>New year</description></day></holidays>");
const QString kWithChristmasEve = QStringLiteral(
    "<holidays><day><date>2026.01.01</date><description>New year</description></day>"
    "<day><date>2026.12.24</date><description>Christmas Eve</description></day></holidays>");

class RemoteSetupWiringTest : public apptest::RecorderFrameTest {
protected:
    void BeforeConnect() override
    {
        // A recorder that gives no network values, and its destinations.
        WriteReply(2627, QStringLiteral("not a document"));
        WriteReply(2668, kHall);
    }
    CSetupDlg* Dialog() const { return dynamic_cast<CSetupDlg*>(view->SetupDialog()); }
    QStringList FailuresShown()
    {
        QStringList texts;
        for (const auto& shown : Prompts().Messages())
            if (shown.text.startsWith(QStringLiteral("Failed settings.")))
                texts << shown.text;
        return texts;
    }
};

}  // namespace

TEST_F(RemoteSetupWiringTest, AServersConfigurationTheRecorderRefusedLeavesThePageChanged)
{
    bool ran = false;
    Prompts().QueueDialog([&](QDialog& d) {
        ran = true;
        CSetupDlg* dialog = Dialog();
        EXPECT_EQ(&d, dialog);
        d.show();
        EXPECT_TRUE(dialog->ShowGroup(setuppages::kRecording));
        auto* tabs = apptest::Item<QTabBar>(&d, CSetupDlg::IDC_TABS);
        auto* apply = apptest::Item<QPushButton>(&d, CSetupDlg::IDC_APPLY);
        EXPECT_TRUE(tabs && apply && tabs->count() == 2);
        if (!tabs || !apply || tabs->count() < 2)
            return CSetupDlg::kResultCancel;
        tabs->setCurrentIndex(1);
        PropertyPage& record = dialog->Pages().recordSetup->Page();
        EXPECT_TRUE(record.Window() && record.Window()->isVisible());
        if (!record.Window())
            return CSetupDlg::kResultCancel;
        apptest::Item<QCheckBox>(record.Window(), CRecorgSetup::IDC_SEND_MODIFIED_ONLY)->click();
        EXPECT_TRUE(apply->isEnabled());

        // The recorder refuses every send of the servers configuration. The
        // apply waits a moment for the recorder to take it: the refusal may
        // be told, and the page changed again, as the apply ends or just
        // after.
        sim->SetReplyStatus(2609, 1);
        const qsizetype sent = Sent(2609).size();
        apply->click();
        EXPECT_TRUE(WaitUntil([&] { return !FailuresShown().isEmpty(); }, 10s));
        // What did not reach which recorder, not just a code.
        EXPECT_EQ(FailuresShown(), QStringList{QStringLiteral("Failed settings. The settings \"NVR setup (Record)\" were "
                                                              "not sent to the NVR 127.0.0.1:%1. (2609)")
                                                   .arg(sim->Port())});
        EXPECT_GT(Sent(2609).size(), sent);
        // The edit can be sent again.
        EXPECT_TRUE(record.IsModified());
        EXPECT_TRUE(dialog->IsSlotMarked(setupdlg::Slot::RecordSetup));
        EXPECT_TRUE(apply->isEnabled());

        // Now it is taken.
        sim->SetReplyStatus(2609, 0);
        Prompts().Clear();
        const qsizetype before = Sent(2609).size();
        apply->click();
        EXPECT_TRUE(WaitUntil([&] { return Sent(2609).size() > before; }, 10s));
        EXPECT_FALSE(record.IsModified());
        EXPECT_FALSE(apply->isEnabled());
        d.reject();
        return CSetupDlg::kResultCancel;
    });
    view->ShowSetupPages(setuppages::kRemoteSetupMask, kRecordingCommandBit);
    EXPECT_TRUE(ran);
    QCoreApplication::processEvents();
    EXPECT_TRUE(FailuresShown().isEmpty());
}

TEST_F(RemoteSetupWiringTest, WhatTheRecorderDidNotGiveIsNeitherShownNorGivenBack)
{
    // Each run checks the network page as the view prepared it.
    auto run = [&](bool destinationsRead) {
        bool ran = false;
        Prompts().QueueDialog([&](QDialog& d) {
            ran = true;
            EXPECT_TRUE(Dialog()->ShowGroup(setuppages::kNetwork));
            auto* page = dynamic_cast<CNetworkSetup*>(Dialog()->Pages().network.get());
            EXPECT_TRUE(page && page->Window());
            if (!page || !page->Window())
                return CSetupDlg::kResultCancel;
            QWidget* w = page->Window();
            EXPECT_EQ(page->GetRemoteMode(), 1);
            // No network values of the recorder: none shown, and it says so.
            EXPECT_FALSE(page->AreRecorderValuesRead());
            EXPECT_TRUE(apptest::Item<QLineEdit>(w, CNetworkSetup::kLocalIp)->text().isEmpty());
            EXPECT_TRUE(apptest::Item<QLineEdit>(w, CNetworkSetup::kPortControl)->text().isEmpty());
            const QWidget* notice = w->findChild<QWidget*>(QString::fromLatin1(CNetworkSetup::kNetworkNotRead));
            EXPECT_TRUE(notice && !notice->isHidden());
            // The destinations as read, or nothing at all.
            EXPECT_EQ(page->AreDestinationsRead(), destinationsRead);
            EXPECT_EQ(apptest::Item<QPushButton>(w, CNetworkSetup::kConfigureMpegTs)->isEnabled(), destinationsRead);
            QString config;
            EXPECT_EQ(view->BuildServersConfigXML(&config, serversconfig::kMaskNetwork, 0), 0);
            EXPECT_EQ(config.contains(QStringLiteral("<name>Hall</name>")), destinationsRead) << config.toStdString();
            // An apply that entered nothing sends no network document.
            EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
            d.reject();
            return CSetupDlg::kResultCancel;
        });
        view->ShowSetupPages(setuppages::kRemoteSetupMask, kNetworkCommandBit);
        EXPECT_TRUE(ran);
    };
    run(true);
    sim->SetReplyStatus(2668, 1);
    run(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Sent(2628).isEmpty());
}

TEST_F(RemoteSetupWiringTest, TheHolidaysGoBackOnlyAsEditedOverTheOnesReadWhenTheDialogOpened)
{
    // The holidays as the view read them when it connected; another client
    // has added a day since.
    ASSERT_EQ(view->FillHolidaysByXML(kNewYear), S_OK);
    WriteReply(2645, kWithChristmasEve);

    enum class Edit { OtherSetting, AddDay, PlaybackOption };
    struct Case {
        const char* name;
        int holidaysStatus;  // the recorder's status for 2645 (0: answered)
        Edit edit;
        bool sent;           // a holidays document reaches the recorder
    };
    const Case cases[] = {
        {"another general setting changed", 0, Edit::OtherSetting, false},
        {"a day added", 0, Edit::AddDay, true},
        {"holidays not read, a day tried", 1, Edit::AddDay, false},
        {"playback page applied", 0, Edit::PlaybackOption, false},
    };
    for (const Case& c : cases) {
        sim->SetReplyStatus(2645, c.holidaysStatus);
        const qsizetype before = Sent(2646).size();
        bool ran = false;
        Prompts().QueueDialog([&](QDialog& d) {
            ran = true;
            d.show();
            CSetupDlg* dialog = Dialog();
            auto* apply = apptest::Item<QPushButton>(&d, CSetupDlg::IDC_APPLY);
            if (c.edit == Edit::PlaybackOption) {
                EXPECT_TRUE(dialog->ShowGroup(setuppages::kSearchPlayback)) << c.name;
                QWidget* w = dialog->Pages().searchPlayback->Page().Window();
                EXPECT_TRUE(w) << c.name;
                if (w)
                    apptest::Item<QCheckBox>(w, CSearchPlaybackDlg::IDC_KEYFRAMES_ONLY)->click();
            } else {
                EXPECT_TRUE(dialog->ShowGroup(setuppages::kGeneral)) << c.name;
                QWidget* w = dialog->Pages().general->Page().Window();
                EXPECT_TRUE(w) << c.name;
                if (!w)
                    return CSetupDlg::kResultCancel;
                auto* group = apptest::Item<QGroupBox>(w, CGeneralSettingsDlg::IDC_GROUP_HOLIDAYS);
                // Holidays that were not read cannot be edited, and the group says so.
                EXPECT_EQ(group->isEnabled(), c.holidaysStatus == 0) << c.name;
                EXPECT_EQ(group->title().contains(QStringLiteral("not read")), c.holidaysStatus != 0) << c.name;
                if (c.edit == Edit::AddDay) {
                    apptest::Item<QCalendarWidget>(w, CGeneralSettingsDlg::IDC_CALENDAR)
                        ->setSelectedDate(QDate(2027, 3, 12));
                    apptest::Item<QPushButton>(w, CGeneralSettingsDlg::IDC_ADD)->click();
                }
                // Another setting of the page changes, so that it applies in every case.
                auto* period = apptest::Item<QSpinBox>(w, CGeneralSettingsDlg::IDC_PERIOD);
                period->setValue(period->value() == 5 ? 6 : 5);
                EXPECT_TRUE(apply->isEnabled()) << c.name;
            }
            apply->click();
            if (c.sent) {
                EXPECT_TRUE(WaitUntil([&] { return Sent(2646).size() > before; }, 10s)) << c.name;
            }
            d.reject();
            return CSetupDlg::kResultCancel;
        });
        view->ShowSetupPages(setuppages::kManagerSetupMask, 0);
        EXPECT_TRUE(ran) << c.name;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(200ms);
        const QStringList sent = Sent(2646).mid(before);
        if (!c.sent) {
            EXPECT_TRUE(sent.isEmpty()) << c.name << ": " << sent.join(QChar(u'\n')).toStdString();
            continue;
        }
        ASSERT_EQ(sent.size(), 1) << c.name;
        // The day another client added stays, with the one the operator added.
        for (const char* day : {"2026.01.01", "2026.12.24", "2027.03.12"})
            EXPECT_TRUE(sent.front().contains(QLatin1String(day))) << c.name << ": " << day;
    }
    sim->SetReplyStatus(2645, 0);
}

TEST_F(RemoteSetupWiringTest, AHolidaysEditTheRecorderRefusedStaysPendingAndTheNextApplySendsIt)
{
    WriteReply(2645, kNewYear);
    const QString day = QStringLiteral("2027.03.12");
    bool ran = false;
    Prompts().QueueDialog([&](QDialog& d) {
        ran = true;
        d.show();
        CSetupDlg* dialog = Dialog();
        auto* apply = apptest::Item<QPushButton>(&d, CSetupDlg::IDC_APPLY);
        auto* ok = apptest::Item<QPushButton>(&d, platform::IDOK);
        EXPECT_TRUE(dialog->ShowGroup(setuppages::kGeneral));
        PropertyPage& general = dialog->Pages().general->Page();
        QWidget* w = general.Window();
        EXPECT_TRUE(w && apply && ok);
        if (!w || !apply || !ok)
            return CSetupDlg::kResultCancel;
        auto listed = [w] {
            QStringList dates;
            auto* list = apptest::Item<QTreeWidget>(w, CGeneralSettingsDlg::IDC_HOLIDAYS);
            for (int i = 0; list && i < list->topLevelItemCount(); ++i)
                dates << list->topLevelItem(i)->text(0);
            return dates;
        };
        apptest::Item<QCalendarWidget>(w, CGeneralSettingsDlg::IDC_CALENDAR)->setSelectedDate(QDate(2027, 3, 12));
        apptest::Item<QPushButton>(w, CGeneralSettingsDlg::IDC_ADD)->click();

        // The recorder refuses the holidays: OK says so and the dialog stays
        // open with the day pending.
        sim->SetReplyStatus(2646, 1);
        const qsizetype before = Sent(2646).size();
        ok->click();
        EXPECT_TRUE(WaitUntil([&] { return Sent(2646).size() > before; }, 10s));
        // told why, naming the settings
        const QStringList failures = FailuresShown();
        EXPECT_EQ(failures.size(), 1);
        EXPECT_TRUE(!failures.isEmpty() &&
                    failures.front().startsWith(QStringLiteral(
                        "Failed settings.\n\nThe NVR did not confirm the settings \"Holidays\"")))
            << failures.join(u'|').toStdString();
        EXPECT_TRUE(d.isVisible()) << "the dialog closed over a refused edit";
        if (!d.isVisible())
            return d.result();
        EXPECT_TRUE(listed().contains(day));
        EXPECT_TRUE(general.IsModified());
        EXPECT_TRUE(dialog->IsSlotMarked(setupdlg::Slot::General));
        EXPECT_TRUE(apply->isEnabled());

        // Taken now: another setting changed, Apply sends the day with it.
        sim->SetReplyStatus(2646, 0);
        Prompts().Clear();
        auto* period = apptest::Item<QSpinBox>(w, CGeneralSettingsDlg::IDC_PERIOD);
        period->setValue(period->value() == 5 ? 6 : 5);
        const qsizetype refused = Sent(2646).size();
        apply->click();
        EXPECT_TRUE(WaitUntil([&] { return Sent(2646).size() > refused; }, 10s));
        const QStringList sent = Sent(2646).mid(refused);
        EXPECT_EQ(sent.size(), 1);
        for (const char* date : {"2026.01.01", "2027.03.12"})
            EXPECT_TRUE(sent.value(0).contains(QLatin1String(date))) << date;
        EXPECT_TRUE(FailuresShown().isEmpty());
        EXPECT_FALSE(general.IsModified());
        EXPECT_FALSE(apply->isEnabled());

        // Applied once: a later apply without a new edit sends no holidays.
        period->setValue(period->value() == 5 ? 6 : 5);
        apply->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(Sent(2646).size(), refused + 1);
        d.reject();
        return CSetupDlg::kResultCancel;
    });
    view->ShowSetupPages(setuppages::kManagerSetupMask, 0);
    EXPECT_TRUE(ran);
    sim->SetReplyStatus(2646, 0);
}

TEST_F(RemoteSetupWiringTest, TheCamerasPageSaysWhenTheRecorderDidNotAnswerAsTheDialogOpened)
{
    // A left request ends soon after (the view's stop joins it).
    CNvrAppView::ConnectionTimings timings;
    timings.requestTimeoutS = 3;
    view->SetConnectionTimings(timings);
    struct Case {
        const char* name;
        bool answering;  // false: silent until the operator stops the wait
        bool noticeShown;
    };
    const Case cases[] = {{"answered", true, false}, {"wait stopped", false, true}};
    for (const Case& c : cases) {
        sim->SetAnswering(c.answering);
        // Over a silent recorder the operator leaves every busy window that
        // shows; over an answering one a slow answer may show one too, and he
        // waits it out.
        std::optional<viewtest::BusyWindowCanceller> operatorHand;
        if (!c.answering)
            operatorHand.emplace();
        bool ran = false;
        Prompts().QueueDialog([&](QDialog& d) {
            ran = true;
            d.show();
            EXPECT_TRUE(Dialog()->ShowGroup(setuppages::kCameras)) << c.name;
            auto* page = dynamic_cast<CCameraRegistration*>(Dialog()->Pages().cameras.get());
            EXPECT_TRUE(page && page->Window()) << c.name;
            if (!page || !page->Window())
                return CSetupDlg::kResultCancel;
            EXPECT_EQ(page->AreRecorderValuesRead(), !c.noticeShown) << c.name;
            const auto* notice =
                page->Window()->findChild<QLabel*>(QString::fromLatin1(CCameraRegistration::kCamerasNotRead));
            EXPECT_TRUE(notice) << c.name;
            if (notice) {
                EXPECT_EQ(notice->isVisibleTo(page->Window()), c.noticeShown) << c.name;
            }
            d.reject();
            return CSetupDlg::kResultCancel;
        });
        view->ShowSetupPages(setuppages::kRemoteSetupMask, kCamerasCommandBit);
        EXPECT_TRUE(ran) << c.name;
        if (operatorHand) {
            operatorHand->Stop();
            // One stopped wait ends the dialog's other reads of the recorder.
            EXPECT_EQ(operatorHand->Cancels(), 1) << c.name;
        }
    }
    // Requests still waiting on the silent session end with it.
    sim->SetAnswering(true);
    sim->Drop(0);
}

// The display options and the e-mail settings edited in one run of manager
// setup and applied together: each page hands the view only what it changed,
// so neither undoes the other.
TEST_F(RemoteSetupWiringTest, TwoPagesOfTheClientSettingsKeepEachOthersChanges)
{
    const CClientSettings before = view->State().SettingsCopy();
    bool ran = false;
    Prompts().QueueDialog([&](QDialog& d) {
        ran = true;
        d.show();
        CSetupDlg* dialog = Dialog();
        EXPECT_TRUE(dialog->ShowGroup(setuppages::kDisplay));
        PropertyPage* etc = dialog->SlotPage(setupdlg::Slot::DisplayOptions);
        EXPECT_TRUE(etc && etc->Window());
        if (!etc || !etc->Window())
            return CSetupDlg::kResultCancel;
        apptest::Item<QCheckBox>(etc->Window(), CEtcPage::IDC_DECODE_VISIBLE)->click();
        EXPECT_TRUE(dialog->ShowGroup(setuppages::kNetwork));
        QWidget* network = dialog->Pages().network->Page().Window();
        EXPECT_TRUE(network);
        if (!network)
            return CSetupDlg::kResultCancel;
        apptest::Item<QLineEdit>(network, CNetworkSetup::kMailServer)->setText(QStringLiteral("mail.example"));
        EXPECT_TRUE(dialog->ApplyChanges());
        d.accept();
        return CSetupDlg::kResultOk;
    });
    view->ShowSetupPages(setuppages::kManagerSetupMask, 0);
    EXPECT_TRUE(ran);
    const CClientSettings after = view->State().SettingsCopy();
    EXPECT_EQ(after.m_bDecodeVisibleOnly, before.m_bDecodeVisibleOnly ? 0 : 1);
    EXPECT_EQ(after.m_bstrMailServer, QStringLiteral("mail.example"));
}

// The general page hands back only the fields it changed: a value the view
// took while the dialog was open (the time-difference notice's "do not show
// again") stays, and the page's time format goes in.
TEST_F(RemoteSetupWiringTest, TheGeneralPageHandsBackOnlyItsChanges)
{
    const CClientSettings before = view->State().SettingsCopy();
    bool ran = false;
    Prompts().QueueDialog([&](QDialog& d) {
        ran = true;
        d.show();
        CSetupDlg* dialog = Dialog();
        EXPECT_TRUE(dialog->ShowGroup(setuppages::kGeneral));
        PropertyPage* general = dialog->SlotPage(setupdlg::Slot::General);
        EXPECT_TRUE(general && general->Window());
        if (!general || !general->Window())
            return CSetupDlg::kResultCancel;
        apptest::Item<QAbstractButton>(general->Window(),
                                       before.m_nTimeFormat ? CGeneralSettingsDlg::IDC_12H : CGeneralSettingsDlg::IDC_24H)
            ->click();
        {
            std::lock_guard lock(view->State().settingsLock);
            view->State().settings.m_bNoDisplayTimeDiff = before.m_bNoDisplayTimeDiff ? 0 : 1;
        }
        EXPECT_TRUE(dialog->ApplyChanges());
        d.accept();
        return CSetupDlg::kResultOk;
    });
    view->ShowSetupPages(setuppages::kManagerSetupMask, 0);
    EXPECT_TRUE(ran);
    const CClientSettings after = view->State().SettingsCopy();
    EXPECT_EQ(after.m_nTimeFormat, before.m_nTimeFormat ? 0 : 1);
    EXPECT_EQ(after.m_bNoDisplayTimeDiff, before.m_bNoDisplayTimeDiff ? 0 : 1) << "what the view took meanwhile";
}
