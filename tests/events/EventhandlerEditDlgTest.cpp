// The handler edit dialog and its parameter editors offscreen: the dialog
// opened on a record, rows checked and unchecked, a summary link opening its
// editor, the editor's values taken back, OK writing the record and Cancel
// leaving it; and the runner the handlers page gets, over a view with the
// stand-in live control.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "events/ActionParamEditor.h"
#include "events/EventhandlerEditDlg.h"
#include "platform/Prompt.h"
#include "siblings/controls/StandInHost.h"
#include "support/TestEnv.h"
#include "view/NvrAppView.h"

namespace {

// Looks a control up by object name, which the dialogs set to the decimal control id, so id 1018
// is found as "1018"; findChild also searches nested widgets. A miss records a failure and still
// returns null, because ASSERT macros cannot be used in a function that returns a value. The
// QWidget default serves checks such as isHidden that don't depend on the control's class.
template <class W = QWidget>
W* Child(QWidget& parent, int id)
{
    W* w = parent.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// click() runs the connected slots before it returns, so the dialog's result can be read straight
// after a press.
void Press(QWidget& dialog, int id) { Child<QPushButton>(dialog, id)->click(); }

std::unique_ptr<CCameraInfo> EventhandlerEditDlgCamera(const char16_t* name, const char16_t* address)
{
    return std::make_unique<CCameraInfo>(u"", name, address, u"2220", u"1", 0, u"TCP", u"admin", u"pw");
}

// GoogleTest builds a new fixture for each test, so changes to the record, the cameras or ptzAsked
// never carry over to the next one. The dialogs work on these members through pointers, so a
// dialog must not outlive its test body.
class EventhandlerEditDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<platform::ScriptedPromptService>();
        // The raw pointer is taken before ownership moves to the prompt service registry. It stays
        // usable until TearDown puts the previous service back.
        prompts = scripted.get();
        previous = platform::SetPromptService(std::move(scripted));
        cameras.GetList().push_back(EventhandlerEditDlgCamera(u"Hall", u"10.0.0.1"));
        cameras.GetList().push_back(EventhandlerEditDlgCamera(u"Gate", u"10.0.0.2"));
        cameras.GetList().push_back(EventhandlerEditDlgCamera(u"Yard", u"10.0.0.3"));
        // The starting record has one event, Motion with state 1, and one action, preset 3 with
        // timeout 0. Tests that need other rows replace these before preparing the dialog.
        handler.events = {{kEventMotion, 1, "Motion"}};
        handler.actions.emplace_back(kActionGotoPreset, 3, 0, QStringLiteral("Preset 3"));
    }
    void TearDown() override { platform::SetPromptService(std::move(previous)); }

    // Hall, the first camera, is the source in the tests that have one; Gate and Yard are left as
    // its neighbors.
    const CCameraInfo* Source() const { return cameras.GetList()[0].get(); }
    std::uint32_t KeyOf(int i) const { return cameras.GetList()[static_cast<std::size_t>(i)]->GetCameraKey(); }

    // The dialog over the camera source, its PTZ lists from `ptzAnswers`.
    void Prepare(CEventhandlerEditDlg& dialog, const CCameraInfo* source)
    {
        // The dialog gets the fixture's own record rather than a copy, which is why the tests can
        // read the outcome from handler after OK or Cancel.
        dialog.handler = &handler;
        dialog.source = source;
        dialog.modify = true;
        dialog.cameras = &cameras.GetList();
        dialog.schedules = schedules;
        // Stands in for asking a camera for its lists and notes each request. Only presets 1 and 2
        // have names, so preset 3 in the record has to appear under the generic text "Preset 3". A
        // kind other than Presets gets the tour list.
        dialog.ptz = [this](std::uint32_t key, actionparam::PtzKind kind) -> std::optional<QString> {
            ptzAsked.emplace_back(key, kind);
            return kind == actionparam::PtzKind::Presets
                       ? QStringLiteral("<p><preset index=\"1\" name=\"Door\"/><preset index=\"2\" name=\"Gate\"/></p>")
                       : QStringLiteral("<t><tour name=\"Round\"/></t>");
        };
    }

