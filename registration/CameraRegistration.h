#pragma once
// CCameraRegistration: the cameras page of the setup dialog. It lists the
// cameras of the dialog's working camera list (one row each, in list order,
// a check box for "to be connected"), adds them through the add dialog or
// the two discovery dialogs, modifies one or several, removes and reorders
// them, and exports and imports the camera list file. It keeps its own
// lists of camera groups and relays, which the view takes over with the
// camera list when the page applies (WM_COMMAND 32902).
//
// Every dialog, file chooser and message box runs through
// CameraRegistrationDialogs and the prompt service, so tests script them.
// Every handler that changes something checks the setup right itself.
// When the recorder's settings could not be read as the dialog opened, the
// page says that the cameras it lists were read before and may have changed.
//
// Controls by id (objectName): list 1003; Add 1004, Modify 1006, Delete
// 1005, Import 1007, Export 1008, IP Discovery 1050, Onvif Discovery 1806,
// Up 1067, Down 1068; group boxes 1921, 1922, 1923.
//
// GUI thread only.

#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "registration/CameraRegistrationRules.h"
#include "view/SetupPages.h"
#include "widgets/PropertyPage.h"

struct CameraDialogRecord;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform {
class MessageTarget;
}

// The dialogs the page opens; the defaults are the real ones. Tests replace
// what they script.
class CameraRegistrationDialogs {
public:
    virtual ~CameraRegistrationDialogs() = default;

    // The add (modifyIndex -1) or modify dialog over the record, which holds
    // the accepted camera after IDOK.
    virtual int RunAddCamera(QWidget* owner, const GroupList& groups, const RelayList& relays,
                             const CameraList& cameras, CameraDialogRecord& record, int modifyIndex);
    // The device discovery: the chosen device's address and port after IDOK.
    virtual int RunDiscovery(QWidget* owner, bool ipChangeAllowed, QString* address, QString* port);
    // The ONVIF discovery: the credentials go in and come back with the
    // chosen device after IDOK.
    struct OnvifChoice {
        QString login;
        QString password;
        int useLogin = 1;
        QString address;
        QString manufacturer;
        QString model;
        QString firmware;
    };
    virtual int RunOnvifDiscovery(QWidget* owner, OnvifChoice& choice);
    // The modify-several dialog: the shared values go in, the checked ones
    // come back after IDOK.
    virtual int RunModifyCameras(QWidget* owner, camreg::ModifyCamerasValues& values, const RelayList& relays);
    // The file choosers; an empty path when cancelled.
    virtual QString ChooseExportFile(QWidget* owner);
    virtual QString ChooseImportFile(QWidget* owner);
};

class CCameraRegistration : public PropertyPage, public ICameraRegistration {
public:
    static constexpr int IDD = 201;
    enum ControlId : int {
        IDC_LIST = 1003,
        IDC_ADD = 1004,
        IDC_DELETE = 1005,
        IDC_MODIFY = 1006,
        IDC_IMPORT = 1007,
        IDC_EXPORT = 1008,
        IDC_DISCOVERY = 1050,
        IDC_UP = 1067,
        IDC_DOWN = 1068,
        IDC_ONVIF_DISCOVERY = 1806,
        IDC_GROUP_REGISTRATION = 1921,
        IDC_GROUP_DISCOVERY = 1922,
        IDC_GROUP_ORDER = 1923,
    };
    static constexpr UINT kApplyCommand = 32902;

    CCameraRegistration();
    ~CCameraRegistration() override;

    // ---- ICameraRegistration -----------------------------------------------
    PropertyPage& Page() override { return *this; }
    void SetContext(QWidget* viewWindow, CNvrAppView* view, int setupRights) override;
    void SetGroups(const std::vector<std::unique_ptr<CGroupInfo>>& groups) override;
    void SetRelays(const std::vector<std::unique_ptr<CRelayInfo>>& relays) override;
    void SetRegistrationContext(CameraList* cameras, IUserAssignmentPage* userAssignment,
                                std::set<DWORD>* deletedCameraIds, const QString& defaultLogin,
                                const QString& defaultPassword, int defaultNumber) override;
    void GetGroups(std::vector<std::unique_ptr<CGroupInfo>>* groups) const override;
    void GetRelays(std::vector<std::unique_ptr<CRelayInfo>>* relays) const override;
    void GetOnvifDefaults(QString* login, QString* password, int* useDefault) const override;
    void SetRemoveCamerasFromGroups(std::function<void(const std::set<DWORD>& remaining)> remove) override;
    void SetRekeyWindow(std::function<void(int kind, DWORD newKey, DWORD oldKey)> rekey) override;
    void SetRecorderValuesRead(bool read) override;

