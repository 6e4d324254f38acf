// The time event dialog offscreen: its grid of cameras and time events, a
// schedule chosen in a cell and applied, "<Edit items>" running the schedule
// editor through the owner, and the refusal to apply after a failed read.

#include <QComboBox>

#include "ScheduleDialogTestSupport.h"
#include "events/TimeEventAssignDlg.h"
#include "support/TimeEventGrid.h"
#include "view/ViewMessages.h"
#include "widgets/GridCells.h"

using scheduletest::DialogTest;
using namespace timeeventassign;

namespace {

// The id and the name are the two parts that vary; the weekly mask and the disabled daily part are
// fixed. The first arg call fills %1 and the second %2, so (7, "Night") gives a schedule element
// with id 7 named Night.
QString TimeEventAssignDlgScheduleXml(int id, const char* name)
{
    return QStringLiteral("<schedule id=\"%1\"><name>%2</name><weekly_mask>1l</weekly_mask>"
                          "<daily enabled=\"0\">0</daily></schedule>")
        .arg(id)
        .arg(QString::fromUtf8(name));
}

// Night (7) stands before Day (3), so neither id order nor name order matches the document. A
// drop-down that sorted its items would fail the expected lists below.
const QString kSchedules = QStringLiteral("<general_schedule>") + TimeEventAssignDlgScheduleXml(7, "Night") +
                           TimeEventAssignDlgScheduleXml(3, "Day") + QStringLiteral("</general_schedule>");
// Gate (native, channel 0 here) raises time event 1 at night; an entry of
// time event 2 names a schedule the recorder does not have.
const QString kEvents = QStringLiteral(
    "<virtual_events><virtual_event id=\"0\"><entry camera_addr=\"10.0.0.5\" camera_port=\"2222\" camera_chnl=\"0\" "
    "schedule=\"7\"/></virtual_event><virtual_event id=\"1\"><entry camera_addr=\"rtsp://10.0.0.9/live\" "
    "camera_port=\"1\" camera_chnl=\"3\" schedule=\"99\"/></virtual_event><virtual_event id=\"2\"/>"
    "<virtual_event id=\"3\"/></virtual_events>");

// Messages are compared as parsed stores, so differences in how the XML is written don't matter. A
// failed read marks the test as failed but still returns the store, and the caller's comparison
// goes on.
CVirtualEventScheduleStore ReadEvents(const QString& text)
{
    CVirtualEventScheduleStore events;
    EXPECT_EQ(ReadTimeEventsDocument(text, &events), S_OK) << text.toStdString();
    return events;
}

class TimeEventAssignDlgTest : public DialogTest {
protected:
    // Yard is added with port 554 and channel 0, while its entry in kEvents has port 1 and channel
    // 3. An RTSP camera is matched by its address alone, so the entry is still Yard's, and the
    // differing numbers show later which of the two was sent back.
    void Fill(CVirtualEventCamAssignDlg& dialog, const QString& schedules, const QString& events)
    {
        dialog.SetScheduleStoreXML(schedules);
        dialog.SetVirtualEventsXML(events);
        dialog.AddCamera(QStringLiteral("10.0.0.5"), 2222, 0, QStringLiteral("Gate"));
        dialog.AddCamera(QStringLiteral("rtsp://10.0.0.9/live"), 554, 0, QStringLiteral("Yard"));
    }
    // The steps must be queued before RunModal, because they run while that call holds the dialog
    // open. Returning d.result() passes on whatever the clicks in operate decided, so the caller
    // sees the result of OK or Cancel.
    int Run(CVirtualEventCamAssignDlg& dialog, std::function<void()> operate)
    {
        prompts->QueueDialog([operate](QDialog& d) {
            operate();
            return d.result();
        });
        return dialog.RunModal(nullptr);
    }
    // Picks the item with that text in the cell's drop-down, as a click would.
    static void Choose(CVirtualEventCamAssignDlg& dialog, int row, int column, const QString& text)
    {
        testsupport::ChooseTimeEventItem(dialog, row, column, text);
    }
    // Reads the drop-down of the column's cell editor, so a test puts the cell into edit first. If
    // the editor is no combo box the list comes back empty, and the comparison fails instead of
    // following a null pointer.
    static QStringList Items(CVirtualEventCamAssignDlg& dialog, int column)
    {
        auto* combo = qobject_cast<QComboBox*>(dialog.Grid()->GetColumn(column).GetCell()->GetEditor());
        QStringList texts;
        for (int i = 0; combo && i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }
    // Column 0 holds the camera name and column n the time event with id n - 1. Gate's entry under
    // virtual_event id 0 therefore shows in column 1.
    static QStringList Row(CVirtualEventCamAssignDlg& dialog, int row)
    {
        QStringList texts;
        for (int column = 0; column < dialog.Grid()->GetColumnCount(); ++column)
            texts << dialog.Grid()->GetText(row, column);
        return texts;
    }
};

TEST_F(TimeEventAssignDlgTest, TheGridShowsEachCamerasSchedulePerTimeEvent)
{
    CVirtualEventCamAssignDlg dialog(owner.Window());
    Fill(dialog, kSchedules, kEvents);
    EXPECT_TRUE(dialog.IsLoaded());
    Run(dialog, [&] {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Time event setup"));
        CGridCtrl* grid = dialog.Grid();
        ASSERT_EQ(grid->GetColumnCount(), 5);
        EXPECT_EQ(grid->GetColumn(0).GetTitle(), QStringLiteral("Camera name"));
        EXPECT_EQ(grid->GetColumn(4).GetTitle(), QStringLiteral("Time event 4"));
        ASSERT_EQ(grid->GetRowCount(), 2);
        EXPECT_EQ(Row(dialog, 0), (QStringList{"Gate", "Night", "<none>", "<none>", "<none>"}));
        EXPECT_EQ(Row(dialog, 1), (QStringList{"Yard", "<none>", "<none>", "<none>", "<none>"}))
            << "an entry whose schedule the recorder does not have shows none";
        // The editor has to be open on Gate's first time event before its items can be compared.
        ASSERT_TRUE(grid->Grid().SetCurrentRow(0));
        grid->Grid().BeginEdit(0, 1);
        EXPECT_EQ(Items(dialog, 1), (QStringList{"<none>", "Night", "Day", "<Edit items>"}));
        // Nothing has been changed yet, so this button is disabled. The next test finds it enabled
        // once a schedule is chosen.
        EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("1701"))->isEnabled());
        Click(&dialog, 2);
    });
    EXPECT_TRUE(owner.messages.empty()) << "Cancel applies nothing";
}

