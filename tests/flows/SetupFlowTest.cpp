// NVR remote setup: each page group opens with the recorder's values; an
// edit is applied and the recorder receives the command with the edited value
// and everything else as it was; a refused apply is shown and can be applied
// again; the recording page keeps send-only-modified as the view holds it.

#include <algorithm>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "FlowSupport.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "platform/controls/RavelLiveCtl.h"
#include "setup/DrivesListView.h"
#include "setup/GeneralSettingsDlg.h"
#include "setup/NetworkSetup.h"
#include "setup/RecorgSetup.h"
#include "setup/SetupDlg.h"
#include "setup/StorageSetup.h"
#include "setup/SystemSetup.h"
#include "support/LongKelmWaits.h"
#include "support/TestEnv.h"
#include "support/WheelTurns.h"
#include "view/NvrAppView.h"
#include "view/SetupPageMask.h"

namespace flows {
namespace {

using testsupport::WaitUntil;

// The toolbar buttons of the page groups.
constexpr int kCamerasGroup = 1648;
constexpr int kRecordGroup = 1649;
constexpr int kNetworkGroup = 1652;
constexpr int kSystemGroup = 1866;

void ShowGroup(CSetupDlg& setup, int button)
{
    auto* tool = Child<QToolButton>(&setup, button);
    ASSERT_NE(tool, nullptr) << button;
    ASSERT_TRUE(tool->isVisible()) << "the group " << button << " is offered";
    Click(tool);
}


QWidget* PageWindow(ISetupPage* page) { return page ? page->Page().Window() : nullptr; }


// The operator gets to the control: the page area scrolled to it, it is seen
// whole in the page area and on the screen's work area (OK, Cancel and
// Apply lie under the page area).
void Reach(CSetupDlg& setup, QWidget* control, const char* what)
{
    ASSERT_NE(control, nullptr) << what;
    EXPECT_TRUE(control->isVisible()) << what;
    auto* scroll = setup.findChild<QScrollArea*>(QStringLiteral("pages scroll"));
    ASSERT_NE(scroll, nullptr);
    if (scroll->isAncestorOf(control)) {
        scroll->ensureWidgetVisible(control, 0, 0);
        QCoreApplication::processEvents();
        const QRect inArea(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(inArea))
            << what << " at " << inArea.x() << "," << inArea.y() << " in a page area of "
            << scroll->viewport()->width() << " x " << scroll->viewport()->height();
    }
    const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
    EXPECT_TRUE(setup.screen()->availableGeometry().contains(onScreen)) << what << " is on the screen";
}

class SetupFlows : public FlowTest {
protected:
    // NVR remote setup; `operate` works in the dialog, then OK or Cancel.
    void RunRemoteSetup(const Program& program, const std::function<void(CSetupDlg&)>& operate, int button)
    {
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); }, operate, button))
            << "NVR remote setup opened the setup dialog";
    }
};

// A fixture of its own: not run again on the small screen.
class CameraFlagFlows : public SetupFlows {};
class WheelFlows : public SetupFlows {};

// The recorder says which cameras it connects (1, 1, 1 and 0 in the reply
// folder). With the GUI thread held for seconds as the connection starts (a
// modal window, a loaded machine), the connection changes none of them: the
// cameras page shows the recorder's flags and the next servers configuration
// carries them back.
TEST_F(CameraFlagFlows, TheRecordersConnectionFlagsSurviveAGuiThreadThatIsLate)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        const auto live = program.Live();
        ASSERT_TRUE(live);
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const StandInCall& call : CallsNamed(live.Get(), QStringLiteral("MakeAction")))
                    if (call.Int(1) == LiveAction::RecorderState && call.Int(2) == 3)
                        return true;
                return false;
            },
            kStartWait))
            << "the connection started";
        std::this_thread::sleep_for(std::chrono::seconds(3));
        ASSERT_TRUE(WaitConnected(program));
        RunRemoteSetup(
            program,
            [&](CSetupDlg& setup) {
                ShowGroup(setup, kCamerasGroup);
                auto* cameras = Child<QTreeWidget>(PageWindow(setup.Pages().cameras.get()), 1003);
                ASSERT_NE(cameras, nullptr);
                ASSERT_EQ(cameras->topLevelItemCount(), 4);
                QList<Qt::CheckState> boxes;
                for (int i = 0; i < 4; ++i)
                    boxes << cameras->topLevelItem(i)->checkState(0);
                EXPECT_EQ(boxes, (QList<Qt::CheckState>{Qt::Checked, Qt::Checked, Qt::Checked, Qt::Unchecked}));
                // The operator ticks the fourth camera and takes it back: the page has a change to apply.
                cameras->topLevelItem(3)->setCheckState(0, Qt::Checked);
                cameras->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
                const qsizetype sends = Recorder().Count(2609);
                Apply(setup);
                ASSERT_TRUE(Recorder().WaitForCommands(2609, sends + 1));
                const QString sent = Recorder().LastPayload(2609);
                QStringList flags;
                static const QRegularExpression flag(QStringLiteral("<connection_state>(\\d+)</connection_state>"));
                for (const QRegularExpressionMatch& match : flag.globalMatch(sent))
                    flags << match.captured(1);
                EXPECT_EQ(flags, (QStringList{"1", "1", "1", "0"})) << sent.toStdString();
            },
            platform::IDCANCEL);
    });
    EXPECT_EQ(code, 1);
}

