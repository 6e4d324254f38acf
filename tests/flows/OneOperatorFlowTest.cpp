// One operator alone on the recorder applies the same window again and again:
// the storage days, a row of the events window's Log page, an MPEG-TS
// destination's name, a camera's time event, a schedule's days. Each apply is
// taken onto what the one before made (what the window was shown is the
// recorder's reply through the document's reader, and after an apply what
// that apply made), so he is never told that something "changed on the NVR"
// that nobody else touched. The recorder's replies lack the optional elements
// a window shows with a value of its own (the delete-old days, the recorder
// events' or the camera events' mask): the operator sets those too.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "FlowSupport.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "common/ScheduleStore.h"
#include "common/VirtualEventScheduleStore.h"
#include "events/EventLogRules.h"
#include "events/EventsDlg.h"
#include "events/GeneralScheduleDlg.h"
#include "events/TimeEventAssignDlg.h"
#include "setup/SetupDlg.h"
#include "setup/StorageSetup.h"
#include "support/OtherClient.h"
#include "support/TestEnv.h"
#include "support/TimeEventGrid.h"
#include "view/LogEventFilter.h"
#include "view/NvrAppView.h"
#include "view/StorageXml.h"

namespace flows {
namespace oneoperator {
namespace {

using testsupport::OtherClient;
using testsupport::WaitUntil;

// What the operator is told when a write meets a change made on the recorder.
const QString kChangedOnTheNvr = QStringLiteral("changed on the NVR");

class OneOperatorFlows : public FlowTest {
protected:
    bool OwnReplies() const override { return true; }

