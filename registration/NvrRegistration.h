#pragma once
// CNVRRegistration (dialog 490): the list of the recorders the client knows,
// with a check mark on the one recorder the client uses, the version each
// listed recorder reports over the discovery protocol, and the commands Add,
// Modify, Delete, IP Discovery, "<<" and ">>".
//
// The page lives as long as its owner and works on the record list it is
// given for one run; its groups and relays stay with it. Every edit marks
// the page changed; Apply tells the view (WM_COMMAND 32963) when something
// changed, and keeps a copy of the records as applied: that copy is what the
// owner takes after the run.
//
// While its window exists the page holds the process's discovery listener
// (lent to the discovery dialog while that is open). Replies only write the
// version table; a 500 ms timer shows it in column 4.
//
// Rights: without the setup right every button and the check boxes are
// disabled, and every handler that changes something refuses on its own.
//
// CNvrRegistrationSheet runs the page in a property sheet for the view.
//
// Controls by id (objectName): list 1003; Add 1004, Delete 1005, Modify 1006,
// IP Discovery 1050, "<<" 1067, ">>" 1068. GUI thread only.

#include <QString>
#include <memory>
#include <vector>

#include "common/CameraList.h"
#include "common/Records.h"
#include "registration/NvrRegistrationRules.h"
#include "view/INvrRegistration.h"
#include "widgets/PropertyPage.h"

class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
namespace platform {
class MessageTarget;
}

class CNVRRegistration : public PropertyPage {
public:
    static constexpr int IDD = 490;
    enum ControlId : int {
        IDC_LIST = 1003,
        IDC_ADD = 1004,
        IDC_DELETE = 1005,
        IDC_MODIFY = 1006,
        IDC_DISCOVERY = 1050,
        IDC_UP = 1067,
        IDC_DOWN = 1068,
    };
    static constexpr UINT ID_NVR_LIST_CHANGED = 32963;

    CNVRRegistration();
    ~CNVRRegistration() override;

    // The view window told of applied changes (may be null) and whether the
    // operator may change anything.
    void SetContext(platform::MessageTarget* viewWindow, bool mayChange);
    bool MayChange() const { return mayChange_; }

    // The record list of one run: attached before the window is made, taken
    // back after it closed.
    void AttachRecords(CameraList records);
    bool HasRecordList() const { return attached_; }
    const CameraList& Records() const { return records_; }
    // Whether an Apply succeeded since the list was attached, and the
    // records as last applied (moved out).
    bool AppliedAny() const { return appliedAny_; }
    CameraList TakeAppliedRecords();
    // Deletes the records of the run and detaches the list.
    void DetachRecords();

    const GroupList& Groups() const { return groups_; }
    const RelayList& Relays() const { return relays_; }
    CGroupInfo* FindGroup(const QString& name) const;
    CRelayInfo* FindRelay(const QString& name) const;

    // The version texts the replies gave, one per row.
    std::vector<QString> Versions() const { return versions_->Versions(); }
    // Whether the page holds the discovery listener now.
    bool OwnsListener() const { return ownsListener_; }

    // ---- commands (also what the buttons run) ----------------------------------
    void RefreshList();
    void OnBnClickedButtonAdd();
    void OnBnClickedButtonDiscovery();
    void OnBnClickedButtonModify();
    void OnBnClickedButtonDelete();
    void OnBnClickedButtonUp();
    void OnBnClickedButtonDown();
    // Timer 1: the versions into column 4.
    void OnTimer();

protected:
    void OnInitDialog(QWidget& window) override;
    void OnDestroyWindow() override;
    bool OnApply() override;

private:
    void OnItemChanged(QTreeWidgetItem* item);
    void AddRecorder(const nvrreg::RecorderTexts& texts);
    void ModifyOne(int row);
    void ModifySeveral(const std::vector<int>& rows);
    // "<<" (up) and ">>": the selected rows one place, the records in the new order.
    void MoveSelectedRows(bool up);
    void FillRow(QTreeWidgetItem* item, const CCameraInfo& record) const;
    // The rows again from the record list, the given records selected.
    void RebuildRows(const std::vector<const CCameraInfo*>& selected);
    std::vector<int> SelectedRows() const;
    std::vector<const CCameraInfo*> SelectedRecords() const;
    std::vector<QString> Addresses() const;
    void StartListener();
    void StopListener();
    void MarkChanged();
    void EnableControls();
    bool CanEdit() const { return attached_ && mayChange_ && list_; }
    bool LimitReached();

    CameraList records_;
    bool attached_ = false;
    CameraList applied_;
    bool appliedAny_ = false;
    GroupList groups_;
    RelayList relays_;
    platform::MessageTarget* viewWindow_ = nullptr;
    bool mayChange_ = false;
    bool ownsListener_ = false;
    std::shared_ptr<nvrreg::RecorderVersionTable> versions_;

    QTreeWidget* list_ = nullptr;
    QTimer* timer_ = nullptr;
    std::vector<QPushButton*> buttons_;
};

// The registration the view runs: the page in a sheet of its own.
class CNvrRegistrationSheet : public INvrRegistration {
public:
    CNvrRegistrationSheet();
    ~CNvrRegistrationSheet() override;
    int Run(const RunContext& context, CameraList& records) override;
    CNVRRegistration& Page() { return *page_; }

private:
    std::unique_ptr<CNVRRegistration> page_;
};