// Applies twice from one dialog, first with the apply button and then with OK, to check that the
// second message builds on the first.
TEST_F(TimeEventAssignDlgTest, AChosenScheduleIsAppliedAndWhatNobodyChangedGoesBackAsRead)
{
    CVirtualEventCamAssignDlg dialog(owner.Window());
    Fill(dialog, kSchedules, kEvents);
    const int result = Run(dialog, [&] {
        Choose(dialog, 1, 3, QStringLiteral("Day"));  // Yard, time event 3
        EXPECT_TRUE(dialog.IsModified());
        EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("1701"))->isEnabled());
        Click(&dialog, CVirtualEventCamAssignDlg::IDC_APPLY);
        EXPECT_FALSE(dialog.IsModified());
        // A second change after the apply gives OK something of its own to send; the modified flag
        // was cleared just before.
        Choose(dialog, 0, 1, QStringLiteral("<none>"));  // Gate, time event 1
        Click(&dialog, 1);
    });
    EXPECT_EQ(result, platform::IDOK);
    const std::vector<scheduletest::OwnerWindow::Message> sent = owner.Of(WM_VIEW_TIME_EVENTS_APPLY);
    ASSERT_EQ(sent.size(), 2u);

    CVirtualEventScheduleStore want;
    want.Insert(0, VirtualEventEntry(QStringLiteral("10.0.0.5"), 2222, 0, 7));
    // Yard's entry of a schedule the recorder does not have shows none; its
    // cell was not changed, so it goes back as the recorder gave it.
    want.Insert(1, VirtualEventEntry(QStringLiteral("rtsp://10.0.0.9/live"), 1, 3, 99));
    // Column 3 is the time event with id 2, and Day is schedule 3. The new entry takes port 554
    // and channel 0 from the camera as it was added, not the 1 and 3 of Yard's older entry.
    want.Insert(2, VirtualEventEntry(QStringLiteral("rtsp://10.0.0.9/live"), 554, 0, 3));
    EXPECT_EQ(ReadEvents(sent[0].text), want) << sent[0].text.toStdString();
    // Setting Gate to none removes its one entry of time event 0. Both Yard entries must still be
    // there in the second message.
    want.Entries(0).clear();
    EXPECT_EQ(ReadEvents(sent[1].text), want) << sent[1].text.toStdString();
}

