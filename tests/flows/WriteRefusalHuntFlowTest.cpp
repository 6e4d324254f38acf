// Tried from outside: writes the recorder does not take, and what a window
// keeps of them. The recorder answers a window's write with a failure status
// (or is away while the apply waits); the window stays open and shows itself
// modified again, and what its next apply carries is compared, as XML, with
// what the recorder holds then. Windows: Time event setup, Schedule setup, the
// events window's Log page. Then the merge of a camera's recording modes in
// the servers configuration where this operator's edit of the list meets a
// change another operator made on the recorder meanwhile.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <iostream>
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
#include "common/ScheduleStore.h"
#include "common/VirtualEventScheduleStore.h"
#include "events/EventsDlg.h"
#include "events/GeneralScheduleDlg.h"
#include "events/TimeEventAssignDlg.h"
#include "link/NetworkMngr.h"
#include "setup/EditRecModes.h"
#include "setup/RecordGridRules.h"
#include "setup/RecorgSetup.h"
#include "setup/SetupDlg.h"
#include "support/OtherClient.h"
#include "support/TestEnv.h"
#include "support/TimeEventGrid.h"
#include "view/NvrAppView.h"
#include "view/SetupPages.h"

namespace flows {
namespace refusalhunt {
namespace {

using testsupport::OtherClient;
using testsupport::WaitUntil;

const QString kRefusalChangedOnNvr = QStringLiteral("changed on the NVR");
const QString kRefusalChangedWhileOpen = QStringLiteral("changed while this window was open");
constexpr std::int32_t kRefusalOffice = 1700000001, kRefusalNight = 1700000002;

// ---- XML ----------------------------------------------------------------------------------------------

// The document as two documents compare (no declaration, comments or blank
// text; attributes by name), from the node `from` selects.
std::string RefusalCanonical(const QString& text, const char* from = "/") { return CanonicalDocument(text, {}, from); }

// The text of the first node an XPath selects.
std::string RefusalTextAt(const QString& text, const char* xpath)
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

// ---- The windows ---------------------------------------------------------------------------------------

enum class RefusedWindow { LogPage, TimeEvents, Schedules };

std::string RefusedWindowName(const ::testing::TestParamInfo<RefusedWindow>& info)
{
    return info.param == RefusedWindow::LogPage ? "LogPage" : info.param == RefusedWindow::TimeEvents ? "TimeEvents"
                                                                                                     : "Schedules";
}

// One window as the operator works it: its edit of one field, the same field
// set back to what the recorder holds, its Apply, whether it shows itself
// modified, and what the recorder holds of that field.
struct RefusalWindowWork {
    int write = 0, read = 0;
    std::function<void()> edit, editBack, apply;
    std::function<bool()> modified;
    // The recorder holds this operator's edit of the field.
    std::function<bool(const QString&)> holdsEdit;
    // The other operator changes that same field on the recorder (null: the
    // field has no third value another operator could give it).
    std::function<void(OtherClient&)> otherChangesField;
    std::function<bool(const QString&)> holdsOthers;
};

class WriteRefusalHunt : public FlowTest {
protected:
    bool OwnReplies() const override { return true; }

