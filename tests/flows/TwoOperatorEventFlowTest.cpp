// Two operators on one recorder: this program, and another client of the
// simulator (testsupport::OtherClient) that writes the same documents while
// this program's window is open, or while this program's control session is
// down. What this program sends is built as it goes out: the recorder's
// schedules, log filter and holidays read then, with only what this operator
// changed put onto them. An edit of what the other operator changed too is
// refused and told; a read that fails at the apply refuses the write, tells
// "Failed settings.", and sends nothing.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QListWidget>
#include <QTreeWidget>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "FlowSupport.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "common/ScheduleStore.h"
#include "events/EventLogRules.h"
#include "events/EventsDlg.h"
#include "events/GeneralScheduleDlg.h"
#include "link/NetworkMngr.h"
#include "setup/SetupDlg.h"
#include "support/OtherClient.h"
#include "support/TestEnv.h"
#include "view/LogEventFilter.h"
#include "view/NvrAppView.h"

namespace flows {
namespace {

using testsupport::OtherClient;
using testsupport::WaitUntil;

// The reply folder's schedules (2667).
constexpr std::int32_t kOfficeHours = 1700000001, kNightRound = 1700000002, kWeekend = 1700000003;
constexpr std::uint32_t kFriday = 1u << 5;
// The Log page's rows of Sensor 1 and Motion, and their bits.
constexpr int kMotionRow = 9;
const QString kFailedSettings = QStringLiteral("Failed settings.");
const QString kSchedulesChanged = QStringLiteral("These schedules changed on the NVR while this window was open");
const QString kHolidaysChanged = QStringLiteral("These holidays changed on the NVR while this window was open");
const QString kFilterChanged = QStringLiteral("These event types changed on the NVR while this window was open");

class TwoOperatorEventFlows : public FlowTest {
protected:
    // The other operator's client, logged in.
    std::unique_ptr<OtherClient> OtherOperator()
    {
        auto other = std::make_unique<OtherClient>(Recorder().Port());
        EXPECT_TRUE(other->LoggedIn()) << "the other operator's client logged in";
        return other;
    }

