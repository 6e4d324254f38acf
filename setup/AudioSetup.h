#pragma once
// CAudioSetup: the "Audio" page of manager setup. Whose audio the client
// plays (off, the selected camera, the visible ones, all), up to five wave
// files that can be played to cameras, the audio/video synchronisation
// (a switch, the audio buffering and the resync threshold), camera groups for
// file play, and scheduled file-play sessions (a wave file played to a
// camera group on a general schedule).
//
// The values arrive as the live control's audio_setup document (InitAudio,
// rules in AudioSetupRules.h) and the sessions' general schedules; the page
// keeps them between runs. On apply it stores its controls and tells the
// view (32934), which reads the document back through BuildAudioConfigXML
// and hands it to the controls. A wave file without a path refuses the apply
// ("Path to audiofile is empty"): the dialog stays on the page.
//
// The five wave-file slots are a view of the list's first five files: typing
// into the first free slot makes a file (a path with a default name, or a
// name without a path), clearing the name of a slot without a path removes
// its file; leaving a slot edit reads the slots back. Groups are edited in
// CAddCameraGroupDlg, sessions in CAddScheduledFilePlaySessionDlg; a session's
// check box switches it on or off.
//
// Control ids (objectNames): play mode 1463 with 1467 off, 1468 selected,
// 1469 visible, 1470 all; wave files 1464 with the slots (name, path,
// browse): 1897/1471/1477, 1900/1472/1478, 1903/1473/1479, 1904/1474/1480,
// 1905/1893/1894; synchronisation 1738 with 1735, 1736, 1604, 1739, 1742,
// 1743, 1737, 1605, 1740, 1662, 1741; groups 1906 with 1008, 1907, lists 1895
// and 1634, buttons 1910, 1911, 1912; sessions 1908 with list 1909, buttons
// 1902, 1899, 1901.
//
// GUI thread only.

#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "common/ScheduleStore.h"
#include "platform/Messages.h"
#include "setup/AudioSetupRules.h"
#include "view/SetupPages.h"
#include "widgets/PropertyPage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTreeWidget;

class CAudioSetup : public PropertyPage, public IAudioSetup {
public:
    static constexpr int IDD = 106;
    static constexpr int IDC_PLAY_MODE = 1463;
    static constexpr int IDC_PLAY_OFF = 1467;
    static constexpr int IDC_PLAY_SELECTED = 1468;
    static constexpr int IDC_PLAY_VISIBLE = 1469;
    static constexpr int IDC_PLAY_ALL = 1470;
    static constexpr int IDC_WAVE_GROUP = 1464;
    static constexpr int IDC_AV_SYNC_GROUP = 1738;
    static constexpr int IDC_SYNC = 1735;
    static constexpr int IDC_BUFFERING_LABEL = 1736;
    static constexpr int IDC_RESYNC_LABEL = 1737;
    static constexpr int IDC_BUFFERING = 1604;
    static constexpr int IDC_RESYNC = 1605;
    static constexpr int IDC_BUFFERING_VALUE = 1739;
    static constexpr int IDC_RESYNC_VALUE = 1740;
    static constexpr int IDC_BUFFERING_MIN = 1742;
    static constexpr int IDC_BUFFERING_MAX = 1743;
    static constexpr int IDC_RESYNC_MIN = 1662;
    static constexpr int IDC_RESYNC_MAX = 1741;
    static constexpr int IDC_GROUPS_BOX = 1906;
    static constexpr int IDC_GROUP_LABEL = 1008;
    static constexpr int IDC_CAMERA_LABEL = 1907;
    static constexpr int IDC_GROUPS = 1895;
    static constexpr int IDC_GROUP_CAMERAS = 1634;
    static constexpr int IDC_SESSIONS_BOX = 1908;
    static constexpr int IDC_SESSIONS = 1909;
    static constexpr int IDC_GROUP_ADD = 1910;
    static constexpr int IDC_GROUP_EDIT = 1911;
    static constexpr int IDC_GROUP_DELETE = 1912;
    static constexpr int IDC_SESSION_ADD = 1902;
    static constexpr int IDC_SESSION_EDIT = 1899;
    static constexpr int IDC_SESSION_DELETE = 1901;
    // The wave-file slots: name edit, path edit, browse button.
    struct SlotIds {
        int name;
        int path;
        int browse;
    };
    static constexpr std::array<SlotIds, audiosetup::kWaveSlots> kSlotIds{
        {{1897, 1471, 1477}, {1900, 1472, 1478}, {1903, 1473, 1479}, {1904, 1474, 1480}, {1905, 1893, 1894}}};
    // The view's command on apply.
    static constexpr UINT ID_APPLY_AUDIO_SETUP = 32934;

