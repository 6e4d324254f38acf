/*
 * Shows and edits the audio settings as one page of a setup dialog. The page holds a settings
 * record and a store of schedules, both loaded from XML text and kept when the window goes. Group
 * and session changes enter the record at once, wave-file texts are read back before a redraw that
 * typing causes and on Apply, and the remaining controls are read on Apply. Lists are rebuilt from
 * the record with their signals blocked, and their rows find records by id. OnApply sends the view
 * a command without data, so the record has to be up to date by then.
 */
#include "setup/AudioSetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/Language.h"
#include "common/ui/DialogUnits.h"
#include "common/ui/DlgItems.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "setup/AddCameraGroupDlg.h"
#include "setup/AddScheduledFilePlaySessionDlg.h"
#include "view/ViewWindow.h"

using namespace audiosetup;

namespace {

constexpr auto kAudioSetupSection = u"AUDIO_SETUP";
// Column 0 of a row carries the id of its record under this role, or the camera key in the camera
// list, so handlers do not depend on the row order.
constexpr int kIdRole = Qt::UserRole;

QString AudioText(const char16_t* key, const char* english)
{
    return LangText(kAudioSetupSection, key, QString::fromLatin1(english));
}

// Single selection lets SelectedId take the first selected item as the whole selection.
QTreeWidget* MakeAudioList(QWidget* parent, int id, bool checkBoxes)
{
    auto* list = dlgitem::Make<QTreeWidget>(parent, id);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setProperty("checkBoxes", checkBoxes);
    return list;
}

// One list column: the language key of its title, the English title to fall back on, and the width
// in pixels.
struct Column {
    const char16_t* key;
    const char* fallback;
    int width;
};
void SetColumns(QTreeWidget* list, std::initializer_list<Column> columns)
{
    QStringList titles;
    for (const Column& c : columns)
        titles << AudioText(c.key, c.fallback);
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(titles);
    int i = 0;
    for (const Column& c : columns)
        list->setColumnWidth(i++, c.width);
}

using dlgitem::SelectedRow;

// Selects by position and not by id. After the second of three rows is deleted, the row that moved
// up into its place is selected; after the last one is deleted, the position is out of range and
// nothing is. The callers block the list's signals, so they must update what depends on the
// selection themselves.
void Reselect(QTreeWidget* list, int row)
{
    if (row < 0 || row >= list->topLevelItemCount())
        return;
    QTreeWidgetItem* item = list->topLevelItem(row);
    list->setCurrentItem(item);
    item->setSelected(true);
    list->scrollToItem(item);
}

// Gives a modal dialog the window in use as its owner, or the fallback when the application has no
// active window.
QWidget* ActiveOr(QWidget* fallback)
{
    QWidget* active = QApplication::activeWindow();
    return active ? active : fallback;
}

// The list comes by reference, so the result is a changeable iterator for a changeable list and a
// const one otherwise. An unknown id gives end(), which callers must test before use.
template <class List>
auto FindId(List& list, std::int32_t id)
{
    return std::find_if(list.begin(), list.end(), [id](const auto& r) { return r.id == id; });
}

}  // namespace

CAudioSetup::CAudioSetup() : PropertyPage(IDD)
{
    SetTitle(AudioText(u"title", "Audio"));
    // Loaded here and not in OnInitDialog because InitAudio hands it to the reader and can run
    // before there is a window.
    waveBase_ = AudioText(u"def_audio_name", "Audio file");
}

// The window has to go while this is still a whole CAudioSetup: the connected lambdas hold this,
// and a base class destructor could no longer reach an override such as OnDestroyWindow.
CAudioSetup::~CAudioSetup() { DestroyWindow(); }

// ---- What the setup dialog hands the page ------------------------------------------------

void CAudioSetup::SetContext(QWidget* viewWindow, int setupRights)
{
    viewWindow_ = viewWindow;
    setupRights_ = setupRights;
}

// The result goes to the caller unchanged. S_FALSE for an empty text is not logged; for any other
// text it means that the document did not parse.
HRESULT CAudioSetup::InitAudio(const QString& text)
{
    const HRESULT hr = ReadAudioSetup(text, waveBase_, &settings_);
    if (hr == S_FALSE && !text.isEmpty())
        qCWarning(lcSetup) << "The audio set-up document does not parse; the page keeps its values";
    return hr;
}

// S_FALSE is a success code, so a caller that tests with SUCCEEDED would take an unread text for
// loaded schedules. It is therefore turned into E_FAIL.
HRESULT CAudioSetup::LoadSchedulesXML(const QString& text)
{
    XmlNode root;
    const HRESULT hr = CreateNodeFromXmlText(text, &root);
    if (hr != S_OK)
        return hr == S_FALSE ? E_FAIL : hr;
    return schedules_.SetXML(root);
}

// Changes the record alone; a group list already on the screen is not redrawn here.
HRESULT CAudioSetup::RemoveCamerasFromGroups(const std::set<DWORD>& remaining)
{
    return CCameraGroupStore::RemoveCameras(settings_.groups, remaining);
}