    // The other operator connects, then this program's sessions go and its
    // logins are refused (the recorder refuses this client, say); the other
    // operator's client stays connected. Returns once the view holds neither
    // session. `*others`: the other operator's sessions (told by his login ID:
    // this program may open sessions meanwhile).
    std::unique_ptr<OtherClient> OtherOperatorWhileThisProgramIsRefused(Program& program, std::set<int>* others)
    {
        std::unique_ptr<OtherClient> other = OtherOperator();
        *others = Recorder().PeersLoggedInAs(OtherClient::DefaultLogin());
        EXPECT_EQ(others->size(), 2u) << "the other operator's two sessions";
        EXPECT_TRUE(Recorder().RefuseAllBut(*others));
        EXPECT_TRUE(program.WaitForStatus(kPasswordRefused)) << program.Status().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return !program.View().IsRecorderConnected(1); }, kStateWait));
        return other;
    }
    // The recorder takes this program's login again, and the program logs in
    // at once (as for an operator who waits for the recorder).
    void ThisProgramTakenAgain(Program& program)
    {
        ASSERT_TRUE(Recorder().Control("login 0"));
        program.View().NetworkManager()->RetryLoginNow();
    }

    std::optional<QString> ToldSince(std::size_t from, const QString& text)
    {
        return Operator().ToldSince(from, text);
    }

    // The last command of that code this program sent (not the other's).
    QString SentByThisProgram(int code, const std::set<int>& others)
    {
        QString last;
        for (const LoggedCommand& command : Recorder().Commands(code))
            if (!others.contains(command.peer))
                last = command.text;
        return last;
    }
    qsizetype CountByThisProgram(int code, const std::set<int>& others)
    {
        qsizetype count = 0;
        for (const LoggedCommand& command : Recorder().Commands(code))
            count += others.contains(command.peer) ? 0 : 1;
        return count;
    }

    // ---- Schedules ----
    static CScheduleStore Schedules(const std::optional<QString>& text)
    {
        CScheduleStore store;
        EXPECT_TRUE(text) << "the read";
        if (text) {
            EXPECT_EQ(store.ReadDocument(*text), S_OK) << text->toStdString();
        }
        return store;
    }
    // The other operator changes the recorder's schedules.
    static void OtherChangesSchedules(OtherClient& other, const std::function<void(CScheduleStore&)>& change)
    {
        CScheduleStore schedules = Schedules(other.Read(2667));
        change(schedules);
        QString text;
        ASSERT_EQ(schedules.GetXmlText(&text), S_OK);
        ASSERT_TRUE(other.Write(2666, text));
    }
    static void AddWeekend(CScheduleStore& schedules)
    {
        CGeneralSchedule weekend;
        weekend.name = QStringLiteral("Weekend");
        weekend.weeklyMask = 65;
        schedules.Put(kWeekend, weekend);
    }
    static void SelectSchedule(CGeneralScheduleDlg& dialog, int row, std::int32_t id)
    {
        dialog.List()->setCurrentItem(dialog.List()->topLevelItem(row));
        ASSERT_EQ(dialog.CurrentSchedule(), std::optional<std::int32_t>(id));
    }
    // Schedule setup from the main window, worked in by `operate`, then cancelled.
    void InScheduleSetup(Program& program, const std::function<void(CGeneralScheduleDlg&)>& operate)
    {
        EXPECT_TRUE(OperateDialog<CGeneralScheduleDlg>(
            QStringLiteral("schedules"), [&] { program.Choose(cmd::kScheduleSetup); },
            [&](CGeneralScheduleDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                ASSERT_EQ(dialog.Store().ListedIds(), (std::vector<std::int32_t>{kOfficeHours, kNightRound}));
                operate(dialog);
            },
            platform::IDCANCEL));
    }

    // ---- The log filter ----
    static void Toggle(CEventsDlg& events, int row)
    {
        QListWidgetItem* item = events.LogPage()->Types()->item(row);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    static LogEventFilter Filter(const std::optional<QString>& text)
    {
        EXPECT_TRUE(text) << "the read";
        const std::optional<LogEventFilter> filter = text ? ReadLogEventFilter(*text, 0) : std::nullopt;
        EXPECT_TRUE(filter) << (text ? text->toStdString() : std::string());
        return filter.value_or(LogEventFilter{});
    }
};

// ---- General schedules ------------------------------------------------------------------------

// Schedule setup is open when the other operator adds "Weekend", renames
// "Office hours" to "Office" and moves "Night round" to Sundays. This
// operator takes Friday off "Office hours" and applies: the recorder holds
// all of it. Then he edits the days of "Night round" as the window still
// shows them: refused and told, nothing sent, the window keeps the edit.
TEST_F(TwoOperatorEventFlows, ScheduleSetupPutsItsEditsOntoTheOtherOperatorsSchedules)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        InScheduleSetup(program, [&](CGeneralScheduleDlg& dialog) {
            std::unique_ptr<OtherClient> other = OtherOperator();
            OtherChangesSchedules(*other, [](CScheduleStore& schedules) {
                AddWeekend(schedules);
                schedules.Find(kOfficeHours)->name = QStringLiteral("Office");
                schedules.Find(kNightRound)->weeklyMask = 1;
            });
            const qsizetype sends = Recorder().Count(2666);
            SelectSchedule(dialog, 0, kOfficeHours);
            ASSERT_TRUE(dialog.DayBox(5)->isChecked());
            dialog.DayBox(5)->click();
            Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY));
            ASSERT_TRUE(Recorder().WaitForCommands(2666, sends + 1))
                << (Operator().Messages().empty() ? std::string("nothing told")
                                                  : Operator().Messages().back().text.toStdString());
            const CScheduleStore held = Schedules(other->Read(2667));
            EXPECT_EQ(held.ListedIds(), (std::vector<std::int32_t>{kOfficeHours, kNightRound, kWeekend}));
            ASSERT_TRUE(held.Find(kOfficeHours) && held.Find(kNightRound));
            EXPECT_EQ(held.Find(kOfficeHours)->name, QStringLiteral("Office")) << "the other operator's name";
            EXPECT_EQ(held.Find(kOfficeHours)->weeklyMask, 62u & ~kFriday) << "this operator's days";
            EXPECT_EQ(held.Find(kNightRound)->weeklyMask, 1u) << "the other operator's days";
            EXPECT_FALSE(dialog.IsModified());

            // "Night round" as the window still shows it, its days edited.
            Operator().AnswerMessage(kSchedulesChanged, platform::IDOK);
            const std::size_t told = Operator().Messages().size();
            SelectSchedule(dialog, 1, kNightRound);
            dialog.DayBox(3)->click();
            Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY));
            ASSERT_TRUE(WaitUntil([&] { return Operator().Messages().size() > told; }, kStateWait));
            const std::optional<QString> refusal = ToldSince(told, kSchedulesChanged);
            ASSERT_TRUE(refusal) << Operator().Messages()[told].text.toStdString();
            EXPECT_TRUE(refusal->contains(QStringLiteral("Night round"))) << refusal->toStdString();
            EXPECT_EQ(Operator().Messages().size(), told + 1) << "told once";
            EXPECT_EQ(Recorder().Count(2666), sends + 1) << "nothing more went";
            EXPECT_TRUE(dialog.IsModified()) << "the window keeps the edit";
            EXPECT_EQ(Schedules(other->Read(2667)).Find(kNightRound)->weeklyMask, 1u);
        });
    });
    EXPECT_EQ(code, 1);
}