// The operator turns the mouse wheel over the System page, nothing clicked:
// twenty notches down and up with the pointer over the page, then five down
// over the time zone. The page scrolls where it can, the time zone and the
// daylight saving stay the recorder's, Apply stays off, and OK sends the
// recorder no time settings.
TEST_F(WheelFlows, TheWheelOverTheSystemPageChangesNothingTheRecorderGets)
{
    WriteConnectedInstallation();
    qsizetype timeSends = -1;
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        RunRemoteSetup(
            program,
            [&](CSetupDlg& setup) {
                ShowGroup(setup, kSystemGroup);
                QWidget* system = PageWindow(setup.Pages().system.get());
                ASSERT_NE(system, nullptr);
                auto* zone = Child<QComboBox>(system, CSystemSetup::kTimeZone);
                auto* daylight = Child<QCheckBox>(system, CSystemSetup::kDaylight);
                auto* scroll = setup.findChild<QScrollArea*>(QStringLiteral("pages scroll"));
                auto* apply = Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY);
                ASSERT_TRUE(zone && daylight && scroll && apply);
                ASSERT_TRUE(WaitUntil(
                    [&] { return zone->currentText().contains(QStringLiteral("Amsterdam")) && !setup.IsLocked(); },
                    kStateWait))
                    << zone->currentText().toStdString();
                const QString zoneBefore = zone->currentText();
                const bool daylightBefore = daylight->isChecked();
                ASSERT_FALSE(apply->isEnabled());
                timeSends = Recorder().Count(2632);

                ASSERT_TRUE(testsupport::TurnWheel(*scroll->viewport(), -20));
                ASSERT_TRUE(testsupport::TurnWheel(*scroll->viewport(), 20));
                scroll->ensureWidgetVisible(zone);
                ASSERT_TRUE(testsupport::TurnWheel(*zone, -5));
                EXPECT_EQ(zone->currentText(), zoneBefore);
                EXPECT_EQ(daylight->isChecked(), daylightBefore);
                EXPECT_FALSE(zone->hasFocus()) << "the wheel gave the time zone the focus";
                EXPECT_FALSE(apply->isEnabled()) << "nothing to apply";
            },
            platform::IDOK);
    });
    EXPECT_EQ(code, 1);
    ASSERT_GE(timeSends, 0);
    EXPECT_EQ(Recorder().Count(2632), timeSends) << "OK sent time settings: " << Recorder().LastPayload(2632).toStdString();
}

