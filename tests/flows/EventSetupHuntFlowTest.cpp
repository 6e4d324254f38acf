// Tried from outside, one operator and two: the windows that write the
// recorder's event documents (Time event setup, Schedule setup from the main
// window and from Time event setup, the holidays of the Holidays setup dialog
// and of Manager setup's General and playback pages, the events window's Log
// page) and a hosted live control's MPEG-TS destination. After each apply the
// document the recorder received is compared, as XML, with the one it held
// just before: the two may differ only where the operator edited, whatever
// the recorder's document held beyond what the window shows (elements and
// attributes the client does not know, entries it does not list, values no
// control gives). One operator applying again and again in one window is never
// told that something "changed on the NVR".

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <iostream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "FlowSupport.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "common/HolidayRows.h"
#include "common/ScheduleStore.h"
#include "common/VirtualEventScheduleStore.h"
#include "events/EventLogRules.h"
#include "events/EventsDlg.h"
#include "events/GeneralScheduleDlg.h"
#include "events/HolidaySetup.h"
#include "events/TimeEventAssignDlg.h"
#include "link/NetworkMngr.h"
#include "platform/controls/RavelLiveCtl.h"
#include "setup/GeneralSettingsDlg.h"
#include "setup/SearchPlaybackDlg.h"
#include "setup/SetupDlg.h"
#include "support/OtherClient.h"
#include "support/TestEnv.h"
#include "support/TimeEventGrid.h"
#include "widgets/GridCtrl.h"
#include "view/LogEventFilter.h"
#include "view/NvrAppView.h"
#include "view/SetupPageMask.h"
#include "view/SetupPages.h"

namespace flows {
namespace eventhunt {
namespace {

using testsupport::OtherClient;
using testsupport::WaitUntil;

const QString kToldChangedOnNvr = QStringLiteral("changed on the NVR");
constexpr std::int32_t kOfficeHoursSchedule = 1700000001, kNightRoundSchedule = 1700000002;

// ---- XML comparison ---------------------------------------------------------------------------

// The sent document differs from the held one only in the places given
// (XPaths, each side its own).
::testing::AssertionResult SameBut(const QString& held, const QString& sent, const QStringList& heldPlaces,
                                   const QStringList& sentPlaces, const char* heldFrom = "/",
                                   const char* sentFrom = "/")
{
    const std::string a = CanonicalDocument(held, heldPlaces, heldFrom), b = CanonicalDocument(sent, sentPlaces, sentFrom);
    if (a == b)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const std::size_t context = at > 80 ? at - 80 : 0;
    return ::testing::AssertionFailure() << "beyond the edit the write differs from what the recorder held:\n held: "
                                         << a.substr(context, 400) << "\n sent: " << b.substr(context, 400)
                                         << "\n(whole held: " << held.toStdString()
                                         << ")\n(whole sent: " << sent.toStdString() << ")";
}

// The text of the first node an XPath selects.
std::string TextAt(const QString& text, const char* xpath)
{
    pugi::xml_document document;
    const QByteArray utf8 = text.toUtf8();
    if (!document.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size())))
        return "(does not parse)";
    const pugi::xpath_node n = document.select_node(xpath);
    if (!n)
        return "(none)";
    return n.attribute() ? n.attribute().value() : n.node().text().get();
}

class EventHuntFlows : public FlowTest {
protected:
    bool OwnReplies() const override { return true; }

    void WriteOwnReply(const QString& file, const QString& text)
    {
        apptest::WriteBytes(RepliesFolder() + QLatin1Char('/') + file, text.toUtf8());
    }
    // The last payload of that code (unescaped), sent by this program.
    QString LastSent(int code) const
    {
        QString last;
        for (const LoggedCommand& command : const_cast<EventHuntFlows*>(this)->Recorder().Commands(code))
            if (!others_.contains(command.peer))
                last = command.text;
        return UnescapedPayload(last);
    }
    qsizetype SentCount(int code)
    {
        qsizetype n = 0;
        for (const LoggedCommand& command : Recorder().Commands(code))
            n += others_.contains(command.peer) ? 0 : 1;
        return n;
    }
    // Another client of the recorder (reading what it holds, or the other
    // operator writing).
    std::unique_ptr<OtherClient> Reader()
    {
        auto other = std::make_unique<OtherClient>(Recorder().Port());
        EXPECT_TRUE(other->LoggedIn());
        others_ = Recorder().PeersLoggedInAs(OtherClient::DefaultLogin());
        return other;
    }
    QString Held(OtherClient& reader, int code)
    {
        const std::optional<QString> text = reader.Read(code);
        EXPECT_TRUE(text) << "read " << code;
        return text.value_or(QString());
    }
    ::testing::AssertionResult NeverRefused(std::size_t from)
    {
        if (const std::optional<QString> told = Operator().ToldSince(from, kToldChangedOnNvr))
            return ::testing::AssertionFailure() << "refused: " << told->toStdString();
        return ::testing::AssertionSuccess();
    }
    std::string ToldFrom(std::size_t from)
    {
        QStringList texts;
        for (std::size_t i = from; i < Operator().Messages().size(); ++i)
            texts << Operator().Messages()[i].text;
        return texts.isEmpty() ? std::string("nothing") : texts.join(QStringLiteral(" | ")).toStdString();
    }
    // The program connected, then `script` with a reader of the recorder.
    void Connected(const std::function<void(Program&, OtherClient&)>& script)
    {
        WriteConnectedInstallation();
        const int code = RunProgram([&](Program& program) {
            ASSERT_TRUE(WaitConnected(program));
            std::unique_ptr<OtherClient> reader = Reader();
            script(program, *reader);
        });
        EXPECT_EQ(code, 1);
    }