HRESULT CAudioSetup::BuildAudioConfigXML(QString* text) const { return BuildAudioSetup(settings_, text); }

// ---- The window -----------------------------------------------------------------------------

void CAudioSetup::BuildControls(QWidget& window)
{
    auto* layout = new QGridLayout(&window);
    layout->setContentsMargins(DluX(7), DluY(7), DluX(7), DluY(7));
    layout->setHorizontalSpacing(DluX(7));
    layout->setVerticalSpacing(DluY(4));

    // Listen (play) mode.
    QGroupBox* play = dlgitem::Box(&window, IDC_PLAY_MODE, QStringLiteral("Listen(play) mode"));
    auto* playLayout = new QVBoxLayout(play);
    // The position in this array is the play mode that OnApply stores: Off is 0, Selected 1,
    // Visible 2 and All 3. Reordering the entries would change the meaning of stored settings.
    const std::array<std::pair<int, const char*>, 4> modes{
        {{IDC_PLAY_OFF, "Off"}, {IDC_PLAY_SELECTED, "Selected"}, {IDC_PLAY_VISIBLE, "Visible"}, {IDC_PLAY_ALL, "All"}}};
    for (std::size_t i = 0; i < modes.size(); ++i) {
        auto* radio = dlgitem::Make<QRadioButton>(play, modes[i].first);
        radio->setText(QString::fromLatin1(modes[i].second));
        playLayout->addWidget(radio);
        playModes_[i] = radio;
    }
    playLayout->addStretch(1);
    layout->addWidget(play, 0, 0);

    // Wave files.
    QGroupBox* wave = dlgitem::Box(&window, IDC_WAVE_GROUP, QStringLiteral("Wave files to play(send) to camera"));
    auto* waveLayout = new QGridLayout(wave);
    for (int i = 0; i < kWaveSlots; ++i) {
        Slot& slot = slots_[static_cast<std::size_t>(i)];
        const SlotIds& ids = kSlotIds[static_cast<std::size_t>(i)];
        slot.name = dlgitem::Make<QLineEdit>(wave, ids.name);
        slot.path = dlgitem::Make<QLineEdit>(wave, ids.path);
        slot.browse = dlgitem::Make<QPushButton>(wave, ids.browse);
        slot.browse->setText(QStringLiteral("..."));
        // A push button in a dialog is auto-default unless told otherwise, and Enter pressed in an
        // edit could then open the file chooser.
        slot.browse->setAutoDefault(false);
        slot.browse->setFixedWidth(DluX(16));
        for (QLineEdit* edit : {slot.name, slot.path})
            edit->setMaxLength(kWaveTextChars);
        waveLayout->addWidget(new QLabel(QString::number(i + 1) + QLatin1Char('.'), wave), i, 0);
        waveLayout->addWidget(slot.name, i, 1);
        waveLayout->addWidget(slot.path, i, 2);
        waveLayout->addWidget(slot.browse, i, 3);
    }
    waveLayout->setColumnStretch(1, 1);
    waveLayout->setColumnStretch(2, 2);
    layout->addWidget(wave, 0, 1);

    // Audio/video synchronisation.
    QGroupBox* av = dlgitem::Box(&window, IDC_AV_SYNC_GROUP, QStringLiteral("Audio/video synchronization"));
    auto* avLayout = new QGridLayout(av);
    sync_ = dlgitem::Make<QCheckBox>(av, IDC_SYNC);
    sync_->setText(QStringLiteral("Synchronize with video"));
    avLayout->addWidget(sync_, 0, 0, 1, 4);
    // Builds one slider row from left to right: label, lowest value, slider, highest value,
    // current value. The texts at the two ends are fixed, so they have to agree with the ranges
    // that OnInitDialog sets.
    auto trackbar = [&](int row, int labelId, const char* label, int sliderId, int valueId, int minId,
                        const char* minText, int maxId, const char* maxText, QSlider** slider, QLabel** value) {
        avLayout->addWidget(dlgitem::Label(av, labelId, QString::fromLatin1(label)), row, 0);
        avLayout->addWidget(dlgitem::Label(av, minId, QString::fromLatin1(minText)), row, 1);
        *slider = dlgitem::Make<QSlider>(av, sliderId);
        (*slider)->setOrientation(Qt::Horizontal);
        avLayout->addWidget(*slider, row, 2);
        avLayout->addWidget(dlgitem::Label(av, maxId, QString::fromLatin1(maxText)), row, 3);
        *value = dlgitem::Label(av, valueId, QString());
        avLayout->addWidget(*value, row, 4);
    };
    trackbar(1, IDC_BUFFERING_LABEL, "Audio buffering", IDC_BUFFERING, IDC_BUFFERING_VALUE, IDC_BUFFERING_MIN, "0",
             IDC_BUFFERING_MAX, "3000", &buffering_, &bufferingValue_);
    trackbar(2, IDC_RESYNC_LABEL, "Resync threshold", IDC_RESYNC, IDC_RESYNC_VALUE, IDC_RESYNC_MIN, "100",
             IDC_RESYNC_MAX, "1000", &resync_, &resyncValue_);
    avLayout->setColumnStretch(2, 1);
    layout->addWidget(av, 1, 0, 1, 2);

    // Groups for file play.
    QGroupBox* groupsBox = dlgitem::Box(&window, IDC_GROUPS_BOX, QStringLiteral("Groups for file play"));
    auto* groupsLayout = new QGridLayout(groupsBox);
    groupsLayout->addWidget(dlgitem::Label(groupsBox, IDC_GROUP_LABEL, QStringLiteral("Group")), 0, 0);
    groupsLayout->addWidget(dlgitem::Label(groupsBox, IDC_CAMERA_LABEL, QStringLiteral("Camera")), 0, 1);
    groups_ = MakeAudioList(groupsBox, IDC_GROUPS, false);
    groupCameras_ = MakeAudioList(groupsBox, IDC_GROUP_CAMERAS, false);
    groupsLayout->addWidget(groups_, 1, 0);
    groupsLayout->addWidget(groupCameras_, 1, 1);
    // Makes a right-aligned row of buttons that have no text yet; OnInitDialog sets it, the same
    // three words for both lists.
    auto buttons = [](QWidget* parent, std::initializer_list<int> ids) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        for (int id : ids) {
            auto* b = dlgitem::Make<QPushButton>(parent, id);
            b->setAutoDefault(false);
            row->addWidget(b);
        }
        return row;
    };
    groupsLayout->addLayout(buttons(groupsBox, {IDC_GROUP_ADD, IDC_GROUP_EDIT, IDC_GROUP_DELETE}), 2, 0, 1, 2);
    layout->addWidget(groupsBox, 2, 0);

    // Scheduled file play sessions.
    QGroupBox* sessionsBox = dlgitem::Box(&window, IDC_SESSIONS_BOX, QStringLiteral("Scheduled file play"));
    auto* sessionsLayout = new QVBoxLayout(sessionsBox);
    sessions_ = MakeAudioList(sessionsBox, IDC_SESSIONS, true);
    sessionsLayout->addWidget(sessions_, 1);
    sessionsLayout->addLayout(buttons(sessionsBox, {IDC_SESSION_ADD, IDC_SESSION_EDIT, IDC_SESSION_DELETE}));
    layout->addWidget(sessionsBox, 2, 1);
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(1, 1);
}