// This program's control session is down when the operator applies Schedule
// setup: the schedules wait for the recorder. Meanwhile the other operator
// adds "Weekend" and moves "Night round" to Sundays. When the recorder takes
// this program again, the queued command is built then: onto the other
// operator's schedules.
TEST_F(TwoOperatorEventFlows, QueuedSchedulesAreBuiltOntoWhatTheRecorderHoldsWhenTheyGo)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        InScheduleSetup(program, [&](CGeneralScheduleDlg& dialog) {
            std::set<int> others;
            std::unique_ptr<OtherClient> other = OtherOperatorWhileThisProgramIsRefused(program, &others);
            SelectSchedule(dialog, 0, kOfficeHours);
            dialog.DayBox(5)->click();
            const std::size_t told = Operator().Messages().size();
            Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY));
            EXPECT_TRUE(ToldSince(told, QStringLiteral("the settings \"Schedules\" will be sent when the NVR is "
                                                       "connected again")))
                << "the apply says that the schedules wait";
            EXPECT_FALSE(dialog.IsModified());

            OtherChangesSchedules(*other, [](CScheduleStore& schedules) {
                AddWeekend(schedules);
                schedules.Find(kNightRound)->weeklyMask = 1;
            });
            EXPECT_EQ(CountByThisProgram(2666, others), 0);
            ThisProgramTakenAgain(program);
            ASSERT_TRUE(WaitUntil([&] { return CountByThisProgram(2666, others) == 1; }, kStateWait))
                << "the queued schedules went";
            const CScheduleStore sent = Schedules(SentByThisProgram(2666, others));
            EXPECT_EQ(sent.ListedIds(), (std::vector<std::int32_t>{kOfficeHours, kNightRound, kWeekend}));
            ASSERT_TRUE(sent.Find(kOfficeHours) && sent.Find(kNightRound));
            EXPECT_EQ(sent.Find(kOfficeHours)->weeklyMask, 62u & ~kFriday) << "this operator's days";
            EXPECT_EQ(sent.Find(kNightRound)->weeklyMask, 1u) << "the other operator's days stay";
            const CScheduleStore held = Schedules(other->Read(2667));
            EXPECT_EQ(held.ListedIds(), sent.ListedIds());
            EXPECT_EQ(held.Find(kNightRound)->weeklyMask, 1u);
        });
    });
    EXPECT_EQ(code, 1);
}