    // Runs the dialog; `operate` acts on it, then `button` is pressed.
    int Run(CEventhandlerEditDlg& dialog, std::function<void()> operate, int button)
    {
        // The callback must be queued before DoModal, which hands it the open dialog. It captures
        // the dialog by reference, which is sound because DoModal returns before the dialog goes
        // out of scope. Dialogs opened from within operate need callbacks of their own.
        prompts->QueueDialog([&dialog, operate, button](QDialog& d) {
            EXPECT_EQ(&d, &dialog);
            operate();
            Press(d, button);
            return d.result();
        });
        return dialog.DoModal(nullptr);
    }

    // Opens the editor behind a summary name; `operate` acts on the editor, then `button` is pressed.
    void ClickLink(CEventhandlerEditDlg& dialog, const QString& name, std::function<void(QDialog&)> operate,
                   int button)
    {
        // Queued before the click, because OnLinkClicked runs the editor to its end before
        // returning and the callback has to be waiting by then.
        prompts->QueueDialog([operate, button](QDialog& editor) {
            operate(editor);
            Press(editor, button);
            return editor.result();
        });
        const QString text = dialog.SummaryText();
        // A link is a half-open range of character offsets into the summary text. In "On
        // events:\nMotion(On)" the name starts after 11 characters, so its link runs from 11 to 17
        // and the text cut out is "Motion", without the value in parentheses.
        for (const handleredit::SummaryLink& link : dialog.Summary().links) {
            if (text.mid(link.first, link.last - link.first) == name) {
                dialog.OnLinkClicked(link.first, link.last);
                // Leaves the loop at once, since accepting the editor can change the summary and
                // with it the links being walked.
                return;
            }
        }
        ADD_FAILURE() << "no link " << name.toStdString();
    }

    // Changes the check state in code, which makes the list emit its item change signal, so the
    // dialog's summary can be read right after the call. The text must match exactly one row;
    // otherwise the assertion ends this helper, though not the calling test.
    static void Check(QListWidget* list, const QString& text, bool on)
    {
        const auto items = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << text.toStdString();
        items.front()->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    platform::ScriptedPromptService* prompts = nullptr;
    std::unique_ptr<platform::PromptService> previous;
    CCameraListHolder<CCameraInfo> cameras;
    EventHandlerRecord handler{QStringLiteral("Front door")};
    // The order matters to the tests: index 2 in the schedule box is expected to be Night.
    HandlerScheduleList schedules{HandlerSchedule("Full-on"), HandlerSchedule("Full-off", 0),
                                  HandlerSchedule("Night", 0xFF)};
    // Camera key and list kind of each request, in the order made. A camera may appear more than
    // once.
    std::vector<std::pair<std::uint32_t, actionparam::PtzKind>> ptzAsked;
};

}  // namespace