    std::set<int> others_;
};

// ---- The Log page ---------------------------------------------------------------------------------

// The recorder's log filter holds a camera-events bit no row of the Log page
// shows, a recorder-events value other than 1, an element and an attribute
// the client does not know. The operator toggles Motion and applies, then
// toggles it back and applies: each write differs from what the recorder
// held only in the camera events' mask, by Motion's bit alone.
TEST_F(EventHuntFlows, TheLogPageChangesOnlyTheBitOfTheRowTheOperatorToggled)
{
    WriteOwnReply(QStringLiteral("2652.xml"),
                  QStringLiteral("<log_events version=\"3\">\n<server_events>0x4000000000001ff8</server_events>\n"
                                 "<local_events>0x5</local_events>\n<keep_days>30</keep_days>\n</log_events>\n"));
    Connected([&](Program& program, OtherClient& reader) {
        CEventsDlg* events = OpenEventLog(program);
        ASSERT_NE(events, nullptr);
        const std::uint64_t rows = eventlog::AllCameraEvents(events->EventTypes());
        ASSERT_EQ(rows & 0x4000000000000000ull, 0u) << "the bit no row shows";
        QListWidget* types = events->LogPage()->Types();
        EXPECT_EQ(types->item(eventlog::kLocalEventsRow)->checkState(), Qt::Checked);
        const std::size_t told = Operator().Messages().size();
        for (int apply = 1; apply <= 2; ++apply) {
            SCOPED_TRACE(apply);
            const QString held = Held(reader, 2652);
            QListWidgetItem* motion = types->item(9);
            motion->setCheckState(motion->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            const qsizetype sends = SentCount(2653);
            Click(Child<QAbstractButton>(events->LogPage(), 1701));
            ASSERT_TRUE(Recorder().WaitForCommands(2653, sends + 1)) << "told: " << ToldFrom(told);
            const QString sent = LastSent(2653);
            EXPECT_TRUE(SameBut(held, sent, {QStringLiteral("/log_events/server_events")},
                                {QStringLiteral("/log_events/server_events")}));
            const std::uint64_t before = std::stoull(TextAt(held, "/log_events/server_events"), nullptr, 16);
            const std::uint64_t after = std::stoull(TextAt(sent, "/log_events/server_events"), nullptr, 16);
            const std::uint64_t changed = before ^ after;
            EXPECT_TRUE(changed != 0 && (changed & (changed - 1)) == 0 && (changed & rows) == changed)
                << "one row's bit: " << TextAt(held, "/log_events/server_events") << " -> "
                << TextAt(sent, "/log_events/server_events");
            EXPECT_TRUE(NeverRefused(told));
        }
    });
}

// Clear all and apply, then Select all and apply, then one row off and apply:
// never refused, and the recorder holds each.
TEST_F(EventHuntFlows, TheLogPageClearedSelectedAndEditedAgainIsNeverRefused)
{
    Connected([&](Program& program, OtherClient& reader) {
        CEventsDlg* events = OpenEventLog(program);
        ASSERT_NE(events, nullptr);
        QListWidget* types = events->LogPage()->Types();
        const std::size_t told = Operator().Messages().size();
        const std::function<void()> steps[] = {
            [&] { Click(Child<QAbstractButton>(events->LogPage(), 1191)); },
            [&] { Click(Child<QAbstractButton>(events->LogPage(), 1702)); },
            [&] { types->item(3)->setCheckState(Qt::Unchecked); },
        };
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            SCOPED_TRACE(i);
            steps[i]();
            const std::vector<bool> shown = TypeChecks(types);
            const qsizetype sends = SentCount(2653);
            Click(Child<QAbstractButton>(events->LogPage(), 1701));
            ASSERT_TRUE(Recorder().WaitForCommands(2653, sends + 1)) << "told: " << ToldFrom(told);
            EXPECT_TRUE(NeverRefused(told));
            const QString held = Held(reader, 2652);
            const std::optional<LogEventFilter> filter =
                ReadLogEventFilter(held, eventlog::AllCameraEvents(events->EventTypes()));
            ASSERT_TRUE(filter) << held.toStdString();
            EXPECT_EQ(eventlog::ChecksFromFilter({filter->serverEvents, filter->localEvents}, events->EventTypes()),
                      shown)
                << held.toStdString();
        }
    });
}

// ---- Time event setup ------------------------------------------------------------------------------

// The recorder's time events hold what Time event setup shows no row for (a
// camera the recorder does not list, a schedule it does not have), an
// attribute and an element the client does not know. The operator gives the
// Lobby time event 3 "Office hours" and applies, then takes it away again and
// applies: each write differs from what the recorder held only in the
// Lobby's entry of time event 3.
TEST_F(EventHuntFlows, TimeEventSetupChangesOnlyTheCellTheOperatorSet)
{
    WriteOwnReply(QStringLiteral("2665.xml"),
                  QStringLiteral(
                      "<virtual_events build=\"7\">\n"
                      "<virtual_event id=\"0\"><entry camera_addr=\"192.168.10.21\" camera_port=\"2220\" "
                      "camera_chnl=\"0\" schedule=\"1700000002\" zone=\"A\" /><entry camera_addr=\"10.9.9.9\" "
                      "camera_port=\"2220\" camera_chnl=\"0\" schedule=\"1700000001\" /></virtual_event>\n"
                      "<virtual_event id=\"1\"><entry camera_addr=\"192.168.10.22\" camera_port=\"2220\" "
                      "camera_chnl=\"0\" schedule=\"424242\" /></virtual_event>\n"
                      "<virtual_event id=\"2\" />\n<virtual_event id=\"3\" />\n<note>kept</note>\n"
                      "</virtual_events>\n"));
    Connected([&](Program& program, OtherClient& reader) {
        EXPECT_TRUE(OperateDialog<CVirtualEventCamAssignDlg>(
            QStringLiteral("time events"), [&] { program.Choose(cmd::kTimeEventSetup); },
            [&](CVirtualEventCamAssignDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                const std::size_t told = Operator().Messages().size();
                const char* choices[] = {"Office hours", "<none>"};
                for (const char* choice : choices) {
                    SCOPED_TRACE(choice);
                    const QString held = Held(reader, 2665);
                    const qsizetype sends = SentCount(2664);
                    testsupport::ChooseTimeEventItem(dialog, 1, 3, QString::fromUtf8(choice));
                    Click(Child<QAbstractButton>(&dialog, CVirtualEventCamAssignDlg::IDC_APPLY));
                    ASSERT_TRUE(Recorder().WaitForCommands(2664, sends + 1)) << "told: " << ToldFrom(told);
                    const QString sent = LastSent(2664);
                    const QString lobby = QStringLiteral(
                        "/virtual_events/virtual_event[3]/entry[@camera_addr='192.168.10.21' and @camera_chnl='1']");
                    EXPECT_TRUE(SameBut(held, sent, {lobby}, {lobby}));
                    EXPECT_TRUE(NeverRefused(told));
                }
            },
            platform::IDCANCEL));
    });
}

// ---- Schedule setup ---------------------------------------------------------------------------------

// The recorder's schedules carry what the dialog does not show: an element
// and attributes the client does not know, a weekly mask written without its
// letter, and a specific time of a slot the dialog has no row for. The
// operator takes Friday off "Office hours" and applies, then Thursday, then
// sets the hourly minute: each write differs from what the recorder held
// only in what he changed.
TEST_F(EventHuntFlows, ScheduleSetupChangesOnlyWhatTheOperatorChanged)
{
    QFile shipped(QStringLiteral(FLOWS_REPLIES_DIR "/2667.xml"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QString schedules = QString::fromUtf8(shipped.readAll());
    schedules.replace(QStringLiteral("<general_schedule>"), QStringLiteral("<general_schedule site=\"north\">"));
    schedules.replace(QStringLiteral("<name>Office hours</name><weekly_mask>62l</weekly_mask>"),
                      QStringLiteral("<name>Office hours</name><colour>blue</colour><weekly_mask>62</weekly_mask>"));
    schedules.replace(QStringLiteral("<schedule id=\"1700000002\">"),
                      QStringLiteral("<schedule id=\"1700000002\" owner=\"site\">"));
    schedules.replace(QStringLiteral("<specific_time id=\"11\" enabled=\"0\">0</specific_time></schedule>\n</general"),
                      QStringLiteral("<specific_time id=\"11\" enabled=\"0\">0</specific_time><specific_time id=\"12\" "
                                     "enabled=\"1\">946771200</specific_time></schedule>\n</general"));
    WriteOwnReply(QStringLiteral("2667.xml"), schedules);
    Connected([&](Program& program, OtherClient& reader) {
        EXPECT_TRUE(OperateDialog<CGeneralScheduleDlg>(
            QStringLiteral("schedules"), [&] { program.Choose(cmd::kScheduleSetup); },
            [&](CGeneralScheduleDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
                ASSERT_EQ(dialog.CurrentSchedule(), kOfficeHoursSchedule);
                const std::size_t told = Operator().Messages().size();
                const QString office = QStringLiteral("/general_schedule/schedule[@id='1700000001']");
                const struct {
                    const char* what;
                    std::function<void()> edit;
                    QString place;
                } steps[] = {
                    {"Friday", [&] { dialog.DayBox(5)->click(); }, office + QStringLiteral("/weekly_mask")},
                    {"Thursday", [&] { dialog.DayBox(4)->click(); }, office + QStringLiteral("/weekly_mask")},
                    {"minute", [&] { Type(dialog.MinuteEdit(), QStringLiteral("15")); },
                     office + QStringLiteral("/daily")},
                };
                for (const auto& step : steps) {
                    SCOPED_TRACE(step.what);
                    const QString held = Held(reader, 2667);
                    step.edit();
                    const qsizetype sends = SentCount(2666);
                    Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY));
                    ASSERT_TRUE(Recorder().WaitForCommands(2666, sends + 1)) << "told: " << ToldFrom(told);
                    EXPECT_TRUE(SameBut(held, LastSent(2666), {step.place}, {step.place}));
                    EXPECT_TRUE(NeverRefused(told));
                }
            },
            platform::IDCANCEL));
    });
}

// One Schedule setup window: a schedule added and applied, renamed and
// applied, renamed again and applied, its days set and applied, then deleted
// and applied. Never refused; the recorder holds each step, the other
// schedules as they were.
TEST_F(EventHuntFlows, AScheduleAddedRenamedTwiceEditedAndDeletedInOneWindowIsNeverRefused)
{
    Connected([&](Program& program, OtherClient& reader) {
        const QString shipped = Held(reader, 2667);
        EXPECT_TRUE(OperateDialog<CGeneralScheduleDlg>(
            QStringLiteral("schedules"), [&] { program.Choose(cmd::kScheduleSetup); },
            [&](CGeneralScheduleDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                const std::size_t told = Operator().Messages().size();
                auto rename = [&](const QString& name) {
                    if (!dialog.RenameEdit())
                        dialog.RenameInPlace();
                    ASSERT_TRUE(WaitUntil([&] { return dialog.RenameEdit() != nullptr; }, kQuickWait));
                    dialog.RenameEdit()->setText(name);
                    QTest::keyClick(dialog.RenameEdit(), Qt::Key_Return);
                    ASSERT_EQ(dialog.RenameEdit(), nullptr);
                };
                std::optional<std::int32_t> added;
                auto apply = [&](const char* what, const std::function<void(const CScheduleStore&)>& check) {
                    SCOPED_TRACE(what);
                    const qsizetype sends = SentCount(2666);
                    Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY));
                    ASSERT_TRUE(Recorder().WaitForCommands(2666, sends + 1)) << "told: " << ToldFrom(told);
                    EXPECT_TRUE(NeverRefused(told));
                    CScheduleStore held;
                    const QString text = Held(reader, 2667);
                    ASSERT_EQ(held.ReadDocument(text), S_OK) << text.toStdString();
                    check(held);
                };
                Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_ADD));
                added = dialog.CurrentSchedule();
                ASSERT_TRUE(added);
                rename(QStringLiteral("Lunch"));
                apply("added", [&](const CScheduleStore& held) {
                    ASSERT_TRUE(held.Find(*added));
                    EXPECT_EQ(held.Find(*added)->name, QStringLiteral("Lunch"));
                    EXPECT_EQ(held.ListedIds(), (std::vector<std::int32_t>{kOfficeHoursSchedule, kNightRoundSchedule, *added}));
                });
                rename(QStringLiteral("Lunch break"));
                apply("renamed", [&](const CScheduleStore& held) {
                    ASSERT_TRUE(held.Find(*added));
                    EXPECT_EQ(held.Find(*added)->name, QStringLiteral("Lunch break"));
                });
                rename(QStringLiteral("Siesta"));
                apply("renamed again", [&](const CScheduleStore& held) {
                    ASSERT_TRUE(held.Find(*added));
                    EXPECT_EQ(held.Find(*added)->name, QStringLiteral("Siesta"));
                });
                dialog.DayBox(1)->click();
                apply("days", [&](const CScheduleStore& held) {
                    ASSERT_TRUE(held.Find(*added));
                    EXPECT_EQ(held.Find(*added)->weeklyMask, 2u);
                });
                Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_DELETE));
                apply("deleted", [&](const CScheduleStore& held) {
                    EXPECT_FALSE(held.Find(*added));
                    EXPECT_EQ(held.ListedIds(), (std::vector<std::int32_t>{kOfficeHoursSchedule, kNightRoundSchedule}));
                });
                EXPECT_TRUE(SameBut(shipped, Held(reader, 2667), {}, {})) << "back to what the recorder held";
            },
            platform::IDCANCEL));
    });
}

// ---- Holidays -------------------------------------------------------------------------------------

// The recorder's holidays as a dialog does not write them: not in date order,
// a day without a date, an element and attributes the client does not know.
const QString kOddHolidays = QStringLiteral(
    "<holidays region=\"BW\">\n"
    "<day kind=\"bank\"><date>2026.04.06</date><description>Easter Monday</description><closed>1</closed></day>\n"
    "<day><date>*.12.25</date><description>Christmas Day</description></day>\n"
    "<day><date>*.01.01</date><description>New Year's Day</description></day>\n"
    "<day><date></date><description>Undated</description></day>\n"
    "<source>ministry</source>\n"
    "</holidays>\n");