    QString LastSent(int code)
    {
        QString last;
        for (const LoggedCommand& command : Recorder().Commands(code))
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
    QString Held(OtherClient& reader, int code)
    {
        const std::optional<QString> text = reader.Read(code);
        EXPECT_TRUE(text) << "read " << code;
        return text.value_or(QString());
    }
    // What the recorder holds now, read by a client of its own (for after
    // the recorder was away: it dropped every client).
    QString HeldNow(int code)
    {
        OtherClient reader(Recorder().Port());
        EXPECT_TRUE(reader.LoggedIn());
        others_ = Recorder().PeersLoggedInAs(OtherClient::DefaultLogin());
        return Held(reader, code);
    }
    std::string ToldFrom(std::size_t from)
    {
        QStringList texts;
        for (std::size_t i = from; i < Operator().Messages().size(); ++i)
            texts << Operator().Messages()[i].text;
        return texts.isEmpty() ? std::string("nothing") : texts.join(QStringLiteral(" | ")).toStdString();
    }
    bool Idle(const Program& program)
    {
        CNetworkMngr* manager = program.View().NetworkManager();
        return manager && manager->PendingCommands().empty();
    }
    // The program connected and settled, then `script` with another client of the recorder.
    void Connected(const std::function<void(Program&, OtherClient&)>& script)
    {
        WriteConnectedInstallation();
        const int code = RunProgram([&](Program& program) {
            ASSERT_TRUE(WaitConnected(program));
            ASSERT_TRUE(WaitUntil([&] { return Idle(program); }, kStateWait));
            OtherClient other(Recorder().Port());
            ASSERT_TRUE(other.LoggedIn());
            others_ = Recorder().PeersLoggedInAs(OtherClient::DefaultLogin());
            script(program, other);
        });
        EXPECT_EQ(code, 1);
    }
    bool Status(int write, int status)
    {
        return Recorder().Control("status " + std::to_string(write) + " " + std::to_string(status));
    }
    // The operator applies a write the recorder refuses: it goes, the
    // operator is told, and the window shows itself modified again.
    void ApplyRefused(const Program& program, RefusalWindowWork& w)
    {
        const qsizetype sends = SentCount(w.write);
        const std::size_t told = Operator().Messages().size();
        w.apply();
        ASSERT_TRUE(WaitUntil([&] { return SentCount(w.write) > sends; }, kStateWait)) << "told: " << ToldFrom(told);
        EXPECT_TRUE(WaitUntil([&] { return Operator().Messages().size() > told; }, kStateWait))
            << "the refusal was not told";
        EXPECT_FALSE(Operator().ToldSince(told, kRefusalChangedOnNvr)) << ToldFrom(told);
        EXPECT_TRUE(WaitUntil([&] { return w.modified() && Idle(program); }, kStateWait))
            << "the window keeps the refused edit";
        std::cout << "[ refused  ] sent " << SentCount(w.write) - sends << " times; told: " << ToldFrom(told)
                  << std::endl;
    }
    // Opens the window of that kind, fills `w` for it and runs `work` in it; then closes it with `close`.
    void InWindow(Program& program, OtherClient& other, RefusedWindow kind,
                  const std::function<void(RefusalWindowWork&)>& work, int close = platform::IDCANCEL);

    std::set<int> others_;
};

void WriteRefusalHunt::InWindow(Program& program, OtherClient& other, RefusedWindow kind,
                                const std::function<void(RefusalWindowWork&)>& work, int close)
{
    RefusalWindowWork w;
    switch (kind) {
    case RefusedWindow::LogPage: {
        // From the menu: after a message box of the events window the keyboard
        // focus may rest on a hosted control, which keeps Ctrl+E to itself.
        QAction* eventLog = program.Frame().Action(cmd::kEventLog);
        ASSERT_TRUE(eventLog && WaitUntil([&] { return eventLog->isEnabled(); }, kStateWait));
        program.Choose(cmd::kEventLog);
        auto* events = dynamic_cast<CEventsDlg*>(program.View().EventsWindow());
        ASSERT_TRUE(events && WaitUntil([&] { return events->Exists() && events->isVisible(); }, kQuickWait))
            << "the events window did not show";
        QListWidget* types = events->LogPage()->Types();
        const std::uint64_t motionOnAtStart = types->item(9)->checkState() == Qt::Checked;
        w.write = 2653;
        w.read = 2652;
        w.edit = [types] {
            QListWidgetItem* motion = types->item(9);
            motion->setCheckState(motion->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        };
        w.editBack = w.edit;
        w.apply = [events] { Click(Child<QAbstractButton>(events->LogPage(), 1701)); };
        w.modified = [events] { return events->LogPage()->ApplyButton()->isEnabled(); };
        w.holdsEdit = [motionOnAtStart](const QString& held) {
            const std::uint64_t mask = std::stoull(RefusalTextAt(held, "/log_events/server_events"), nullptr, 16);
            return ((mask & 0x1000u) != 0) != static_cast<bool>(motionOnAtStart);
        };
        work(w);
        events->OnClose();
        break;
    }
    case RefusedWindow::TimeEvents:
        EXPECT_TRUE(OperateDialog<CVirtualEventCamAssignDlg>(
            QStringLiteral("time events"), [&] { program.Choose(cmd::kTimeEventSetup); },
            [&](CVirtualEventCamAssignDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                w.write = 2664;
                w.read = 2665;
                // The Yard's time event 2.
                w.edit = [&dialog] { testsupport::ChooseTimeEventItem(dialog, 2, 2, QStringLiteral("Office hours")); };
                w.editBack = [&dialog] { testsupport::ChooseTimeEventItem(dialog, 2, 2, QStringLiteral("<none>")); };
                w.apply = [&dialog] { Click(Child<QAbstractButton>(&dialog, CVirtualEventCamAssignDlg::IDC_APPLY)); };
                w.modified = [&dialog] { return dialog.IsModified(); };
                auto yardHas = [](const QString& held, std::int32_t schedule) {
                    CVirtualEventScheduleStore store;
                    if (store.ReadDocument(held) != S_OK)
                        return false;
                    for (const VirtualEventEntry& e : store.Entries(1))
                        if (e.address == QStringLiteral("192.168.10.22") && e.channel == 0 && e.schedule == schedule)
                            return true;
                    return false;
                };
                w.holdsEdit = [yardHas](const QString& held) { return yardHas(held, kRefusalOffice); };
                w.otherChangesField = [this](OtherClient& client) {
                    QString text = Held(client, 2665);
                    const qsizetype before = text.size();
                    text.replace(QRegularExpression(QStringLiteral("<virtual_event id=\"1\"\\s*/>")),
                                 QStringLiteral("<virtual_event id=\"1\"><entry camera_addr=\"192.168.10.22\" "
                                                "camera_port=\"2220\" camera_chnl=\"0\" schedule=\"1700000002\"/>"
                                                "</virtual_event>"));
                    ASSERT_NE(text.size(), before);
                    ASSERT_TRUE(client.Write(2664, text));
                };
                w.holdsOthers = [yardHas](const QString& held) { return yardHas(held, kRefusalNight); };
                work(w);
            },
            close));
        break;
    case RefusedWindow::Schedules:
        EXPECT_TRUE(OperateDialog<CGeneralScheduleDlg>(
            QStringLiteral("schedules"), [&] { program.Choose(cmd::kScheduleSetup); },
            [&](CGeneralScheduleDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
                ASSERT_EQ(dialog.CurrentSchedule(), kRefusalOffice);
                w.write = 2666;
                w.read = 2667;
                // Saturday of "Office hours".
                w.edit = [&dialog] {
                    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
                    dialog.DayBox(6)->click();
                };
                w.editBack = w.edit;
                w.apply = [&dialog] { Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY)); };
                w.modified = [&dialog] { return dialog.IsModified(); };
                auto officeDays = [](const QString& held) -> std::optional<std::uint32_t> {
                    CScheduleStore store;
                    if (store.ReadDocument(held) != S_OK || !store.Find(kRefusalOffice))
                        return std::nullopt;
                    return store.Find(kRefusalOffice)->weeklyMask;
                };
                w.holdsEdit = [officeDays](const QString& held) { return officeDays(held) == (62u | 64u); };
                w.otherChangesField = [this](OtherClient& client) {
                    QString text = Held(client, 2667);
                    const QString before = text;
                    text.replace(QRegularExpression(
                                     QStringLiteral("<name>Office hours</name><weekly_mask>[0-9]+l?</weekly_mask>")),
                                 QStringLiteral("<name>Office hours</name><weekly_mask>1l</weekly_mask>"));
                    ASSERT_NE(text, before);
                    ASSERT_TRUE(client.Write(2666, text));
                };
                w.holdsOthers = [officeDays](const QString& held) { return officeDays(held) == 1u; };
                work(w);
            },
            close));
        break;
    }
}

class WriteRefusalHuntByWindow : public WriteRefusalHunt, public ::testing::WithParamInterface<RefusedWindow> {};

// A refused edit set back in the window to what the recorder holds, then
// applied once the recorder takes writes again: nothing of that field goes
// but the recorder's own value; the recorder holds what it held.
TEST_P(WriteRefusalHuntByWindow, ARefusedEditSetBackToTheRecordersValueSendsTheRecordersValue)
{
    Connected([&](Program& program, OtherClient& other) {
        const QString before = Held(other, GetParam() == RefusedWindow::LogPage    ? 2652
                                           : GetParam() == RefusedWindow::TimeEvents ? 2665
                                                                                     : 2667);
        InWindow(program, other, GetParam(), [&](RefusalWindowWork& w) {
            ASSERT_TRUE(Status(w.write, 1));
            w.edit();
            ApplyRefused(program, w);
            ASSERT_TRUE(Status(w.write, 0));
            w.editBack();
            const qsizetype sends = SentCount(w.write);
            const std::size_t told = Operator().Messages().size();
            w.apply();
            EXPECT_TRUE(WaitUntil([&] { return !w.modified() && Idle(program); }, kStateWait))
                << "told: " << ToldFrom(told);
            EXPECT_FALSE(Operator().ToldSince(told, kRefusalChangedOnNvr)) << ToldFrom(told);
            if (SentCount(w.write) > sends) {
                EXPECT_EQ(RefusalCanonical(LastSent(w.write)), RefusalCanonical(before))
                    << "the field set back goes as the recorder holds it";
            }
            EXPECT_EQ(RefusalCanonical(Held(other, w.read)), RefusalCanonical(before));
        });
    });
}

// Refused twice, then taken: each refusal is told, never as a change on the
// recorder; the write the recorder takes differs from what it held only in
// the edited field.
TEST_P(WriteRefusalHuntByWindow, RefusedTwiceThenTaken)
{
    Connected([&](Program& program, OtherClient& other) {
        InWindow(program, other, GetParam(), [&](RefusalWindowWork& w) {
            const QString before = Held(other, w.read);
            ASSERT_TRUE(Status(w.write, 1));
            w.edit();
            ApplyRefused(program, w);
            ApplyRefused(program, w);
            EXPECT_EQ(RefusalCanonical(Held(other, w.read)), RefusalCanonical(before));
            ASSERT_TRUE(Status(w.write, 0));
            const std::size_t told = Operator().Messages().size();
            w.apply();
            EXPECT_TRUE(WaitUntil([&] { return w.holdsEdit(Held(other, w.read)); }, kStateWait))
                << "the edit never reached the recorder; told: " << ToldFrom(told);
            EXPECT_FALSE(Operator().ToldSince(told, kRefusalChangedOnNvr)) << ToldFrom(told);
            EXPECT_TRUE(WaitUntil([&] { return !w.modified() && Idle(program); }, kStateWait));
        });
    });
}

// Refused, then the window is closed and opened again: the new window shows
// what the recorder holds, unmodified; nothing goes unasked, neither as it
// opens nor when it is left with OK without an edit.
TEST_P(WriteRefusalHuntByWindow, ARefusedEditIsNotCarriedIntoTheWindowOpenedAgain)
{
    Connected([&](Program& program, OtherClient& other) {
        const int write = GetParam() == RefusedWindow::LogPage ? 2653 : GetParam() == RefusedWindow::TimeEvents ? 2664 : 2666;
        InWindow(program, other, GetParam(), [&](RefusalWindowWork& w) {
            ASSERT_TRUE(Status(w.write, 1));
            w.edit();
            ApplyRefused(program, w);
        });
        ASSERT_TRUE(Status(write, 0));
        ASSERT_TRUE(WaitUntil([&] { return Idle(program); }, kStateWait));
        const qsizetype sends = SentCount(write);
        InWindow(
            program, other, GetParam(),
            [&](RefusalWindowWork& w) {
                EXPECT_FALSE(w.modified()) << "the new window shows the refused edit as its own";
                EXPECT_FALSE(w.holdsEdit(Held(other, w.read)));
            },
            platform::IDOK);
        ASSERT_TRUE(WaitUntil([&] { return Idle(program); }, kStateWait));
        EXPECT_EQ(SentCount(write), sends) << "sent unasked: " << LastSent(write).toStdString();
    });
}

// Refused; the other operator then changes that same field on the recorder.
// The window's next apply must not go over it: refused and told, the
// recorder keeps the other operator's value.
// (Not the Log page: a row there has two values, so the other operator can
// only agree with this one's edit.)
class WriteRefusalHuntOfManyValues : public WriteRefusalHunt, public ::testing::WithParamInterface<RefusedWindow> {};

TEST_P(WriteRefusalHuntOfManyValues, ARefusedEditMeetsTheOtherOperatorsChangeOfThatField)
{
    Connected([&](Program& program, OtherClient& other) {
        InWindow(program, other, GetParam(), [&](RefusalWindowWork& w) {
            ASSERT_TRUE(Status(w.write, 1));
            w.edit();
            ApplyRefused(program, w);
            ASSERT_TRUE(Status(w.write, 0));
            w.otherChangesField(other);
            ASSERT_TRUE(w.holdsOthers(Held(other, w.read)));
            ASSERT_TRUE(WaitUntil([&] { return Idle(program); }, kStateWait));
            Operator().AnswerMessage(kRefusalChangedOnNvr, platform::IDOK);
            const std::size_t told = Operator().Messages().size();
            w.apply();
            EXPECT_TRUE(WaitUntil([&] { return Operator().Messages().size() > told; }, kStateWait))
                << "nothing told; sent: " << LastSent(w.write).toStdString();
            EXPECT_TRUE(Operator().ToldSince(told, kRefusalChangedOnNvr)) << ToldFrom(told);
            ASSERT_TRUE(WaitUntil([&] { return Idle(program); }, kStateWait));
            EXPECT_TRUE(w.holdsOthers(Held(other, w.read))) << "the other operator's value was overwritten: "
                                                            << Held(other, w.read).toStdString();
        });
    });
}

// The recorder is away as the operator applies; the write waits and the
// operator is told so. The recorder comes back and refuses the write that
// waited: told, and the window, still open, keeps the edit; the next apply,
// taken, carries it.
TEST_P(WriteRefusalHuntByWindow, AWriteThatWaitedForTheRecorderAndIsRefusedIsKept)
{
    Connected([&](Program& program, OtherClient& other) {
        InWindow(program, other, GetParam(), [&](RefusalWindowWork& w) {
            ASSERT_TRUE(Status(w.write, 1));
            w.edit();
            ASSERT_TRUE(Recorder().Control("away 600"));
            ASSERT_TRUE(program.WaitForStatus(kUnreachable)) << program.Status().toStdString();
            const qsizetype sends = SentCount(w.write);
            const std::size_t told = Operator().Messages().size();
            w.apply();
            EXPECT_TRUE(WaitUntil([&] { return Operator().Messages().size() > told; }, kStateWait))
                << "the wait was not told";
            std::cout << "[ away     ] told: " << ToldFrom(told) << std::endl;
            const std::size_t back = Operator().Messages().size();
            ASSERT_TRUE(Recorder().Control("away 0"));
            ASSERT_TRUE(WaitUntil([&] { return SentCount(w.write) > sends; }, kStateWait + kStateWait))
                << "the write that waited never went; told: " << ToldFrom(told);
            EXPECT_TRUE(WaitUntil([&] { return Operator().Messages().size() > back; }, kStateWait))
                << "the refusal was not told";
            std::cout << "[ away     ] then told: " << ToldFrom(back) << std::endl;
            EXPECT_FALSE(Operator().ToldSince(told, kRefusalChangedOnNvr)) << ToldFrom(told);
            EXPECT_TRUE(WaitUntil([&] { return w.modified() && Idle(program); }, kStateWait))
                << "the window keeps the refused edit";
            ASSERT_TRUE(Status(w.write, 0));
            const std::size_t again = Operator().Messages().size();
            w.apply();
            EXPECT_TRUE(WaitUntil([&] { return w.holdsEdit(HeldNow(w.read)); }, kStateWait))
                << "the edit never reached the recorder; told: " << ToldFrom(again);
            EXPECT_FALSE(Operator().ToldSince(again, kRefusalChangedOnNvr)) << ToldFrom(again);
        });
    });
}

INSTANTIATE_TEST_SUITE_P(In, WriteRefusalHuntOfManyValues,
                         ::testing::Values(RefusedWindow::TimeEvents, RefusedWindow::Schedules), RefusedWindowName);
INSTANTIATE_TEST_SUITE_P(In, WriteRefusalHuntByWindow,
                         ::testing::Values(RefusedWindow::LogPage, RefusedWindow::TimeEvents, RefusedWindow::Schedules),
                         RefusedWindowName);


// ---- Recording modes: this operator's edit of the list meets the other operator's -----------------------

// The legends of the camera of that name in a servers configuration, each
// "<id>:<events_mask>:<name>", in the recorder's order.
QStringList RefusalLegends(const QString& configuration, const QString& camera)
{
    QStringList out;
    pugi::xml_document document;
    const QByteArray utf8 = configuration.toUtf8();
    if (!document.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size())))
        return {QStringLiteral("(does not parse)")};
    for (pugi::xml_node server : document.document_element().child("server_list").children("server")) {
        if (QString::fromUtf8(server.child("name").text().get()) != camera)
            continue;
        for (pugi::xml_node legend : server.child("rec_cfg").child("legend_list").children("legend"))
            out << QStringLiteral("%1:%2:%3")
                       .arg(QString::fromUtf8(legend.attribute("id").value()),
                            QString::fromUtf8(legend.child("events_mask").text().get()).trimmed(),
                            QString::fromUtf8(legend.child("name").text().get()));
    }
    return out;
}

// The events of that camera, each "<id>:<name>".
QStringList RefusalEvents(const QString& configuration, const QString& camera)
{
    QStringList out;
    pugi::xml_document document;
    const QByteArray utf8 = configuration.toUtf8();
    if (!document.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size())))
        return {QStringLiteral("(does not parse)")};
    for (pugi::xml_node server : document.document_element().child("server_list").children("server")) {
        if (QString::fromUtf8(server.child("name").text().get()) != camera)
            continue;
        for (pugi::xml_node event : server.child("rec_cfg").child("event_list").children("event"))
            out << QStringLiteral("%1:%2").arg(QString::fromUtf8(event.child("id").text().get()).trimmed(),
                                               QString::fromUtf8(event.child("name").text().get()));
    }
    return out;
}