TEST_F(SetupFlows, EachGroupShowsTheRecordersValuesAndAnEditReachesItAlone)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        // The frame's worker has read the recorder's disks.
        ASSERT_TRUE(Recorder().WaitForCommands(2642, 1));
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::lock_guard lock(program.View().State().storageLock);
                return program.View().State().storage.size() == 2;
            },
            kStateWait));

        RunRemoteSetup(
            program,
            [&](CSetupDlg& setup) {
                const SetupPageSet& pages = setup.Pages();
                Reach(setup, Child<QWidget>(&setup, platform::IDOK), "OK");
                Reach(setup, Child<QWidget>(&setup, platform::IDCANCEL), "Cancel");
                Reach(setup, Child<QWidget>(&setup, CSetupDlg::IDC_APPLY), "Apply");

                // Cameras: the recorder's four.
                ShowGroup(setup, kCamerasGroup);
                auto* cameras = Child<QTreeWidget>(PageWindow(pages.cameras.get()), 1003);
                ASSERT_NE(cameras, nullptr);
                QStringList listed;
                for (int i = 0; i < cameras->topLevelItemCount(); ++i)
                    listed << cameras->topLevelItem(i)->text(0) + QLatin1Char(' ') + cameras->topLevelItem(i)->text(1);
                for (const QString& name : kCameraNames)
                    EXPECT_TRUE(listed.join(QChar('\n')).contains(name)) << name.toStdString();

                // Record, storage: the recorder's two disks and its delete-old setting of 30 days.
                ShowGroup(setup, kRecordGroup);
                ShowTab(setup, 0);
                QWidget* storage = PageWindow(pages.storage.get());
                ASSERT_NE(storage, nullptr);
                auto* drives = Child<CDrivesListView>(storage, CDrivesListView::kId);
                ASSERT_NE(drives, nullptr);
                EXPECT_TRUE(WaitUntil([&] { return drives->count() == 2; }, kQuickWait)) << drives->count();
                auto* deleteOld = Child<QCheckBox>(storage, CStorageSetup::kDeleteOld);
                auto* days = Child<QLineEdit>(storage, CStorageSetup::kDays);
                ASSERT_TRUE(deleteOld && days);
                EXPECT_TRUE(deleteOld->isChecked()) << "the recorder deletes data older than its days";
                EXPECT_EQ(days->text(), QStringLiteral("30"));
                EXPECT_TRUE(days->isEnabled());
                if (!deleteOld->isChecked())
                    Click(deleteOld);  // the operator turns it on to go on
                // What happens on a full disk, and the days, however small the screen.
                Reach(setup, Child<QWidget>(storage, 1566), "On disk full");
                Reach(setup, Child<QWidget>(storage, CStorageSetup::kStop), "Stop");
                Reach(setup, Child<QWidget>(storage, CStorageSetup::kOverwrite), "Overwrite");
                Reach(setup, Child<QWidget>(storage, 1885), "Max recorded duration");
                Reach(setup, days, "the days");

                // An edit reaches the recorder with the disks as they were.
                const qsizetype storageSends = Recorder().Count(2643);
                Type(days, QStringLiteral("45"));
                Apply(setup);
                ASSERT_TRUE(Recorder().WaitForCommands(2643, storageSends + 1));
                QString sent = Recorder().LastPayload(2643);
                EXPECT_TRUE(sent.contains(QStringLiteral("<delete_old_files days=\"45\"/>"))) << sent.toStdString();
                for (const char* disk : {"<name>Disk 1</name>", "<name>Disk 2</name>", "<total_size>953869</total_size>",
                                         "<total_size>1907729</total_size>", "<is_recycle>1</is_recycle>"})
                    EXPECT_TRUE(sent.contains(QLatin1String(disk))) << disk << " in " << sent.toStdString();

                // Refused: the operator is told, the edit stays, and applies once the recorder takes it.
                ASSERT_TRUE(Recorder().Control("status 2643 5"));
                const std::size_t messages = Operator().Messages().size();
                Type(days, QStringLiteral("60"));
                Apply(setup);
                ASSERT_TRUE(Recorder().WaitForCommands(2643, storageSends + 2));
                ASSERT_TRUE(WaitUntil([&] { return Operator().Messages().size() > messages; }, kQuickWait))
                    << "the refusal was shown";
                EXPECT_TRUE(Operator().Messages().back().text.startsWith(
                    QStringLiteral("Failed settings.\n\nThe NVR did not confirm the settings")))
                    << Operator().Messages().back().text.toStdString();
                EXPECT_TRUE(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY)->isEnabled()) << "the edit waits";
                ASSERT_TRUE(Recorder().Control("status 2643 0"));
                Apply(setup);
                ASSERT_TRUE(Recorder().WaitForCommands(2643, storageSends + 3));
                sent = Recorder().LastPayload(2643);
                EXPECT_TRUE(sent.contains(QStringLiteral("<delete_old_files days=\"60\"/>"))) << sent.toStdString();
                EXPECT_EQ(Operator().Messages().size(), messages + 1) << "the second apply went through";

                // Record, recording: send-only-modified as the view holds it (on), turned off.
                ShowTab(setup, 1);
                QWidget* recording = PageWindow(pages.recordSetup.get());
                // The schedule's every row and the legend, however small the screen.
                Reach(setup, Child<QWidget>(recording, CRecorgSetup::IDC_FIRST_DAY_HEAD + 5), "Friday");
                Reach(setup, Child<QWidget>(recording, CRecorgSetup::IDC_FIRST_DAY_HEAD + 6), "Saturday");
                Reach(setup, Child<QWidget>(recording, CRecorgSetup::IDC_FIRST_DAY_HEAD + 7), "the holidays");
                Reach(setup, recording->findChild<QWidget*>(QStringLiteral("ScheduleStrip")), "the schedule");
                Reach(setup, Child<QWidget>(recording, CRecorgSetup::IDC_GROUP_LEGEND), "the legend");
                auto* onlyModified = Child<QCheckBox>(recording, CRecorgSetup::IDC_SEND_MODIFIED_ONLY);
                ASSERT_NE(onlyModified, nullptr);
                Reach(setup, onlyModified, "Send modified settings only");
                EXPECT_TRUE(onlyModified->isChecked());
                const qsizetype recordSends = Recorder().Count(2617);
                Click(onlyModified);
                Apply(setup);
                ASSERT_TRUE(Recorder().WaitForCommands(2617, recordSends + 1));
                EXPECT_EQ(Recorder().LastPayload(2617),
                          QStringLiteral("<send_only_modified><record_value>0</record_value></send_only_modified>"));

                // System: the recorder's version, time zone and time server.
                ShowGroup(setup, kSystemGroup);
                QWidget* system = PageWindow(pages.system.get());
                ASSERT_NE(system, nullptr);
                auto* version = Child<QLabel>(system, CSystemSetup::kVersion);
                auto* zone = Child<QComboBox>(system, CSystemSetup::kTimeZone);
                auto* server = Child<QLineEdit>(system, CSystemSetup::kNtpServer);
                ASSERT_TRUE(version && zone && server);
                EXPECT_TRUE(WaitUntil([&] { return version->text().contains(QStringLiteral("V2.000S-001")); }, kStateWait))
                    << version->text().toStdString();
                EXPECT_TRUE(WaitUntil([&] { return server->text() == QStringLiteral("pool.ntp.org"); }, kQuickWait))
                    << server->text().toStdString();
                EXPECT_TRUE(zone->currentText().contains(QStringLiteral("Amsterdam"))) << zone->currentText().toStdString();
                // Another time zone: the time server stays the recorder's.
                const qsizetype timeSends = Recorder().Count(2632);
                zone->setFocus();
                QTest::keyClick(zone, Qt::Key_Up);
                EXPECT_TRUE(zone->currentText().contains(QStringLiteral("London"))) << zone->currentText().toStdString();
                Apply(setup);
                ASSERT_TRUE(Recorder().WaitForCommands(2632, timeSends + 1));
                sent = Recorder().LastPayload(2632);
                for (const char* part :
                     {"<time_zone><GMT>+00:00</GMT><Region>Dublin, Edinburgh, Lisbon, London</Region></time_zone>",
                      "<DST>1</DST><NTP><sync>1</sync><server>pool.ntp.org</server></NTP>", "<tz_change>1</tz_change>"})
                    EXPECT_TRUE(sent.contains(QLatin1String(part))) << part << " in " << sent.toStdString();
                EXPECT_TRUE(WaitUntil([&] { return !setup.IsLocked(); }, kStateWait)) << "the system page finished";

                // Network: the recorder's ports and addresses; the HTTP port changed alone.
                ShowGroup(setup, kNetworkGroup);
                QWidget* network = PageWindow(pages.network.get());
                ASSERT_NE(network, nullptr);
                auto field = [&](int id) {
                    auto* edit = Child<QLineEdit>(network, id);
                    return edit ? edit->text() : QStringLiteral("<none>");
                };
                EXPECT_EQ(field(CNetworkSetup::kPortControl), QString::number(Recorder().Port()));
                EXPECT_EQ(field(CNetworkSetup::kPortRelay), QStringLiteral("2323"));
                EXPECT_EQ(field(CNetworkSetup::kPortHttp), QStringLiteral("80"));
                EXPECT_EQ(field(CNetworkSetup::kLocalIp), QStringLiteral("192.168.10.2"));
                const qsizetype networkSends = Recorder().Count(2628);
                Operator().AnswerMessage(QStringLiteral("Connection to NVR will be lost"), platform::IDOK);
                Type(Child<QLineEdit>(network, CNetworkSetup::kPortHttp), QStringLiteral("8080"));
                Apply(setup);
                ASSERT_TRUE(Recorder().WaitForCommands(2628, networkSends + 1));
                // The recorder's document with the operator's port.
                EXPECT_EQ(Recorder().LastPayload(2628),
                          QStringLiteral("<network><port control=\"%1\" relay=\"2323\" http=\"8080\" enable_rtsp=\"1\" "
                                         "rtsp=\"554\"/><dns><automatic>0</automatic><prim_dns>192.168.10.1</prim_dns>"
                                         "<sec_dns>8.8.8.8</sec_dns></dns><ip_address><ip_mode>0</ip_mode>"
                                         "<local_ip>192.168.10.2</local_ip><local_gat>192.168.10.1</local_gat>"
                                         "<local_sub>255.255.255.0</local_sub></ip_address></network>")
                              .arg(Recorder().Port()));
            },
            platform::IDOK);

        // The program connects again after the recorder's network change (both sessions).
        WaitUntil([&] { return !program.ShowsConnected(); }, 5s);
        EXPECT_TRUE(program.WaitForConnectedStatus()) << "status: " << program.Status().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return program.View().IsRecorderConnected(0); }, kStateWait));

        // Opened again, the recording page shows send-only-modified off, as the recorder holds
        // it; clicked off and on again it is no change, and its apply sends none.
        RunRemoteSetup(
            program,
            [&](CSetupDlg& setup) {
                ShowGroup(setup, kRecordGroup);
                ShowTab(setup, 1);
                auto* onlyModified =
                    Child<QCheckBox>(PageWindow(setup.Pages().recordSetup.get()), CRecorgSetup::IDC_SEND_MODIFIED_ONLY);
                ASSERT_NE(onlyModified, nullptr);
                EXPECT_FALSE(onlyModified->isChecked()) << "the view holds send-only-modified off";
                const qsizetype recordSends = Recorder().Count(2617);
                Click(onlyModified);
                Click(onlyModified);
                Apply(setup);
                EXPECT_EQ(Recorder().Count(2617), recordSends) << "the setting nobody changed";
                EXPECT_FALSE(onlyModified->isChecked());
            },
            platform::IDCANCEL);
        EXPECT_TRUE(Operator().Waiting().isEmpty()) << Operator().Waiting().join(QStringLiteral(", ")).toStdString();
    });
    EXPECT_EQ(code, 1);
}