TEST_F(TimeEventAssignDlgTest, EditItemsRunsTheScheduleEditorAndOffersTheSchedulesItLeft)
{
    const QString edited = QStringLiteral("<general_schedule>") + TimeEventAssignDlgScheduleXml(7, "Night") +
                           TimeEventAssignDlgScheduleXml(3, "Day") + TimeEventAssignDlgScheduleXml(12, "Evening") +
                           QStringLiteral("</general_schedule>");
    // In the second case the answer is a document of another kind, so it isn't taken and the
    // choices stay as they were, without Evening.
    const struct {
        const char* what;
        QString answer;
        QStringList items;
    } cases[] = {
        {"the edited schedules", edited, {"<none>", "Night", "Day", "Evening", "<Edit items>"}},
        {"an editor that could not write them", QStringLiteral("<schedule />"),
         {"<none>", "Night", "Day", "<Edit items>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        owner.messages.clear();
        // Plays the schedule editor. The message's text goes in as the time events and comes back
        // as the schedules, so the owner's record must hold the text as it arrived for the check
        // on messages[0] below to work.
        owner.onMessage = [&](UINT msg, WPARAM, QString* text) {
            if (msg == WM_VIEW_GENERAL_SCHEDULE && text)
                *text = c.answer;
        };
        CVirtualEventCamAssignDlg dialog(owner.Window());
        Fill(dialog, kSchedules, kEvents);
        Run(dialog, [&] {
            Choose(dialog, 0, 1, QStringLiteral("<Edit items>"));
            EXPECT_EQ(Row(dialog, 0), (QStringList{"Gate", "Night", "<none>", "<none>", "<none>"}))
                << "the cell shows its assignment again";
            EXPECT_TRUE(dialog.Grid()->Grid().IsEditing()) << "the edit goes on in the same row";
            EXPECT_EQ(Items(dialog, 1), c.items);
            // Running the editor counts as a change even though Gate's assignment is the same as
            // before, in both cases. That is why OK sends an apply message here.
            EXPECT_TRUE(dialog.IsModified());
            Click(&dialog, 1);
        });
        ASSERT_EQ(owner.messages.size(), 2u);
        EXPECT_EQ(owner.messages[0].msg, WM_VIEW_GENERAL_SCHEDULE);
        EXPECT_EQ(owner.messages[0].wParam, 1u);
        EXPECT_EQ(ReadEvents(owner.messages[0].text), ReadEvents(kEvents)) << "the editor sees the time events";
        EXPECT_EQ(owner.messages[1].msg, WM_VIEW_TIME_EVENTS_APPLY);
        const CVirtualEventScheduleStore sent = ReadEvents(owner.messages[1].text);
        // Stops the test on an empty set before begin() is dereferenced.
        ASSERT_EQ(sent.Entries(0).size(), 1u);
        EXPECT_EQ(sent.Entries(0).begin()->schedule, 7) << "\"<Edit items>\" is never stored";
    }
}

TEST_F(TimeEventAssignDlgTest, AfterAFailedReadNothingIsApplied)
{
    const QString refusal = QStringLiteral(
        "The time events or the schedules could not be read from the NVR, so changes cannot be applied: they would "
        "replace every time event of the NVR.");
    // Either document failing is enough to block applying, whichever of the two it is. The damaged
    // one has a time event without an id and an entry without port, channel or schedule.
    const struct {
        const char* what;
        QString schedules;
        QString events;
    } cases[] = {
        {"no schedules", QString(), kEvents},
        {"no time events", kSchedules, QString()},
        {"damaged time events", kSchedules,
         QStringLiteral("<virtual_events><virtual_event><entry camera_addr=\"10.0.0.5\"/></virtual_event>"
                        "</virtual_events>")},
        {"another document", QStringLiteral("<error/>"), kEvents},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Prompts and messages are shared by the cases, so leftovers of the previous one would
        // spoil the exact comparison of the refusal text.
        prompts->Clear();
        owner.messages.clear();
        CVirtualEventCamAssignDlg dialog(owner.Window());
        Fill(dialog, c.schedules, c.events);
        EXPECT_FALSE(dialog.IsLoaded());
        const int result = Run(dialog, [&] {
            Click(&dialog, 1);  // OK stays open
            Click(&dialog, 2);
        });
        // Had OK closed the dialog, the result would not be that of Cancel. The single refusal
        // expected below also shows that Cancel raises no prompt.
        EXPECT_EQ(result, platform::IDCANCEL);
        EXPECT_TRUE(owner.Of(WM_VIEW_TIME_EVENTS_APPLY).empty());
        EXPECT_EQ(MessageTexts(), QStringList{refusal});
    }
}

// Loading needs both documents, and here the schedules are the missing one. The time events were
// read, so schedules that arrive through the editor complete the pair.
TEST_F(TimeEventAssignDlgTest, SchedulesReadThroughTheEditorMakeTheDialogApplicable)
{
    owner.onMessage = [&](UINT msg, WPARAM, QString* text) {
        if (msg == WM_VIEW_GENERAL_SCHEDULE && text)
            *text = kSchedules;
    };
    CVirtualEventCamAssignDlg dialog(owner.Window());
    Fill(dialog, QString(), kEvents);
    Run(dialog, [&] {
        // Gate's entry names schedule 7, but with no schedules known the cell can show nothing but
        // none.
        EXPECT_EQ(Row(dialog, 0), (QStringList{"Gate", "<none>", "<none>", "<none>", "<none>"}));
        // The editor is opened from time event 2, yet Night appears under time event 1. New
        // schedules refresh the other cells of the row too, not just the one being edited.
        Choose(dialog, 0, 2, QStringLiteral("<Edit items>"));
        EXPECT_TRUE(dialog.IsLoaded());
        EXPECT_EQ(Row(dialog, 0), (QStringList{"Gate", "Night", "<none>", "<none>", "<none>"}));
        Click(&dialog, 1);
    });
    const auto sent = owner.Of(WM_VIEW_TIME_EVENTS_APPLY);
    ASSERT_EQ(sent.size(), 1u);
    // The none shown at first must not be taken as a choice by the operator; otherwise applying
    // would have deleted Gate's entry.
    EXPECT_EQ(ReadEvents(sent[0].text).Entries(0).size(), 1u) << "Gate keeps its night schedule";
}

}  // namespace