TEST_F(EventhandlerEditDlgTest, OpensOnTheRecordAndOkWritesTheCheckedRows)
{
    CEventhandlerEditDlg dialog;
    Prepare(dialog, Source());
    const int result = Run(
        dialog,
        [&] {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Modify event handler - Hall"));
            auto* events = Child<QListWidget>(dialog, 1529);
            auto* actions = Child<QListWidget>(dialog, 1528);
            // These are the row counts for a camera source; with the client as source the lists
            // hold 26 events and 4 actions instead.
            EXPECT_EQ(events->count(), 17);
            EXPECT_EQ(actions->count(), 13);
            // Motion is the record's sole event, so the checked row 9 shows that the record was
            // matched to its list row.
            EXPECT_EQ(events->item(9)->checkState(), Qt::Checked);
            EXPECT_EQ(Child<QLineEdit>(dialog, 1018)->text(), QStringLiteral("Front door"));
            EXPECT_EQ(dialog.SummaryText(),
                      QStringLiteral("On events:\nMotion(On)\n\nActions:\nGoto PTZ preset(Preset 3)"));
            EXPECT_FALSE(Child<QComboBox>(dialog, 1672)->isEnabled());

            Check(events, "Sensor2", true);
            Check(events, "Motion", false);
            Check(actions, "Control PC mic", true);
            Check(actions, "Goto PTZ preset", false);
            // Newly checked rows start with the value On, and unchecked rows leave the summary at
            // once.
            EXPECT_EQ(dialog.SummaryText(),
                      QStringLiteral("On events:\nSensor2(On)\n\nActions:\nControl PC mic(On)"));
            // Unchecking keeps the row's values: checking it again shows them.
            Check(actions, "Goto PTZ preset", true);
            EXPECT_TRUE(dialog.SummaryText().endsWith(QStringLiteral("Goto PTZ preset(Preset 3)")));

            Child<QLineEdit>(dialog, 1018)->setText(QStringLiteral("Back door"));
            Child<QCheckBox>(dialog, 1671)->setChecked(true);
            EXPECT_TRUE(Child<QComboBox>(dialog, 1672)->isEnabled());
            Child<QComboBox>(dialog, 1672)->setCurrentIndex(2);
        },
        1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(handler.name, QStringLiteral("Back door"));
    // OK replaces the stored events with the checked rows. Motion was unchecked, so it is gone and
    // Sensor2 stands alone.
    ASSERT_EQ(handler.events.size(), 1u);
    EXPECT_EQ(handler.events[0], HandlerEventEntry(kEventSensor2, 1, "Sensor2"));
    ASSERT_EQ(handler.actions.size(), 2u);
    EXPECT_EQ(handler.actions[0].id, kActionPcMic);
    EXPECT_EQ(handler.actions[0].param, 1);
    EXPECT_EQ(handler.actions[1].id, kActionGotoPreset);
    // Preset 3 survived being unchecked and checked again, so the value came back from the row and
    // not from a default.
    EXPECT_EQ(handler.actions[1].param, 3);
    EXPECT_EQ(handler.use_schedule, 1);
    EXPECT_EQ(handler.schedule_name, QStringLiteral("Night"));
}

TEST_F(EventhandlerEditDlgTest, CancelLeavesTheRecordAsItWas)
{
    // Copied before the dialog opens, as the dialog works on the fixture's record itself.
    const EventHandlerRecord before = handler;
    CEventhandlerEditDlg dialog;
    Prepare(dialog, Source());
    const int result = Run(
        dialog,
        [&] {
            Check(Child<QListWidget>(dialog, 1529), "Motion", false);
            // The editor is accepted while the outer dialog is cancelled. An accepted editor
            // therefore changes just the dialog's working values, and the record has to keep
            // preset 3 although Door, preset 1, was picked.
            ClickLink(
                dialog, "Goto PTZ preset",
                [](QDialog& editor) { Child<QComboBox>(editor, CDropdownDlg::IDC_VALUES)->setCurrentIndex(0); }, 1);
            Child<QLineEdit>(dialog, 1018)->setText(QStringLiteral("changed"));
        },
        2);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(handler.name, before.name);
    EXPECT_EQ(handler.events, before.events);
    ASSERT_EQ(handler.actions.size(), 1u);
    EXPECT_EQ(handler.actions[0].param, 3);
}

TEST_F(EventhandlerEditDlgTest, TheEventStateEditor)
{
    CEventhandlerEditDlg dialog;
    Prepare(dialog, Source());
    Run(
        dialog,
        [&] {
            ClickLink(
                dialog, "Motion",
                [](QDialog& editor) {
                    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Event \"Motion\" settings"));
                    // Read through the Qt property system, so the test does not depend on which
                    // widget class shows the text.
                    EXPECT_EQ(Child<QWidget>(editor, 1534)->property("text").toString(),
                              QStringLiteral("Execute the actions\nwhen Motion is:"));
                    // Control 1077 is the On choice and 1078 the Off choice; the record's state 1
                    // selects the first.
                    EXPECT_TRUE(Child<QRadioButton>(editor, 1077)->isChecked());
                    // isHidden tells whether the control itself was hidden. isVisible would also
                    // depend on its parents being shown.
                    EXPECT_TRUE(Child<QWidget>(editor, 1673)->isHidden()) << "no duration";
                    EXPECT_EQ(static_cast<CActionParamEditor&>(editor).Grid(), nullptr) << "no camera grid";
                    Child<QRadioButton>(editor, 1078)->click();
                },
                1);
            EXPECT_TRUE(dialog.SummaryText().contains(QStringLiteral("Motion(Off)")));

            // Time events have no editor.
            Check(Child<QListWidget>(dialog, 1529), "Time event 2", true);
            // ClickLink is not used here, because it would queue a callback that no editor takes.
            // Comparing the number of dialogs run before and after the click shows that nothing
            // opened.
            const int before = prompts->DialogsRun();
            const QString text = dialog.SummaryText();
            for (const handleredit::SummaryLink& link : dialog.Summary().links) {
                if (text.mid(link.first, link.last - link.first) == QStringLiteral("Time event 2"))
                    dialog.OnLinkClicked(link.first, link.last);
            }
            EXPECT_EQ(prompts->DialogsRun(), before);
        },
        1);
    ASSERT_EQ(handler.events.size(), 2u);
    // Choosing Off in the editor is stored as state 0, and the event keeps its place before the
    // newly checked one.
    EXPECT_EQ(handler.events[0].state, 0);
    EXPECT_EQ(handler.events[1].mask, kEventTime2);
}