// The order matters: the controls are built, given their texts and values and enabled by the setup
// right, and the lists are filled, before any signal is connected. Filling the page therefore does
// not run the change handlers.
void CAudioSetup::OnInitDialog(QWidget& window)
{
    window_ = &window;
    window.resize(DluToPixels(QSize(424, 233)));
    BuildControls(window);
    SetDefaultGuiFont(&window);

    // These texts serve handlers that run while the window is open, so unlike waveBase_ they can
    // wait until now.
    groupBase_ = AudioText(u"def_group_name", "Group");
    sessionBase_ = AudioText(u"def_session_name", "Session");
    emptyPathText_ = AudioText(u"msg_err_empty_filename", "Path to audiofile is empty");
    emptyPathCaption_ = AudioText(u"cap_err_empty_filename", "Audio setup");
    SetDlgItemLangText(&window, IDC_PLAY_MODE, kAudioSetupSection, u"play_mode", QString());
    SetDlgItemLangText(&window, IDC_PLAY_OFF, kAudioSetupSection, u"off", QString());
    SetDlgItemLangText(&window, IDC_PLAY_SELECTED, kAudioSetupSection, u"selected", QString());
    SetDlgItemLangText(&window, IDC_PLAY_VISIBLE, kAudioSetupSection, u"visible", QString());
    SetDlgItemLangText(&window, IDC_PLAY_ALL, kAudioSetupSection, u"all", QString());
    SetDlgItemLangText(&window, IDC_WAVE_GROUP, kAudioSetupSection, u"wave", QString());
    SetDlgItemLangText(&window, IDC_AV_SYNC_GROUP, kAudioSetupSection, u"av_sync", QString());
    SetDlgItemLangText(&window, IDC_SYNC, kAudioSetupSection, u"av_sync_check", QString());
    SetDlgItemLangText(&window, IDC_BUFFERING_LABEL, kAudioSetupSection, u"av_sync_abuff", QString());
    SetDlgItemLangText(&window, IDC_RESYNC_LABEL, kAudioSetupSection, u"av_sync_resync", QString());
    SetDlgItemLangText(&window, IDC_GROUPS_BOX, kAudioSetupSection, u"groups", QStringLiteral("Groups for file play"));
    SetDlgItemLangText(&window, IDC_GROUP_LABEL, kAudioSetupSection, u"group", QStringLiteral("Group"));
    SetDlgItemLangText(&window, IDC_CAMERA_LABEL, kAudioSetupSection, u"camera", QStringLiteral("Camera"));
    SetDlgItemLangText(&window, IDC_SESSIONS_BOX, kAudioSetupSection, u"sessions",
                       QStringLiteral("Scheduled file play sessions"));
    for (const auto& [add, edit, remove] : {std::array<int, 3>{IDC_GROUP_ADD, IDC_GROUP_EDIT, IDC_GROUP_DELETE},
                                            std::array<int, 3>{IDC_SESSION_ADD, IDC_SESSION_EDIT, IDC_SESSION_DELETE}}) {
        SetDlgItemLangText(&window, add, u"COMMON", u"add", QStringLiteral("Add"));
        SetDlgItemLangText(&window, edit, u"COMMON", u"modify", QStringLiteral("Edit"));
        SetDlgItemLangText(&window, remove, u"COMMON", u"delete", QStringLiteral("Delete"));
    }
    SetColumns(groups_, {{u"column_no_group", "No", 50}, {u"column_name_group", "Name", 130}});
    SetColumns(groupCameras_, {{u"column_no_camera", "No", 50}, {u"column_name_camera", "Name", 130}});
    SetColumns(sessions_, {{u"column_name_session", "Name", 100},
                           {u"column_group_session", "Group", 100},
                           {u"column_file_session", "File", 100},
                           {u"column_schedule_session", "Schedule", 100}});

    // The values.
    playModes_[static_cast<std::size_t>(PlayModeButton(settings_.playMode))]->setChecked(true);
    // Set before the two value labels below and before OnTrackbar can run, as both format with it.
    msFormat_ = AudioText(u"txt_msec", "%d ms");
    buffering_->setRange(kBufferingMin, kBufferingMax);
    // Slider positions count hundreds of milliseconds while the record holds milliseconds, so
    // position 15 stands for 1500. The label shows the stored value, which can lie between two
    // positions, such as 1550; Apply then stores a multiple of 100.
    buffering_->setValue(TrackbarPosition(settings_.audioBuffering, kBufferingMin, kBufferingMax));
    bufferingValue_->setText(MillisecondsText(msFormat_, settings_.audioBuffering));
    resync_->setRange(kResyncMin, kResyncMax);
    resync_->setValue(TrackbarPosition(settings_.resyncThreshold, kResyncMin, kResyncMax));
    resyncValue_->setText(MillisecondsText(msFormat_, settings_.resyncThreshold));
    sync_->setChecked(settings_.syncWithVideo != 0);

    // Sets the whole page by the setup right. The steps after it switch single controls off again
    // (list buttons without a selection, wave slots, the buffering row), so moving it below them
    // would undo their work.
    EnableChildWindows(&window, setupRights_ != 0);
    for (int id : {IDC_GROUP_EDIT, IDC_GROUP_DELETE, IDC_SESSION_EDIT, IDC_SESSION_DELETE})
        if (auto* b = window.findChild<QPushButton*>(QString::number(id)))
            b->setEnabled(false);

    ShowGroups();
    ShowSessions();
    ShowWaveFiles();
    // Reads the check box and not the record, so sync_ must have its value by now.
    EnableBufferingControls();

    // The operator's changes.
    for (QRadioButton* radio : playModes_)
        QObject::connect(radio, &QRadioButton::clicked, radio, [this] { SetModified(true); });
    // Each control is the context object of its own connections, so they end with it. textEdited
    // does not follow setText, which keeps ShowWaveFiles from running the typing handler again.
    for (int i = 0; i < kWaveSlots; ++i) {
        Slot& slot = slots_[static_cast<std::size_t>(i)];
        QObject::connect(slot.name, &QLineEdit::textEdited, slot.name, [this, i] { OnWaveFileEditChange(i, false); });
        QObject::connect(slot.path, &QLineEdit::textEdited, slot.path, [this, i] { OnWaveFileEditChange(i, true); });
        for (QLineEdit* edit : {slot.name, slot.path})
            QObject::connect(edit, &QLineEdit::editingFinished, edit, [this] { OnWaveFileEditFinished(); });
        QObject::connect(slot.browse, &QPushButton::clicked, slot.browse, [this, i] { OnBrowseWaveFile(i); });
    }
    QObject::connect(sync_, &QCheckBox::clicked, sync_, [this] { OnSyncWithVideoClicked(); });
    // valueChanged also follows setValue, so the sliders are connected after their values are in.
    QObject::connect(buffering_, &QSlider::valueChanged, buffering_,
                     [this] { OnTrackbar(buffering_, bufferingValue_); });
    QObject::connect(resync_, &QSlider::valueChanged, resync_, [this] { OnTrackbar(resync_, resyncValue_); });
    // ShowGroups blocks this signal during a rebuild and makes the same two calls itself; a new
    // step here belongs there too.
    QObject::connect(groups_, &QTreeWidget::itemSelectionChanged, groups_, [this] {
        ShowGroupCameras();
        UpdateListButtons();
    });
    QObject::connect(sessions_, &QTreeWidget::itemSelectionChanged, sessions_, [this] { UpdateListButtons(); });
    // The check box sits in column 0. The signal comes for other changes of an item as well, so
    // OnSessionChecked compares the state with the record before it marks the page as changed.
    QObject::connect(sessions_, &QTreeWidget::itemChanged, sessions_, [this](QTreeWidgetItem* item, int column) {
        if (column == 0 && sessions_)
            OnSessionChecked(sessions_->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    });
    // A double-click does not pass through the Edit button, whose disabled state guards the other
    // way in, so the setup right is tested here.
    QObject::connect(groups_, &QTreeWidget::itemDoubleClicked, groups_, [this] {
        if (setupRights_)
            OnEditGroup();
    });
    QObject::connect(sessions_, &QTreeWidget::itemDoubleClicked, sessions_, [this] {
        if (setupRights_)
            OnEditSession();
    });
    auto button = [&window](int id) { return window.findChild<QPushButton*>(QString::number(id)); };
    QObject::connect(button(IDC_GROUP_ADD), &QPushButton::clicked, &window, [this] { OnAddGroup(); });
    QObject::connect(button(IDC_GROUP_EDIT), &QPushButton::clicked, &window, [this] { OnEditGroup(); });
    QObject::connect(button(IDC_GROUP_DELETE), &QPushButton::clicked, &window, [this] { OnDeleteGroup(); });
    QObject::connect(button(IDC_SESSION_ADD), &QPushButton::clicked, &window, [this] { OnAddSession(); });
    QObject::connect(button(IDC_SESSION_EDIT), &QPushButton::clicked, &window, [this] { OnEditSession(); });
    QObject::connect(button(IDC_SESSION_DELETE), &QPushButton::clicked, &window, [this] { OnDeleteSession(); });
    // Showing the values is no change.
    ResetModified();
}

// The controls go with the window, and the methods that can run without one test these pointers.
// settings_ and schedules_ are left alone, so the page keeps its values for the next window.
void CAudioSetup::OnDestroyWindow()
{
    slots_ = {};
    playModes_ = {};
    sync_ = nullptr;
    buffering_ = resync_ = nullptr;
    bufferingValue_ = resyncValue_ = nullptr;
    groups_ = groupCameras_ = sessions_ = nullptr;
    window_ = nullptr;
}

QWidget* CAudioSetup::Owner() const { return ActiveOr(window_); }

// ---- Wave-file slots ---------------------------------------------------------------------------

void CAudioSetup::ShowWaveFiles()
{
    // Gets the list by pointer and can change it, so the size is taken after this call.
    CompleteWaveFiles(&settings_.waveFiles, waveBase_);
    const std::size_t count = settings_.waveFiles.size();
    for (int i = 0; i < kWaveSlots; ++i) {
        Slot& slot = slots_[static_cast<std::size_t>(i)];
        // Without a window the slots have no controls; the list has been completed all the same.
        if (!slot.name)
            return;
        const bool filled = static_cast<std::size_t>(i) < count;
        const WaveFile* file = filled ? &settings_.waveFiles[static_cast<std::size_t>(i)] : nullptr;
        slot.name->setText(file ? file->name : QString());
        slot.path->setText(file ? file->filePath : QString());
        const bool usable = setupRights_ != 0 && SlotUsable(i, count);
        for (QWidget* w : std::initializer_list<QWidget*>{slot.name, slot.path, slot.browse})
            w->setEnabled(usable);
        // Ties the slot to its file by id. ReadWaveFileSlots hands the id back together with the
        // texts, and kWaveFileIdNone marks a slot in which typing can make a new file.
        slot.fileId = file ? file->id : kWaveFileIdNone;
    }
}

// Reads the slots that have controls into the record. A false result matters to OnApply, which
// shows the empty-path message; the calls during typing ignore it, so a half-filled slot does not
// interrupt the operator.
bool CAudioSetup::ReadWaveFileSlots()
{
    std::vector<SlotTexts> texts;
    for (const Slot& slot : slots_)
        if (slot.name)
            texts.push_back({slot.fileId, slot.name->text(), slot.path->text()});
    // The qualifier is needed: inside the class the plain name finds this member and not the
    // function in audiosetup.
    return audiosetup::ReadWaveFileSlots(texts, &settings_.waveFiles);
}

// Handles one keystroke in a name or path edit, and a path chosen by browsing. Text in a slot
// without a file makes one, and emptying the name of a slot whose path is already empty removes
// its file. Emptying the path alone removes nothing. Other typing stays in the edit until the
// slots are next read.
void CAudioSetup::OnWaveFileEditChange(int index, bool isPath)
{
    SetModified(true);
    Slot& slot = slots_[static_cast<std::size_t>(index)];
    QLineEdit* edit = isPath ? slot.path : slot.name;
    if (!edit)
        return;
    // Comes before the text and the caret are taken, so that both describe what is left in the
    // edit.
    StripRestrictedChars(edit, 0, kFileNameRestrictedChars);
    const QString text = edit->text();
    const int caret = edit->cursorPosition();
    if (!text.isEmpty()) {
        // Typing into the first free slot makes a file.
        if (static_cast<std::size_t>(index) >= settings_.waveFiles.size() && slot.fileId == kWaveFileIdNone) {
            // With two files, the first character typed into the third slot comes here: index 2 is
            // not below the size 2, and the slot has no file id. ShowWaveFiles then gives the slot
            // the new id, so the second character does not make another file.
            WaveFile file;
            file.id = DistinctId(NewRecordId(&file), IdsOf(settings_.waveFiles));
            if (isPath) {
                file.filePath = text;
                // A file that starts with its path gets a default name worked out against the
                // present names, or an empty one when MakeDefaultName gives none.
                file.name = MakeDefaultName(waveBase_, kWaveFileNameRange, WaveFileNames(settings_.waveFiles))
                                .value_or(QString());
            } else {
                file.name = text;
            }
            // The slots before it may hold typed texts not yet read back.
            ReadWaveFileSlots();
            settings_.waveFiles.push_back(std::move(file));
            ShowWaveFiles();
        }
    } else if (!isPath && slot.fileId != kWaveFileIdNone && slot.path->text().isEmpty()) {
        // A slot cleared of name and path loses its file; the later ones move up.
        ReadWaveFileSlots();
        // Looked up before ShowWaveFiles runs, because the redraw gives slot.fileId the id of the
        // file that moves up. The read before it saves what was typed in the other slots.
        const auto it = FindId(settings_.waveFiles, slot.fileId);
        if (it != settings_.waveFiles.end())
            settings_.waveFiles.erase(it);
        ShowWaveFiles();
        ShowSessions();
    }
    // A redraw sets the text anew, which puts the caret at the end, so typing in the middle of a
    // word would jump. The bound covers a slot that now shows a shorter text.
    edit->setCursorPosition(std::min(caret, static_cast<int>(edit->text().size())));
}

// Runs when an edit loses the focus or Return is pressed in it. The slots are read first because
// ShowWaveFiles overwrites the edits from the record, and unread typing would be lost. The
// sessions follow because they show the names of their files.
void CAudioSetup::OnWaveFileEditFinished()
{
    if (!slots_[0].name)
        return;
    ReadWaveFileSlots();
    ShowWaveFiles();
    ShowSessions();
    SetModified(true);
}

void CAudioSetup::OnBrowseWaveFile(int index)
{
    Slot& slot = slots_[static_cast<std::size_t>(index)];
    if (!slot.path)
        return;
    std::optional<QString> path;
    // A chooser that has been set takes the place of the file dialog; an empty optional or an
    // empty path from either leaves the slot as it was.
    if (chooser_) {
        path = chooser_(Owner());
    } else {
        QFileDialog dialog(Owner());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("wav"));
        dialog.setNameFilters({QStringLiteral("wave audio (*.wav)"), QStringLiteral("mp3 audio (*.mp3)")});
        if (platform::Prompt().RunModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().front();
    }
    if (!path || path->isEmpty())
        return;
    slot.path->setText(path->left(kWaveTextChars));
    // setText raises no textEdited, so the typing handler is called directly; it makes a file if
    // the slot had none. In a slot that already has one, the path waits in the edit until the
    // slots are next read.
    OnWaveFileEditChange(index, true);
    SetModified(true);
}

// ---- Groups and sessions ------------------------------------------------------------------

std::optional<std::int32_t> CAudioSetup::SelectedId(const QTreeWidget* list) const
{
    if (!list)
        return std::nullopt;
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return selected.front()->data(0, kIdRole).toInt();
}

// Rebuilds the list from the record and keeps the selected position. With the signals blocked,
// clear() and the new selection do not reach the handler while the list is half filled, so the
// cameras and the buttons are brought up to date once at the end.
void CAudioSetup::ShowGroups()
{
    if (!groups_)
        return;
    const int selected = SelectedRow(groups_);
    {
        const QSignalBlocker block(groups_);
        groups_->clear();
        int position = 1;
        for (const CameraGroup& group : settings_.groups) {
            auto* item = new QTreeWidgetItem(QStringList{QString::number(position++), group.name});
            item->setData(0, kIdRole, group.id);
            groups_->addTopLevelItem(item);
        }
        Reselect(groups_, selected);
    }
    ShowGroupCameras();
    UpdateListButtons();
}

// Clears first, so the list stays empty when no group is selected, when there is no camera list,
// or when the selected id is no longer in the record.
void CAudioSetup::ShowGroupCameras()
{
    if (!groupCameras_)
        return;
    groupCameras_->clear();
    const std::optional<std::int32_t> id = SelectedId(groups_);
    if (!id || !cameras_)
        return;
    const auto group = FindId(settings_.groups, *id);
    if (group == settings_.groups.end())
        return;
    for (const CameraRow& row : GroupRows(group->cameras, *cameras_)) {
        auto* item = new QTreeWidgetItem(QStringList{row.number, row.name});
        // Unlike the ids in the other two lists, the camera key is stored as an unsigned 64-bit
        // value, so it has to be read back as one and not with toInt.
        item->setData(0, kIdRole, QVariant::fromValue<qulonglong>(row.key));
        groupCameras_->addTopLevelItem(item);
    }
}

// Group, file and schedule are stored as ids and shown by names looked up here, so a change to the
// groups, the wave files or the schedules needs this redraw as well.
void CAudioSetup::ShowSessions()
{
    if (!sessions_)
        return;
    // Taken before clear(), which drops the selection.
    const int selected = SelectedRow(sessions_);
    {
        const QSignalBlocker block(sessions_);
        sessions_->clear();
        for (const FilePlaySession& s : settings_.sessions) {
            auto* item = new QTreeWidgetItem(QStringList{s.name, GroupName(settings_.groups, s.group),
                                                         WaveFileName(settings_.waveFiles, s.file),
                                                         ScheduleName(schedules_, s.schedule)});
            item->setData(0, kIdRole, s.id);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, s.enabled ? Qt::Checked : Qt::Unchecked);
            sessions_->addTopLevelItem(item);
        }
        Reselect(sessions_, selected);
    }
    UpdateListButtons();
}