// The Holidays setup dialog: the operator adds 14 July 2026 and presses OK.
// The write differs from what the recorder held only by that day.
TEST_F(EventHuntFlows, TheHolidaysDialogAddsOnlyTheDayTheOperatorAdded)
{
    WriteOwnReply(QStringLiteral("2645.xml"), kOddHolidays);
    Connected([&](Program& program, OtherClient& reader) {
        const QString held = Held(reader, 2645);
        const std::size_t told = Operator().Messages().size();
        EXPECT_TRUE(OperateDialog<CHolidaySetup>(
            QStringLiteral("holidays"), [&] { program.View().ShowHolidaySetup(); },
            [&](CHolidaySetup& dialog) {
                dialog.Calendar()->setSelectedDate(QDate(2026, 7, 14));
                Click(Child<QAbstractButton>(&dialog, CHolidaySetup::IDC_ADD));
            },
            platform::IDOK));
        ASSERT_TRUE(Recorder().WaitForCommands(2646, 1)) << "told: " << ToldFrom(told);
        const QString sent = LastSent(2646);
        EXPECT_TRUE(SameBut(held, sent, {}, {QStringLiteral("/holidays/day[date='2026.07.14']")}));
        EXPECT_EQ(TextAt(sent, "/holidays/day[date='2026.07.14']/description"), "");
        EXPECT_TRUE(NeverRefused(told));
    });
}

// The Holidays setup dialog opened three times: a day added, then deleted,
// then a description changed. Never refused; each write differs from what
// the recorder held only there.
TEST_F(EventHuntFlows, TheHolidaysDialogAddDeleteAndDescribeAgainAndAgain)
{
    Connected([&](Program& program, OtherClient& reader) {
        const std::size_t told = Operator().Messages().size();
        auto rowOf = [](CHolidaySetup& dialog, const QString& date) -> QTreeWidgetItem* {
            QTreeWidget* list = dialog.List().List();
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                if (list->topLevelItem(i)->text(0) == date)
                    return list->topLevelItem(i);
            return nullptr;
        };
        const struct {
            const char* what;
            std::function<void(CHolidaySetup&)> edit;
            QStringList heldPlaces, sentPlaces;
        } steps[] = {
            {"add",
             [&](CHolidaySetup& dialog) {
                 dialog.Calendar()->setSelectedDate(QDate(2026, 10, 3));
                 Click(Child<QAbstractButton>(&dialog, CHolidaySetup::IDC_ADD));
             },
             {},
             {QStringLiteral("/holidays/day[date='2026.10.03']")}},
            {"delete",
             [&](CHolidaySetup& dialog) {
                 QTreeWidgetItem* row = rowOf(dialog, QStringLiteral("2026.10.03"));
                 ASSERT_NE(row, nullptr);
                 row->setSelected(true);
                 Click(Child<QAbstractButton>(&dialog, CHolidaySetup::IDC_DELETE));
             },
             {QStringLiteral("/holidays/day[date='2026.10.03']")},
             {}},
            {"describe",
             [&](CHolidaySetup& dialog) {
                 QTreeWidgetItem* row = rowOf(dialog, QStringLiteral("2026.04.06"));
                 ASSERT_NE(row, nullptr);
                 emit dialog.List().List()->itemDoubleClicked(row, 1);
                 ASSERT_NE(dialog.List().Editor().GetEditor(), nullptr);
                 dialog.List().Editor().GetEditor()->setText(QStringLiteral("Easter"));
             },
             {QStringLiteral("/holidays/day[date='2026.04.06']/description")},
             {QStringLiteral("/holidays/day[date='2026.04.06']/description")}},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            const QString held = Held(reader, 2645);
            const qsizetype sends = SentCount(2646);
            EXPECT_TRUE(OperateDialog<CHolidaySetup>(
                QStringLiteral("holidays"), [&] { program.View().ShowHolidaySetup(); }, step.edit, platform::IDOK));
            ASSERT_TRUE(Recorder().WaitForCommands(2646, sends + 1)) << "told: " << ToldFrom(told);
            EXPECT_TRUE(SameBut(held, LastSent(2646), step.heldPlaces, step.sentPlaces));
            EXPECT_TRUE(NeverRefused(told));
        }
        EXPECT_EQ(TextAt(Held(reader, 2645), "/holidays/day[date='2026.04.06']/description"), "Easter");
    });
}

// Manager setup's General page, one window: a day added and applied, another
// added and applied, the first deleted and applied. Never refused; each write
// differs from what the recorder held only by that day.
TEST_F(EventHuntFlows, TheGeneralPageAddsAddsAndDeletesHolidaysInOneWindow)
{
    WriteOwnReply(QStringLiteral("2645.xml"), kOddHolidays);
    Connected([&](Program& program, OtherClient& reader) {
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("manager setup"), [&] { program.Choose(cmd::kManagerSetup); },
            [&](CSetupDlg& setup) {
                const std::size_t told = Operator().Messages().size();
                const struct {
                    const char* what;
                    std::function<void()> edit;
                    QStringList heldPlaces, sentPlaces;
                } steps[] = {
                    {"add one", [&] { AddHolidayOnTheGeneralPage(setup, QDate(2026, 7, 14)); }, {},
                     {QStringLiteral("/holidays/day[date='2026.07.14']")}},
                    {"add another", [&] { AddHolidayOnTheGeneralPage(setup, QDate(2026, 8, 15)); }, {},
                     {QStringLiteral("/holidays/day[date='2026.08.15']")}},
                    {"delete the first",
                     [&] {
                         QWidget* general = setup.Pages().general->Page().Window();
                         auto* list = Child<QTreeWidget>(general, CGeneralSettingsDlg::IDC_HOLIDAYS);
                         ASSERT_NE(list, nullptr);
                         QTreeWidgetItem* row = nullptr;
                         for (int i = 0; i < list->topLevelItemCount(); ++i)
                             if (list->topLevelItem(i)->text(0) == QStringLiteral("2026.07.14"))
                                 row = list->topLevelItem(i);
                         ASSERT_NE(row, nullptr);
                         list->clearSelection();
                         row->setSelected(true);
                         Click(Child<QAbstractButton>(general, CGeneralSettingsDlg::IDC_DELETE));
                     },
                     {QStringLiteral("/holidays/day[date='2026.07.14']")},
                     {}},
                };
                for (const auto& step : steps) {
                    SCOPED_TRACE(step.what);
                    const QString held = Held(reader, 2645);
                    step.edit();
                    const qsizetype sends = SentCount(2646);
                    Apply(setup);
                    ASSERT_TRUE(Recorder().WaitForCommands(2646, sends + 1)) << "told: " << ToldFrom(told);
                    EXPECT_TRUE(SameBut(held, LastSent(2646), step.heldPlaces, step.sentPlaces));
                    EXPECT_TRUE(NeverRefused(told));
                }
            },
            platform::IDCANCEL));
    });
}

// Manager setup: only the playback page's buffering changed, then OK. Nobody
// edited a holiday: no holidays go to the recorder.
TEST_F(EventHuntFlows, ThePlaybackPageAloneSendsNoHolidays)
{
    Connected([&](Program& program, OtherClient&) {
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("manager setup"), [&] { program.Choose(cmd::kManagerSetup); },
            [&](CSetupDlg& setup) {
                ASSERT_TRUE(setup.ShowGroup(setuppages::kSearchPlayback));
                QWidget* page = setup.Pages().searchPlayback->Page().Window();
                ASSERT_NE(page, nullptr);
                auto* keyframes = Child<QCheckBox>(page, CSearchPlaybackDlg::IDC_KEYFRAMES_ONLY);
                ASSERT_NE(keyframes, nullptr);
                Click(keyframes);
                Apply(setup);
                // and once more, the other way
                Click(keyframes);
            },
            platform::IDOK));
        EXPECT_EQ(SentCount(2646), 0) << LastSent(2646).toStdString();
    });
}

// ---- A live control's MPEG-TS destination ----------------------------------------------------------------

// The live control reports destination 2, then 1, for the Front door. Each
// servers configuration differs from the recorder's list as it held it only
// in the Front door's destination, and a destination list it carries is the
// recorder's as it holds it.
TEST_F(EventHuntFlows, ALiveControlsDestinationChangesOnlyThatCamerasDestination)
{
    Connected([&](Program& program, OtherClient& reader) {
        const auto live = program.Live();
        ASSERT_TRUE(live);
        ASSERT_TRUE(WaitUntil([&] { return program.View().NetworkManager()->PendingCommands().empty(); }, kStateWait));
        const std::size_t told = Operator().Messages().size();
        for (const char* dest : {"2", "1"}) {
            SCOPED_TRACE(dest);
            const QString held = Held(reader, 2608);
            const QString destinations = Held(reader, 2668);
            const qsizetype sends = SentCount(2609);
            const platform::FireResult asked = live->Raise(
                DISPID_LIVE_CONTROL_SETTINGS,
                {platform::Variant(QStringLiteral("<list><server addr=\"192.168.10.21:2220:1\" dest=\"%1\"/></list>")
                                       .arg(QString::fromUtf8(dest))),
                 platform::Variant(9)});
            EXPECT_EQ(asked.sinks, 1);
            ASSERT_TRUE(Recorder().WaitForCommands(2609, sends + 1)) << "told: " << ToldFrom(told);
            const QString sent = LastSent(2609);
            const QString door = QStringLiteral("//server[name='Front door']/mpeg_ts_streaming/ts_receiver");
            EXPECT_TRUE(SameBut(held, sent, {door}, {door}, "/srv_config/server_list", "/srv_config/server_list"));
            EXPECT_EQ(TextAt(sent, "//server[name='Front door']/mpeg_ts_streaming/ts_receiver"), dest);
            if (TextAt(sent, "/srv_config/mpeg_ts_receiver_list") != "(none)") {
                EXPECT_TRUE(SameBut(destinations, sent, {}, {}, "/mpeg_ts_receiver_list",
                                    "/srv_config/mpeg_ts_receiver_list"));
            }
            EXPECT_TRUE(NeverRefused(told));
        }
    });
}