std::string RefusalJoined(const QStringList& texts) { return texts.join(QStringLiteral(" | ")).toStdString(); }

class RecordingModeMergeHunt : public WriteRefusalHunt {
protected:
    // The program connected, NVR remote setup open on the recording page
    // with the Front door's row current; `operate` there; then Cancel.
    void OnTheRecordingPage(const std::function<void(Program&, CSetupDlg&, CRecorgSetup&, OtherClient&)>& operate)
    {
        Connected([&](Program& program, OtherClient& other) {
            ASSERT_TRUE(WaitForStorageStatus(program));
            ASSERT_TRUE(WaitUntil([&] { return Idle(program); }, kStateWait));
            EXPECT_TRUE(OperateDialog<CSetupDlg>(
                QStringLiteral("setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
                [&](CSetupDlg& setup) {
                    Click(Child<QToolButton>(&setup, kRecordGroupButton));
                    ShowTab(setup, 1);
                    auto* page = dynamic_cast<CRecorgSetup*>(setup.Pages().recordSetup.get());
                    ASSERT_NE(page, nullptr);
                    ASSERT_TRUE(page->Grid()->Grid().SetCurrentRow(kFrontDoorRow));
                    operate(program, setup, *page, other);
                },
                platform::IDCANCEL))
                << "NVR remote setup opened";
        });
    }
    // "Edit recording modes" for the current camera: `work`, then OK.
    void InModes(CRecorgSetup& page, const std::function<void(CEditRecModes&)>& work)
    {
        bool ran = false;
        Operator().Expect<CEditRecModes>(QStringLiteral("modes"),
                                         std::function<int(CEditRecModes&)>([&](CEditRecModes& dialog) {
                                             ran = true;
                                             Show(&dialog);
                                             work(dialog);
                                             Click(Child<QAbstractButton>(&dialog, platform::IDOK));
                                             return dialog.result();
                                         }));
        Click(Child<QAbstractButton>(page.Page().Window(), CRecorgSetup::IDC_EDIT_REC_MODES));
        Operator().Withdraw(QStringLiteral("modes"));
        EXPECT_TRUE(ran) << "the recording modes dialog opened";
    }
    // In the modes dialog: a mode of the checked events, with that name, added.
    static void AddMode(CEditRecModes& dialog, const QString& name, const QStringList& events)
    {
        auto* list = Child<QTreeWidget>(&dialog, CEditRecModes::IDC_EVENT_LIST);
        ASSERT_NE(list, nullptr);
        int checked = 0;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            const bool wanted = events.contains(item->text(0));
            item->setCheckState(0, wanted ? Qt::Checked : Qt::Unchecked);
            checked += wanted ? 1 : 0;
        }
        ASSERT_EQ(checked, events.size());
        Type(Child<QLineEdit>(&dialog, CEditRecModes::IDC_MODE_NAME), name);
        Click(Child<QAbstractButton>(&dialog, CEditRecModes::IDC_ADD));
    }
    static void SelectMode(CEditRecModes& dialog, const QString& name)
    {
        auto* modes = Child<QListWidget>(&dialog, CEditRecModes::IDC_MODE_LIST);
        ASSERT_NE(modes, nullptr);
        for (int i = 0; i < modes->count(); ++i)
            if (modes->item(i)->text() == name) {
                modes->setCurrentRow(i);
                modes->item(i)->setSelected(true);
                return;
            }
        FAIL() << "no mode " << name.toStdString();
    }
    static void DeleteMode(CEditRecModes& dialog, const QString& name)
    {
        SelectMode(dialog, name);
        Click(Child<QAbstractButton>(&dialog, CEditRecModes::IDC_DELETE));
    }
    // The other operator's client writes the servers configuration: the
    // recorder's list as it holds it, with `edit` made.
    void OtherWritesList(OtherClient& other, const std::function<void(QString&)>& edit)
    {
        QString list = Held(other, 2608);
        ASSERT_TRUE(list.contains(QStringLiteral("</server_list>")));
        const QString before = list;
        edit(list);
        ASSERT_NE(list, before);
        list = list.mid(list.indexOf(QStringLiteral("<srv_config")));
        list.replace(QStringLiteral("<srv_config>"), QStringLiteral("<srv_config><apply_mask>1</apply_mask>"));
        ASSERT_TRUE(other.Write(2609, list));
    }
    // The Front door's legend list as the other operator's edit makes it.
    static void FrontDoorLegends(QString& list, const std::function<void(QString&)>& edit)
    {
        const qsizetype door = list.indexOf(QStringLiteral("<name>Front door</name>"));
        ASSERT_GE(door, 0);
        const qsizetype from = list.indexOf(QStringLiteral("<legend_list>"), door);
        const qsizetype to = list.indexOf(QStringLiteral("</legend_list>"), from);
        ASSERT_GT(to, from);
        QString legends = list.mid(from, to - from);
        edit(legends);
        list.replace(from, to - from, legends);
    }
    // The operator applies: what is told, once the program is idle again.
    std::size_t ApplySettled(CSetupDlg& setup, const Program& program)
    {
        const std::size_t told = Operator().Messages().size();
        const qsizetype sends = SentCount(2609);
        Apply(setup);
        EXPECT_TRUE(WaitUntil([&] { return (SentCount(2609) > sends || Operator().Messages().size() > told) &&
                                           Idle(program); },
                              kStateWait))
            << "the apply neither went nor was told";
        return told;
    }
};

