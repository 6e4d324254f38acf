#pragma once
// The ONVIF profile selection dialog: lists the media profiles of one camera
// so that the user picks the primary or the secondary profile for the camera
// dialog, and returns the chosen row, the device information and whether the
// profile carries audio. When the camera cannot be reached it offers to go on
// without a profile.
//
// The camera is asked on a worker thread (OnvifCall.h): meanwhile the dialog
// shows the wait cursor and Select is disabled; Close ends it at once with
// IDCANCEL and the late answer is dropped. Every box goes through the prompt
// service.
//
// Controls by id (objectName): list 1813 (token, video, resolution, audio,
// sample rate), Select 1 (IDOK), Close 2 (IDCANCEL).

#include <QDialog>
#include <QString>
#include <memory>

#include "registration/OnvifCall.h"
#include "registration/OnvifProfiles.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class COnvifGetProfileDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 487;
    enum ControlId : int {
        IDC_PROFILE_LIST = 1813,
    };

    // The camera's device service address (DeviceServiceAddress) and login.
    COnvifGetProfileDlg(const QString& address, const QString& login, const QString& password,
                        QWidget* parent = nullptr);
    ~COnvifGetProfileDlg() override;

    // kProfileModePrimary or kProfileModeSecondary, and the caller's current
    // choices (-1 none).
    void SetMode(int mode) { mode_ = mode; }
    void SetPrimaryIndex(int index) { primaryIndex_ = index; }
    void SetSecondaryIndex(int index) { secondaryIndex_ = index; }
    // Where the ONVIF library is loaded from (the program folder by default).
    void SetLibraryFolder(const QString& folder) { libraryFolder_ = folder; }

    // Runs the dialog modally over the owner (the active window when none).
    // IDOK: a profile was chosen, or the camera could not be asked (selected
    // index -1; the continue flag tells whether the user goes on). IDCANCEL:
    // closed. 0: the ONVIF library is missing.
    int DoModal(QWidget* owner = nullptr);

    int GetSelectedIndex() const { return selectedIndex_; }
    const QString& GetSelectedToken() const { return selectedToken_; }
    const QString& GetManufacturer() const { return info_.manufacturer; }
    const QString& GetModel() const { return info_.model; }
    const QString& GetFirmware() const { return info_.firmware; }
    int GetContinue() const { return continue_; }
    int GetAudio() const { return audio_; }

    // True while the camera is being asked.
    bool IsBusy() const { return busy_; }

    void reject() override;

private:
    void InitDialog();
    void StartFetch();
    void OnFetched(const OnvifProfileFetch& fetch);
    void OnSelect();
    void OnClose(int result);
    int Box(const QString& key, const QString& english, unsigned type);

    QString address_;
    QString login_;
    QString password_;
    QString libraryFolder_;
    QString selectedToken_;
    int selectedIndex_ = -1;
    OnvifDeviceInfo info_;
    int continue_ = 0;
    int audio_ = 0;
    int primaryIndex_ = -1;
    int secondaryIndex_ = -1;
    int mode_ = kProfileModePrimary;
    bool busy_ = false;

    std::shared_ptr<Strand10Library> library_;
    OnvifCallGate gate_{this};
    QTreeWidget* list_ = nullptr;
    QPushButton* selectButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};