// Edit and Delete of a list follow its selection (and the setup right).
void CAudioSetup::UpdateListButtons()
{
    if (!window_)
        return;
    // Finds the button by its control id and applies the setup right in one place, so a selection
    // alone cannot enable it.
    auto enable = [this](int id, bool on) {
        if (auto* b = window_->findChild<QPushButton*>(QString::number(id)))
            b->setEnabled(on && setupRights_ != 0);
    };
    const bool group = SelectedRow(groups_) >= 0;
    const bool session = SelectedRow(sessions_) >= 0;
    enable(IDC_GROUP_EDIT, group);
    enable(IDC_GROUP_DELETE, group);
    enable(IDC_SESSION_EDIT, session);
    enable(IDC_SESSION_DELETE, session);
}

// The default name is worked out against the groups present now. If there is none the dialog opens
// without a default, and after Cancel the record is as it was.
void CAudioSetup::OnAddGroup()
{
    const std::optional<QString> name = MakeDefaultName(groupBase_, kGroupNameRange, GroupNames(settings_.groups));
    CAddCameraGroupDlg dialog(cameras_, std::nullopt);
    if (name)
        dialog.SetDefaultName(*name);
    if (dialog.DoModal(Owner()) != platform::IDOK)
        return;
    CameraGroup group = dialog.Group();
    // The dialog was not given the existing groups when it made the id, so the id is checked
    // against theirs here, before the group joins the list.
    group.id = DistinctId(group.id, IdsOf(settings_.groups));
    settings_.groups.push_back(std::move(group));
    ShowGroups();
    SetModified(true);
}