// The other operator renames the recorder's first MPEG-TS destination after
// this program read them; then the live control reports a destination for
// the Front door. What goes carries the other operator's name, not the list
// this program read at the connection.
TEST_F(EventHuntFlows, ALiveControlsDestinationKeepsTheDestinationsTheOtherOperatorChanged)
{
    Connected([&](Program& program, OtherClient& other) {
        const auto live = program.Live();
        ASSERT_TRUE(live);
        ASSERT_TRUE(WaitUntil([&] { return program.View().NetworkManager()->PendingCommands().empty(); }, kStateWait));
        ASSERT_TRUE(Recorder().Control("cfg-notify off"));  // the recorder tells nobody
        QString destinations = Held(other, 2668);
        ASSERT_TRUE(destinations.contains(QStringLiteral("<name>Control room</name>")));
        destinations.replace(QStringLiteral("<name>Control room</name>"), QStringLiteral("<name>Guard house</name>"));
        ASSERT_TRUE(other.Write(2609, QStringLiteral("<srv_config><apply_mask>256</apply_mask>%1</srv_config>")
                                          .arg(destinations.mid(destinations.indexOf(
                                              QStringLiteral("<mpeg_ts_receiver_list"))))));
        ASSERT_TRUE(Held(other, 2668).contains(QStringLiteral("Guard house")));
        const qsizetype sends = SentCount(2609);
        live->Raise(DISPID_LIVE_CONTROL_SETTINGS,
                    {platform::Variant(QStringLiteral("<list><server addr=\"192.168.10.21:2220:1\" dest=\"2\"/></list>")),
                     platform::Variant(9)});
        ASSERT_TRUE(Recorder().WaitForCommands(2609, sends + 1));
        const QString sent = LastSent(2609);
        EXPECT_FALSE(sent.contains(QStringLiteral("<name>Control room</name>"))) << "the other's rename undone";
        EXPECT_TRUE(Held(other, 2668).contains(QStringLiteral("Guard house")));
    });
}


// ---- Batch 2: again and again, across windows, outages and restarts ---------------------------------------

// Schedule setup: one specific time of "Night round" moved and applied. The
// write differs from what the recorder held only in that slot's time.
TEST_F(EventHuntFlows, ScheduleSetupChangesOnlyTheSpecificTimeTheOperatorMoved)
{
    Connected([&](Program& program, OtherClient& reader) {
        EXPECT_TRUE(OperateDialog<CGeneralScheduleDlg>(
            QStringLiteral("schedules"), [&] { program.Choose(cmd::kScheduleSetup); },
            [&](CGeneralScheduleDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
                ASSERT_EQ(dialog.CurrentSchedule(), kNightRoundSchedule);
                const QString held = Held(reader, 2667);
                QDateTimeEdit* time = dialog.SlotTime(1);
                ASSERT_TRUE(time->isEnabled());
                time->setTime(time->time().addSecs(1800));
                const qsizetype sends = SentCount(2666);
                Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY));
                ASSERT_TRUE(Recorder().WaitForCommands(2666, sends + 1));
                const QString slot =
                    QStringLiteral("/general_schedule/schedule[@id='1700000002']/specific_time[@id='1']");
                EXPECT_TRUE(SameBut(held, LastSent(2666), {slot}, {slot}));
                EXPECT_EQ(TextAt(LastSent(2666), "/general_schedule/schedule[@id='1700000002']/specific_time[@id='1']"),
                          "946773000");
            },
            platform::IDCANCEL));
    });
}

// Schedule setup: an Apply, then OK with nothing edited since: nothing more goes.
// Then the dialog again, its Apply without any edit: nothing goes.
TEST_F(EventHuntFlows, ScheduleSetupSendsNothingMoreWhenNothingMoreWasEdited)
{
    Connected([&](Program& program, OtherClient&) {
        EXPECT_TRUE(OperateDialog<CGeneralScheduleDlg>(
            QStringLiteral("schedules"), [&] { program.Choose(cmd::kScheduleSetup); },
            [&](CGeneralScheduleDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
                dialog.DayBox(6)->click();
                Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY));
                ASSERT_TRUE(Recorder().WaitForCommands(2666, 1));
                dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));  // looked at only
            },
            platform::IDOK));
        EXPECT_TRUE(OperateDialog<CGeneralScheduleDlg>(
            QStringLiteral("schedules again"), [&] { program.Choose(cmd::kScheduleSetup); },
            [&](CGeneralScheduleDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
                dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
            },
            platform::IDOK));
        ASSERT_TRUE(WaitUntil([&] { return program.View().NetworkManager()->PendingCommands().empty(); }, kStateWait));
        EXPECT_EQ(SentCount(2666), 1) << LastSent(2666).toStdString();
    });
}

// Time event setup: "<Edit items>" opens Schedule setup, where the operator
// adds "Lunch" and presses OK; back in Time event setup he gives the Yard
// time event 2 "Lunch" and applies, then "Night round" and applies. Each
// goes, never refused, and the recorder holds the schedule and the time event.
TEST_F(EventHuntFlows, AScheduleAddedFromTimeEventSetupIsChosenThereAndAppliedTwice)
{
    Connected([&](Program& program, OtherClient& reader) {
        EXPECT_TRUE(OperateDialog<CVirtualEventCamAssignDlg>(
            QStringLiteral("time events"), [&] { program.Choose(cmd::kTimeEventSetup); },
            [&](CVirtualEventCamAssignDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                const std::size_t told = Operator().Messages().size();
                std::optional<std::int32_t> lunch;
                Operator().Expect<CGeneralScheduleDlg>(QStringLiteral("schedules"), [&](CGeneralScheduleDlg& schedules) {
                    Show(&schedules);
                    EXPECT_TRUE(schedules.IsLoaded());
                    Click(Child<QAbstractButton>(&schedules, CGeneralScheduleDlg::IDC_ADD));
                    lunch = schedules.CurrentSchedule();
                    if (WaitUntil([&] { return schedules.RenameEdit() != nullptr; }, kQuickWait)) {
                        schedules.RenameEdit()->setText(QStringLiteral("Lunch"));
                        QTest::keyClick(schedules.RenameEdit(), Qt::Key_Return);
                    }
                    schedules.DayBox(2)->click();
                    Click(Child<QAbstractButton>(&schedules, platform::IDOK));
                    return schedules.result();
                });
                testsupport::ChooseTimeEventItem(dialog, 2, 2, QStringLiteral("<Edit items>"));
                Operator().Withdraw(QStringLiteral("schedules"));
                ASSERT_TRUE(lunch);
                ASSERT_TRUE(Recorder().WaitForCommands(2666, 1)) << "told: " << ToldFrom(told);
                for (const char* name : {"Lunch", "Night round"}) {
                    SCOPED_TRACE(name);
                    const qsizetype sends = SentCount(2664);
                    testsupport::ChooseTimeEventItem(dialog, 2, 2, QString::fromUtf8(name));
                    Click(Child<QAbstractButton>(&dialog, CVirtualEventCamAssignDlg::IDC_APPLY));
                    ASSERT_TRUE(Recorder().WaitForCommands(2664, sends + 1)) << "told: " << ToldFrom(told);
                    EXPECT_TRUE(NeverRefused(told));
                    CVirtualEventScheduleStore held;
                    const QString text = Held(reader, 2665);
                    ASSERT_EQ(held.ReadDocument(text), S_OK);
                    const std::int32_t want = QString::fromUtf8(name) == QStringLiteral("Lunch") ? *lunch : kNightRoundSchedule;
                    bool found = false;
                    for (const VirtualEventEntry& entry : held.Entries(1))
                        found = found || (entry.address == QStringLiteral("192.168.10.22") && entry.schedule == want);
                    EXPECT_TRUE(found) << text.toStdString();
                }
                CScheduleStore schedules;
                ASSERT_EQ(schedules.ReadDocument(Held(reader, 2667)), S_OK);
                ASSERT_TRUE(schedules.Find(*lunch));
                EXPECT_EQ(schedules.Find(*lunch)->weeklyMask, 4u);
            },
            platform::IDCANCEL));
    });
}

// Time event setup: a time event set and applied, the program closed and
// started again, Time event setup opened again, the same cell set to another
// schedule and applied, then to none and OK. Never refused; each write differs
// from what the recorder held only in that cell.
TEST_F(EventHuntFlows, TimeEventsAppliedAcrossARestartOfTheProgramAreNeverRefused)
{
    const QString place = QStringLiteral(
        "/virtual_events/virtual_event[2]/entry[@camera_addr='192.168.10.22' and @camera_chnl='0']");
    const char* runs[][2] = {{"Office hours", nullptr}, {"Night round", "<none>"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run[0]);
        Connected([&](Program& program, OtherClient& reader) {
            EXPECT_TRUE(OperateDialog<CVirtualEventCamAssignDlg>(
                QStringLiteral("time events"), [&] { program.Choose(cmd::kTimeEventSetup); },
                [&](CVirtualEventCamAssignDlg& dialog) {
                    ASSERT_TRUE(dialog.IsLoaded());
                    const std::size_t told = Operator().Messages().size();
                    for (const char* choice : run) {
                        if (!choice)
                            continue;
                        const QString held = Held(reader, 2665);
                        const qsizetype sends = SentCount(2664);
                        testsupport::ChooseTimeEventItem(dialog, 2, 2, QString::fromUtf8(choice));
                        Click(Child<QAbstractButton>(&dialog, CVirtualEventCamAssignDlg::IDC_APPLY));
                        ASSERT_TRUE(Recorder().WaitForCommands(2664, sends + 1)) << "told: " << ToldFrom(told);
                        EXPECT_TRUE(SameBut(held, LastSent(2664), {place}, {place}));
                        EXPECT_TRUE(NeverRefused(told));
                    }
                },
                platform::IDOK));
        });
    }
}

// The recorder is connected but does not answer when the operator applies a
// window. Each apply is told: as waiting, or refused with why (a write is
// built on a read made as it goes, and the read found no answer); a refused
// edit stays in the window, and the same apply sends it once the recorder
// answers again. Nothing is reported as sent that was not.
enum class Window { LogPage, TimeEvents, Schedules };
class EventHuntFlowsSilent : public EventHuntFlows, public ::testing::WithParamInterface<Window> {};