    CAudioSetup();
    ~CAudioSetup() override;

    // ---- IAudioSetup ---------------------------------------------------------
    PropertyPage& Page() override { return *this; }
    void SetContext(QWidget* viewWindow, int setupRights) override;
    void SetCameraList(CameraList* cameras) override { cameras_ = cameras; }
    HRESULT InitAudio(const QString& text) override;
    HRESULT LoadSchedulesXML(const QString& text) override;
    HRESULT RemoveCamerasFromGroups(const std::set<DWORD>& remaining) override;
    HRESULT BuildAudioConfigXML(QString* text) const override;

    // The values the page holds (as the last read or apply left them).
    const audiosetup::AudioSettings& Settings() const { return settings_; }
    const CScheduleStore& Schedules() const { return schedules_; }

    // ---- Seams ------------------------------------------------------------------
    // Where the apply command goes (default: the view window's message window).
    void SetViewTarget(platform::MessageTarget* target) { target_ = target; }
    // Chooses a wave file for a slot's "..." (default: an open-file dialog
    // through the prompt service); none when the operator cancels. The path
    // is only written into the slot: the page never opens the file.
    using FileChooser = std::function<std::optional<QString>(QWidget* owner)>;
    void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    // Where the group and session dialogs send their editor requests (tests;
    // default: the view window).
    void SetDialogViewTarget(platform::MessageTarget* target) { dialogTarget_ = target; }

protected:
    void OnInitDialog(QWidget& window) override;
    void OnDestroyWindow() override;
    bool OnApply() override;

private:
    struct Slot {
        QLineEdit* name = nullptr;
        QLineEdit* path = nullptr;
        QPushButton* browse = nullptr;
        std::int32_t fileId = audiosetup::kWaveFileIdNone;
    };

    void BuildControls(QWidget& window);
    void ShowWaveFiles();
    bool ReadWaveFileSlots();
    void OnWaveFileEditChange(int slot, bool isPath);
    void OnWaveFileEditFinished();
    void OnBrowseWaveFile(int slot);
    void ShowGroups();
    void ShowGroupCameras();
    void ShowSessions();
    void UpdateListButtons();
    void OnSyncWithVideoClicked();
    void EnableBufferingControls();
    void OnTrackbar(QSlider* slider, QLabel* label);
    void OnAddGroup();
    void OnEditGroup();
    void OnDeleteGroup();
    void OnAddSession();
    void OnEditSession();
    void OnDeleteSession();
    void OnSessionChecked(int row, bool checked);
    std::optional<std::int32_t> SelectedId(const QTreeWidget* list) const;
    platform::MessageTarget* ViewTarget() const;
    QWidget* Owner() const;

    audiosetup::AudioSettings settings_;
    CScheduleStore schedules_;
    CameraList* cameras_ = nullptr;
    QPointer<QWidget> viewWindow_;
    QPointer<platform::MessageTarget> target_;
    QPointer<platform::MessageTarget> dialogTarget_;
    FileChooser chooser_;
    int setupRights_ = 0;
    QString waveBase_;
    QString groupBase_;
    QString sessionBase_;
    QString emptyPathText_;
    QString emptyPathCaption_;
    QString msFormat_;

    std::array<Slot, audiosetup::kWaveSlots> slots_{};
    std::array<QRadioButton*, 4> playModes_{};
    QCheckBox* sync_ = nullptr;
    QSlider* buffering_ = nullptr;
    QSlider* resync_ = nullptr;
    QLabel* bufferingValue_ = nullptr;
    QLabel* resyncValue_ = nullptr;
    QTreeWidget* groups_ = nullptr;
    QTreeWidget* groupCameras_ = nullptr;
    QTreeWidget* sessions_ = nullptr;
    QWidget* window_ = nullptr;
};