const QString kRefusalTheirs = QStringLiteral("<legend id=\"4\"><events_mask>0x1008</events_mask><name>Theirs</name>"
                                              "<color>6</color></legend>");

// Both operators add a mode of the same events (the door contact and the
// motion), under names of their own. Neither is lost without a word: the
// recorder holds both, or this operator is told his was refused.
TEST_F(RecordingModeMergeHunt, BothAddingAModeOfTheSameEvents)
{
    OnTheRecordingPage([&](Program& program, CSetupDlg& setup, CRecorgSetup& page, OtherClient& other) {
        InModes(page, [&](CEditRecModes& dialog) {
            AddMode(dialog, QStringLiteral("Door or motion"), {QStringLiteral("Door contact"), QStringLiteral("Motion")});
        });
        OtherWritesList(other, [](QString& list) {
            FrontDoorLegends(list, [](QString& legends) { legends += kRefusalTheirs; });
        });
        const std::size_t told = ApplySettled(setup, program);
        const QStringList held = RefusalLegends(Held(other, 2608), QStringLiteral("Front door"));
        std::cout << "[ modes    ] told: " << ToldFrom(told) << "; held: " << RefusalJoined(held) << std::endl;
        EXPECT_TRUE(RefusalJoined(held).find("Theirs") != std::string::npos) << RefusalJoined(held);
        const bool mine = RefusalJoined(held).find("Door or motion") != std::string::npos;
        EXPECT_TRUE(mine || Operator().ToldSince(told, kRefusalChangedWhileOpen)) << RefusalJoined(held);
        QStringList ids;
        for (const QString& legend : held)
            ids << legend.section(u':', 0, 0);
        EXPECT_EQ(ids.removeDuplicates(), 0) << "modes of one id: " << RefusalJoined(held);
    });
}