TEST_F(EventhandlerEditDlgTest, PresetEditorWithNeighborValues)
{
    // A neighbor entry pairs a camera key with a value counted from 0, so Yard's 1 means the
    // second preset, Gate. The action's own param counts from 1, where the same preset is 2.
    handler.actions[0].neighbors = {{static_cast<std::int32_t>(KeyOf(2)), 1}};
    CEventhandlerEditDlg dialog;
    Prepare(dialog, Source());
    Run(
        dialog,
        [&] {
            // A click on the link itself, as the summary box reports it.
            auto* box = Child<QTextBrowser>(dialog, 1527);
            // Queued by hand instead of through ClickLink, since this test clicks by way of the
            // summary box's anchor signal.
            prompts->QueueDialog([&](QDialog& editor) {
                EXPECT_EQ(editor.windowTitle(), QStringLiteral("Action \"Goto PTZ preset\" settings"));
                auto* values = Child<QComboBox>(editor, CDropdownDlg::IDC_VALUES);
                // The list has a row for preset 3 although the camera names just two; the row is
                // the preset number minus 1.
                EXPECT_EQ(values->currentIndex(), 2) << "preset 3";
                EXPECT_EQ(values->itemText(0), QStringLiteral("Door"));
                EXPECT_TRUE(Child<QWidget>(editor, 1077)->isHidden());
                CGridCtrl* grid = static_cast<CActionParamEditor&>(editor).Grid();
                EXPECT_NE(grid, nullptr);
                // The lambda returns a value, so ASSERT macros are not available; it leaves by
                // hand before the grid would be dereferenced.
                if (!grid)
                    return 0;
                EXPECT_EQ(grid->GetColumnCount(), 3);
                EXPECT_EQ(grid->GetRowCount(), 2) << "every camera but the source";
                EXPECT_EQ(grid->GetText(0, 1), QStringLiteral("Gate"));
                // Gate has no neighbor entry, so its row is unselected and shows the first preset.
                // Yard's row is selected and shows its stored value. Column 0 is the selection, 1
                // the camera name and 2 the value.
                EXPECT_EQ(grid->GetValue(0, 0).ToInt32(), 0);
                EXPECT_EQ(grid->GetValue(0, 2).ToText(), QStringLiteral("Door"));
                EXPECT_EQ(grid->GetValue(1, 0).ToInt32(), 1);
                EXPECT_EQ(grid->GetValue(1, 2).ToText(), QStringLiteral("Gate"));

                // Gate's row: selected, its value picked in the list box beside the grid.
                grid->SetValue(0, 0, platform::Variant(1));
                auto& editorBase = static_cast<CActionParamEditor&>(editor);
                // Calls the grid's edit handler directly, which fills the list box for Gate's row
                // and puts it on that row's current value, entry 0.
                editorBase.OnBeforeEdit(grid->GetDlgCtrlID(), 0);
                auto* picker = Child<QListWidget>(editor, 1782);
                EXPECT_EQ(picker->count(), 256);
                EXPECT_EQ(picker->currentRow(), 0);
                picker->setCurrentRow(4);
                // Setting the current row does not emit itemClicked, so the signal is sent by hand
                // to pass the choice on to the grid.
                emit picker->itemClicked(picker->currentItem());
                EXPECT_EQ(grid->GetValue(0, 2).ToText(), QStringLiteral("Preset 5"));

                values->setCurrentIndex(1);
                // Clearing this box takes the source camera out of the action, stored as
                // handle_my_cam 0.
                Child<QCheckBox>(editor, 1780)->setChecked(false);
                Press(editor, 1);
                return editor.result();
            });
            const handleredit::SummaryLink link = dialog.Summary().links.back();
            // The anchor names a link by its index in the summary's list, not by character
            // offsets. The last index belongs to the preset action.
            emit box->anchorClicked(QUrl(QStringLiteral("link:%1").arg(dialog.Summary().links.size() - 1)));
            // The count includes the outer dialog, which is still running, plus the editor that
            // has just closed.
            EXPECT_EQ(prompts->DialogsRun(), 2);
            EXPECT_TRUE(dialog.SummaryText().endsWith(QStringLiteral("Goto PTZ preset(Gate)")));
            (void)link;
        },
        1);
    ASSERT_EQ(handler.actions.size(), 1u);
    const HandlerActionEntry& action = handler.actions[0];
    // The box's index 1 is stored as preset number 2, with its name in textparam.
    EXPECT_EQ(action.param, 2);
    EXPECT_EQ(action.textparam, QStringLiteral("Gate"));
    EXPECT_EQ(action.handle_my_cam, 0);
    // Gate's entry precedes Yard's although Yard was in the record first. Gate's 4 is the picked
    // row, shown as "Preset 5"; Yard's untouched value stays 1.
    EXPECT_EQ(action.neighbors, (std::vector<NeighborCamera>{{static_cast<std::int32_t>(KeyOf(1)), 4},
                                                             {static_cast<std::int32_t>(KeyOf(2)), 1}}));
    // The source's list and each other camera's were asked for.
    std::set<std::uint32_t> asked;
    // Gathered into a set, so the test does not depend on the order of the requests or on repeats.
    for (const auto& [key, kind] : ptzAsked) {
        EXPECT_EQ(kind, actionparam::PtzKind::Presets);
        asked.insert(key);
    }
    EXPECT_EQ(asked, (std::set<std::uint32_t>{KeyOf(0), KeyOf(1), KeyOf(2)}));
}

