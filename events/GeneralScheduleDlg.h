#pragma once
// CGeneralScheduleDlg: the modal editor of one set of general schedules
// (dialog 281). Mode 0 ("Schedule setup", from the main window) and mode 1
// (the same, from the time event dialog) edit the recorder's schedules; mode 2
// ("File play schedule setup") the schedules of the scheduled file-play
// sessions that the live-video control keeps. Apply and OK send the whole set
// to the owner, the view, with WM_APP+150 (wParam the mode, lParam a
// `const QString*` holding the document); the view sends it on.
//
// The owner fills the dialog first (SetScheduleStoreXML, and the time events
// or file-play sessions that the delete check asks about). A set that could
// not be read (no document, another document, a damaged one) is never
// applied: it would replace every saved schedule with what little was read.
// Apply and OK then say so and change nothing; GetScheduleStoreXML gives
// "<schedule />".
//
// Controls (objectNames): list 1521 with label 1794, buttons 1004 "Add" and
// 1113 "Delete", group boxes 1786 "Weekly" (eight day boxes), 1785 "Daily"
// (check box 1778 "Hourly", minute edit 1526 between labels 1790 and 1791) and
// 1784 "Specific time" (twelve rows of a check box and a time picker); the
// day boxes, slot boxes and pickers all carry id 500. Buttons 1 "OK",
// 2 "Cancel", 1701 "Apply".
//
// GUI thread only.

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/ScheduleStore.h"
#include "common/VirtualEventScheduleStore.h"
#include "events/GeneralScheduleRules.h"
#include "view/ViewHost.h"

class QCheckBox;
class QDateTimeEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class CGeneralScheduleDlg : public QDialog, public IGeneralScheduleDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 281;
    static constexpr int IDC_LIST = 1521;
    static constexpr int IDC_LIST_LABEL = 1794;
    static constexpr int IDC_ADD = 1004;
    static constexpr int IDC_DELETE = 1113;
    static constexpr int IDC_WEEKLY = 1786;
    static constexpr int IDC_DAILY = 1785;
    static constexpr int IDC_SPECIFIC = 1784;
    static constexpr int IDC_HOURLY = 1778;
    static constexpr int IDC_MINUTE = 1526;
    static constexpr int IDC_OCLOCK = 1790;
    static constexpr int IDC_MINUTES = 1791;
    static constexpr int IDC_APPLY = 1701;
    static constexpr int IDC_RUNTIME = 500;  // the day boxes, slot boxes and pickers
    static constexpr int kFilePlayMode = 2;

    // mode: 2 the file-play schedules, any other value the recorder's.
    // owner: the view window that gets the applied schedules.
    CGeneralScheduleDlg(int mode, QWidget* owner);
    ~CGeneralScheduleDlg() override;

    // IGeneralScheduleDialog.
    void SetVirtualEventsXML(const QString& xml) override;
    void SetScheduleStoreXML(const QString& xml) override;
    void SetEventDataXML(const QString& xml) override;
    // Runs modally over owner (the active window when none): IDOK or IDCANCEL.
    int RunModal(QWidget* owner) override;
    QString GetScheduleStoreXML() const override;
    // An applied write the recorder did not take: Apply is enabled again.
    void EditsNotTaken() override;
    // The set as it stands (the current schedule as last stored from the
    // controls). E_FAIL with "<schedule />" when it was never read or cannot
    // be written; E_POINTER for no out text.
    HRESULT GetScheduleStoreXML(QString* out) const;

    // SetScheduleStoreXML's result: S_OK for a set that was read; the
    // schedules can then be applied.
    HRESULT LoadResult() const { return loadResult_; }
    bool IsLoaded() const { return loadResult_ == S_OK; }
    int Mode() const { return mode_; }
    const CScheduleStore& Store() const { return store_; }
    std::optional<std::int32_t> CurrentSchedule() const { return current_; }
    bool IsModified() const { return modified_; }

    // Stores the controls into the current schedule and sends the set to the
    // owner. False (with a message) when the set was not read or the owner
    // did not take it; the modified state then stays.
    bool ApplyChanges();
    void OnAdd();
    void OnDelete();
    // The in-place edit of the current schedule's name over its row.
    void RenameInPlace();

    // The parts of the dialog (for its owner's checks).
    QTreeWidget* List() const { return list_; }
    QCheckBox* DayBox(int day) const { return days_.at(static_cast<std::size_t>(day)); }
    QCheckBox* SlotBox(int slot) const { return slotBoxes_.at(static_cast<std::size_t>(slot)); }
    QDateTimeEdit* SlotTime(int slot) const { return slotTimes_.at(static_cast<std::size_t>(slot)); }
    QCheckBox* HourlyBox() const { return hourly_; }
    QLineEdit* MinuteEdit() const { return minute_; }
    QLineEdit* RenameEdit() const { return renameEdit_; }

    void accept() override;  // OK: apply, then close
    void reject() override;  // Cancel: close, nothing sent

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void OnInitDialog();
    QString Caption() const;
    void SetModified(bool modified);
    void Modified();

    generalschedule::ScheduleControls ReadControls() const;
    void StoreCurrentSchedule();
    void ShowSchedule(std::optional<std::int32_t> id);
    void UpdateControls();
    void FillScheduleList();
    void OnSelectionChanged();
    std::optional<std::int32_t> SelectedId() const;
    QTreeWidgetItem* RowOf(std::int32_t id) const;

    bool FinishRename();  // false when the typed name is not acceptable
    void EndRename();

    int mode_;
    QPointer<QWidget> owner_;
    bool initialised_ = false;
    bool modified_ = false;
    // A write of the running apply was not taken (told while the apply ran).
    bool notTaken_ = false;
    bool showing_ = false;  // controls being set from a schedule
    bool filling_ = false;  // list being refilled
    HRESULT loadResult_ = E_FAIL;
    CScheduleStore store_;
    std::optional<std::int32_t> current_;
    QString defaultName_;
    CVirtualEventScheduleStore events_;
    std::vector<std::int32_t> sessionSchedules_;  // the schedules the file-play sessions name

    QTreeWidget* list_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* apply_ = nullptr;
    QCheckBox* hourly_ = nullptr;
    QLineEdit* minute_ = nullptr;
    std::array<QCheckBox*, CGeneralSchedule::kDays> days_{};
    std::array<QCheckBox*, CGeneralSchedule::kSlots> slotBoxes_{};
    std::array<QDateTimeEdit*, CGeneralSchedule::kSlots> slotTimes_{};
    QTimer* renameTimer_ = nullptr;
    QPointer<QLineEdit> renameEdit_;
};