// The recorder holds two modes of its owner's, "Alpha" and "Beta". The
// other operator renames Alpha while this one deletes Beta: both stay done,
// nothing refused.
TEST_F(RecordingModeMergeHunt, TheOtherRenamesOneModeWhileThisOneDeletesAnother)
{
    EditReply(2608, [](QString& text) {
        FrontDoorLegends(text, [](QString& legends) {
            legends += QStringLiteral("<legend id=\"4\"><events_mask>0x8</events_mask><name>Alpha</name><color>4</color>"
                                      "</legend><legend id=\"5\"><events_mask>0x1008</events_mask><name>Beta</name>"
                                      "<color>5</color></legend>");
        });
    });
    OnTheRecordingPage([&](Program& program, CSetupDlg& setup, CRecorgSetup& page, OtherClient& other) {
        InModes(page, [&](CEditRecModes& dialog) { DeleteMode(dialog, QStringLiteral("Beta")); });
        OtherWritesList(other, [](QString& list) {
            FrontDoorLegends(list, [](QString& legends) {
                legends.replace(QStringLiteral("<name>Alpha</name>"), QStringLiteral("<name>Alpha two</name>"));
            });
        });
        const std::size_t told = ApplySettled(setup, program);
        EXPECT_FALSE(Operator().ToldSince(told, kRefusalChangedOnNvr)) << ToldFrom(told);
        const QStringList held = RefusalLegends(Held(other, 2608), QStringLiteral("Front door"));
        EXPECT_EQ(held, (QStringList{QStringLiteral("0:0x0:Off"), QStringLiteral("1:0x4:Continuous"),
                                     QStringLiteral("2:0x78:Sensor(Any)"), QStringLiteral("3:0x1000:Motion"),
                                     QStringLiteral("4:0x8:Alpha two")}))
            << RefusalJoined(held);
    });
}