TEST_F(EventhandlerEditDlgTest, AlarmControlStoresItsOnBit)
{
    struct Case {
        int radio;
        std::int32_t param;
    };
    // Both cases pick Alarm2, which is index 1. Off stores 1, and On adds the bit 0x8000 to it,
    // giving 0x8001. The record's actions are reset on each pass so that the second case does not
    // start from the first one's result.
    for (const Case c : {Case{1078, 1}, Case{1077, 0x8001}}) {
        handler.actions.clear();
        handler.actions.emplace_back(kActionCameraAlarm, 0, 0, QString());
        CEventhandlerEditDlg dialog;
        Prepare(dialog, Source());
        Run(
            dialog,
            [&] {
                ClickLink(
                    dialog, "Camera alarm control",
                    [&](QDialog& editor) {
                        auto* values = Child<QComboBox>(editor, CDropdownDlg::IDC_VALUES);
                        EXPECT_EQ(values->count(), 4);
                        values->setCurrentIndex(1);
                        EXPECT_FALSE(Child<QWidget>(editor, 1077)->isHidden());
                        EXPECT_FALSE(Child<QWidget>(editor, 1673)->isHidden()) << "with a dwell time";
                        Child<QComboBox>(editor, 1673)->setCurrentIndex(7);
                        Child<QRadioButton>(editor, c.radio)->click();
                    },
                    1);
            },
            1);
        ASSERT_EQ(handler.actions.size(), 1u) << c.radio;
        EXPECT_EQ(handler.actions[0].param, c.param) << c.radio;
        EXPECT_EQ(handler.actions[0].textparam, QStringLiteral("Alarm2")) << c.radio;
        // Entry 7 of the time box is expected to leave a timeout of 0, whereas entry 4 in the
        // client test below is stored as 60.
        EXPECT_EQ(handler.actions[0].timeout, 0) << c.radio;
    }
}