TEST_P(EventHuntFlowsSilent, AnApplyWhileTheRecorderDoesNotAnswerIsToldAndLosesNothing)
{
    const Window window = GetParam();
    const int write = window == Window::LogPage ? 2653 : window == Window::TimeEvents ? 2664 : 2666;
    const int read = window == Window::LogPage ? 2652 : window == Window::TimeEvents ? 2665 : 2667;
    Connected([&](Program& program, OtherClient& reader) {
        ASSERT_TRUE(WaitUntil([&] { return program.View().NetworkManager()->PendingCommands().empty(); }, kStateWait));
        const QString before = Held(reader, read);
        // In the window: `edit` then Apply (and whether the window still
        // shows the edit); the whole run in `work`.
        std::function<void()> edit, apply;
        std::function<bool()> stillEdited;
        auto work = [&] {
            edit();
            ASSERT_TRUE(Recorder().Control("answer off"));
            const std::size_t told = Operator().Messages().size();
            apply();
            EXPECT_TRUE(WaitUntil([&] { return Operator().Messages().size() > told; }, kStateWait + kStateWait))
                << "told nothing";
            std::cout << "[ silent   ] told: " << ToldFrom(told) << std::endl;
            const bool refused = Operator().ToldSince(told, QStringLiteral("Failed settings")).has_value();
            EXPECT_TRUE(refused || Operator().ToldSince(told, QStringLiteral("wait")).has_value()) << ToldFrom(told);
            EXPECT_FALSE(Operator().ToldSince(told, kToldChangedOnNvr)) << ToldFrom(told);
            ASSERT_TRUE(Recorder().Control("answer on"));
            if (refused) {
                EXPECT_TRUE(stillEdited()) << "the refused edit is kept in the window";
                const std::size_t again = Operator().Messages().size();
                apply();
                EXPECT_TRUE(NeverRefused(again));
            }
            EXPECT_TRUE(WaitUntil([&] { return Held(reader, read) != before; }, kStateWait))
                << "the edit never reached the recorder";
        };
        if (window == Window::LogPage) {
            CEventsDlg* events = OpenEventLog(program);
            ASSERT_NE(events, nullptr);
            QListWidgetItem* motion = events->LogPage()->Types()->item(9);
            const Qt::CheckState edited = motion->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
            edit = [&] { motion->setCheckState(edited); };
            apply = [&] { Click(Child<QAbstractButton>(events->LogPage(), 1701)); };
            stillEdited = [&] { return motion->checkState() == edited && events->LogPage()->ApplyButton()->isEnabled(); };
            work();
        } else if (window == Window::TimeEvents) {
            EXPECT_TRUE(OperateDialog<CVirtualEventCamAssignDlg>(
                QStringLiteral("time events"), [&] { program.Choose(cmd::kTimeEventSetup); },
                [&](CVirtualEventCamAssignDlg& dialog) {
                    ASSERT_TRUE(dialog.IsLoaded());
                    edit = [&] { testsupport::ChooseTimeEventItem(dialog, 2, 2, QStringLiteral("Office hours")); };
                    apply = [&] { Click(Child<QAbstractButton>(&dialog, CVirtualEventCamAssignDlg::IDC_APPLY)); };
                    stillEdited = [&] { return dialog.IsModified(); };
                    work();
                },
                platform::IDCANCEL));
        } else {
            EXPECT_TRUE(OperateDialog<CGeneralScheduleDlg>(
                QStringLiteral("schedules"), [&] { program.Choose(cmd::kScheduleSetup); },
                [&](CGeneralScheduleDlg& dialog) {
                    ASSERT_TRUE(dialog.IsLoaded());
                    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
                    edit = [&] { dialog.DayBox(6)->click(); };
                    apply = [&] { Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY)); };
                    stillEdited = [&] { return dialog.IsModified() && dialog.DayBox(6)->isChecked(); };
                    work();
                },
                platform::IDCANCEL));
        }
        (void)write;
    });
}

INSTANTIATE_TEST_SUITE_P(In, EventHuntFlowsSilent,
                         ::testing::Values(Window::LogPage, Window::TimeEvents, Window::Schedules),
                         [](const ::testing::TestParamInfo<Window>& info) {
                             return std::string(info.param == Window::LogPage      ? "LogPage"
                                                : info.param == Window::TimeEvents ? "TimeEvents"
                                                                                   : "Schedules");
                         });


// ---- Batch 3: the other operator after this operator's own apply ---------------------------------------

// The other operator writes `edit` of what the recorder holds of `read`.
void OtherEdits(OtherClient& other, int read, int write, const std::function<void(QString&)>& edit)
{
    const std::optional<QString> held = other.Read(read);
    ASSERT_TRUE(held);
    QString text = *held;
    edit(text);
    ASSERT_NE(text, *held) << "the other operator's edit changes nothing";
    ASSERT_TRUE(other.Write(write, text));
}

// Schedule setup: Friday off "Office hours", applied. The other operator then
// gives "Office hours" every day and renames "Night round". This operator
// takes Tuesday off "Night round" and applies: it goes, the other's changes
// stay. Then he takes Saturday off "Office hours" as the window shows it:
// refused and told, nothing goes over the other's days.
TEST_F(EventHuntFlows, ScheduleSetupAfterItsOwnApplyKeepsWhatTheOtherOperatorChangedThen)
{
    Connected([&](Program& program, OtherClient& other) {
        EXPECT_TRUE(OperateDialog<CGeneralScheduleDlg>(
            QStringLiteral("schedules"), [&] { program.Choose(cmd::kScheduleSetup); },
            [&](CGeneralScheduleDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                const std::size_t told = Operator().Messages().size();
                dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
                dialog.DayBox(5)->click();
                Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY));
                ASSERT_TRUE(Recorder().WaitForCommands(2666, 1));
                OtherEdits(other, 2667, 2666, [](QString& text) {
                    text.replace(QRegularExpression(QStringLiteral("<name>Office hours</name><weekly_mask>[0-9]+l?</weekly_mask>")),
                                 QStringLiteral("<name>Office hours</name><weekly_mask>127l</weekly_mask>"));
                    text.replace(QStringLiteral("<name>Night round</name>"), QStringLiteral("<name>Night patrol</name>"));
                });
                dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
                ASSERT_EQ(dialog.CurrentSchedule(), kNightRoundSchedule);
                dialog.DayBox(2)->click();
                Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY));
                ASSERT_TRUE(Recorder().WaitForCommands(2666, 3)) << "told: " << ToldFrom(told);
                EXPECT_TRUE(NeverRefused(told));
                CScheduleStore held;
                ASSERT_EQ(held.ReadDocument(Held(other, 2667)), S_OK);
                ASSERT_TRUE(held.Find(kOfficeHoursSchedule) && held.Find(kNightRoundSchedule));
                EXPECT_EQ(held.Find(kOfficeHoursSchedule)->weeklyMask, 127u) << "the other operator's days";
                EXPECT_EQ(held.Find(kNightRoundSchedule)->name, QStringLiteral("Night patrol")) << "the other operator's name";
                EXPECT_EQ(held.Find(kNightRoundSchedule)->weeklyMask, 255u & ~4u) << "this operator's days";

                Operator().AnswerMessage(kToldChangedOnNvr, platform::IDOK);
                const std::size_t again = Operator().Messages().size();
                dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
                dialog.DayBox(6)->click();
                Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY));
                ASSERT_TRUE(WaitUntil([&] { return Operator().Messages().size() > again; }, kStateWait))
                    << "nothing told; sent: " << LastSent(2666).toStdString();
                EXPECT_TRUE(Operator().ToldSince(again, kToldChangedOnNvr)) << ToldFrom(again);
                ASSERT_EQ(held.ReadDocument(Held(other, 2667)), S_OK);
                EXPECT_EQ(held.Find(kOfficeHoursSchedule)->weeklyMask, 127u) << "the other operator's days stay";
            },
            platform::IDCANCEL));
    });
}

// Manager setup's General page: 14 July added and applied. The other
// operator then deletes 14 July and renames Christmas. This operator adds
// 15 August and applies: 14 July is not put back, and Christmas keeps the
// other operator's description.
TEST_F(EventHuntFlows, TheGeneralPageAfterItsOwnApplyKeepsWhatTheOtherOperatorChangedThen)
{
    Connected([&](Program& program, OtherClient& other) {
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("manager setup"), [&] { program.Choose(cmd::kManagerSetup); },
            [&](CSetupDlg& setup) {
                const std::size_t told = Operator().Messages().size();
                AddHolidayOnTheGeneralPage(setup, QDate(2026, 7, 14));
                Apply(setup);
                ASSERT_TRUE(Recorder().WaitForCommands(2646, 1)) << "told: " << ToldFrom(told);
                ASSERT_TRUE(Held(other, 2645).contains(QStringLiteral("2026.07.14")));
                OtherEdits(other, 2645, 2646, [](QString& text) {
                    text.remove(QRegularExpression(QStringLiteral("<day>\\s*<date>2026\\.07\\.14</date>.*?</day>"),
                                                   QRegularExpression::DotMatchesEverythingOption));
                    text.replace(QStringLiteral("Christmas Day"), QStringLiteral("Xmas"));
                });
                AddHolidayOnTheGeneralPage(setup, QDate(2026, 8, 15));
                Apply(setup);
                ASSERT_TRUE(WaitUntil([&] { return SentCount(2646) >= 2 || Operator().Messages().size() > told; },
                                      kStateWait));
                EXPECT_TRUE(NeverRefused(told)) << "14 July and Christmas were no edit of this window's second apply";
                const QStringList held = HolidayDays(Held(other, 2645));
                EXPECT_FALSE(held.join(u'|').contains(QStringLiteral("2026.07.14"))) << held.join(u'|').toStdString();
                EXPECT_TRUE(held.contains(QStringLiteral("*.12.25 Xmas"))) << held.join(u'|').toStdString();
                EXPECT_TRUE(held.join(u'|').contains(QStringLiteral("2026.08.15"))) << held.join(u'|').toStdString();
            },
            platform::IDCANCEL));
    });
}