    // ---- The page's own ------------------------------------------------------
    // Where the page's messages go (the view's message window, taken from the
    // view by SetContext).
    void SetMessageTarget(platform::MessageTarget* target) { target_ = target; }
    // The camera bound: the recorder's channel count as the view knows it,
    // 9 until it is known, unless set here (0: not set).
    void SetMaxCameraCount(int count) { maxCameras_ = count; }
    int MaxCameraCount() const;
    void SetDialogs(std::unique_ptr<CameraRegistrationDialogs> dialogs);

    const GroupList& Groups() const { return groups_; }
    const RelayList& Relays() const { return relays_; }
    CGroupInfo* FindGroup(QStringView name) const { return camreg::FindGroup(groups_, name); }
    CRelayInfo* FindRelay(QStringView name) const { return camreg::FindRelay(relays_, name); }

    void FillCameraList();
    void OnBnClickedButtonAdd();
    void OnBnClickedButtonDiscovery();
    void OnBnClickedButtonOnvifDiscovery();
    void OnBnClickedButtonModify();
    void OnBnClickedButtonDelete();
    void OnBnClickedButtonUp();
    void OnBnClickedButtonDown();
    void OnBnClickedButtonExport();
    void OnBnClickedButtonImport();

    QTreeWidget* List() const { return list_; }
    // The notice shown when the recorder's settings could not be read as the
    // dialog opened (objectName kCamerasNotRead).
    static constexpr const char* kCamerasNotRead = "camerasNotRead";
    bool AreRecorderValuesRead() const { return valuesRead_; }

protected:
    void OnInitDialog(QWidget& window) override;
    void OnDestroyWindow() override;
    void OnShowWindow(bool shown) override;
    bool OnApply() override;

private:
    struct ViewChoice {
        bool exclusive = false;
        QString selectedGroup;
    };
    ViewChoice AskView() const;
    bool CanChange() const;
    bool CheckCapacity();
    QWidget* Owner() const;
    std::vector<int> SelectedRows() const;
    CCameraInfo* RecordOf(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* MakeRow(CCameraInfo* camera, const std::array<QString, camreg::kColumnCount>& texts, int box);
    void SetRowTexts(QTreeWidgetItem* item, const std::array<QString, camreg::kColumnCount>& texts);
    void SetRowBox(QTreeWidgetItem* item, int box);
    void InsertCamera(std::unique_ptr<CCameraInfo> camera, const camreg::RowWords& words, const ViewChoice& view);
    void RegisterCamera(const CameraDialogRecord& record, const ViewChoice& view);
    void ModifyOne(int row, const ViewChoice& view);
    void ModifySeveral(const std::vector<int>& rows);
    void MoveRows(bool up);
    void OnCameraItemChanged(QTreeWidgetItem* item, int column);
    void PageChanged() { SetModified(true); }
    void Message(QStringView key, const QString& english, UINT type, QStringView captionDefault = u"Wardwell");
    void NoteFormerKey(DWORD key);
    void AddNotReadNotice(QWidget& window);

    GroupList groups_;
    RelayList relays_;
    QWidget* viewWindow_ = nullptr;
    CNvrAppView* view_ = nullptr;
    platform::MessageTarget* target_ = nullptr;
    int rights_ = 0;
    CameraList* cameras_ = nullptr;
    IUserAssignmentPage* userAssignment_ = nullptr;
    std::set<DWORD>* deletedIds_ = nullptr;
    QString onvifLogin_;
    QString onvifPassword_;
    int onvifUseLogin_ = 1;
    int maxCameras_ = 0;
    std::function<void(const std::set<DWORD>&)> removeFromGroups_;
    std::function<void(int, DWORD, DWORD)> rekeyWindow_;
    std::unique_ptr<CameraRegistrationDialogs> dialogs_;
    QTreeWidget* list_ = nullptr;
    QLabel* notRead_ = nullptr;
    bool valuesRead_ = true;  // the recorder's settings were read as the dialog opened
    bool filling_ = false;
};
