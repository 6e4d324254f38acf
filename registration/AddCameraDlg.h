#pragma once
// The add/modify camera dialog: one camera's name, group, address (native,
// RTSP or ONVIF), login, protocol, relay server, user information and
// picture type, with a live preview of the camera and the choice of its
// ONVIF profiles.
//
// How the camera page opens it:
//
//   CAddCamera dlg(groups, relays, cameras);       // the page's lists, read only
//   dlg.Record() = ...;                            // for Modify: the camera's values,
//   dlg.SetModifyMode(1);                          //   and its place in the list
//   dlg.SetEditedIndex(row);
//   switch (dlg.DoModal(owner)) {                  // through the prompt service
//   case IDOK: take dlg.Record(); break;           // an empty relay name: no relay
//   case IDCANCEL: break;                          // nothing to take
//   case 0: break;                                 // ONVIF library missing (told already)
//   }
//
// A new dialog's record holds the defaults of a new camera (NewCameraRecord).
// The dialog reads the lists only while it runs; it never changes them.
//
// The camera is never asked on the GUI thread: the ONVIF look-ups run on
// workers (OnvifCall.h); meanwhile the profile fields show "..." and OK
// waits; a late answer after the dialog ended is dropped. Every box goes
// through the prompt service. Controls by id (objectName, AddCameraRules.h).

#include <QDialog>
#include <QString>
#include <memory>

#include "common/CameraList.h"
#include "common/Records.h"
#include "platform/WinTypes.h"
#include "registration/AddCameraRules.h"
#include "registration/OnvifCall.h"

class CCameraPreviewCtrl;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Strand10Library;
struct OnvifProfileFetch;

class CAddCamera : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 202;

    CAddCamera(const GroupList& groups, const RelayList& relays, const CameraList& cameras,
               QWidget* parent = nullptr);
    ~CAddCamera() override;

    // The record the dialog starts from and, after IDOK, the accepted camera.
    CameraDialogRecord& Record() { return record_; }
    const CameraDialogRecord& Record() const { return record_; }
    void SetModifyMode(int modify) { modifyMode_ = modify; }
    int GetModifyMode() const { return modifyMode_; }
    // The position of the modified camera in the camera list (-1: none); it
    // is no duplicate of itself.
    void SetEditedIndex(int index) { editedIndex_ = index; }
    // Where the ONVIF library and the camera live control are taken from
    // (an absolute folder; the program folder unless set).
    void SetLibraryFolder(const QString& folder) { libraryFolder_ = folder; }

    // Runs the dialog modally over the owner (the active window when none):
    // IDOK, IDCANCEL, or 0 when the ONVIF library is missing for an ONVIF
    // camera (the box was shown and the dialog did not open).
    int DoModal(QWidget* owner = nullptr);

    // For the tests and the page's scripted runs.
    CCameraPreviewCtrl& Preview() { return *preview_; }
    CameraDialogFields Fields() const;
    int PrimaryIndex() const { return primaryIndex_; }
    int SecondaryIndex() const { return secondaryIndex_; }
    int AcceptedWithoutProfile() const { return acceptedWithoutProfile_; }
    // True while the ONVIF library is asked (at opening or for the preview).
    bool IsBusy() const { return openingBusy_ || previewBusy_; }

    void accept() override;
    void reject() override;

private:
    void BuildControls();
    bool InitDialog();
    void ApplyTypeLayout(bool onChange);
    void EvaluateOk();
    void OnFieldChanged();
    void OnGetFromCamera();
    void OnTypeChanged();
    void OnRelaySelected(int index);
    void OnPictureTypeChanged(int index);
    void OnSelectProfile(int mode);
    void OnViewCamera();
    void OnPreviewNotify(UINT message, WPARAM wParam);
    void OnOK(int result);
    void StartProfileFetch(std::shared_ptr<Strand10Library> library, int primary, int secondary);
    void OnProfilesFetched(const OnvifProfileFetch& fetch, int primary, int secondary);
    void ConnectPreview(const CameraDialogRecord& camera, const QString& address, bool useRelay);
    void PreviewFailed(long code);
    void PlacePreview();
    void SelectExactOrKeep(QComboBox* combo, const QString& text);
    QString RelayNameField() const;
    QString Lang(const char16_t* key, const QString& english) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    const GroupList& groups_;
    const RelayList& relays_;
    const CameraList& cameras_;
    CameraDialogRecord record_;
    int modifyMode_ = 0;
    int acceptedWithoutProfile_ = 0;
    int primaryIndex_ = -1;
    int secondaryIndex_ = -1;
    int editedIndex_ = -1;
    QString libraryFolder_;

    QString caption_;
    QString viewText_;
    QString stopText_;
    QString missingMessage_;
    QString selectProfileText_;

    bool initializing_ = false;  // fields are being filled: no OK evaluation
    bool openingBusy_ = false;
    bool previewBusy_ = false;
    OnvifCallGate gate_{this};

    CCameraPreviewCtrl* preview_ = nullptr;
    QWidget* previewArea_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QWidget* picture_ = nullptr;

    QCheckBox* getFromCamera_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* group_ = nullptr;
    QComboBox* type_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* login_ = nullptr;
    QLineEdit* password_ = nullptr;
    QComboBox* protocol_ = nullptr;
    QLineEdit* channel_ = nullptr;
    QLineEdit* port_ = nullptr;
    QCheckBox* useAudio_ = nullptr;
    QCheckBox* useBackAudio_ = nullptr;
    QCheckBox* usePtz_ = nullptr;
    QLineEdit* primary_ = nullptr;
    QLineEdit* secondary_ = nullptr;
    QPushButton* selectPrimary_ = nullptr;
    QPushButton* selectSecondary_ = nullptr;
    QComboBox* relayName_ = nullptr;
    QLineEdit* relayAddress_ = nullptr;
    QLineEdit* relayPort_ = nullptr;
    QLineEdit* relayLogin_ = nullptr;
    QLineEdit* relayPassword_ = nullptr;
    QLineEdit* userInfo_[3] = {};
    QLineEdit* manufacturer_ = nullptr;
    QLineEdit* model_ = nullptr;
    QLineEdit* firmware_ = nullptr;
    QComboBox* pictureType_ = nullptr;
    QPushButton* view_ = nullptr;
    QGroupBox* previewBox_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