void CAudioSetup::OnEditGroup()
{
    const std::optional<std::int32_t> id = SelectedId(groups_);
    if (!id)
        return;
    const auto it = FindId(settings_.groups, *id);
    if (it == settings_.groups.end())
        return;
    // The dialog takes a copy of the group. The iterator is not used after the modal run, as
    // changes to the list in the meantime can invalidate it.
    CAddCameraGroupDlg dialog(cameras_, *it);
    if (dialog.DoModal(Owner()) != platform::IDOK)
        return;
    // The list may have changed meanwhile: find the group again.
    const auto at = FindId(settings_.groups, *id);
    if (at == settings_.groups.end())
        return;
    *at = dialog.Group();
    ShowGroups();
    // The sessions show the group's name, which may have been edited.
    ShowSessions();
    SetModified(true);
}

// Removes the group without asking first. Sessions that use it stay in the record and keep its id;
// the redraw looks their names up again.
void CAudioSetup::OnDeleteGroup()
{
    const std::optional<std::int32_t> id = SelectedId(groups_);
    if (!id)
        return;
    const auto it = FindId(settings_.groups, *id);
    if (it != settings_.groups.end())
        settings_.groups.erase(it);
    ShowGroups();
    ShowSessions();
    SetModified(true);
}

void CAudioSetup::OnAddSession()
{
    // The dialog receives the lists by value, so nothing on the page changes while it runs. With
    // no session given it works in add mode.
    CAddScheduledFilePlaySessionDlg dialog(viewWindow_.data(), settings_.sessions, settings_.groups,
                                           settings_.waveFiles, schedules_, std::nullopt);
    if (dialogTarget_)
        dialog.SetViewTarget(dialogTarget_);
    if (const std::optional<QString> name =
            MakeDefaultName(sessionBase_, kSessionNameRange, SessionNames(settings_.sessions)))
        dialog.SetDefaultName(*name);
    if (dialog.DoModal(Owner()) == platform::IDOK) {
        // The dialog was given these sessions and chose the new id against them, so unlike a new
        // group's id it is not checked again here.
        settings_.sessions.push_back(dialog.Session());
        SetModified(true);
    }
    // Schedules made in the editor stay, whatever the answer.
    schedules_ = dialog.Schedules();
    ShowSessions();
}