TEST_F(EventhandlerEditDlgTest, WaveFileAndMailEditors)
{
    handler.actions.clear();
    // The 7 is a repeat count this editor does not show. It is there to prove that OK leaves a
    // value alone when its control is hidden.
    handler.actions.emplace_back(kActionSendWave, 7, 0, QStringLiteral("/sounds/old.wav"));
    handler.actions.emplace_back(kActionEmail, 0, 0, QStringLiteral("line 1\r\nline 2"));
    CEventhandlerEditDlg dialog;
    Prepare(dialog, Source());
    Run(
        dialog,
        [&] {
            ClickLink(
                dialog, "Send wave file to camera",
                [](QDialog& editor) {
                    EXPECT_TRUE(Child<QWidget>(editor, CSoundEffectDlg::IDC_REPEAT)->isHidden())
                        << "no duration: no repeat count";
                    EXPECT_EQ(Child<QLineEdit>(editor, 1526)->text(), QStringLiteral("/sounds/old.wav"));
                    Child<QLineEdit>(editor, 1526)->setText(QStringLiteral("/sounds/new.wav"));
                    EXPECT_EQ(static_cast<CActionParamEditor&>(editor).Grid(), nullptr);
                    EXPECT_TRUE(Child<QWidget>(editor, 1780)->isHidden());
                },
                1);
            ClickLink(
                dialog, "E-mail send",
                [](QDialog& editor) {
                    // The same id that is a single-line path box in the wave editor is a
                    // multi-line text box here, so the class asked for has to differ.
                    auto* text = Child<QPlainTextEdit>(editor, 1526);
                    // The record stores CR LF line ends while the text box works with LF alone.
                    // The editor converts on the way in and back again on OK, so "a\nb" ends up as
                    // "a\r\nb".
                    EXPECT_EQ(text->toPlainText(), QStringLiteral("line 1\nline 2"));
                    text->setPlainText(QStringLiteral("a\nb"));
                },
                1);
        },
        1);
    ASSERT_EQ(handler.actions.size(), 2u);
    EXPECT_EQ(handler.actions[0].textparam, QStringLiteral("/sounds/new.wav"));
    EXPECT_EQ(handler.actions[0].param, 7) << "the repeat count stays";
    EXPECT_EQ(handler.actions[1].textparam, QStringLiteral("a\r\nb"));
}

TEST_F(EventhandlerEditDlgTest, NamesAndPathsRefuseRestrictedCharacters)
{
    handler.actions.clear();
    handler.actions.emplace_back(kActionPlayWave, 1, 0, QString());
    CEventhandlerEditDlg dialog;
    Prepare(dialog, Source());
    Run(
        dialog,
        [&] {
            auto* name = Child<QLineEdit>(dialog, 1018);
            name->clear();
            // Typed key by key, because setText bypasses an input validator. The characters *, <,
            // > and | are refused one at a time and the rest go through, leaving "Gate1".
            QTest::keyClicks(name, QStringLiteral("Gate*<1>|"));
            EXPECT_EQ(name->text(), QStringLiteral("Gate1"));
            ClickLink(
                dialog, "Play wave file",
                [](QDialog& editor) {
                    auto* file = Child<QLineEdit>(editor, 1526);
                    // A path refuses ? and the double quote but keeps its slashes, so the text
                    // becomes "/s/abc.wav".
                    QTest::keyClicks(file, QStringLiteral("/s/a?b\"c.wav"));
                    EXPECT_EQ(file->text(), QStringLiteral("/s/abc.wav"));
                },
                1);
        },
        1);
    EXPECT_EQ(handler.name, QStringLiteral("Gate1"));
    EXPECT_EQ(handler.actions[0].textparam, QStringLiteral("/s/abc.wav"));
}