    // The flow's reply `file` with `edit` made (it must change it).
    void EditOwnReply(const QString& file, const std::function<void(QString&)>& edit)
    {
        QFile reply(RepliesFolder() + QLatin1Char('/') + file);
        ASSERT_TRUE(reply.open(QIODevice::ReadOnly)) << file.toStdString();
        QString text = QString::fromUtf8(reply.readAll());
        reply.close();
        const QString before = text;
        edit(text);
        ASSERT_NE(text, before) << file.toStdString();
        apptest::WriteBytes(reply.fileName(), text.toUtf8());
    }
    // The element of that name (with its line) taken out of the reply.
    void LeaveOut(const QString& file, const QString& element)
    {
        EditOwnReply(file, [&](QString& text) {
            const qsizetype from = text.indexOf(QLatin1Char('<') + element);
            ASSERT_GE(from, 0) << element.toStdString();
            const QString close = QStringLiteral("</") + element + QLatin1Char('>');
            qsizetype to = text.indexOf(close, from);
            to = to >= 0 ? to + close.size() : text.indexOf(QStringLiteral("/>"), from) + 2;
            text.remove(from, to - from);
        });
    }
    // Nothing the operator was told since `from` says his edits met a change
    // on the recorder.
    ::testing::AssertionResult NeverRefused(std::size_t from)
    {
        if (const std::optional<QString> told = Operator().ToldSince(from, kChangedOnTheNvr))
            return ::testing::AssertionFailure() << "refused: " << told->toStdString();
        return ::testing::AssertionSuccess();
    }
    // The program connected (the storage status read), another client logged
    // in to read what the recorder holds, NVR remote setup open for `operate`;
    // then cancelled.
    void InRemoteSetup(const std::function<void(Program&, CSetupDlg&, OtherClient&)>& operate)
    {
        WriteConnectedInstallation();
        const int code = RunProgram([&](Program& program) {
            ASSERT_TRUE(WaitConnected(program));
            ASSERT_TRUE(WaitForStorageStatus(program));
            OtherClient recorder(Recorder().Port());
            ASSERT_TRUE(recorder.LoggedIn());
            EXPECT_TRUE(OperateDialog<CSetupDlg>(
                QStringLiteral("remote setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
                [&](CSetupDlg& setup) { operate(program, setup, recorder); }, platform::IDCANCEL))
                << "NVR remote setup opened";
        });
        EXPECT_EQ(code, 1);
    }
    // In the events window the operator changes the row and applies, three
    // times; each apply reaches the recorder.
    void ChangeALogRowThreeTimes(int row)
    {
        WriteConnectedInstallation();
        const int code = RunProgram([&](Program& program) {
            ASSERT_TRUE(WaitConnected(program));
            CEventsDlg* events = OpenEventLog(program);
            ASSERT_NE(events, nullptr);
            OtherClient recorder(Recorder().Port());
            ASSERT_TRUE(recorder.LoggedIn());
            QListWidget* types = events->LogPage()->Types();
            const bool shown = types->item(row)->checkState() == Qt::Checked;
            const std::size_t told = Operator().Messages().size();
            for (int apply = 1; apply <= 3; ++apply) {
                SCOPED_TRACE(apply);
                const bool wanted = apply % 2 == 1 ? !shown : shown;
                types->item(row)->setCheckState(wanted ? Qt::Checked : Qt::Unchecked);
                const qsizetype sends = Recorder().Count(2653);
                Click(Child<QAbstractButton>(events->LogPage(), 1701));
                ASSERT_TRUE(Recorder().WaitForCommands(2653, sends + 1));
                EXPECT_TRUE(NeverRefused(told));
                const std::optional<QString> held = recorder.Read(2652);
                ASSERT_TRUE(held);
                const std::optional<LogEventFilter> filter =
                    ReadLogEventFilter(*held, eventlog::AllCameraEvents(events->EventTypes()));
                ASSERT_TRUE(filter);
                EXPECT_EQ(eventlog::ChecksFromFilter({filter->serverEvents, filter->localEvents},
                                                     events->EventTypes())[static_cast<std::size_t>(row)],
                          wanted)
                    << held->toStdString();
            }
        });
        EXPECT_EQ(code, 1);
    }
};

// The recorder's storage status has no delete-old days: the page shows
// deleting off; the operator sets 10 days and applies, then 20, then 45. Each
// goes, and the recorder holds the last; its disks stay as it holds them.
TEST_F(OneOperatorFlows, TheStorageDaysTheRecorderDoesNotGiveAreSetAgainAndAgain)
{
    LeaveOut(QStringLiteral("2642.xml"), QStringLiteral("delete_old_files"));
    InRemoteSetup([&](Program&, CSetupDlg& setup, OtherClient& recorder) {
        Click(Child<QToolButton>(&setup, kRecordGroupButton));
        ShowTab(setup, 0);
        QWidget* storage = setup.Pages().storage->Page().Window();
        ASSERT_NE(storage, nullptr);
        auto* deleteOld = Child<QCheckBox>(storage, CStorageSetup::kDeleteOld);
        auto* days = Child<QLineEdit>(storage, CStorageSetup::kDays);
        ASSERT_TRUE(deleteOld && days);
        EXPECT_FALSE(deleteOld->isChecked()) << "the recorder gave no days";
        Click(deleteOld);
        const std::size_t told = Operator().Messages().size();
        for (const char* count : {"10", "20", "45"}) {
            SCOPED_TRACE(count);
            const qsizetype sends = Recorder().Count(2643);
            Type(days, QString::fromUtf8(count));
            Apply(setup);
            ASSERT_TRUE(Recorder().WaitForCommands(2643, sends + 1));
            EXPECT_TRUE(Recorder().LastPayload(2643).contains(
                QStringLiteral("<delete_old_files days=\"%1\"").arg(QString::fromUtf8(count))))
                << Recorder().LastPayload(2643).toStdString();
            EXPECT_TRUE(NeverRefused(told));
            EXPECT_FALSE(setup.IsSlotMarked(setupdlg::Slot::Storage)) << "taken";
        }
        const std::optional<QString> held = recorder.Read(2642);
        ASSERT_TRUE(held);
        const std::optional<storagexml::StorageStatus> status =
            storagexml::ParseStorageStatus(*held, QStringLiteral("No data"));
        ASSERT_TRUE(status);
        EXPECT_EQ(status->deleteOldDays, 45) << held->toStdString();
        ASSERT_EQ(status->disks.size(), 2u);
        EXPECT_EQ(status->disks[0].enable, 1);
        EXPECT_EQ(status->disks[1].enable, 1);
    });
}

// The recorder's filter has no recorder events' mask: the Local event row is
// changed and applied, changed back and applied, changed again and applied.
TEST_F(OneOperatorFlows, TheLocalEventRowOfAFilterWithoutItIsAppliedAgainAndAgain)
{
    LeaveOut(QStringLiteral("2652.xml"), QStringLiteral("local_events"));
    ChangeALogRowThreeTimes(eventlog::kLocalEventsRow);
}

// The recorder's filter has no camera events' mask: a camera row likewise.
TEST_F(OneOperatorFlows, ACameraRowOfAFilterWithoutTheCameraEventsIsAppliedAgainAndAgain)
{
    LeaveOut(QStringLiteral("2652.xml"), QStringLiteral("server_events"));
    ChangeALogRowThreeTimes(9);  // Motion
}

// The network page: the first MPEG-TS destination renamed and applied, then
// renamed again and applied. Both go; the recorder holds the last name, its
// other destination as it was.
TEST_F(OneOperatorFlows, AnMpegTsDestinationRenamedTwiceGoesBothTimes)
{
    InRemoteSetup([&](Program&, CSetupDlg& setup, OtherClient& recorder) {
        QAbstractButton* configure = ShowStreaming(setup);
        ASSERT_NE(configure, nullptr);
        const std::size_t told = Operator().Messages().size();
        for (const char* name : {"Desk", "Desk 2"}) {
            SCOPED_TRACE(name);
            RenameFirstDestination(Operator(), configure, QString::fromUtf8(name));
            ASSERT_TRUE(setup.IsSlotMarked(setupdlg::Slot::Network));
            const qsizetype servers = Recorder().Count(2609);
            Apply(setup);
            ASSERT_TRUE(Recorder().WaitForCommands(2609, servers + 1));
            EXPECT_TRUE(Recorder().LastPayload(2609).contains(QStringLiteral("<name>%1</name>").arg(name)))
                << Recorder().LastPayload(2609).toStdString();
            EXPECT_TRUE(NeverRefused(told));
        }
        const std::optional<QString> held = recorder.Read(2668);
        ASSERT_TRUE(held);
        EXPECT_TRUE(held->contains(QStringLiteral("<name>Desk 2</name>"))) << held->toStdString();
        EXPECT_TRUE(held->contains(QStringLiteral("<name>Video wall</name>"))) << held->toStdString();
        EXPECT_EQ(Recorder().Count(2628), 0) << "no network value changed";
    });
}

// Time event setup: the Front door's time event 3 set to "Night round" and
// applied, then to "Office hours" and applied. Both go.
TEST_F(OneOperatorFlows, ATimeEventSetTwiceInOneWindowGoesBothTimes)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        OtherClient recorder(Recorder().Port());
        ASSERT_TRUE(recorder.LoggedIn());
        EXPECT_TRUE(OperateDialog<CVirtualEventCamAssignDlg>(
            QStringLiteral("time events"), [&] { program.Choose(cmd::kTimeEventSetup); },
            [&](CVirtualEventCamAssignDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                const std::size_t told = Operator().Messages().size();
                const std::pair<const char*, std::int32_t> choices[] = {{"Night round", 1700000002},
                                                                        {"Office hours", 1700000001}};
                for (const auto& [name, id] : choices) {
                    SCOPED_TRACE(name);
                    const qsizetype sends = Recorder().Count(2664);
                    testsupport::ChooseTimeEventItem(dialog, 0, 3, QString::fromUtf8(name));
                    Click(Child<QAbstractButton>(&dialog, CVirtualEventCamAssignDlg::IDC_APPLY));
                    ASSERT_TRUE(Recorder().WaitForCommands(2664, sends + 1));
                    EXPECT_TRUE(NeverRefused(told));
                    const std::optional<QString> held = recorder.Read(2665);
                    ASSERT_TRUE(held);
                    CVirtualEventScheduleStore store;
                    ASSERT_EQ(store.ReadDocument(*held), S_OK) << held->toStdString();
                    bool found = false;
                    for (const VirtualEventEntry& entry : store.Entries(2))
                        found = found || entry.schedule == id;
                    EXPECT_TRUE(found) << held->toStdString();
                    EXPECT_FALSE(store.Entries(0).empty()) << "what the window did not change stays";
                }
            },
            platform::IDCANCEL));
    });
    EXPECT_EQ(code, 1);
}

// Schedule setup: Friday taken off "Office hours" and applied, then Thursday
// too and applied. Both go; the recorder holds both days off.
TEST_F(OneOperatorFlows, AScheduleEditedTwiceInOneWindowGoesBothTimes)
{
    constexpr std::int32_t kOfficeHours = 1700000001;
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        OtherClient recorder(Recorder().Port());
        ASSERT_TRUE(recorder.LoggedIn());
        EXPECT_TRUE(OperateDialog<CGeneralScheduleDlg>(
            QStringLiteral("schedules"), [&] { program.Choose(cmd::kScheduleSetup); },
            [&](CGeneralScheduleDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                QTreeWidget* list = dialog.List();
                list->setCurrentItem(list->topLevelItem(0));
                ASSERT_EQ(dialog.CurrentSchedule(), kOfficeHours);
                const std::size_t told = Operator().Messages().size();
                std::uint32_t days = 62;
                for (int day : {5, 4}) {
                    SCOPED_TRACE(day);
                    ASSERT_TRUE(dialog.DayBox(day)->isChecked());
                    dialog.DayBox(day)->click();
                    days &= ~(1u << day);
                    const qsizetype sends = Recorder().Count(2666);
                    Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY));
                    ASSERT_TRUE(Recorder().WaitForCommands(2666, sends + 1));
                    EXPECT_TRUE(NeverRefused(told));
                    const std::optional<QString> held = recorder.Read(2667);
                    ASSERT_TRUE(held);
                    CScheduleStore store;
                    ASSERT_EQ(store.ReadDocument(*held), S_OK) << held->toStdString();
                    ASSERT_TRUE(store.Find(kOfficeHours));
                    EXPECT_EQ(store.Find(kOfficeHours)->weeklyMask, days) << held->toStdString();
                    EXPECT_EQ(store.ListedIds().size(), 2u);
                }
            },
            platform::IDCANCEL));
    });
    EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace oneoperator
}  // namespace flows