// Looks the session up before the run, to copy it, and again after OK, to replace it. If it has
// gone by then, the edited session is dropped and the page is not marked as changed, but the
// schedules are taken over all the same.
void CAudioSetup::OnEditSession()
{
    const std::optional<std::int32_t> id = SelectedId(sessions_);
    if (!id)
        return;
    const auto it = FindId(settings_.sessions, *id);
    if (it == settings_.sessions.end())
        return;
    CAddScheduledFilePlaySessionDlg dialog(viewWindow_.data(), settings_.sessions, settings_.groups,
                                           settings_.waveFiles, schedules_, *it);
    if (dialogTarget_)
        dialog.SetViewTarget(dialogTarget_);
    if (dialog.DoModal(Owner()) == platform::IDOK) {
        const auto at = FindId(settings_.sessions, *id);
        if (at != settings_.sessions.end()) {
            *at = dialog.Session();
            SetModified(true);
        }
    }
    schedules_ = dialog.Schedules();
    ShowSessions();
}

// Removes the session from the record; the schedule it used stays in schedules_. The redraw
// selects the row that moves up, if there is one.
void CAudioSetup::OnDeleteSession()
{
    const std::optional<std::int32_t> id = SelectedId(sessions_);
    if (!id)
        return;
    const auto it = FindId(settings_.sessions, *id);
    if (it != settings_.sessions.end())
        settings_.sessions.erase(it);
    ShowSessions();
    SetModified(true);
}