TEST_F(EventhandlerEditDlgTest, TheWaveFileIsChosenInAFileDialog)
{
    const QString path = testsupport::TestRoot() + QStringLiteral("/bell.wav");
    {
        // Creates an empty file for the chooser to select; the inner scope closes it before the
        // dialogs open.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    handler.actions.clear();
    handler.actions.emplace_back(kActionPlayWave, 1, 0, QString());
    CEventhandlerEditDlg dialog;
    Prepare(dialog, Source());
    Run(
        dialog,
        [&] {
            ClickLink(
                dialog, "Play wave file",
                [&](QDialog& editor) {
                    // The chooser opens from within the editor, which itself runs inside the outer
                    // dialog, so its callback is queued at the last moment, just before the browse
                    // button is pressed.
                    prompts->QueueDialog([&](QDialog& chooser) {
                        auto& files = static_cast<QFileDialog&>(chooser);
                        EXPECT_EQ(files.nameFilters(), QStringList{QStringLiteral("wave files (*.wav)")});
                        EXPECT_EQ(files.defaultSuffix(), QStringLiteral("wav"));
                        files.selectFile(path);
                        // Accepts by returning the result code instead of pressing a button in the
                        // chooser.
                        return static_cast<int>(QDialog::Accepted);
                    });
                    Press(editor, CSoundEffectDlg::IDC_BROWSE);
                    // The press returns after the chooser has closed, so the path is already in
                    // the box.
                    EXPECT_EQ(Child<QLineEdit>(editor, 1526)->text(), path);
                    auto* repeat = Child<QSpinBox>(editor, CSoundEffectDlg::IDC_REPEAT);
                    EXPECT_FALSE(repeat->isHidden());
                    EXPECT_EQ(repeat->minimum(), 1);
                    EXPECT_EQ(repeat->maximum(), 100);
                    repeat->setValue(4);
                },
                1);
            // The summary shows the file name without its folder, while the record keeps the full
            // path.
            EXPECT_TRUE(dialog.SummaryText().endsWith(QStringLiteral("Play wave file(bell.wav, 4 times)")));
        },
        1);
    ASSERT_EQ(handler.actions.size(), 1u);
    EXPECT_EQ(handler.actions[0].textparam, path);
    EXPECT_EQ(handler.actions[0].param, 4);
}

TEST_F(EventhandlerEditDlgTest, ClientSourceAndAMissingSchedule)
{
    // This event has no state to choose: the summary shows its name without a value in
    // parentheses, and its link opens no editor.
    handler.events = {{0x40000001, 1, "Camera disconnected"}};
    handler.actions.clear();
    handler.actions.emplace_back(kActionPcSpeaker, 1, 10);
    handler.use_schedule = 1;
    // None of the fixture's schedules has this name, so the dialog finds the use-schedule box
    // checked but has nothing to select.
    handler.schedule_name = QStringLiteral("Renamed");
    CEventhandlerEditDlg dialog;
    // A null source stands for the client itself, which changes the title and both lists; modify
    // set to false turns "Modify" into "Add".
    Prepare(dialog, nullptr);
    dialog.modify = false;
    Run(
        dialog,
        [&] {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add event handler - VMS"));
            EXPECT_EQ(Child<QListWidget>(dialog, 1529)->count(), 26);
            EXPECT_EQ(Child<QListWidget>(dialog, 1528)->count(), 4);
            EXPECT_EQ(dialog.SummaryText(),
                      QStringLiteral("On events:\nCamera disconnected\n\nActions:\nControl PC speaker(On)"));
            EXPECT_TRUE(Child<QCheckBox>(dialog, 1671)->isChecked());
            EXPECT_EQ(Child<QComboBox>(dialog, 1672)->currentIndex(), -1);

            // No editor behind a client event.
            const int before = prompts->DialogsRun();
            // The first link belongs to the event, as the summary lists events before actions.
            const handleredit::SummaryLink event = dialog.Summary().links.front();
            dialog.OnLinkClicked(event.first, event.last);
            EXPECT_EQ(prompts->DialogsRun(), before);

            // The speaker's dwell time, for the client.
            ClickLink(
                dialog, "Control PC speaker",
                [](QDialog& editor) {
                    // The stored timeout of 10 selects entry 1; entry 4, chosen below, is written
                    // back as 60.
                    EXPECT_EQ(Child<QComboBox>(editor, 1673)->currentIndex(), 1) << "10 seconds";
                    EXPECT_FALSE(Child<QWidget>(editor, 1673)->isHidden());
                    Child<QComboBox>(editor, 1673)->setCurrentIndex(4);
                },
                1);
        },
        1);
    // Accepting with the box checked but no schedule selected turns the schedule off, and the
    // stored name is left as it was.
    EXPECT_EQ(handler.use_schedule, 0) << "no schedule chosen";
    EXPECT_EQ(handler.schedule_name, QStringLiteral("Renamed"));
    ASSERT_EQ(handler.actions.size(), 1u);
    EXPECT_EQ(handler.actions[0].timeout, 60);
}

TEST_F(EventhandlerEditDlgTest, TheRunnerTakesTheViewsSchedulesAndLiveControl)
{
    // With no record to edit the runner returns 2, the same result as Cancel. No callback is
    // queued, so no dialog is expected.
    EXPECT_EQ(RunEventhandlerEdit(nullptr, nullptr, nullptr, nullptr, false, nullptr), 2);

    CNvrAppView view;
    view.State().handlerSchedules = schedules;
    view.State().controls.live[0] = standin::NewLive();
    ASSERT_TRUE(view.State().controls.live[0]) << "the stand-in live library is built beside the tests";
    auto probe = standin::Of(view.State().controls.live[0]);
    // Sets what the live control replies to call 14 for Hall's key: one preset, number 3, named
    // Dock. That is the number the record already holds under the text "Preset 3".
    probe->SetAnswer(14, platform::Variant(QStringLiteral("<p><preset index=\"3\" name=\"Dock\"/></p>")),
                     static_cast<LONG>(KeyOf(0)), 0);

    // The runner creates the dialog itself, so the test can reach it just through the queued
    // callback.
    prompts->QueueDialog([&](QDialog& d) {
        auto& dialog = static_cast<CEventhandlerEditDlg&>(d);
        // The three entries come from the schedules placed in the view's state.
        EXPECT_EQ(Child<QComboBox>(d, 1672)->count(), 3);
        prompts->QueueDialog([](QDialog& editor) {
            EXPECT_EQ(Child<QComboBox>(editor, CDropdownDlg::IDC_VALUES)->currentText(), QStringLiteral("Dock"));
            Press(editor, 1);
            return editor.result();
        });
        const handleredit::SummaryLink link = dialog.Summary().links.back();
        dialog.OnLinkClicked(link.first, link.last);
        Press(d, 1);
        return d.result();
    });
    EXPECT_EQ(RunEventhandlerEdit(nullptr, &handler, Source(), &view, true, &cameras), 1);
    ASSERT_EQ(handler.actions.size(), 1u);
    // Accepting the editor replaces the generic "Preset 3" with the name the live control gave.
    EXPECT_EQ(handler.actions[0].textparam, QStringLiteral("Dock"));
    EXPECT_EQ(handler.actions[0].param, 3) << "the preset number, unchanged";
    // Shows that the list was really asked of the live control through call 14.
    EXPECT_FALSE(standin::CallsOf(probe.Get(), 14).empty());
}

TEST_F(EventhandlerEditDlgTest, OkChangesTheRecordUnderTheRecordLock)
{
    std::recursive_mutex lock;
    CEventhandlerEditDlg dialog;
    Prepare(dialog, Source());
    // The dialog shares this mutex with the thread below; OK has to take it before writing the
    // record.
    dialog.recordLock = &lock;

    // Another thread holds the lock while OK is pressed: the record may only
    // change once that thread has let it go.
    std::atomic<bool> held{false};
    // Atomics, since both threads use these flags while running. seenWhileHeld can be a plain
    // string because this thread reads it after the join.
    std::atomic<bool> release{false};
    QString seenWhileHeld;
    std::thread holder([&] {
        std::lock_guard guard(lock);
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // OK waits for the lock now (or soon); give it time to write if it
        // did not wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        seenWhileHeld = handler.name;
    });
    // Waits until the other thread owns the lock, so the dialog opens while it is held. Opening
    // must not need the lock, because the release is not signalled until operate runs.
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Run(
        dialog,
        [&] {
            Child<QLineEdit>(dialog, 1018)->setText(QStringLiteral("Renamed"));
            // Signalled before Run presses OK. OK waits for the lock on this thread, so a later
            // signal would never be reached and both threads would hang.
            release = true;
        },
        1);
    // Joined before the comparison, so that the other thread has finished writing the name it saw.
    holder.join();
    EXPECT_EQ(seenWhileHeld, QStringLiteral("Front door"));
    EXPECT_EQ(handler.name, QStringLiteral("Renamed"));
}
