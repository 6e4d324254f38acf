#pragma once
// CEventhandlerEditDlg: the modal dialog (dialog 227) in which one event
// handler is added or modified: its name (1018), the events it reacts to
// (check list 1529), the actions it runs (check list 1528), their state and
// parameters (edited from the links of the summary 1527 in the editors of
// ActionParamEditor.h) and its optional schedule (1671, 1672). The record
// changes only on OK, under the view's camera-list lock when one is given;
// Cancel leaves it as it was.
//
// RunEventhandlerEdit is the HandlerEditRunner the handlers page gets.
//
// GUI thread only.

#include <QDialog>
#include <QString>
#include <mutex>

#include "common/CameraList.h"
#include "common/EventHandlerRecord.h"
#include "events/ActionParamRules.h"
#include "events/EventhandlerEditRules.h"

class CNvrAppView;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTextBrowser;

class CEventhandlerEditDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 227;
    static constexpr int IDC_SUMMARY = 1527;
    static constexpr int IDC_ACTIONS = 1528;
    static constexpr int IDC_EVENTS = 1529;
    static constexpr int IDC_NAME = 1018;
    static constexpr int IDC_USE_SCHEDULE = 1671;
    static constexpr int IDC_SCHEDULES = 1672;
    static constexpr int IDC_EVENTS_LABEL = 1685;
    static constexpr int IDC_ACTIONS_LABEL = 1686;
    static constexpr int IDC_NAME_LABEL = 1687;

    explicit CEventhandlerEditDlg(QWidget* parent = nullptr);
    ~CEventhandlerEditDlg() override;

    // ---- Inputs, set before DoModal ----
    EventHandlerRecord* handler = nullptr;
    const CCameraInfo* source = nullptr;  // null: the client's own handlers
    bool modify = false;
    const CameraList* cameras = nullptr;
    // The handler schedules offered (the view's, as last applied).
    HandlerScheduleList schedules;
    // Where the PTZ presets and tours of cameras are asked for.
    actionparam::PtzSource ptz;
    // Held while OK changes the record (the view's camera-list lock); none in tests.
    std::recursive_mutex* recordLock = nullptr;

    // Builds the dialog from the inputs and runs it modally over owner: 1 OK, 2 Cancel.
    int DoModal(QWidget* owner);

    // What the dialog holds now (for its owner's checks).
    const handleredit::WorkingState& State() const { return state_; }
    const handleredit::Summary& Summary() const { return summary_; }
    QString SummaryText() const;

    // A click on the summary's range [first, last): opens the editor of the
    // event or action named there (nothing when no link has exactly that range).
    void OnLinkClicked(int first, int last);

    void accept() override;

private:
    void InitDialog();
    void OnItemChanged(QListWidgetItem* item);
    void RebuildSummary();
    void EditEvent(int row);
    void EditAction(int row);
    QString EventRowName(int row) const;
    QString ActionRowName(int row) const;

    bool initialised_ = false;
    bool filling_ = false;
    handleredit::WorkingState state_;
    handleredit::Summary summary_;
    HandlerTexts texts_;

    QListWidget* events_ = nullptr;
    QListWidget* actions_ = nullptr;
    QTextBrowser* summaryBox_ = nullptr;
    QLineEdit* name_ = nullptr;
    QCheckBox* useSchedule_ = nullptr;
    QComboBox* schedules_ = nullptr;
};

// Runs the edit dialog over owner on handler with the view's handler
// schedules, its live control's PTZ lists and its camera-list lock (without a
// view: no schedules, no PTZ lists, no lock). 1 OK, 2 Cancel; 2 also without
// a handler.
int RunEventhandlerEdit(QWidget* owner, EventHandlerRecord* handler, const CCameraInfo* source, CNvrAppView* view,
                        bool modify, const CCameraListHolder<CCameraInfo>* cameras);