// The recorder spells its masks its own way (no "0x", leading zeros) and lists
// its modes out of id order. The other operator adds a mode while this one
// adds his: every mode nobody edited goes back as the recorder spells it and
// where it stands, the other's and then this one's after them.
TEST_F(RecordingModeMergeHunt, ModesSpelledAndOrderedTheRecordersWayStaySoThroughAMerge)
{
    EditReply(2608, [](QString& text) {
        FrontDoorLegends(text, [](QString& legends) {
            legends = QStringLiteral(
                "<legend_list>\n"
                "<legend id=\"3\"><events_mask>00001000</events_mask><name>Motion</name><color>3</color></legend>\n"
                "<legend id=\"0\"><events_mask>0</events_mask><name>Off</name><color>0</color></legend>\n"
                "<legend id=\"2\"><events_mask>0x0078</events_mask><name>Sensor(Any)</name><color>2</color></legend>\n"
                "<legend id=\"1\"><events_mask>4</events_mask><name>Continuous</name><color>1</color></legend>\n");
        });
    });
    OnTheRecordingPage([&](Program& program, CSetupDlg& setup, CRecorgSetup& page, OtherClient& other) {
        const QStringList recorders = RefusalLegends(Held(other, 2608), QStringLiteral("Front door"));
        InModes(page, [&](CEditRecModes& dialog) {
            AddMode(dialog, QStringLiteral("Door only"), {QStringLiteral("Door contact")});
        });
        OtherWritesList(other, [](QString& list) {
            FrontDoorLegends(list, [](QString& legends) {
                legends += QStringLiteral("<legend id=\"4\"><events_mask>1008</events_mask><name>Theirs</name>"
                                          "<color>6</color></legend>");
            });
        });
        const std::size_t told = ApplySettled(setup, program);
        EXPECT_FALSE(Operator().ToldSince(told, kRefusalChangedOnNvr)) << ToldFrom(told);
        const QStringList held = RefusalLegends(Held(other, 2608), QStringLiteral("Front door"));
        QStringList want = recorders;
        want << QStringLiteral("4:1008:Theirs") << QStringLiteral("5:0x8:Door only");
        EXPECT_EQ(held, want) << RefusalJoined(held);
    });
}