// A fixture of its own: not run again on the small screen.
class TimeSettingFlows : public SetupFlows {};
class LanguageFlows : public SetupFlows {};

// The General page of the manager setup lists the languages that come with
// the program, English and German, and the operator switches between them:
// German chosen and applied is told to take effect at the restart, and the
// next start shows the program in German (the manager setup's caption);
// English chosen there brings the English texts back at the start after.
TEST_F(LanguageFlows, TheGeneralPageSwitchesBetweenTheLanguagesThatComeWithTheProgram)
{
    WriteConnectedInstallation();
    // One start: the manager setup's caption, the language shown as chosen;
    // then the operator chooses another and presses OK.
    auto choose = [&](const QString& caption, const QString& current, const QString& chosen) {
        const std::size_t told = Operator().Messages().size();
        const int code = RunProgram([&](Program& program) {
            ASSERT_TRUE(WaitConnected(program));
            const bool ran = OperateDialog<CSetupDlg>(
                QStringLiteral("manager setup"), [&] { program.Choose(cmd::kManagerSetup); },
                [&](CSetupDlg& setup) {
                    EXPECT_EQ(setup.windowTitle(), caption);
                    ASSERT_TRUE(setup.ShowGroup(setuppages::kGeneral));
                    auto* list = Child<QComboBox>(PageWindow(setup.Pages().general.get()),
                                                  CGeneralSettingsDlg::IDC_LANGUAGE);
                    ASSERT_NE(list, nullptr);
                    Reach(setup, list, "the language list");
                    EXPECT_TRUE(list->isEnabled());
                    QStringList listed;
                    for (int i = 0; i < list->count(); ++i)
                        listed << list->itemText(i);
                    EXPECT_EQ(listed, (QStringList{QStringLiteral("English (English)"),
                                                   QStringLiteral("Deutsch (German)")}));
                    EXPECT_EQ(list->currentText(), current);
                    list->setCurrentIndex(list->findText(chosen));
                    EXPECT_EQ(list->currentText(), chosen);
                },
                platform::IDOK);
            EXPECT_TRUE(ran) << "the manager setup opened";
            EXPECT_EQ(program.View().State().SettingsCopy().m_bstrLanguage, chosen);
        });
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(Operator().ToldSince(told, QStringLiteral("Restart apllication to take effect of changing "
                                                              "language")))
            << "the operator is told that it takes effect at the restart";
    };
    choose(QStringLiteral("Manager setup"), QStringLiteral("English (English)"), QStringLiteral("Deutsch (German)"));
    choose(QStringLiteral("Manager-Einrichtung"), QStringLiteral("Deutsch (German)"),
           QStringLiteral("English (English)"));
    // The start after: English again.
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("manager setup"), [&] { program.Choose(cmd::kManagerSetup); },
            [&](CSetupDlg& setup) { EXPECT_EQ(setup.windowTitle(), QStringLiteral("Manager setup")); },
            platform::IDCANCEL));
    });
    EXPECT_EQ(code, 1);
}

