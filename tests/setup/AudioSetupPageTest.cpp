// The audio page offscreen (what it shows of the live control's audio set-up,
// the wave-file slots, groups and sessions, the rights, what an apply hands
// the view) and its two dialogs: the camera group dialog and the scheduled
// file-play session dialog with its round trip to the schedule editor.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

#include "PageTestSupport.h"
#include "common/CameraInfo.h"
#include "common/Language.h"
#include "platform/Prompt.h"
#include "setup/AddCameraGroupDlg.h"
#include "setup/AddScheduledFilePlaySessionDlg.h"
#include "setup/AudioSetup.h"
#include "view/ViewMessages.h"

namespace {

// The cameras share port and channel and differ in name and address.
std::unique_ptr<CCameraInfo> Camera(const QString& name, const QString& address)
{
    auto camera = std::make_unique<CCameraInfo>();
    camera->SetName(name);
    camera->SetAddress(address);
    camera->SetPort(QStringLiteral("80"));
    camera->SetChannel(QStringLiteral("1"));
    return camera;
}

// Finds a control by its number, which is its Qt object name. A missing parent or control is
// recorded as a failure and gives null, which most callers use unchecked.
template <class W>
W* Item(QWidget* parent, int id)
{
    W* w = parent ? parent->findChild<W*>(QString::number(id)) : nullptr;
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// The operator types a whole text into an edit.
void Type(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    // setText alone emits textChanged but not textEdited, which Qt reserves for input by the user,
    // so the signal is sent by hand.
    emit edit->textEdited(text);
}

// The schedule editor as the view runs it: records the sessions document it
// got and answers with its schedules.
class ScheduleEditor : public platform::MessageTarget {
public:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_VIEW_GENERAL_SCHEDULE)
            return -1;
        modes.push_back(static_cast<int>(wParam));
        // The caller's string serves both ways: it brings the sessions document in and takes the
        // schedules out. It must be recorded before the answer overwrites it.
        auto* text = reinterpret_cast<QString*>(lParam);
        sessionsSeen.push_back(*text);
        *text = answer;
        return result;
    }
    // Two schedules, 40 "Early" and 41 "Late", with ids that differ from the 7 in kSchedules, so a
    // test can tell whose list a dialog shows.
    QString answer = QStringLiteral("<general_schedule><schedule id=\"40\"><name>Early</name>"
                                    "<weekly_mask>127l</weekly_mask><daily enabled=\"0\">0</daily></schedule>"
                                    "<schedule id=\"41\"><name>Late</name><weekly_mask>127l</weekly_mask>"
                                    "<daily enabled=\"0\">0</daily></schedule></general_schedule>");
    // What the editor reports back; a test sets an error code here to act as if no editor had run.
    LRESULT result = 0;
    // The wParam of the requests, in the order they came.
    std::vector<int> modes;
    QStringList sessionsSeen;
};

// The ids tie the parts together: session 31 plays file 12 "Gong" to group 21 "Lobby" on schedule
// 7, which comes from kSchedules. Changing one id here means changing the places that refer to it.
const char* const kAudioSetup =
    "<audio_setup><play_mode>2</play_mode>"
    "<wave_files><wave_file id=\"11\"><name>Bell</name><file_path>/s/bell.wav</file_path></wave_file>"
    "<wave_file id=\"12\"><name>Gong</name><file_path>/s/gong.wav</file_path></wave_file></wave_files>"
    "<file_play_sessions><file_play_session id=\"31\" enabled=\"1\"><name>Morning</name><group>21</group>"
    "<file>12</file><schedule>7</schedule></file_play_session></file_play_sessions>"
    "<camera_groups><camera_group id=\"21\"><name>Lobby</name><cameras /></camera_group></camera_groups>"
    "<av_sync_check>0</av_sync_check><av_sync_abuff>1200</av_sync_abuff><av_sync_resync>800</av_sync_resync>"
    "</audio_setup>";
const char* const kSchedules =
    "<general_schedule><schedule id=\"7\"><name>Weekdays</name><weekly_mask>62l</weekly_mask>"
    "<daily enabled=\"0\">0</daily></schedule></general_schedule>";

class AudioSetupPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<platform::ScriptedPromptService>();
        // Taken before the move, after which the service owns the object.
        prompts = scripted.get();
        previous = platform::SetPromptService(std::move(scripted));
        // No language file is loaded, so the tests compare with the built-in English texts.
        CreateLanguage();
        host = std::make_unique<QWidget>();
        host->resize(1000, 800);
        host->show();
        cameras.push_back(Camera(QStringLiteral("Door"), QStringLiteral("10.0.0.1")));
        cameras.push_back(Camera(QStringLiteral("Yard"), QStringLiteral("10.0.0.2")));
        page.SetViewTarget(&view);
        page.SetDialogViewTarget(&editor);
        // Acts as the view does on a command: it asks the page for its document during the apply.
        // The checks on sent therefore see what the page held at that moment.
        view.atCommand = [this] {
            QString text;
            EXPECT_EQ(page.BuildAudioConfigXML(&text), S_OK);
            sent << text;
        };
    }
    void TearDown() override
    {
        // The page's window is a child of the host, so it goes first. Language and prompt service
        // stay until both windows are gone.
        page.DestroyWindow();
        host.reset();
        DestroyLanguage();
        platform::SetPromptService(std::move(previous));
    }
    // The dialog's setters, then the page's window.
    void Open(const char* audio = nullptr, int rights = 1)
    {
        // Rights, cameras, audio set-up and schedules are all handed over before Create, so the
        // window is built from them. A null audio text leaves the page at its defaults.
        page.SetContext(nullptr, rights);
        page.SetCameraList(&cameras);
        if (audio) {
            page.InitAudio(QString::fromUtf8(audio));
            EXPECT_EQ(page.LoadSchedulesXML(QString::fromUtf8(kSchedules)), S_OK);
        }
        // A failing ASSERT leaves this function only; the calling test would go on without a
        // window.
        ASSERT_NE(page.Create(site, host.get()), nullptr);
        page.ShowWindow(true);
    }
    template <class W>
    W* At(int id) const
    {
        return Item<W>(page.Window(), id);
    }
    QLineEdit* Name(int slot) const { return At<QLineEdit>(CAudioSetup::kSlotIds[slot].name); }
    QLineEdit* Path(int slot) const { return At<QLineEdit>(CAudioSetup::kSlotIds[slot].path); }
    void Click(int id) const { At<QPushButton>(id)->click(); }
    QStringList Row(int list, int row) const
    {
        // A row that does not exist gives an empty list, so a caller that indexes the result must
        // be sure of the row.
        QStringList texts;
        QTreeWidgetItem* item = At<QTreeWidget>(list)->topLevelItem(row);
        for (int c = 0; item && c < item->columnCount(); ++c)
            texts << item->text(c);
        return texts;
    }
    void Select(int list, int row) const
    {
        auto* tree = At<QTreeWidget>(list);
        // Sets the current item, and the page is expected to follow that for its Edit and Delete
        // buttons.
        tree->setCurrentItem(tree->topLevelItem(row));
    }

    platform::ScriptedPromptService* prompts = nullptr;
    std::unique_ptr<platform::PromptService> previous;
    // Declared before the page, which gets its address. Members are destroyed in reverse order, so
    // the list outlives the page.
    CameraList cameras;
    CAudioSetup page;
    pagetest::CommandLog view;
    ScheduleEditor editor;
    pagetest::RecordingSite site;
    std::unique_ptr<QWidget> host;
    QStringList sent;
};

}  // namespace

TEST_F(AudioSetupPageTest, AFreshPageShowsTheDefaults)
{
    Open();
    EXPECT_TRUE(At<QRadioButton>(CAudioSetup::IDC_PLAY_SELECTED)->isChecked());
    EXPECT_TRUE(At<QCheckBox>(CAudioSetup::IDC_SYNC)->isChecked());
    // One slider step is 100 ms: 5 shows as 500 ms, and the 3 of the resync slider as 300 ms.
    EXPECT_EQ(At<QSlider>(CAudioSetup::IDC_BUFFERING)->value(), 5);
    // Buffering is off because synchronising with the video is on by default; the resync slider
    // does not depend on it.
    EXPECT_FALSE(At<QSlider>(CAudioSetup::IDC_BUFFERING)->isEnabled());
    EXPECT_EQ(At<QLabel>(CAudioSetup::IDC_BUFFERING_VALUE)->text(), QStringLiteral("500 ms"));
    EXPECT_EQ(At<QSlider>(CAudioSetup::IDC_RESYNC)->value(), 3);
    EXPECT_TRUE(At<QSlider>(CAudioSetup::IDC_RESYNC)->isEnabled());
    EXPECT_EQ(At<QLabel>(CAudioSetup::IDC_RESYNC_VALUE)->text(), QStringLiteral("300 ms"));
    for (int slot = 0; slot < 5; ++slot) {
        // One slot more than there are files is open for input. With no files that is slot 0
        // alone.
        EXPECT_EQ(Name(slot)->isEnabled(), slot == 0) << slot;
        EXPECT_EQ(Path(slot)->isEnabled(), slot == 0) << slot;
        EXPECT_EQ(At<QPushButton>(CAudioSetup::kSlotIds[slot].browse)->isEnabled(), slot == 0) << slot;
    }
    for (int id : {CAudioSetup::IDC_GROUP_EDIT, CAudioSetup::IDC_GROUP_DELETE, CAudioSetup::IDC_SESSION_EDIT,
                   CAudioSetup::IDC_SESSION_DELETE})
        EXPECT_FALSE(At<QPushButton>(id)->isEnabled()) << id;
    EXPECT_FALSE(page.IsModified()) << "showing the values is no change";
    // Filling the controls must not reach the property site either, or the page would count as
    // changed as soon as it opens.
    EXPECT_TRUE(site.log.empty());
}