// A mode added and deleted again in one visit of the modes dialog (and
// another added and deleted in a second visit), while the other operator
// added one: the recorder keeps the other's, nothing of this operator's
// goes, and nothing is refused.
TEST_F(RecordingModeMergeHunt, AModeAddedAndDeletedAgainWhileTheOtherAddedOne)
{
    OnTheRecordingPage([&](Program& program, CSetupDlg& setup, CRecorgSetup& page, OtherClient& other) {
        InModes(page, [&](CEditRecModes& dialog) {
            AddMode(dialog, QStringLiteral("Passing"), {QStringLiteral("Door contact"), QStringLiteral("Motion")});
            DeleteMode(dialog, QStringLiteral("Passing"));
        });
        InModes(page, [&](CEditRecModes& dialog) {
            AddMode(dialog, QStringLiteral("Later"), {QStringLiteral("Door contact")});
        });
        InModes(page, [&](CEditRecModes& dialog) { DeleteMode(dialog, QStringLiteral("Later")); });
        OtherWritesList(other, [](QString& list) {
            FrontDoorLegends(list, [](QString& legends) { legends += kRefusalTheirs; });
        });
        const QString before = Held(other, 2608);
        const std::size_t told = ApplySettled(setup, program);
        EXPECT_FALSE(Operator().ToldSince(told, kRefusalChangedOnNvr)) << ToldFrom(told);
        const QStringList held = RefusalLegends(Held(other, 2608), QStringLiteral("Front door"));
        EXPECT_EQ(held, RefusalLegends(before, QStringLiteral("Front door"))) << RefusalJoined(held);
    });
}