// The system page's time settings in the remote setup: shown once the
// recorder's were read, with "Automatically synchronize with PC" ticked.
CSystemSetup* TickSyncWithPc(CSetupDlg& setup)
{
    ShowGroup(setup, kSystemGroup);
    auto* page = dynamic_cast<CSystemSetup*>(setup.Pages().system.get());
    EXPECT_NE(page, nullptr);
    if (!page)
        return nullptr;
    EXPECT_TRUE(WaitUntil([&] { return page->IsVersionKnown() && !page->IsBusy(); }, kStateWait))
        << "the system page read the recorder";
    auto* pc = Child<QCheckBox>(PageWindow(page), CSystemSetup::kPcSync);
    EXPECT_NE(pc, nullptr);
    if (!pc)
        return nullptr;
    // On its box: the row is wider than the box and its text.
    if (!pc->isChecked())
        QTest::mouseClick(pc, Qt::LeftButton, {}, QPoint(pc->height() / 2, pc->height() / 2));
    EXPECT_TRUE(pc->isChecked());
    EXPECT_TRUE(setup.IsSlotMarked(setupdlg::Slot::System));
    return page;
}

// NVR remote setup with the system page's "Automatically synchronize with
// PC" ticked; `operate` goes on from there and gives the run's result. False
// when the dialog did not open.
bool RunWithPcSyncTicked(OperatorPrompts& prompts, const Program& program,
                         const std::function<int(CSetupDlg&, CSystemSetup&)>& operate)
{
    bool ran = false;
    prompts.Expect<CSetupDlg>(QStringLiteral("setup"), [&](CSetupDlg& setup) {
        ran = true;
        Show(&setup);
        CSystemSetup* page = TickSyncWithPc(setup);
        return page ? operate(setup, *page) : setup.result();
    });
    program.Choose(cmd::kNvrRemoteSetup);
    prompts.Withdraw(QStringLiteral("setup"));
    return ran;
}