// Puts the check box straight into the record, so OnApply has no need to read the session list. A
// row of -1, which indexOfTopLevelItem gives for an item it does not find, is ignored.
void CAudioSetup::OnSessionChecked(int row, bool checked)
{
    if (row < 0 || !sessions_)
        return;
    const std::int32_t id = sessions_->topLevelItem(row)->data(0, kIdRole).toInt();
    const auto it = FindId(settings_.sessions, id);
    if (it == settings_.sessions.end())
        return;
    const int enabled = checked ? 1 : 0;
    // An itemChanged that leaves the state as it was, such as a new text in column 0, must not
    // mark the page as changed.
    if (it->enabled == enabled)
        return;
    it->enabled = enabled;
    SetModified(true);
}

// ---- Audio/video synchronisation ------------------------------------------------------------

void CAudioSetup::EnableBufferingControls()
{
    // Without the setup right the whole page was disabled at the start, and enabling the row here
    // would open a part of it.
    if (!window_ || !setupRights_)
        return;
    // The buffering time can be set while synchronisation is off. The resync row is not touched
    // and stays enabled in both states.
    const bool on = !sync_->isChecked();
    for (int id : {IDC_BUFFERING, IDC_BUFFERING_VALUE, IDC_BUFFERING_LABEL, IDC_BUFFERING_MIN, IDC_BUFFERING_MAX})
        if (auto* w = window_->findChild<QWidget*>(QString::number(id)))
            w->setEnabled(on);
}