// The other operator adds an event to the Front door's events (and a mode
// of it) while this one adds a mode: the recorder keeps the other's event
// and mode as well as this one's mode.
TEST_F(RecordingModeMergeHunt, TheOthersNewEventStaysWhenThisOneAddsAMode)
{
    OnTheRecordingPage([&](Program& program, CSetupDlg& setup, CRecorgSetup& page, OtherClient& other) {
        InModes(page, [&](CEditRecModes& dialog) {
            AddMode(dialog, QStringLiteral("Door only"), {QStringLiteral("Door contact")});
        });
        OtherWritesList(other, [](QString& list) {
            const qsizetype door = list.indexOf(QStringLiteral("<name>Front door</name>"));
            const qsizetype at = list.indexOf(QStringLiteral("</event_list>"), door);
            list.insert(at, QStringLiteral("<event><id>0x10</id><name>Push button</name><context>192.168.10.21:2220:1"
                                           "</context><description>Sensor 2</description></event>"));
            FrontDoorLegends(list, [](QString& legends) {
                legends += QStringLiteral("<legend id=\"4\"><events_mask>0x10</events_mask><name>Button</name>"
                                          "<color>6</color></legend>");
            });
        });
        const QString before = Held(other, 2608);
        const std::size_t told = ApplySettled(setup, program);
        EXPECT_FALSE(Operator().ToldSince(told, kRefusalChangedOnNvr)) << ToldFrom(told);
        const QString held = Held(other, 2608);
        EXPECT_EQ(RefusalEvents(held, QStringLiteral("Front door")), RefusalEvents(before, QStringLiteral("Front door")))
            << RefusalJoined(RefusalEvents(held, QStringLiteral("Front door")));
        QStringList want = RefusalLegends(before, QStringLiteral("Front door"));
        want << QStringLiteral("5:0x8:Door only");
        EXPECT_EQ(RefusalLegends(held, QStringLiteral("Front door")), want)
            << RefusalJoined(RefusalLegends(held, QStringLiteral("Front door")));
    });
}

// The recorder spells its masks its own way; this operator alone adds a mode
// to the Front door, or changes only the Lobby's quality: the Front door's
// modes nobody edited go back as the recorder spells them.
const QString kRefusalOwnSpelling = QStringLiteral(
    "<legend_list>\n"
    "<legend id=\"0\"><events_mask>0</events_mask><name>Off</name><color>0</color></legend>\n"
    "<legend id=\"1\"><events_mask>4</events_mask><name>Continuous</name><color>1</color></legend>\n"
    "<legend id=\"2\"><events_mask>0x0078</events_mask><name>Sensor(Any)</name><color>2</color></legend>\n"
    "<legend id=\"3\"><events_mask>00001000</events_mask><name>Motion</name><color>3</color></legend>\n");

TEST_F(RecordingModeMergeHunt, AModeAddedAloneLeavesTheOthersAsTheRecorderSpellsThem)
{
    EditReply(2608, [](QString& text) { FrontDoorLegends(text, [](QString& legends) { legends = kRefusalOwnSpelling; }); });
    OnTheRecordingPage([&](Program& program, CSetupDlg& setup, CRecorgSetup& page, OtherClient& other) {
        const QStringList recorders = RefusalLegends(Held(other, 2608), QStringLiteral("Front door"));
        InModes(page, [&](CEditRecModes& dialog) {
            AddMode(dialog, QStringLiteral("Door only"), {QStringLiteral("Door contact")});
        });
        const std::size_t told = ApplySettled(setup, program);
        EXPECT_FALSE(Operator().ToldSince(told, kRefusalChangedWhileOpen)) << ToldFrom(told);
        QStringList want = recorders;
        want << QStringLiteral("4:0x8:Door only");
        EXPECT_EQ(RefusalLegends(LastSent(2609), QStringLiteral("Front door")), want);
    });
}

TEST_F(RecordingModeMergeHunt, AnotherCamerasQualityLeavesTheModesAsTheRecorderSpellsThem)
{
    EditReply(2608, [](QString& text) { FrontDoorLegends(text, [](QString& legends) { legends = kRefusalOwnSpelling; }); });
    OnTheRecordingPage([&](Program& program, CSetupDlg& setup, CRecorgSetup& page, OtherClient& other) {
        const QStringList recorders = RefusalLegends(Held(other, 2608), QStringLiteral("Front door"));
        ASSERT_TRUE(page.Grid()->Grid().SetCurrentRow(kYardRow));
        const platform::Variant quality(2);
        page.Grid()->SetValue(kYardRow, recgrid::kQuality, quality);
        static_cast<CGridCtrl::CListener&>(page).m_column = recgrid::kQuality;
        static_cast<CGridCtrl::CListener&>(page).OnModified(CRecorgSetup::IDC_GRID, recgrid::kQuality, quality);
        const std::size_t told = ApplySettled(setup, program);
        EXPECT_FALSE(Operator().ToldSince(told, kRefusalChangedWhileOpen)) << ToldFrom(told);
        ASSERT_TRUE(ConfiguredCamera(LastSent(2609), QStringLiteral("Yard")).contains(QStringLiteral("<quality>2</quality>")));
        EXPECT_EQ(RefusalLegends(LastSent(2609), QStringLiteral("Front door")), recorders);
    });
}

}  // namespace
}  // namespace refusalhunt
}  // namespace flows