// The recorder refuses the time settings: OK tells it and leaves the dialog
// open with the page marked; the next OK sends them once, and the dialog ends.
TEST_F(TimeSettingFlows, RefusedTimeSettingsAreToldAndTheNextOkSendsThem)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ASSERT_TRUE(Recorder().Control("status 2632 1"));
        const qsizetype sends = Recorder().Count(2632);
        const bool ran = RunWithPcSyncTicked(Operator(), program, [&](CSetupDlg& setup, CSystemSetup& page) {
            const std::size_t messages = Operator().Messages().size();
            Click(Child<QAbstractButton>(&setup, platform::IDOK));
            EXPECT_TRUE(Recorder().WaitForCommands(2632, sends + 1));
            EXPECT_TRUE(WaitUntil([&] { return Operator().Messages().size() > messages; }, kQuickWait))
                << "the refusal was told";
            if (Operator().Messages().size() > messages) {
                EXPECT_TRUE(Operator().Messages().back().text.startsWith(
                    QStringLiteral("Failed settings.\n\nThe NVR did not confirm the settings")))
                    << Operator().Messages().back().text.toStdString();
            }
            EXPECT_TRUE(WaitUntil([&] { return !setup.IsLocked(); }, kStateWait));
            EXPECT_TRUE(setup.isVisible()) << "the dialog stays open";
            EXPECT_EQ(setup.result(), CSetupDlg::kResultCancel);
            EXPECT_TRUE(setup.IsSlotMarked(setupdlg::Slot::System)) << "the change waits";
            EXPECT_TRUE(Child<QCheckBox>(PageWindow(&page), CSystemSetup::kPcSync)->isChecked());
            EXPECT_EQ(program.View().State().SettingsCopy().m_bSyncNvrFromPc, 0) << "the view took nothing";

            EXPECT_TRUE(Recorder().Control("status 2632 0"));
            Click(Child<QAbstractButton>(&setup, platform::IDOK));
            EXPECT_TRUE(Recorder().WaitForCommands(2632, sends + 2));
            EXPECT_TRUE(WaitUntil([&] { return setup.result() == CSetupDlg::kResultOk; }, kStateWait))
                << "the dialog ends once the recorder took them";
            return setup.result();
        });
        ASSERT_TRUE(ran) << "NVR remote setup opened the setup dialog";
        EXPECT_EQ(Recorder().Count(2632), sends + 2);
        EXPECT_TRUE(Recorder().LastPayload(2632).contains(QStringLiteral("<NTP><sync>0</sync>")))
            << Recorder().LastPayload(2632).toStdString();
        EXPECT_EQ(program.View().State().SettingsCopy().m_bSyncNvrFromPc, 1);
    });
    EXPECT_EQ(code, 1);
}

// A network change applied in the same OK as the time settings drops the
// link on purpose: nothing waits for it. The operator is told at once that
// the time settings go once the program is connected again, and the dialog
// stays open with the system page marked (no 90 s locked dialog). Once the
// program has connected again, OK sends them, on the new link, and the
// dialog ends.
TEST_F(TimeSettingFlows, TimeSettingsAppliedWithANetworkChangeAreToldToWaitForTheNewLink)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ASSERT_TRUE(Recorder().WaitForCommands(2642, 1));
        const qsizetype networkSends = Recorder().Count(2628);
        bool ran = false;
        Operator().Expect<CSetupDlg>(QStringLiteral("setup"), [&](CSetupDlg& setup) {
            ran = true;
            Show(&setup);
            if (!TickSyncWithPc(setup))
                return setup.result();
            ShowGroup(setup, kNetworkGroup);
            QWidget* network = PageWindow(setup.Pages().network.get());
            auto* http = Child<QLineEdit>(network, CNetworkSetup::kPortHttp);
            EXPECT_NE(http, nullptr);
            if (!http)
                return setup.result();
            EXPECT_TRUE(WaitUntil([&] { return http->text() == QStringLiteral("80"); }, kStateWait));
            Operator().AnswerMessage(QStringLiteral("Connection to NVR will be lost"), platform::IDOK);
            Type(http, QStringLiteral("8080"));
            const std::size_t messages = Operator().Messages().size();
            Click(Child<QAbstractButton>(&setup, platform::IDOK));
            // Told as the OK ends, the dialog free at once (a bound far below the link's 90 s).
            // (The servers configuration the network page queued is told too.)
            const std::vector<OperatorPrompts::Message>& told = Operator().Messages();
            EXPECT_GT(told.size(), messages + 1);
            EXPECT_TRUE(std::any_of(told.begin() + std::ptrdiff_t(std::min(messages, told.size())), told.end(),
                                    [](const OperatorPrompts::Message& m) {
                                        return m.text.contains(QStringLiteral("time settings are applied once the NVR "
                                                                              "is connected again"));
                                    }))
                << told.back().text.toStdString();
            EXPECT_FALSE(setup.IsLocked());
            EXPECT_TRUE(setup.isVisible()) << "the dialog stays open";
            EXPECT_TRUE(setup.IsSlotMarked(setupdlg::Slot::System)) << "the time settings wait";
            EXPECT_EQ(Recorder().Count(2632), 0);
            // The program connects again (the control session back, not the
            // state before the drop was seen); the next OK sends them.
            EXPECT_TRUE(program.View().IsReconnectingAfterNetworkChange());
            EXPECT_TRUE(WaitUntil(
                [&] {
                    return !program.View().IsReconnectingAfterNetworkChange() &&
                           program.View().IsRecorderConnected(0);
                },
                kStateWait));
            // The page reads the recorder again once the link is back; an OK
            // during that read is refused and told. The operator waits for it.
            EXPECT_TRUE(WaitUntil([&] { return !setup.Pages().system->IsBusy(); }, kStateWait));
            const std::size_t before = Operator().Messages().size();
            Click(Child<QAbstractButton>(&setup, platform::IDOK));
            EXPECT_TRUE(WaitUntil([&] { return setup.result() == CSetupDlg::kResultOk; }, kStateWait))
                << "the dialog ends once the recorder took them; told: " << [&] {
                       QStringList texts;
                       for (std::size_t i = before; i < Operator().Messages().size(); ++i)
                           texts << Operator().Messages()[i].text;
                       return texts.join(u" | ").toStdString();
                   }() << "\nthe program's log:\n" << LogLinesWith(QString());
            return setup.result();
        });
        program.Choose(cmd::kNvrRemoteSetup);
        Operator().Withdraw(QStringLiteral("setup"));
        ASSERT_TRUE(ran) << "NVR remote setup opened the setup dialog";
        ASSERT_TRUE(Recorder().WaitForCommands(2628, networkSends + 1));
        ASSERT_TRUE(Recorder().WaitForCommands(2632, 1, kQuickWait)) << "the time settings reached the recorder";
        const std::vector<LoggedCommand> network = Recorder().Commands(2628);
        const std::vector<LoggedCommand> time = Recorder().Commands(2632);
        EXPECT_EQ(time.size(), 1u);
        EXPECT_NE(time.front().peer, network.back().peer) << "on the link made after the network change";
        EXPECT_TRUE(time.front().text.contains(QStringLiteral("<NTP><sync>0</sync>"))) << time.front().text.toStdString();
        for (const OperatorPrompts::Message& m : Operator().Messages())
            EXPECT_NE(m.text, QStringLiteral("Failed settings."));
        EXPECT_EQ(program.View().State().SettingsCopy().m_bSyncNvrFromPc, 1);
    });
    EXPECT_EQ(code, 1);
}