TEST_F(AudioSetupPageTest, TheControlsShowTheAudioSetupAndApplySendsItBack)
{
    Open(kAudioSetup);
    EXPECT_TRUE(At<QRadioButton>(CAudioSetup::IDC_PLAY_VISIBLE)->isChecked());
    EXPECT_FALSE(At<QCheckBox>(CAudioSetup::IDC_SYNC)->isChecked());
    // The 1200 ms of the document become position 12, and the 800 ms of the resync value position
    // 8.
    EXPECT_EQ(At<QSlider>(CAudioSetup::IDC_BUFFERING)->value(), 12);
    EXPECT_TRUE(At<QSlider>(CAudioSetup::IDC_BUFFERING)->isEnabled());
    EXPECT_EQ(At<QSlider>(CAudioSetup::IDC_RESYNC)->value(), 8);
    EXPECT_EQ(Name(1)->text(), QStringLiteral("Gong"));
    EXPECT_EQ(Path(0)->text(), QStringLiteral("/s/bell.wav"));
    // Two files fill slots 0 and 1, so slot 2 is the free one and slot 3 stays closed.
    EXPECT_TRUE(Name(2)->isEnabled());
    EXPECT_FALSE(Name(3)->isEnabled());
    // The first column is a running number, not the group's id 21.
    EXPECT_EQ(Row(CAudioSetup::IDC_GROUPS, 0), (QStringList{QStringLiteral("1"), QStringLiteral("Lobby")}));
    // The session stores ids, and the row shows the names found for them: 21 as Lobby, 12 as Gong
    // and 7 as Weekdays.
    EXPECT_EQ(Row(CAudioSetup::IDC_SESSIONS, 0), (QStringList{QStringLiteral("Morning"), QStringLiteral("Lobby"),
                                                              QStringLiteral("Gong"), QStringLiteral("Weekdays")}));

    At<QRadioButton>(CAudioSetup::IDC_PLAY_ALL)->click();
    At<QSlider>(CAudioSetup::IDC_RESYNC)->setValue(10);
    EXPECT_EQ(At<QLabel>(CAudioSetup::IDC_RESYNC_VALUE)->text(), QStringLiteral("1000 ms"));
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    EXPECT_EQ(view.commands, std::vector<int>{CAudioSetup::ID_APPLY_AUDIO_SETUP});
    EXPECT_FALSE(page.IsModified());
    ASSERT_EQ(sent.size(), 1);
    audiosetup::AudioSettings back;
    // The document sent is parsed again instead of compared as text, so the order or layout of its
    // elements does not matter. Values that were not touched, such as the 1200 ms buffering, must
    // survive the trip as well.
    ASSERT_TRUE(SUCCEEDED(audiosetup::ReadAudioSetup(sent[0], QStringLiteral("Audio file"), &back)));
    EXPECT_EQ(back.playMode, 3);
    EXPECT_EQ(back.resyncThreshold, 1000);
    EXPECT_EQ(back.audioBuffering, 1200);
    EXPECT_EQ(back.waveFiles, page.Settings().waveFiles);
    ASSERT_EQ(back.sessions.size(), 1u);
    EXPECT_EQ(back.sessions[0].schedule, 7);
}

TEST_F(AudioSetupPageTest, TypingIntoTheFirstFreeSlotMakesAFile)
{
    Open();
    // A single typed character is enough to create the file, give it a default name and open the
    // next slot.
    Type(Path(0), QStringLiteral("/"));
    ASSERT_EQ(page.Settings().waveFiles.size(), 1u);
    EXPECT_EQ(page.Settings().waveFiles[0].name, QStringLiteral("Audio file 1"));
    EXPECT_EQ(Name(0)->text(), QStringLiteral("Audio file 1"));
    EXPECT_TRUE(Name(1)->isEnabled());
    EXPECT_FALSE(Name(2)->isEnabled());
    // The rest of the path reaches the file when the edit is left.
    Type(Path(0), QStringLiteral("/s/door.wav"));
    // setText does not emit editingFinished, so leaving the edit has to be played by hand.
    emit Path(0)->editingFinished();
    EXPECT_EQ(page.Settings().waveFiles[0].filePath, QStringLiteral("/s/door.wav"));

    // A name without a path: the apply refuses, tells why and sends nothing.
    Type(Name(1), QStringLiteral("Chime"));
    ASSERT_EQ(page.Settings().waveFiles.size(), 2u);
    EXPECT_TRUE(page.Settings().waveFiles[1].filePath.isEmpty());
    // This return value keeps the operator on the page. The change stays pending, as the checks
    // below confirm.
    EXPECT_EQ(page.Apply(), PSNRET_INVALID_NOCHANGEPAGE);
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(prompts->Messages()[0].text, QStringLiteral("Path to audiofile is empty"));
    EXPECT_EQ(prompts->Messages()[0].caption, QStringLiteral("Audio setup"));
    EXPECT_TRUE(view.commands.empty());
    EXPECT_TRUE(page.IsModified());

    // Clearing the name of the slot without a path removes its file (and
    // not the first one, made in the same second from the same place).
    EXPECT_NE(page.Settings().waveFiles[0].id, page.Settings().waveFiles[1].id);
    // The slot has neither name nor path now, so its file is dropped and slot 2 closes again. The
    // distinct ids matter here, since equal ones could not tell the two files apart.
    Type(Name(1), QString());
    ASSERT_EQ(page.Settings().waveFiles.size(), 1u);
    EXPECT_EQ(page.Settings().waveFiles[0].filePath, QStringLiteral("/s/door.wav"));
    EXPECT_FALSE(Name(2)->isEnabled());
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);

    // One command for two applies: the refused one never reached the view.
    EXPECT_EQ(view.commands.size(), 1u);
}