// The recorder fails the read of its schedules at the apply: nothing is
// sent, the operator is told, and the window keeps the edit.
TEST_F(TwoOperatorEventFlows, SchedulesAreNotSentWhenTheirReadFailsAtTheApply)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        InScheduleSetup(program, [&](CGeneralScheduleDlg& dialog) {
            ASSERT_TRUE(Recorder().Control("status 2667 1"));
            SelectSchedule(dialog, 0, kOfficeHours);
            dialog.DayBox(5)->click();
            const std::size_t told = Operator().Messages().size();
            Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY));
            ASSERT_TRUE(WaitUntil([&] { return Operator().Messages().size() > told; }, kStateWait));
            const QString text = Operator().Messages()[told].text;
            EXPECT_TRUE(text.startsWith(kFailedSettings)) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("\"Schedules\" could not be read"))) << text.toStdString();
            EXPECT_EQ(Recorder().Count(2666), 0) << "nothing was sent";
            EXPECT_TRUE(dialog.IsModified()) << "the window keeps the edit";
            ASSERT_TRUE(Recorder().Control("status 2667 0"));
        });
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Recorder().Count(2666), 0);
}

// ---- The event-log filter ---------------------------------------------------------------------

// The events window is open when the other operator stops logging Sensor 1.
// This operator stops logging motion and applies: the recorder logs
// neither. Then the other operator sets the recorder events' mask, and this
// operator's change of the Local event row is refused and told.
TEST_F(TwoOperatorEventFlows, TheLogPagePutsItsRowsOntoTheOtherOperatorsFilter)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        CEventsDlg* events = OpenEventLog(program);
        ASSERT_NE(events, nullptr);
        ASSERT_EQ(events->LogPage()->Types()->item(kMotionRow)->checkState(), Qt::Checked);
        std::unique_ptr<OtherClient> other = OtherOperator();
        ASSERT_TRUE(other->Write(2653, QStringLiteral("<log_events><server_events>0x1ff0</server_events>"
                                                      "</log_events>")));
        const qsizetype sends = Recorder().Count(2653);
        Toggle(*events, kMotionRow);
        Click(Child<QAbstractButton>(events->LogPage(), 1701));
        ASSERT_TRUE(Recorder().WaitForCommands(2653, sends + 1));
        const LogEventFilter held = Filter(other->Read(2652));
        EXPECT_EQ(held.serverEvents, 0x1ff0u & ~std::uint64_t{kEventMotion})
            << "Sensor 1 off by the other operator, motion by this one";
        EXPECT_EQ(held.localEvents, 1u);
        EXPECT_EQ(events->LogFilter(), (eventlog::LogFilter{held.serverEvents, 1}));
        EXPECT_FALSE(events->LogPage()->Edited());

        // The other operator sets the recorder events' mask; this operator
        // turns the Local event row off.
        ASSERT_TRUE(other->Write(2653, QStringLiteral("<log_events><local_events>0x3</local_events></log_events>")));
        Operator().AnswerMessage(kFilterChanged, platform::IDOK);
        const std::size_t told = Operator().Messages().size();
        Toggle(*events, eventlog::kLocalEventsRow);
        Click(Child<QAbstractButton>(events->LogPage(), 1701));
        ASSERT_TRUE(WaitUntil([&] { return Operator().Messages().size() > told; }, kStateWait));
        const std::optional<QString> refusal = ToldSince(told, kFilterChanged);
        ASSERT_TRUE(refusal) << Operator().Messages()[told].text.toStdString();
        EXPECT_TRUE(refusal->contains(QStringLiteral("\nLocal event\n"))) << refusal->toStdString();
        EXPECT_EQ(Recorder().Count(2653), sends + 2) << "nothing more went (the other's write only)";
        EXPECT_TRUE(events->LogPage()->Edited()) << "the page keeps its checks";
        EXPECT_EQ(events->LogPage()->Types()->item(eventlog::kLocalEventsRow)->checkState(), Qt::Unchecked);
        EXPECT_EQ(Filter(other->Read(2652)).localEvents, 3u);
        events->OnClose();
    });
    EXPECT_EQ(code, 1);
}

