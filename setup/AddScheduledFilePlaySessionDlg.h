#pragma once
// CAddScheduledFilePlaySessionDlg: the dialog in which the operator adds or
// edits one scheduled file-play session of the audio page: its name, the
// camera group, the wave file and the general schedule, each chosen by id.
//
// The schedule box ends with "<Edit items>": choosing it runs the general
// schedule editor through the view (WM_VIEW_GENERAL_SCHEDULE, mode 2, with
// the sessions' document; the text comes back holding the schedules), and
// the dialog reloads its copy of the schedules from the answer and selects
// the last one. The opener takes the schedules back after every run, also
// after Cancel. When the view runs no editor, or answers a text that does not
// parse, the dialog keeps the schedules it had.
//
// OK needs a name and a choice in each box; otherwise an error box and the
// dialog stays open. The enabled flag is not shown: a new session is enabled,
// an edited one keeps its flag.
//
// Control ids (objectNames): labels 1007, 1008, 1915, 1916; name edit 1018;
// boxes 1019 (group), 1890 (file), 1891 (schedule); OK 1, Cancel 2.
//
// GUI thread only.

#include <QDialog>
#include <QPointer>
#include <optional>

#include "common/AudioStores.h"
#include "common/ScheduleStore.h"
#include "platform/Messages.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class CAddScheduledFilePlaySessionDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 283;
    static constexpr int IDC_NAME_LABEL = 1007;
    static constexpr int IDC_NAME = 1018;
    static constexpr int IDC_GROUP_LABEL = 1008;
    static constexpr int IDC_GROUP = 1019;
    static constexpr int IDC_FILE_LABEL = 1915;
    static constexpr int IDC_FILE = 1890;
    static constexpr int IDC_SCHEDULE_LABEL = 1916;
    static constexpr int IDC_SCHEDULE = 1891;
    // The schedule editor's mode for file-play sessions.
    static constexpr WPARAM kScheduleEditorMode = 2;

    // viewWindow: the view's window, which runs the schedule editor (may be
    // null: no editor). With a session the dialog edits that copy; without
    // one it makes a new, enabled session with a new id (add mode).
    CAddScheduledFilePlaySessionDlg(QWidget* viewWindow, FilePlaySessionList sessions, CameraGroupList groups,
                                    WaveFileList files, CScheduleStore schedules,
                                    std::optional<FilePlaySession> session, QWidget* parent = nullptr);

    // Add mode: a non-empty text (cut to the name's length) becomes the name.
    void SetDefaultName(const QString& name);
    // Where the editor request goes (default: the view window's message window).
    void SetViewTarget(platform::MessageTarget* target) { target_ = target; }
    // Runs modally over the owner (the active window when none): IDOK or IDCANCEL.
    int DoModal(QWidget* owner);

    bool IsAddMode() const { return addMode_; }
    const FilePlaySession& Session() const { return session_; }
    const CScheduleStore& Schedules() const { return schedules_; }

    void accept() override;

private:
    enum FillMask { kFillGroups = 1, kFillFiles = 2, kFillSchedules = 4 };
    void OnInitDialog();
    void FillCombos(int mask);
    void ShowSession();
    void OnComboSelEndOk(QComboBox* box);
    void EditSchedules();
    platform::MessageTarget* ViewTarget() const;

    QPointer<QWidget> viewWindow_;
    QPointer<platform::MessageTarget> target_;
    FilePlaySessionList sessions_;
    CameraGroupList groups_;
    WaveFileList files_;
    CScheduleStore schedules_;
    FilePlaySession session_;
    bool addMode_;
    QString editItemsText_;
    QString errorText_;
    QString captionText_;

    QLineEdit* name_ = nullptr;
    QComboBox* group_ = nullptr;
    QComboBox* file_ = nullptr;
    QComboBox* schedule_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