// The Log page: Motion toggled and applied. The other operator toggles it
// back. This operator toggles Sensor 1 and applies: Motion stays as the other
// operator left it.
TEST_F(EventHuntFlows, TheLogPageAfterItsOwnApplyKeepsWhatTheOtherOperatorChangedThen)
{
    Connected([&](Program& program, OtherClient& other) {
        CEventsDlg* events = OpenEventLog(program);
        ASSERT_NE(events, nullptr);
        QListWidget* types = events->LogPage()->Types();
        const std::size_t told = Operator().Messages().size();
        const std::string first = TextAt(Held(other, 2652), "/log_events/server_events");
        QListWidgetItem* motion = types->item(9);
        motion->setCheckState(motion->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        Click(Child<QAbstractButton>(events->LogPage(), 1701));
        ASSERT_TRUE(Recorder().WaitForCommands(2653, 1));
        ASSERT_TRUE(WaitUntil([&] { return TextAt(Held(other, 2652), "/log_events/server_events") != first; },
                              kStateWait));
        ASSERT_TRUE(other.Write(2653, QStringLiteral("<log_events><server_events>%1</server_events></log_events>")
                                          .arg(QString::fromStdString(first))));
        QListWidgetItem* sensor = types->item(3);
        sensor->setCheckState(sensor->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        Click(Child<QAbstractButton>(events->LogPage(), 1701));
        ASSERT_TRUE(WaitUntil([&] { return SentCount(2653) >= 2 || Operator().Messages().size() > told; },
                              kStateWait));
        EXPECT_TRUE(NeverRefused(told));
        const std::uint64_t before = std::stoull(first, nullptr, 16);
        const std::uint64_t after = std::stoull(TextAt(Held(other, 2652), "/log_events/server_events"), nullptr, 16);
        const std::uint64_t changed = before ^ after;
        EXPECT_TRUE(changed != 0 && (changed & (changed - 1)) == 0)
            << "only Sensor 1's bit differs from the other operator's filter: " << first << " -> " << std::hex
            << after;
    });
}

// Time event setup: the Yard's time event 2 set to "Office hours" and
// applied. The other operator then clears it and gives the Lobby time event
// 4. This operator sets the Front door's time event 3 and applies: the Yard
// stays cleared, the Lobby keeps the other's. Then he sets the Yard's time
// event 2 to "Night round" as the window shows it: refused and told.
TEST_F(EventHuntFlows, TimeEventSetupAfterItsOwnApplyKeepsWhatTheOtherOperatorChangedThen)
{
    Connected([&](Program& program, OtherClient& other) {
        EXPECT_TRUE(OperateDialog<CVirtualEventCamAssignDlg>(
            QStringLiteral("time events"), [&] { program.Choose(cmd::kTimeEventSetup); },
            [&](CVirtualEventCamAssignDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                const std::size_t told = Operator().Messages().size();
                testsupport::ChooseTimeEventItem(dialog, 2, 2, QStringLiteral("Office hours"));
                Click(Child<QAbstractButton>(&dialog, CVirtualEventCamAssignDlg::IDC_APPLY));
                ASSERT_TRUE(Recorder().WaitForCommands(2664, 1));
                OtherEdits(other, 2665, 2664, [](QString& text) {
                    text.remove(QRegularExpression(
                        QStringLiteral("<entry camera_addr=\"192\\.168\\.10\\.22\"[^>]*schedule=\"1700000001\"\\s*/>")));
                    text.replace(QRegularExpression(QStringLiteral("<virtual_event id=\"3\"\\s*/>")),
                                 QStringLiteral("<virtual_event id=\"3\"><entry camera_addr=\"192.168.10.21\" "
                                                "camera_port=\"2220\" camera_chnl=\"1\" schedule=\"1700000002\"/>"
                                                "</virtual_event>"));
                });
                const QString otherHeld = Held(other, 2665);
                testsupport::ChooseTimeEventItem(dialog, 0, 3, QStringLiteral("Night round"));
                Click(Child<QAbstractButton>(&dialog, CVirtualEventCamAssignDlg::IDC_APPLY));
                ASSERT_TRUE(WaitUntil([&] { return SentCount(2664) >= 2 || Operator().Messages().size() > told; },
                                      kStateWait));
                EXPECT_TRUE(NeverRefused(told));
                const QString frontDoor3 = QStringLiteral(
                    "/virtual_events/virtual_event[3]/entry[@camera_addr='192.168.10.21' and @camera_chnl='0']");
                EXPECT_TRUE(SameBut(otherHeld, Held(other, 2665), {frontDoor3}, {frontDoor3}));

                Operator().AnswerMessage(kToldChangedOnNvr, platform::IDOK);
                const std::size_t again = Operator().Messages().size();
                const qsizetype sends = SentCount(2664);
                testsupport::ChooseTimeEventItem(dialog, 2, 2, QStringLiteral("Night round"));
                Click(Child<QAbstractButton>(&dialog, CVirtualEventCamAssignDlg::IDC_APPLY));
                ASSERT_TRUE(WaitUntil([&] { return Operator().Messages().size() > again; }, kStateWait))
                    << "nothing told; sent: " << LastSent(2664).toStdString();
                EXPECT_TRUE(Operator().ToldSince(again, kToldChangedOnNvr)) << ToldFrom(again);
                EXPECT_EQ(SentCount(2664), sends);
            },
            platform::IDCANCEL));
    });
}

// The live control reports destination 2 for the Front door. The other
// operator then gives the Front door destination 1 and the Yard's user text a
// new value. The live control reports destination 1 for the Lobby: the Front
// door keeps the other operator's destination, the Yard his text.
TEST_F(EventHuntFlows, ALiveControlsSecondDestinationKeepsWhatTheOtherOperatorChangedThen)
{
    Connected([&](Program& program, OtherClient& other) {
        const auto live = program.Live();
        ASSERT_TRUE(live);
        ASSERT_TRUE(WaitUntil([&] { return program.View().NetworkManager()->PendingCommands().empty(); }, kStateWait));
        const std::size_t told = Operator().Messages().size();
        auto report = [&](const char* address, const char* dest) {
            const qsizetype sends = SentCount(2609);
            live->Raise(DISPID_LIVE_CONTROL_SETTINGS,
                        {platform::Variant(QStringLiteral("<list><server addr=\"%1\" dest=\"%2\"/></list>")
                                               .arg(QString::fromUtf8(address), QString::fromUtf8(dest))),
                         platform::Variant(9)});
            ASSERT_TRUE(WaitUntil([&] { return SentCount(2609) > sends || Operator().Messages().size() > told; },
                                  kStateWait));
            ASSERT_TRUE(WaitUntil([&] { return program.View().NetworkManager()->PendingCommands().empty(); },
                                  kStateWait));
        };
        report("192.168.10.21:2220:1", "2");
        ASSERT_EQ(TextAt(Held(other, 2608), "//server[name='Front door']/mpeg_ts_streaming/ts_receiver"), "2");
        OtherEdits(other, 2608, 2609, [](QString& text) {
            const qsizetype door = text.indexOf(QStringLiteral("<name>Front door</name>"));
            const qsizetype at = text.indexOf(QStringLiteral("<ts_receiver>2</ts_receiver>"), door);
            text.replace(at, 28, QStringLiteral("<ts_receiver>1</ts_receiver>"));
            const qsizetype yard = text.indexOf(QStringLiteral("<name>Yard</name>"));
            const qsizetype info = text.indexOf(QStringLiteral("<user_info1>"), yard);
            text.insert(info + 12, QStringLiteral("Gate side "));
            text = QStringLiteral("<srv_config><apply_mask>2</apply_mask>") +
                   text.mid(text.indexOf(QStringLiteral("<server_list")),
                            text.indexOf(QStringLiteral("</server_list>")) + 14 - text.indexOf(QStringLiteral("<server_list"))) +
                   QStringLiteral("</srv_config>");
        });
        const QString otherHeld = Held(other, 2608);
        report("192.168.10.21:2220:2", "1");
        EXPECT_TRUE(NeverRefused(told));
        const QString lobby = QStringLiteral("//server[name='Lobby']/mpeg_ts_streaming/ts_receiver");
        EXPECT_TRUE(SameBut(otherHeld, Held(other, 2608), {lobby}, {lobby}, "/srv_config/server_list",
                            "/srv_config/server_list"));
    });
}


// ---- Batch 4: what windows show as they open, names, entries of one name ------------------------------

// The other operator adds a holiday (the recorder tells nobody); then this
// operator opens Manager setup: the General page lists the recorder's
// holidays as they are now, the other's too.
TEST_F(EventHuntFlows, TheGeneralPageShowsTheHolidaysAsTheRecorderHoldsThemWhenItOpens)
{
    Connected([&](Program& program, OtherClient& other) {
        ASSERT_TRUE(WaitUntil([&] { return program.View().NetworkManager()->PendingCommands().empty(); }, kStateWait));
        ASSERT_TRUE(Recorder().Control("cfg-notify off"));
        OtherAddsHoliday(other, QStringLiteral("2026.05.01"), QStringLiteral("Labour Day"));
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("manager setup"), [&] { program.Choose(cmd::kManagerSetup); },
            [&](CSetupDlg& setup) {
                ASSERT_TRUE(setup.ShowGroup(setuppages::kGeneral));
                QWidget* general = setup.Pages().general->Page().Window();
                auto* list = Child<QTreeWidget>(general, CGeneralSettingsDlg::IDC_HOLIDAYS);
                ASSERT_NE(list, nullptr);
                QStringList dates;
                for (int i = 0; i < list->topLevelItemCount(); ++i)
                    dates << list->topLevelItem(i)->text(0);
                EXPECT_TRUE(dates.contains(QStringLiteral("2026.05.01"))) << dates.join(u' ').toStdString();
            },
            platform::IDCANCEL));
    });
}

// The Loading bay (an RTSP camera) gets time event 1 in Time event setup, OK;
// the window opened again shows it, and the recorder holds it.
TEST_F(EventHuntFlows, AnRtspCamerasTimeEventIsShownAgainWhenTimeEventSetupOpensAgain)
{
    Connected([&](Program& program, OtherClient& reader) {
        EXPECT_TRUE(OperateDialog<CVirtualEventCamAssignDlg>(
            QStringLiteral("time events"), [&] { program.Choose(cmd::kTimeEventSetup); },
            [&](CVirtualEventCamAssignDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                testsupport::ChooseTimeEventItem(dialog, 3, 1, QStringLiteral("Office hours"));
            },
            platform::IDOK));
        ASSERT_TRUE(Recorder().WaitForCommands(2664, 1));
        std::cout << "[ rtsp     ] held: " << Held(reader, 2665).toStdString() << std::endl;
        EXPECT_TRUE(OperateDialog<CVirtualEventCamAssignDlg>(
            QStringLiteral("time events again"), [&] { program.Choose(cmd::kTimeEventSetup); },
            [&](CVirtualEventCamAssignDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                EXPECT_EQ(dialog.Grid()->GetText(3, 1), QStringLiteral("Office hours"));
            },
            platform::IDCANCEL));
    });
}