// This program's control session is down when the operator applies the Log
// page: the filter waits for the recorder. Meanwhile the other operator stops
// logging Sensor 1. When the recorder takes this program again, the queued
// filter is built then: both rows are off.
TEST_F(TwoOperatorEventFlows, AQueuedLogFilterIsBuiltOntoWhatTheRecorderHoldsWhenItGoes)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        CEventsDlg* events = OpenEventLog(program);
        ASSERT_NE(events, nullptr);
        std::set<int> others;
        std::unique_ptr<OtherClient> other = OtherOperatorWhileThisProgramIsRefused(program, &others);
        Toggle(*events, kMotionRow);
        const std::size_t told = Operator().Messages().size();
        Click(Child<QAbstractButton>(events->LogPage(), 1701));
        EXPECT_TRUE(ToldSince(told, QStringLiteral("the settings \"Event log filter\" will be sent when the NVR is "
                                                   "connected again")))
            << "the apply says that the filter waits";
        ASSERT_TRUE(other->Write(2653, QStringLiteral("<log_events><server_events>0x1ff0</server_events>"
                                                      "</log_events>")));
        EXPECT_EQ(CountByThisProgram(2653, others), 0);
        ThisProgramTakenAgain(program);
        ASSERT_TRUE(WaitUntil([&] { return CountByThisProgram(2653, others) == 1; }, kStateWait))
            << "the queued filter went";
        const LogEventFilter sent = Filter(SentByThisProgram(2653, others));
        EXPECT_EQ(sent.serverEvents, 0x1ff0u & ~std::uint64_t{kEventMotion})
            << "the other operator's row stays: " << SentByThisProgram(2653, others).toStdString();
        EXPECT_EQ(Filter(other->Read(2652)).serverEvents, sent.serverEvents);
        events->OnClose();
    });
    EXPECT_EQ(code, 1);
}

// The recorder fails the read of its filter at the apply: nothing is sent,
// the operator is told, and the page keeps its checks.
TEST_F(TwoOperatorEventFlows, TheLogFilterIsNotSentWhenItsReadFailsAtTheApply)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        CEventsDlg* events = OpenEventLog(program);
        ASSERT_NE(events, nullptr);
        ASSERT_TRUE(Recorder().Control("status 2652 1"));
        Toggle(*events, kMotionRow);
        const std::size_t told = Operator().Messages().size();
        Click(Child<QAbstractButton>(events->LogPage(), 1701));
        ASSERT_TRUE(WaitUntil([&] { return Operator().Messages().size() > told; }, kStateWait));
        const QString text = Operator().Messages()[told].text;
        EXPECT_TRUE(text.startsWith(kFailedSettings)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\"Event log filter\" could not be read"))) << text.toStdString();
        EXPECT_EQ(Recorder().Count(2653), 0) << "nothing was sent";
        EXPECT_TRUE(events->LogPage()->Edited()) << "the page keeps its checks";
        ASSERT_TRUE(Recorder().Control("status 2652 0"));
        events->OnClose();
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Recorder().Count(2653), 0);
}

// ---- Holidays ---------------------------------------------------------------------------------