// The recorder is switched off once the system page has read it: OK's time
// settings wait for the link. That wait is left at Escape: the dialog stays
// open on the page, still marked, and its Cancel then ends the run; nothing
// reaches the recorder when it is back.
TEST_F(TimeSettingFlows, TheWaitForTheLinkEndsAtEscapeWithThePageMarked)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        const bool ran = RunWithPcSyncTicked(Operator(), program, [&](CSetupDlg& setup, CSystemSetup& systemPage) {
            CSystemSetup* page = &systemPage;
            EXPECT_TRUE(Recorder().Control("away 600"));
            EXPECT_TRUE(WaitUntil([&] { return !program.View().IsRecorderConnected(1); }, kStateWait));
            Click(Child<QAbstractButton>(&setup, platform::IDOK));
            EXPECT_TRUE(page->IsBusy()) << "the time settings wait for the link";
            EXPECT_TRUE(setup.IsLocked());
            auto* cancel = Child<QAbstractButton>(&setup, platform::IDCANCEL);
            EXPECT_TRUE(cancel && cancel->isEnabled()) << "the wait can be left";
            EXPECT_FALSE(Child<QAbstractButton>(&setup, platform::IDOK)->isEnabled());
            QTest::keyClick(&setup, Qt::Key_Escape);
            EXPECT_TRUE(WaitUntil([&] { return !page->IsBusy() && !setup.IsLocked(); }, kQuickWait));
            EXPECT_TRUE(setup.isVisible()) << "the dialog stays open on the page";
            EXPECT_TRUE(setup.IsSlotMarked(setupdlg::Slot::System)) << "the time settings still wait";
            EXPECT_TRUE(Child<QCheckBox>(PageWindow(page), CSystemSetup::kPcSync)->isChecked());
            Click(cancel);
            EXPECT_TRUE(WaitUntil([&] { return !setup.isVisible(); }, kQuickWait));
            return setup.result();
        });
        ASSERT_TRUE(ran) << "NVR remote setup opened the setup dialog";
        EXPECT_TRUE(Recorder().Control("away 0"));
        EXPECT_TRUE(WaitUntil([&] { return program.View().IsRecorderConnected(0); }, kStateWait));
        // The program asks the recorder's storage state at every connection:
        // once that came, anything the page still had would have gone first.
        const qsizetype storage = Recorder().Count(2642);
        EXPECT_TRUE(Recorder().WaitForCommands(2642, storage + 1));
        EXPECT_EQ(Recorder().Count(2632), 0) << "nothing the operator left reached the recorder";
        EXPECT_EQ(program.View().State().SettingsCopy().m_bSyncNvrFromPc, 0) << "the view took nothing";
    });
    EXPECT_EQ(code, 1);
}