// A schedule renamed to a name with the characters XML escapes, applied; the
// recorder holds that very name, and Schedule setup opened again shows it.
TEST_F(EventHuntFlows, AScheduleNameWithMarkupCharactersIsHeldAndShownAsTyped)
{
    const QString name = QStringLiteral("A&B <\"x\"> 'y'");
    Connected([&](Program& program, OtherClient& reader) {
        EXPECT_TRUE(OperateDialog<CGeneralScheduleDlg>(
            QStringLiteral("schedules"), [&] { program.Choose(cmd::kScheduleSetup); },
            [&](CGeneralScheduleDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
                dialog.RenameInPlace();
                ASSERT_NE(dialog.RenameEdit(), nullptr);
                dialog.RenameEdit()->setText(name);
                QTest::keyClick(dialog.RenameEdit(), Qt::Key_Return);
            },
            platform::IDOK));
        ASSERT_TRUE(Recorder().WaitForCommands(2666, 1));
        CScheduleStore held;
        ASSERT_EQ(held.ReadDocument(Held(reader, 2667)), S_OK);
        ASSERT_TRUE(held.Find(kNightRoundSchedule));
        EXPECT_EQ(held.Find(kNightRoundSchedule)->name, name);
        EXPECT_TRUE(OperateDialog<CGeneralScheduleDlg>(
            QStringLiteral("schedules again"), [&] { program.Choose(cmd::kScheduleSetup); },
            [&](CGeneralScheduleDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                EXPECT_EQ(dialog.List()->topLevelItem(1)->text(1).isEmpty() ? dialog.List()->topLevelItem(1)->text(0)
                                                                            : dialog.List()->topLevelItem(1)->text(1),
                          name);
            },
            platform::IDCANCEL));
    });
}

// Two schedules of one name on the recorder ("Night round" twice). The
// operator takes Tuesday off the second and applies: only its days change.
TEST_F(EventHuntFlows, OfTwoSchedulesOfOneNameOnlyTheEditedOneChanges)
{
    QFile shipped(QStringLiteral(FLOWS_REPLIES_DIR "/2667.xml"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QString schedules = QString::fromUtf8(shipped.readAll());
    const qsizetype from = schedules.indexOf(QStringLiteral("<schedule id=\"1700000002\">"));
    const qsizetype to = schedules.indexOf(QStringLiteral("</schedule>"), from) + 11;
    QString copy = schedules.mid(from, to - from);
    copy.replace(QStringLiteral("id=\"1700000002\""), QStringLiteral("id=\"1700000003\""));
    schedules.insert(to, QLatin1Char('\n') + copy);
    WriteOwnReply(QStringLiteral("2667.xml"), schedules);
    Connected([&](Program& program, OtherClient& reader) {
        EXPECT_TRUE(OperateDialog<CGeneralScheduleDlg>(
            QStringLiteral("schedules"), [&] { program.Choose(cmd::kScheduleSetup); },
            [&](CGeneralScheduleDlg& dialog) {
                std::cout << "[ one name ] loaded: " << dialog.IsLoaded()
                          << " rows: " << dialog.List()->topLevelItemCount() << std::endl;
                ASSERT_TRUE(dialog.IsLoaded());
                ASSERT_EQ(dialog.List()->topLevelItemCount(), 3);
                dialog.List()->setCurrentItem(dialog.List()->topLevelItem(2));
                ASSERT_EQ(dialog.CurrentSchedule(), 1700000003);
                const QString held = Held(reader, 2667);
                dialog.DayBox(2)->click();
                Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY));
                ASSERT_TRUE(Recorder().WaitForCommands(2666, 1)) << "told: " << ToldFrom(0);
                const QString place = QStringLiteral("/general_schedule/schedule[@id='1700000003']/weekly_mask");
                const QString times = QStringLiteral("/general_schedule/schedule[@id='1700000003']/specific_time");
                EXPECT_TRUE(SameBut(held, LastSent(2666), {place, times}, {place, times}));
            },
            platform::IDCANCEL));
    });
}

// Two holidays of one date on the recorder (14 July, "Fete" and "Parade").
// In the General page the operator deletes the second and applies: the
// first stays, with its description.
TEST_F(EventHuntFlows, OfTwoHolidaysOfOneDateOnlyTheDeletedOneGoes)
{
    WriteOwnReply(QStringLiteral("2645.xml"),
                  QStringLiteral("<holidays>\n<day><date>2026.07.14</date><description>Fete</description></day>\n"
                                 "<day><date>2026.07.14</date><description>Parade</description></day>\n"
                                 "<day><date>*.12.25</date><description>Christmas Day</description></day>\n"
                                 "</holidays>\n"));
    Connected([&](Program& program, OtherClient& reader) {
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("manager setup"), [&] { program.Choose(cmd::kManagerSetup); },
            [&](CSetupDlg& setup) {
                ASSERT_TRUE(setup.ShowGroup(setuppages::kGeneral));
                QWidget* general = setup.Pages().general->Page().Window();
                auto* list = Child<QTreeWidget>(general, CGeneralSettingsDlg::IDC_HOLIDAYS);
                ASSERT_NE(list, nullptr);
                QTreeWidgetItem* parade = nullptr;
                for (int i = 0; i < list->topLevelItemCount(); ++i)
                    if (list->topLevelItem(i)->text(1) == QStringLiteral("Parade"))
                        parade = list->topLevelItem(i);
                ASSERT_NE(parade, nullptr);
                list->clearSelection();
                parade->setSelected(true);
                list->setCurrentItem(parade);
                const QString held = Held(reader, 2645);
                Click(Child<QAbstractButton>(general, CGeneralSettingsDlg::IDC_DELETE));
                Apply(setup);
                ASSERT_TRUE(Recorder().WaitForCommands(2646, 1)) << "told: " << ToldFrom(0);
                EXPECT_TRUE(SameBut(held, LastSent(2646), {QStringLiteral("/holidays/day[description='Parade']")}, {}));
            },
            platform::IDCANCEL));
    });
}

// A holiday's description with the characters XML escapes, typed in the
// Holidays setup dialog: the recorder holds it as typed.
TEST_F(EventHuntFlows, AHolidayDescriptionWithMarkupCharactersIsHeldAsTyped)
{
    const QString description = QStringLiteral("Bread & <games> \"all\" 'day'");
    Connected([&](Program& program, OtherClient& reader) {
        EXPECT_TRUE(OperateDialog<CHolidaySetup>(
            QStringLiteral("holidays"), [&] { program.View().ShowHolidaySetup(); },
            [&](CHolidaySetup& dialog) {
                QTreeWidget* list = dialog.List().List();
                ASSERT_GT(list->topLevelItemCount(), 0);
                emit list->itemDoubleClicked(list->topLevelItem(0), 1);
                ASSERT_NE(dialog.List().Editor().GetEditor(), nullptr);
                dialog.List().Editor().GetEditor()->setText(description);
            },
            platform::IDOK));
        ASSERT_TRUE(Recorder().WaitForCommands(2646, 1));
        EXPECT_TRUE(HolidayDays(Held(reader, 2645)).join(u'|').contains(description))
            << Held(reader, 2645).toStdString();
    });
}

// NVR remote setup is open with a destination renamed on the network page,
// not applied, when the live control reports a destination for the Front
// door: what goes carries the recorder's destinations, not the page's
// unapplied rename. Cancel then leaves the recorder's names.
TEST_F(EventHuntFlows, ALiveControlsDestinationDoesNotCarryTheNetworkPagesUnappliedRename)
{
    Connected([&](Program& program, OtherClient& reader) {
        const auto live = program.Live();
        ASSERT_TRUE(live);
        ASSERT_TRUE(WaitForStorageStatus(program));
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("remote setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
            [&](CSetupDlg& setup) {
                QAbstractButton* configure = ShowStreaming(setup);
                ASSERT_NE(configure, nullptr);
                RenameFirstDestination(Operator(), configure, QStringLiteral("Not applied"));
                const qsizetype sends = SentCount(2609);
                live->Raise(DISPID_LIVE_CONTROL_SETTINGS,
                            {platform::Variant(
                                 QStringLiteral("<list><server addr=\"192.168.10.21:2220:1\" dest=\"2\"/></list>")),
                             platform::Variant(9)});
                ASSERT_TRUE(WaitUntil([&] { return SentCount(2609) > sends; }, kStateWait));
                EXPECT_FALSE(LastSent(2609).contains(QStringLiteral("Not applied"))) << LastSent(2609).toStdString();
                EXPECT_FALSE(Held(reader, 2668).contains(QStringLiteral("Not applied")));
            },
            platform::IDCANCEL));
        EXPECT_FALSE(Held(reader, 2668).contains(QStringLiteral("Not applied")));
    });
}


// ---- Batch 5: the recorder refuses the write ----------------------------------------------------------

// The recorder answers each write of the window with a failure status. The
// operator is told that it was not taken (never as sent), the recorder holds
// what it held, and the window keeps the edit where it stays open (its next
// apply, once the recorder takes writes again, sends it).
enum class Refused { LogPage, TimeEvents, Schedules, HolidayDialog, GeneralPage, LiveControl };
class EventHuntFlowsRefused : public EventHuntFlows, public ::testing::WithParamInterface<Refused> {};