void CAudioSetup::OnSyncWithVideoClicked()
{
    EnableBufferingControls();
    SetModified(true);
}

// Serves both sliders. The label follows at once, while the record takes the value in OnApply.
void CAudioSetup::OnTrackbar(QSlider* slider, QLabel* label)
{
    if (!slider || !label)
        return;
    // Position 15 becomes 1500, shown as "1500 ms" with the English format.
    label->setText(MillisecondsText(msFormat_, slider->value() * 100));
    SetModified(true);
}

// ---- Apply ----------------------------------------------------------------------------------

platform::MessageTarget* CAudioSetup::ViewTarget() const
{
    // A target that has been set takes precedence over the message target of the view window.
    if (target_)
        return target_;
    return ViewMessageTarget(viewWindow_.data());
}

// With a window the controls are read into the record first; without one the record is applied as
// it stands. Groups and sessions are not read here because their handlers have already stored
// them. False tells the caller that nothing was applied, and the page stays marked as changed.
bool CAudioSetup::OnApply()
{
    if (window_) {
        // The index of the checked button is the mode itself. If none is checked, the stored mode
        // stays.
        for (std::size_t i = 0; i < playModes_.size(); ++i) {
            if (playModes_[i]->isChecked()) {
                settings_.playMode = static_cast<int>(i);
                break;
            }
        }
        settings_.syncWithVideo = sync_->isChecked() ? 1 : 0;
        settings_.audioBuffering = buffering_->value() * 100;
        settings_.resyncThreshold = resync_->value() * 100;
        // Read after the other controls, so when this refuses, their values are already in the
        // record though the view has not been told.
        if (!ReadWaveFileSlots()) {
            // Nothing is sent; the dialog stays on the page with its changes.
            platform::ShowMessage(Owner(), emptyPathText_, emptyPathCaption_, platform::MB_OK);
            return false;
        }
    }
    // The command carries no data with it. Whether an answer came decides the outcome; the value
    // of the answer is not looked at.
    const std::optional<LRESULT> answer = platform::SendMessage(ViewTarget(), WM_COMMAND, ID_APPLY_AUDIO_SETUP, 0);
    if (!answer) {
        // Nothing reached the controls: the changes stay to be applied.
        qCWarning(lcSetup) << "The view did not take the audio set-up";
        return false;
    }
    SetModified(false);
    return true;
}