// Manager setup is open when the other operator adds Labour Day; this
// operator adds 14 July and applies: the recorder holds both. The other
// operator adds 15 August, and so does this one, alike: nothing more is sent.
// The other operator adds New Year's Eve as such, and this operator adds the
// same date without a description: refused and told, nothing sent, and the
// page keeps the edit.
TEST_F(TwoOperatorEventFlows, HolidaysGoOntoTheOtherOperatorsHolidays)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        std::unique_ptr<OtherClient> other = OtherOperator();
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("manager setup"), [&] { program.Choose(cmd::kManagerSetup); },
            [&](CSetupDlg& setup) {
                OtherAddsHoliday(*other, QStringLiteral("2026.05.01"), QStringLiteral("Labour Day"));
                AddHolidayOnTheGeneralPage(setup, QDate(2026, 7, 14));
                Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
                ASSERT_TRUE(Recorder().WaitForCommands(2646, 2))
                    << (Operator().Messages().empty() ? std::string("nothing told")
                                                      : Operator().Messages().back().text.toStdString());
                const std::optional<QString> held = other->Read(2645);
                ASSERT_TRUE(held);
                EXPECT_EQ(HolidayDays(*held), (QStringList{"*.01.01 New Year's Day", "*.12.25 Christmas Day",
                                                    "2026.04.06 Easter Monday", "2026.05.01 Labour Day",
                                                    "2026.07.14 "}));
                EXPECT_FALSE(setup.IsSlotMarked(setupdlg::Slot::General));

                // The same day, added alike by both: the recorder holds the edit already.
                OtherAddsHoliday(*other, QStringLiteral("2026.08.15"), QString());
                const qsizetype sends = Recorder().Count(2646);
                AddHolidayOnTheGeneralPage(setup, QDate(2026, 8, 15));
                Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
                EXPECT_FALSE(setup.IsSlotMarked(setupdlg::Slot::General)) << "applied";
                EXPECT_EQ(Recorder().Count(2646), sends) << "a command nobody's edit calls for is not sent";

                // New Year's Eve, added by both in other forms.
                OtherAddsHoliday(*other, QStringLiteral("2026.12.31"), QStringLiteral("New Year's Eve"));
                Operator().AnswerMessage(kHolidaysChanged, platform::IDOK);
                const std::size_t told = Operator().Messages().size();
                AddHolidayOnTheGeneralPage(setup, QDate(2026, 12, 31));
                Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
                ASSERT_TRUE(WaitUntil([&] { return ToldSince(told, kHolidaysChanged).has_value(); }, kStateWait));
                const QString refusal = *ToldSince(told, kHolidaysChanged);
                EXPECT_TRUE(refusal.contains(QStringLiteral("\n2026.12.31\n"))) << refusal.toStdString();
                EXPECT_EQ(Recorder().Count(2646), sends + 1) << "nothing more went (the other's write only)";
                EXPECT_TRUE(setup.IsSlotMarked(setupdlg::Slot::General)) << "the edit stays pending";
                EXPECT_TRUE(HolidayDays(other->Read(2645).value_or(QString()))
                                .contains(QStringLiteral("2026.12.31 New Year's Eve")));
            },
            platform::IDCANCEL));
    });
    EXPECT_EQ(code, 1);
}

// The recorder fails the read of its holidays at the apply: nothing is sent,
// "Failed settings." is told, and the general page keeps its edit; once the
// recorder answers, the next apply sends it.
TEST_F(TwoOperatorEventFlows, HolidaysAreNotSentWhenTheirReadFailsAtTheApply)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("manager setup"), [&] { program.Choose(cmd::kManagerSetup); },
            [&](CSetupDlg& setup) {
                ASSERT_TRUE(Recorder().Control("status 2645 1"));
                AddHolidayOnTheGeneralPage(setup, QDate(2026, 7, 14));
                const std::size_t told = Operator().Messages().size();
                Click(Child<QAbstractButton>(&setup, platform::IDOK));
                ASSERT_TRUE(WaitUntil([&] { return ToldSince(told, kFailedSettings).has_value(); }, kStateWait));
                const QString text = *ToldSince(told, kFailedSettings);
                EXPECT_TRUE(text.contains(QStringLiteral("\"Holidays\" could not be read"))) << text.toStdString();
                EXPECT_EQ(Recorder().Count(2646), 0) << "nothing was sent";
                EXPECT_TRUE(setup.isVisible()) << "the dialog stays open over the edit";
                EXPECT_TRUE(setup.IsSlotMarked(setupdlg::Slot::General)) << "the edit stays pending";

                ASSERT_TRUE(Recorder().Control("status 2645 0"));
                Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
                ASSERT_TRUE(Recorder().WaitForCommands(2646, 1));
                EXPECT_TRUE(HolidayDays(Recorder().LastPayload(2646)).contains(QStringLiteral("2026.07.14 ")))
                    << Recorder().LastPayload(2646).toStdString();
            },
            platform::IDCANCEL));
    });
    EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace flows