TEST_P(EventHuntFlowsRefused, AWriteTheRecorderRefusesIsToldAndKept)
{
    const Refused window = GetParam();
    const std::map<Refused, std::pair<int, int>> codes{
        {Refused::LogPage, {2653, 2652}},       {Refused::TimeEvents, {2664, 2665}},
        {Refused::Schedules, {2666, 2667}},     {Refused::HolidayDialog, {2646, 2645}},
        {Refused::GeneralPage, {2646, 2645}},   {Refused::LiveControl, {2609, 2608}}};
    // (Plain names: a lambda may not take a structured binding with every compiler.)
    const int write = codes.at(window).first;
    const int read = codes.at(window).second;
    Connected([&](Program& program, OtherClient& reader) {
        ASSERT_TRUE(WaitUntil([&] { return program.View().NetworkManager()->PendingCommands().empty(); }, kStateWait));
        const QString before = Held(reader, read);
        ASSERT_TRUE(Recorder().Control("status " + std::to_string(write) + " 1"));
        const std::size_t told = Operator().Messages().size();
        std::function<void()> again;  // the window's apply once more, where it stays open
        std::function<bool()> kept;
        std::function<void()> another;  // another edit of the window, where it stays open
        std::function<bool(const QString&)> both;  // the recorder holds the refused edit and the other one
        auto check = [&] {
            ASSERT_TRUE(Recorder().WaitForCommands(write, 1)) << "told: " << ToldFrom(told);
            EXPECT_TRUE(WaitUntil([&] { return Operator().Messages().size() > told; }, kStateWait))
                << "the refusal was not told";
            std::cout << "[ refused  ] told: " << ToldFrom(told) << std::endl;
            EXPECT_EQ(Held(reader, read), before);
            if (!again)
                return;
            EXPECT_TRUE(WaitUntil([&] { return kept(); }, kQuickWait)) << "the window keeps the refused edit (its Apply)";
            ASSERT_TRUE(Recorder().Control("status " + std::to_string(write) + " 0"));
            // The operator edits something else too and applies.
            const qsizetype sends = SentCount(write);
            another();
            again();
            ASSERT_TRUE(WaitUntil([&] { return SentCount(write) > sends; }, kStateWait)) << "told: " << ToldFrom(told);
            EXPECT_TRUE(WaitUntil([&] { return both(Held(reader, read)); }, kStateWait))
                << "the refused edit is lost: " << Held(reader, read).toStdString() << "\ntold: " << ToldFrom(told);
        };
        switch (window) {
        case Refused::LogPage: {
            CEventsDlg* events = OpenEventLog(program);
            ASSERT_NE(events, nullptr);
            QListWidgetItem* motion = events->LogPage()->Types()->item(9);
            const Qt::CheckState edited = motion->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
            motion->setCheckState(edited);
            again = [&] { Click(Child<QAbstractButton>(events->LogPage(), 1701)); };
            kept = [&] { return motion->checkState() == edited && events->LogPage()->ApplyButton()->isEnabled(); };
            QListWidgetItem* sensor = events->LogPage()->Types()->item(3);
            const Qt::CheckState sensorEdited = sensor->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
            another = [&] { sensor->setCheckState(sensorEdited); };
            both = [&](const QString& held) {
                const std::optional<LogEventFilter> filter =
                    ReadLogEventFilter(held, eventlog::AllCameraEvents(events->EventTypes()));
                if (!filter)
                    return false;
                const std::vector<bool> checks =
                    eventlog::ChecksFromFilter({filter->serverEvents, filter->localEvents}, events->EventTypes());
                return checks[9] == (edited == Qt::Checked) && checks[3] == (sensorEdited == Qt::Checked);
            };
            again();
            check();
            break;
        }
        case Refused::TimeEvents:
            EXPECT_TRUE(OperateDialog<CVirtualEventCamAssignDlg>(
                QStringLiteral("time events"), [&] { program.Choose(cmd::kTimeEventSetup); },
                [&](CVirtualEventCamAssignDlg& dialog) {
                    ASSERT_TRUE(dialog.IsLoaded());
                    testsupport::ChooseTimeEventItem(dialog, 2, 2, QStringLiteral("Office hours"));
                    again = [&] { Click(Child<QAbstractButton>(&dialog, CVirtualEventCamAssignDlg::IDC_APPLY)); };
                    kept = [&] { return dialog.IsModified(); };
                    another = [&] { testsupport::ChooseTimeEventItem(dialog, 1, 4, QStringLiteral("Night round")); };
                    both = [&](const QString& held) {
                        CVirtualEventScheduleStore store;
                        if (store.ReadDocument(held) != S_OK)
                            return false;
                        bool yard = false, lobby = false;
                        for (const VirtualEventEntry& e : store.Entries(1))
                            yard = yard || (e.address == QStringLiteral("192.168.10.22") && e.schedule == kOfficeHoursSchedule);
                        for (const VirtualEventEntry& e : store.Entries(3))
                            lobby = lobby || (e.channel == 1 && e.schedule == kNightRoundSchedule);
                        return yard && lobby;
                    };
                    again();
                    check();
                },
                platform::IDCANCEL));
            break;
        case Refused::Schedules:
            EXPECT_TRUE(OperateDialog<CGeneralScheduleDlg>(
                QStringLiteral("schedules"), [&] { program.Choose(cmd::kScheduleSetup); },
                [&](CGeneralScheduleDlg& dialog) {
                    ASSERT_TRUE(dialog.IsLoaded());
                    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
                    dialog.DayBox(6)->click();
                    again = [&] { Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY)); };
                    kept = [&] { return dialog.IsModified(); };
                    another = [&] {
                        dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
                        dialog.DayBox(0)->click();
                    };
                    both = [&](const QString& held) {
                        CScheduleStore store;
                        return store.ReadDocument(held) == S_OK && store.Find(kOfficeHoursSchedule) &&
                               store.Find(kNightRoundSchedule) && store.Find(kOfficeHoursSchedule)->weeklyMask == (62u | 64u) &&
                               store.Find(kNightRoundSchedule)->weeklyMask == 254u;
                    };
                    again();
                    check();
                },
                platform::IDCANCEL));
            break;
        case Refused::HolidayDialog:
            EXPECT_TRUE(OperateDialog<CHolidaySetup>(
                QStringLiteral("holidays"), [&] { program.View().ShowHolidaySetup(); },
                [&](CHolidaySetup& dialog) {
                    dialog.Calendar()->setSelectedDate(QDate(2026, 7, 14));
                    Click(Child<QAbstractButton>(&dialog, CHolidaySetup::IDC_ADD));
                },
                platform::IDOK));
            check();
            break;
        case Refused::GeneralPage:
            EXPECT_TRUE(OperateDialog<CSetupDlg>(
                QStringLiteral("manager setup"), [&] { program.Choose(cmd::kManagerSetup); },
                [&](CSetupDlg& setup) {
                    AddHolidayOnTheGeneralPage(setup, QDate(2026, 7, 14));
                    again = [&] { Apply(setup); };
                    kept = [&] { return setup.IsSlotMarked(setupdlg::Slot::General); };
                    another = [&] { AddHolidayOnTheGeneralPage(setup, QDate(2026, 8, 15)); };
                    both = [&](const QString& held) {
                        return held.contains(QStringLiteral("2026.07.14")) && held.contains(QStringLiteral("2026.08.15"));
                    };
                    again();
                    check();
                },
                platform::IDCANCEL));
            break;
        case Refused::LiveControl: {
            const auto live = program.Live();
            ASSERT_TRUE(live);
            auto report = [&](const char* address, const char* dest) {
                live->Raise(DISPID_LIVE_CONTROL_SETTINGS,
                            {platform::Variant(QStringLiteral("<list><server addr=\"%1\" dest=\"%2\"/></list>")
                                                   .arg(QString::fromUtf8(address), QString::fromUtf8(dest))),
                             platform::Variant(9)});
            };
            // The control's report goes at once; a second one, for the Lobby, follows the refusal.
            again = [] {};
            kept = [] { return true; };
            another = [&] { report("192.168.10.21:2220:2", "2"); };
            both = [&](const QString& held) {
                return TextAt(held, "//server[name='Front door']/mpeg_ts_streaming/ts_receiver") == "2" &&
                       TextAt(held, "//server[name='Lobby']/mpeg_ts_streaming/ts_receiver") == "2";
            };
            report("192.168.10.21:2220:1", "2");
            check();
            break;
        }
        }
    });
}

std::string RefusedName(const ::testing::TestParamInfo<Refused>& info)
{
    static const char* const names[] = {"LogPage", "TimeEvents", "Schedules", "HolidayDialog", "GeneralPage",
                                        "LiveControl"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(By, EventHuntFlowsRefused,
                         ::testing::Values(Refused::LogPage, Refused::TimeEvents, Refused::Schedules,
                                           Refused::HolidayDialog, Refused::GeneralPage, Refused::LiveControl),
                         RefusedName);


// Schedule setup is open when the other operator deletes "Night round". This
// operator takes Friday off "Office hours" and applies: "Night round" is not
// put back. Then he edits "Night round" as the window still shows it:
// refused and told, and it stays deleted.
TEST_F(EventHuntFlows, AScheduleTheOtherOperatorDeletedIsNotPutBack)
{
    Connected([&](Program& program, OtherClient& other) {
        EXPECT_TRUE(OperateDialog<CGeneralScheduleDlg>(
            QStringLiteral("schedules"), [&] { program.Choose(cmd::kScheduleSetup); },
            [&](CGeneralScheduleDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                OtherDeletesSchedule(other, QStringLiteral("1700000002"));
                const std::size_t told = Operator().Messages().size();
                dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
                dialog.DayBox(5)->click();
                Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY));
                ASSERT_TRUE(WaitUntil([&] { return SentCount(2666) >= 1 || Operator().Messages().size() > told; },
                                      kStateWait));
                EXPECT_TRUE(NeverRefused(told));
                CScheduleStore held;
                ASSERT_EQ(held.ReadDocument(Held(other, 2667)), S_OK);
                EXPECT_EQ(held.ListedIds(), std::vector<std::int32_t>{kOfficeHoursSchedule});
                Operator().AnswerMessage(kToldChangedOnNvr, platform::IDOK);
                const std::size_t again = Operator().Messages().size();
                dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
                ASSERT_EQ(dialog.CurrentSchedule(), kNightRoundSchedule);
                dialog.DayBox(3)->click();
                Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY));
                ASSERT_TRUE(WaitUntil([&] { return Operator().Messages().size() > again; }, kStateWait))
                    << "nothing told; sent: " << LastSent(2666).toStdString();
                ASSERT_EQ(held.ReadDocument(Held(other, 2667)), S_OK);
                EXPECT_EQ(held.ListedIds(), std::vector<std::int32_t>{kOfficeHoursSchedule}) << "put back";
            },
            platform::IDCANCEL));
    });
}

}  // namespace
}  // namespace eventhunt
}  // namespace flows