TEST_F(AudioSetupPageTest, SlotsShiftAndNameThemselves)
{
    // The middle file has a name but no path, which is what allows clearing its name to remove it.
    Open("<audio_setup><wave_files>"
         "<wave_file id=\"1\"><name>Audio file 1</name><file_path>/a.wav</file_path></wave_file>"
         "<wave_file id=\"2\"><name>Empty</name><file_path></file_path></wave_file>"
         "<wave_file id=\"3\"><name>Audio file 3</name><file_path>/c.wav</file_path></wave_file>"
         "</wave_files></audio_setup>");
    // Clearing the name of a slot without path removes it; the later file moves up.
    Type(Name(1), QString());
    ASSERT_EQ(page.Settings().waveFiles.size(), 2u);
    // The moved file keeps its own name although it now sits in the second slot; names are not
    // renumbered.
    EXPECT_EQ(Name(1)->text(), QStringLiteral("Audio file 3"));
    // A new file takes the smallest free default number.
    Type(Path(2), QStringLiteral("/d.wav"));
    // "Audio file 1" and "Audio file 3" are taken, so the gap at 2 is used rather than 4.
    EXPECT_EQ(Name(2)->text(), QStringLiteral("Audio file 2"));
    // A cleared name of a slot with a path comes back as base and slot number.
    Type(Name(0), QString());
    // The name is restored on leaving the edit, not while typing, so the operator can empty it and
    // write another one. The file itself stays because it has a path.
    emit Name(0)->editingFinished();
    EXPECT_EQ(Name(0)->text(), QStringLiteral("Audio file 1"));
    EXPECT_EQ(Path(0)->text(), QStringLiteral("/a.wav"));
}

TEST_F(AudioSetupPageTest, MoreThanFiveFilesKeepFiveAfterApply)
{
    QString files;
    for (int i = 1; i <= 7; ++i)
        files += QStringLiteral("<wave_file id=\"%1\"><name>F%1</name><file_path>/f%1.wav</file_path></wave_file>").arg(i);
    const QString text = QStringLiteral("<audio_setup><wave_files>%1</wave_files></audio_setup>").arg(files);
    // Kept in a variable so that the character pointer handed to Open stays valid during the call.
    const QByteArray utf8 = text.toUtf8();
    Open(utf8.constData());
    // Loading keeps all seven files although the page has five slots.
    EXPECT_EQ(page.Settings().waveFiles.size(), 7u);
    EXPECT_EQ(Name(4)->text(), QStringLiteral("F5"));
    // Makes a change, so there is something to apply. The apply then cuts the list to the five
    // files the slots can show.
    At<QRadioButton>(CAudioSetup::IDC_PLAY_OFF)->click();
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    EXPECT_EQ(page.Settings().waveFiles.size(), 5u);
}