// A termination signal while the time settings wait for the link (the
// recorder switched off): the close leaves the wait and the dialog before it
// frees what they use, ends at once, and does not crash (this flow also runs
// under the address sanitizer). The page's waits and time-outs, and every
// connect and reply wait of the kelm library, last minutes here: a close
// that waited for any of them would take that long.
TEST_F(TimeSettingFlows, ATerminationDuringTheWaitForTheLinkClosesAtOnce)
{
    WriteConnectedInstallation();
    const testsupport::LongKelmWaits longWaits(std::chrono::minutes(5), 10);
    QElapsedTimer closing;
    bool viewAliveAfterTheDialog = false;
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        bool ran = false;
        Operator().Expect<CSetupDlg>(QStringLiteral("setup"), [&](CSetupDlg& setup) {
            ran = true;
            // Run as the program runs it, in its own loop, which the close leaves.
            QTimer::singleShot(0, &setup, [&] {
                const int showWaitMs = static_cast<int>(std::chrono::milliseconds(kQuickWait).count());
                (void)QTest::qWaitForWindowExposed(&setup, showWaitMs);
                CSystemSetup* page = TickSyncWithPc(setup);
                if (!page)
                    return;
                SystemPageTimings timings;
                timings.readTimeoutS = timings.setTimeTimeoutS = timings.rebootTimeoutS = 600;
                timings.sendWaitPolls = 20 * 60 * 4;  // 20 minutes of 250 ms
                timings.linkPolls = 400;              // 20 minutes of 3 s
                page->SetTimings(timings);
                EXPECT_TRUE(Recorder().Control("away 3600"));
                EXPECT_TRUE(WaitUntil([&] { return !program.View().IsRecorderConnected(1); }, kStateWait));
                Click(Child<QAbstractButton>(&setup, platform::IDOK));
                EXPECT_TRUE(page->IsBusy()) << "the time settings wait for the link";
                closing.start();
                std::raise(SIGTERM);
            });
            const int result = setup.exec();
            viewAliveAfterTheDialog = !program.View().IsDestroyed() && program.View().NetworkManager() != nullptr;
            return result;
        });
        program.Choose(cmd::kNvrRemoteSetup);
        Operator().Withdraw(QStringLiteral("setup"));
        EXPECT_TRUE(ran) << "NVR remote setup opened the setup dialog";
    });
    const qint64 closedMs = closing.isValid() ? closing.elapsed() : -1;
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(viewAliveAfterTheDialog) << "the dialog and its wait ended before the view and its manager went";
    EXPECT_GE(closedMs, 0);
    EXPECT_LT(closedMs, 30000) << "the close took " << closedMs << " ms (a wait of the page or the link: minutes)";
    std::cout << "[ closed   ] " << closedMs << " ms after SIGTERM during the wait for the link" << std::endl;
    EXPECT_EQ(Recorder().Count(2632), 0);
    // The close left the page's wait before it stopped the program: the log
    // names the time settings, and nothing else waited for the recorder.
    const std::string logged = LogLinesWith(QStringLiteral("Not sent to the recorder at the close"));
    EXPECT_NE(logged.find("Time settings (2632)"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("NVR setup"), std::string::npos) << logged;
}

// The recorder is switched off once the system page has read it; OK's time
// settings wait for the link, and the operator leaves that wait and the
// dialog. Nothing waits for the recorder then: nothing is told as waiting
// for it, and the close asks about nothing (no servers configuration waits
// in the system page's name, which would send its apply mask alone).
TEST_F(TimeSettingFlows, AfterTheWaitForTheLinkIsLeftNothingWaitsAtTheClose)
{
    WriteConnectedInstallation();
    const QString question = QStringLiteral("have not been sent to the NVR yet");
    Operator().AnswerMessage(question, platform::IDNO);
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        const bool ran = RunWithPcSyncTicked(Operator(), program, [&](CSetupDlg& setup, CSystemSetup& page) {
            EXPECT_TRUE(Recorder().Control("away 600"));
            EXPECT_TRUE(WaitUntil([&] { return !program.View().IsRecorderConnected(1); }, kStateWait));
            Click(Child<QAbstractButton>(&setup, platform::IDOK));
            EXPECT_TRUE(page.IsBusy()) << "the time settings wait for the link";
            QTest::keyClick(&setup, Qt::Key_Escape);
            EXPECT_TRUE(WaitUntil([&] { return !page.IsBusy() && !setup.IsLocked(); }, kQuickWait));
            Click(Child<QAbstractButton>(&setup, platform::IDCANCEL));
            EXPECT_TRUE(WaitUntil([&] { return !setup.isVisible(); }, kQuickWait));
            return setup.result();
        });
        ASSERT_TRUE(ran) << "NVR remote setup opened the setup dialog";
        EXPECT_TRUE(program.View().NetworkManager()->PendingCommands().empty());
        for (const OperatorPrompts::Message& m : Operator().Messages())
            EXPECT_FALSE(m.text.contains(QStringLiteral("NVR setup"))) << m.text.toStdString();
    });
    EXPECT_EQ(code, 1);
    for (const OperatorPrompts::Message& m : Operator().Messages())
        EXPECT_FALSE(m.text.contains(question)) << m.text.toStdString();
    EXPECT_EQ(LogLinesWith(QStringLiteral("Not sent to the recorder at the close")), std::string());
}

}  // namespace
}  // namespace flows