TEST_F(AudioSetupPageTest, BrowsingWritesThePathOnly)
{
    // The first click is answered with a cancelled choice, the second with a name full of shell
    // characters that has to be stored letter by letter.
    std::vector<std::optional<QString>> answers{std::nullopt, QStringLiteral("/music/$(rm -rf x).wav")};
    // Takes one answer per call from the front. The list must hold as many answers as there are
    // browse clicks, because front on an empty vector is undefined.
    page.SetFileChooser([&](QWidget*) {
        auto answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    Open();
    Click(CAudioSetup::kSlotIds[0].browse);
    EXPECT_TRUE(page.Settings().waveFiles.empty()) << "a cancelled choice changes nothing";
    EXPECT_FALSE(page.IsModified());
    Click(CAudioSetup::kSlotIds[0].browse);
    ASSERT_EQ(page.Settings().waveFiles.size(), 1u);
    EXPECT_EQ(page.Settings().waveFiles[0].filePath, QStringLiteral("/music/$(rm -rf x).wav"));
    EXPECT_EQ(Path(0)->text(), QStringLiteral("/music/$(rm -rf x).wav"));
    EXPECT_TRUE(page.IsModified());
}

TEST_F(AudioSetupPageTest, SyncWithVideoSwitchesOnlyTheBufferingControls)
{
    Open();
    const int buffering[] = {CAudioSetup::IDC_BUFFERING, CAudioSetup::IDC_BUFFERING_VALUE,
                             CAudioSetup::IDC_BUFFERING_LABEL, CAudioSetup::IDC_BUFFERING_MIN,
                             CAudioSetup::IDC_BUFFERING_MAX};
    // The box starts checked, so the first click switches synchronising off and the buffering
    // controls on; the second reverses both.
    At<QCheckBox>(CAudioSetup::IDC_SYNC)->click();
    for (int id : buffering)
        EXPECT_TRUE(At<QWidget>(id)->isEnabled()) << id;
    At<QCheckBox>(CAudioSetup::IDC_SYNC)->click();
    for (int id : buffering)
        EXPECT_FALSE(At<QWidget>(id)->isEnabled()) << id;
    EXPECT_TRUE(At<QSlider>(CAudioSetup::IDC_RESYNC)->isEnabled());
    // The two clicks restored the first state, yet the page counts as changed: it notes that
    // something was operated and does not compare values.
    EXPECT_TRUE(page.IsModified());
}

TEST_F(AudioSetupPageTest, WithoutTheRightEveryControlIsDisabled)
{
    Open(kAudioSetup, 0);
    // The pattern picks objects whose name is nothing but digits, which is how the page's controls
    // are named. Helper widgets that Qt creates inside them are left out.
    const QList<QWidget*> controls = page.Window()->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^\\d+$")));
    // Guards the loop below, which would pass without checking anything if the pattern found no
    // controls.
    ASSERT_GT(controls.size(), 40);
    for (QWidget* w : controls)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
}

TEST_F(AudioSetupPageTest, GroupsAreAddedEditedAndDeleted)
{
    Open(kAudioSetup);
    // Groups refer to cameras by this key, not by their position in the list.
    const DWORD door = cameras[0]->GetCameraKey();
    // Add: the dialog opens with the default name; ">>" puts every camera in.
    prompts->QueueDialog([&](QDialog& d) {
        auto* name = Item<QLineEdit>(&d, CAddCameraGroupDlg::IDC_NAME);
        // The number follows the default names in use, not the count of groups: "Lobby" exists
        // already, and the new one is still "Group 1".
        EXPECT_EQ(name->text(), QStringLiteral("Group 1"));
        // OK starts out disabled for an untouched new group. Adding cameras enables it here; in
        // the name test below, editing the name is enough.
        EXPECT_FALSE(Item<QPushButton>(&d, platform::IDOK)->isEnabled());
        Item<QPushButton>(&d, CAddCameraGroupDlg::IDC_ADD_ALL)->click();
        Item<QPushButton>(&d, platform::IDOK)->click();
        return d.result();
    });
    Click(CAudioSetup::IDC_GROUP_ADD);
    ASSERT_EQ(page.Settings().groups.size(), 2u);
    EXPECT_EQ(page.Settings().groups[1].name, QStringLiteral("Group 1"));
    EXPECT_EQ(page.Settings().groups[1].cameras.size(), 2u);
    EXPECT_TRUE(page.IsModified());

    // Its cameras show when it is selected.
    Select(CAudioSetup::IDC_GROUPS, 1);
    EXPECT_EQ(At<QTreeWidget>(CAudioSetup::IDC_GROUP_CAMERAS)->topLevelItemCount(), 2);
    EXPECT_TRUE(At<QPushButton>(CAudioSetup::IDC_GROUP_EDIT)->isEnabled());

    // Edit, cancelled: nothing changes.
    prompts->QueueDialog([&](QDialog& d) {
        // Empties the dialog's list and then gives up. The group on the page must still have its
        // two cameras, so the dialog has to work on a copy.
        Item<QPushButton>(&d, CAddCameraGroupDlg::IDC_REMOVE_ALL)->click();
        return static_cast<int>(QDialog::Rejected);
    });
    Click(CAudioSetup::IDC_GROUP_EDIT);
    EXPECT_EQ(page.Settings().groups[1].cameras.size(), 2u);

    // Edit the first group: a new name typed (still in the edit) and the door camera.
    Select(CAudioSetup::IDC_GROUPS, 0);
    prompts->QueueDialog([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit group"));
        auto* available = Item<QTreeWidget>(&d, CAddCameraGroupDlg::IDC_AVAILABLE);
        // Lobby has no cameras, so both are on offer and the first row is the door, in the order
        // of the camera list.
        available->setCurrentItem(available->topLevelItem(0));
        Item<QPushButton>(&d, CAddCameraGroupDlg::IDC_ADD)->click();
        // setText emits no textEdited, so the new name arrives only if OK reads the edit itself.
        Item<QLineEdit>(&d, CAddCameraGroupDlg::IDC_NAME)->setText(QStringLiteral("Hall"));
        Item<QPushButton>(&d, platform::IDOK)->click();
        return d.result();
    });
    Click(CAudioSetup::IDC_GROUP_EDIT);
    EXPECT_EQ(page.Settings().groups[0].name, QStringLiteral("Hall"));
    EXPECT_EQ(page.Settings().groups[0].cameras, std::vector<DWORD>{door});
    // The session holds the group's id 21, so the rename shows in its row without a change to the
    // session.
    EXPECT_EQ(Row(CAudioSetup::IDC_SESSIONS, 0)[1], QStringLiteral("Hall"));

    // Delete: the session keeps the group's id and shows an empty cell.
    Select(CAudioSetup::IDC_GROUPS, 0);
    Click(CAudioSetup::IDC_GROUP_DELETE);
    ASSERT_EQ(page.Settings().groups.size(), 1u);
    EXPECT_EQ(page.Settings().sessions[0].group, 21);
    EXPECT_EQ(Row(CAudioSetup::IDC_SESSIONS, 0)[1], QString());
}

// The group name's balloon tells what is wrong with it: an emptied name is
// not "restricted symbols", and a clean text shows none.
TEST_F(AudioSetupPageTest, AnEmptiedGroupNameIsToldAsSuchAndRefusedByOk)
{
    Open(kAudioSetup);
    // An empty result covers a balloon that was never made, one that is hidden and one without a
    // title label.
    const auto balloonTitle = [](QLineEdit* edit) {
        auto* balloon = edit->findChild<QWidget*>(QStringLiteral("input_balloon"));
        if (!balloon || !balloon->isVisible())
            return QString();
        auto* title = balloon->findChild<QLabel*>(QStringLiteral("balloon_title"));
        return title ? title->text() : QString();
    };
    prompts->QueueDialog([&](QDialog& d) {
        // isVisible is true only when the parents are shown too, so the balloon could not be seen
        // on a hidden dialog.
        d.show();
        auto* name = Item<QLineEdit>(&d, CAddCameraGroupDlg::IDC_NAME);
        name->setFocus();
        // With the whole text selected, one Backspace empties the name as an operator would do it,
        // through a key event and not through setText.
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Backspace);
        EXPECT_TRUE(name->text().isEmpty());
        EXPECT_EQ(balloonTitle(name), QStringLiteral("Group name missing"));
        QTest::keyClicks(name, QStringLiteral("Ha"));
        EXPECT_EQ(balloonTitle(name), QString()) << "a clean name shows nothing";
        QTest::keyClicks(name, QStringLiteral("|"));
        // The refused character never enters the edit, so the name stays "Ha" while the balloon
        // says why.
        EXPECT_EQ(name->text(), QStringLiteral("Ha"));
        EXPECT_EQ(balloonTitle(name), QStringLiteral("Restricted symbols found"));
        name->clear();
        Item<QPushButton>(&d, platform::IDOK)->click();
        EXPECT_EQ(d.result(), 0) << "stays open";
        name->setText(QStringLiteral("  "));
        Item<QPushButton>(&d, platform::IDOK)->click();
        EXPECT_EQ(d.result(), 0) << "blanks are no name";
        name->setText(QStringLiteral("Hall"));
        Item<QPushButton>(&d, platform::IDOK)->click();
        return d.result();
    });
    Click(CAudioSetup::IDC_GROUP_ADD);
    // The empty name and the one made of blanks were refused with a message; the final "Hall"
    // passed without one.
    ASSERT_EQ(prompts->Messages().size(), 2u);
    EXPECT_EQ(prompts->Messages()[0].text, QStringLiteral("Enter a name for the group."));
    ASSERT_EQ(page.Settings().groups.size(), 2u);
    EXPECT_EQ(page.Settings().groups[1].name, QStringLiteral("Hall"));
}

TEST_F(AudioSetupPageTest, RemovedCamerasLeaveTheGroups)
{
    Open();
    prompts->QueueDialog([&](QDialog& d) {
        Item<QPushButton>(&d, CAddCameraGroupDlg::IDC_ADD_ALL)->click();
        Item<QPushButton>(&d, platform::IDOK)->click();
        return d.result();
    });
    Click(CAudioSetup::IDC_GROUP_ADD);
    const DWORD yard = cameras[1]->GetCameraKey();
    // The argument lists the cameras that are left, not those to drop: with the yard passed, the
    // door leaves the group and the yard stays.
    EXPECT_EQ(page.RemoveCamerasFromGroups({yard}), S_OK);
    EXPECT_EQ(page.Settings().groups[0].cameras, std::vector<DWORD>{yard});
    // The same call again finds nothing to take out, and S_FALSE reports success without a change.
    EXPECT_EQ(page.RemoveCamerasFromGroups({yard}), S_FALSE);
}

TEST_F(AudioSetupPageTest, SessionsAreAddedWithSchedulesFromTheEditor)
{
    Open(kAudioSetup);
    // Add: the default name, the three boxes empty; the edit-items entry
    // runs the editor, whose new schedules stay also after Cancel.
    prompts->QueueDialog([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Add scheduled file play session"));
        EXPECT_EQ(Item<QLineEdit>(&d, CAddScheduledFilePlaySessionDlg::IDC_NAME)->text(), QStringLiteral("Session 1"));
        auto* schedule = Item<QComboBox>(&d, CAddScheduledFilePlaySessionDlg::IDC_SCHEDULE);
        // One stored schedule and the entry that opens the editor behind it.
        EXPECT_EQ(schedule->count(), 2);
        EXPECT_EQ(schedule->itemText(1), QStringLiteral("<Edit items>"));
        EXPECT_EQ(schedule->currentIndex(), -1);
        schedule->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt sends for a choice by the user, so the
        // test sends it to start the editor.
        emit schedule->activated(1);
        // The answer replaces the former list: two new schedules and the edit entry make 3, and
        // Weekdays is no longer among them.
        EXPECT_EQ(schedule->count(), 3);
        // The last schedule of the answer becomes the choice, so the edit entry does not remain
        // selected.
        EXPECT_EQ(schedule->currentText(), QStringLiteral("Late"));
        return static_cast<int>(QDialog::Rejected);
    });
    Click(CAudioSetup::IDC_SESSION_ADD);
    EXPECT_EQ(editor.modes, std::vector<int>{2});
    ASSERT_EQ(editor.sessionsSeen.size(), 1);
    // The editor is given the sessions that exist on the page, so the stored "Morning" must be in
    // the document.
    EXPECT_TRUE(editor.sessionsSeen[0].contains(QStringLiteral("<name>Morning</name>")));
    // Cancel drops the new session but not the editor's schedules. They do not mark the page as
    // changed either.
    EXPECT_EQ(page.Settings().sessions.size(), 1u);
    EXPECT_NE(page.Schedules().Find(41), nullptr);
    EXPECT_FALSE(page.IsModified());

    // Add again: the editor's schedules are offered; OK with every choice.
    prompts->QueueDialog([&](QDialog& d) {
        auto choose = [&](int id, int index) {
            auto* box = Item<QComboBox>(&d, id);
            box->setCurrentIndex(index);
            emit box->activated(index);
        };
        choose(CAddScheduledFilePlaySessionDlg::IDC_GROUP, 0);
        // Index 1 is the second file, "Gong" with id 12. The session must store ids and not
        // positions: group index 0 becomes 21 and schedule index 0 becomes 40.
        choose(CAddScheduledFilePlaySessionDlg::IDC_FILE, 1);
        choose(CAddScheduledFilePlaySessionDlg::IDC_SCHEDULE, 0);
        Item<QPushButton>(&d, platform::IDOK)->click();
        return d.result();
    });
    Click(CAudioSetup::IDC_SESSION_ADD);
    ASSERT_EQ(page.Settings().sessions.size(), 2u);
    // A reference into the page's vector, which another added session may invalidate, so it is
    // read before the next one is made.
    const FilePlaySession& added = page.Settings().sessions[1];
    EXPECT_EQ(added.name, QStringLiteral("Session 1"));
    EXPECT_EQ(added.group, 21);
    EXPECT_EQ(added.file, 12);
    EXPECT_EQ(added.schedule, 40);
    EXPECT_EQ(added.enabled, 1);
    EXPECT_EQ(Row(CAudioSetup::IDC_SESSIONS, 1)[3], QStringLiteral("Early"));

    // The check box switches a session off.
    QTreeWidgetItem* row = At<QTreeWidget>(CAudioSetup::IDC_SESSIONS)->topLevelItem(1);
    row->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(page.Settings().sessions[1].enabled, 0);

    // A second new session gets an id of its own, though made from the same place.
    prompts->QueueDialog([&](QDialog& d) {
        auto choose = [&](int id) {
            auto* box = Item<QComboBox>(&d, id);
            box->setCurrentIndex(0);
            emit box->activated(0);
        };
        for (int id : {CAddScheduledFilePlaySessionDlg::IDC_GROUP, CAddScheduledFilePlaySessionDlg::IDC_FILE,
                       CAddScheduledFilePlaySessionDlg::IDC_SCHEDULE})
            choose(id);
        Item<QPushButton>(&d, platform::IDOK)->click();
        return d.result();
    });
    Click(CAudioSetup::IDC_SESSION_ADD);
    ASSERT_EQ(page.Settings().sessions.size(), 3u);
    // "Session 1" is in use, so the next free default number is 2.
    EXPECT_EQ(page.Settings().sessions[2].name, QStringLiteral("Session 2"));
    // The ids must differ, because deleting and editing would otherwise be unable to tell the
    // sessions apart.
    EXPECT_NE(page.Settings().sessions[2].id, page.Settings().sessions[1].id);
    Select(CAudioSetup::IDC_SESSIONS, 2);
    Click(CAudioSetup::IDC_SESSION_DELETE);
    ASSERT_EQ(page.Settings().sessions.size(), 2u);
    // Removing the third row must leave the one before it alone, which shows that the selected row
    // decided and not the last one edited.
    EXPECT_EQ(page.Settings().sessions[1].name, QStringLiteral("Session 1"));

    // Delete the first.
    Select(CAudioSetup::IDC_SESSIONS, 0);
    Click(CAudioSetup::IDC_SESSION_DELETE);
    ASSERT_EQ(page.Settings().sessions.size(), 1u);
    EXPECT_EQ(page.Settings().sessions[0].name, QStringLiteral("Session 1"));
}

// ---- The dialogs on their own --------------------------------------------------------------

TEST_F(AudioSetupPageTest, TheGroupDialogShowsKeysWithoutCameraAsAGap)
{
    CameraGroup group;
    group.id = 5;
    group.name = QStringLiteral("G");
    const DWORD door = cameras[0]->GetCameraKey();
    const DWORD yard = cameras[1]->GetCameraKey();
    // The middle key is built to differ from both cameras, as it would equal one only if the
    // other's key were 1. The two real keys stand in reverse of the camera list, which the order
    // after OK is checked against.
    group.cameras = {yard, door ^ yard ^ 1, door};
    CAddCameraGroupDlg dialog(&cameras, group);
    prompts->QueueDialog([&](QDialog& d) {
        auto* grouped = Item<QTreeWidget>(&d, CAddCameraGroupDlg::IDC_GROUPED);
        // Three keys but two rows: the one without a camera is not listed.
        EXPECT_EQ(grouped->topLevelItemCount(), 2);
        // Rows are numbered by their place in the key list. The yard is 1, the unknown key uses up
        // 2, and the door shows 3.
        EXPECT_EQ(grouped->topLevelItem(1)->text(0), QStringLiteral("3"));
        EXPECT_EQ(Item<QTreeWidget>(&d, CAddCameraGroupDlg::IDC_AVAILABLE)->topLevelItemCount(), 0);
        EXPECT_FALSE(Item<QPushButton>(&d, CAddCameraGroupDlg::IDC_ADD)->isEnabled());
        // Clears the unknown key along with the two cameras, and just the cameras return to the
        // available list. Adding them all again rebuilds the group from that list.
        Item<QPushButton>(&d, CAddCameraGroupDlg::IDC_REMOVE_ALL)->click();
        EXPECT_EQ(Item<QTreeWidget>(&d, CAddCameraGroupDlg::IDC_AVAILABLE)->topLevelItemCount(), 2);
        Item<QPushButton>(&d, CAddCameraGroupDlg::IDC_ADD_ALL)->click();
        EXPECT_TRUE(Item<QPushButton>(&d, platform::IDOK)->isEnabled());
        Item<QPushButton>(&d, platform::IDOK)->click();
        return d.result();
    });
    EXPECT_EQ(dialog.DoModal(nullptr), platform::IDOK);
    // The key without a camera is gone; the cameras in list order.
    EXPECT_EQ(dialog.Group().cameras, (std::vector<DWORD>{door, yard}));
    // The group's id survives the edit, so sessions that refer to it stay connected.
    EXPECT_EQ(dialog.Group().id, 5);
}

TEST_F(AudioSetupPageTest, TheSessionDialogRefusesMissingChoices)
{
    struct Case {
        const char* name;
        // Without a session the dialog adds a new one; with one it edits it. The expected captions
        // below depend on this.
        std::optional<FilePlaySession> session;
        QString typedName;
        bool chooseGroup;
    };
    FilePlaySession orphan;
    orphan.id = 9;
    orphan.name = QStringLiteral("Orphan");
    orphan.group = 99;  // deleted
    orphan.file = 1;
    orphan.schedule = 7;
    // The first case has nothing to choose from. The orphan names group 99, which is not in the
    // list, so it is refused as it stands and accepted once group 3 has been picked.
    const Case cases[] = {
        {"empty add", std::nullopt, QStringLiteral("New"), false},
        {"a deleted group", orphan, QStringLiteral("Orphan"), false},
        {"a deleted group chosen anew", orphan, QStringLiteral("Orphan"), true},
    };
    CameraGroupList groups(1);
    groups[0].id = 3;
    groups[0].name = QStringLiteral("G");
    WaveFileList files{WaveFile{1, QStringLiteral("F"), QStringLiteral("/f.wav")}};
    CScheduleStore schedules;
    ASSERT_EQ(schedules.SetXmlText(QString::fromUtf8(kSchedules)), S_OK);
    for (const Case& c : cases) {
        // The cases share one prompt service, and the counts below are meant for a single case.
        prompts->Clear();
        const bool empty = !c.session;
        CAddScheduledFilePlaySessionDlg dialog(nullptr, {}, empty ? CameraGroupList{} : groups,
                                               empty ? WaveFileList{} : files,
                                               empty ? CScheduleStore{} : schedules, c.session);
        dialog.SetViewTarget(&editor);
        int result = -1;
        prompts->QueueDialog([&](QDialog& d) {
            auto* group = Item<QComboBox>(&d, CAddScheduledFilePlaySessionDlg::IDC_GROUP);
            // A group id that cannot be found leaves the box without a choice instead of falling
            // on the first entry, so the operator has to decide.
            EXPECT_EQ(group->currentIndex(), -1) << c.name;
            if (!c.typedName.isEmpty())
                Type(Item<QLineEdit>(&d, CAddScheduledFilePlaySessionDlg::IDC_NAME), c.typedName);
            if (c.chooseGroup) {
                group->setCurrentIndex(0);
                emit group->activated(0);
            }
            Item<QPushButton>(&d, platform::IDOK)->click();
            result = d.result();
            return result;
        });
        // Where OK was refused, DoModal reports IDCANCEL to the caller.
        EXPECT_EQ(dialog.DoModal(nullptr), c.chooseGroup ? platform::IDOK : platform::IDCANCEL) << c.name;
        if (c.chooseGroup) {
            EXPECT_TRUE(prompts->Messages().empty()) << c.name;
            // The newly picked group replaces the missing 99 in the session.
            EXPECT_EQ(dialog.Session().group, 3);
        } else {
            ASSERT_EQ(prompts->Messages().size(), 1u) << c.name;
            EXPECT_EQ(prompts->Messages()[0].text, QStringLiteral("Some fields are empty or invalid.\nPlease fix them."));
            EXPECT_EQ(prompts->Messages()[0].caption, empty ? QStringLiteral("Add scheduled file play session")
                                                            : QStringLiteral("Edit scheduled file play session"));
        }
    }
}

TEST_F(AudioSetupPageTest, TheSessionDialogKeepsItsSchedulesWhenNoEditorAnswers)
{
    CScheduleStore schedules;
    ASSERT_EQ(schedules.SetXmlText(QString::fromUtf8(kSchedules)), S_OK);
    // The first case pairs an error result with a text that is no schedule document; the second
    // reports success but delivers broken XML. Neither may replace the schedules the dialog was
    // given.
    const struct {
        const char* name;
        LRESULT result;
        QString answer;
    } cases[] = {
        {"no editor ran", E_NOTIMPL, QStringLiteral("<file_play_sessions/>")},
        {"an answer that does not parse", 0, QStringLiteral("<general_schedule><schedule")},
    };
    for (const auto& c : cases) {
        editor.result = c.result;
        editor.answer = c.answer;
        CAddScheduledFilePlaySessionDlg dialog(nullptr, {}, {}, {}, schedules, std::nullopt);
        dialog.SetViewTarget(&editor);
        prompts->QueueDialog([&](QDialog& d) {
            auto* schedule = Item<QComboBox>(&d, CAddScheduledFilePlaySessionDlg::IDC_SCHEDULE);
            schedule->setCurrentIndex(1);
            emit schedule->activated(1);
            // Still Weekdays and the edit entry. Had an answer been taken over, the count or the
            // names would differ.
            EXPECT_EQ(schedule->count(), 2) << c.name;
            // The choice moves off the edit entry to a real schedule, though the editor brought
            // nothing new.
            EXPECT_EQ(schedule->currentText(), QStringLiteral("Weekdays")) << c.name;
            return static_cast<int>(QDialog::Rejected);
        });
        dialog.DoModal(nullptr);
        // The store must be unchanged as a whole, and not just look the same in the box.
        EXPECT_EQ(dialog.Schedules(), schedules) << c.name;
    }
}

TEST_F(AudioSetupPageTest, ChangesNoViewTookStayToBeApplied)
{
    // Without a view there is nobody to take the command, which is what makes the first apply
    // fail.
    page.SetViewTarget(nullptr);
    Open(kAudioSetup);
    At<QRadioButton>(CAudioSetup::IDC_PLAY_ALL)->click();
    ASSERT_TRUE(page.IsModified());
    // A change that could not be delivered stays marked as pending, so the same apply succeeds
    // once a view is set. The log then holds a single command.
    EXPECT_EQ(page.Apply(), PSNRET_INVALID_NOCHANGEPAGE);
    EXPECT_TRUE(page.IsModified());
    page.SetViewTarget(&view);
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    EXPECT_EQ(view.commands, std::vector<int>{CAudioSetup::ID_APPLY_AUDIO_SETUP});
    EXPECT_FALSE(page.IsModified());
}
