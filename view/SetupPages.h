#pragma once
// The pages of the setup dialog as the dialog, the view and other pages see
// them. The dialog names no page class: the program makes the pages it has
// and hands them to the dialog in a SetupPageSet; a page kind the program
// does not make leaves its slot empty, and a group without any page hides its
// toolbar button.
//
// Every page object lives as long as the dialog (it keeps its data between
// runs); its window is made the first time its group is shown in a run and
// destroyed when the dialog closes (the page protocol of PropertyPage).
//
// What the dialog hands a page before each run is given through the page's
// own interface, one setter per step of the view's sequence, under the names
// the dialog's setters use. Pointers handed in (the dialog's camera list, the
// deleted-camera-id set, another page) stay valid for the dialog's life.
// A page kind may add to its own interface what other windows call on it.
//
// GUI thread only.

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "common/AccountStore.h"
#include "common/CameraList.h"
#include "common/EditMerge.h"
#include "common/Records.h"
#include "platform/WinTypes.h"
#include "view/ApplySeams.h"
#include "widgets/PropertyPage.h"

class CClientSettings;
class CNetworkMngr;
class CNvrAppView;
class PropertyPage;
class QWidget;
struct StorageDiskInfo;

// What every page of the dialog gives.
class ISetupPage {
public:
    virtual ~ISetupPage() = default;
    // The page object the dialog shows and applies.
    virtual PropertyPage& Page() = 0;
};

// Change-mask bits of the pages (the view sends the mask as apply_mask).
inline constexpr int kMaskCameras = 0x1;
inline constexpr int kMaskRecordSetup = 0x2;
inline constexpr int kMaskSerial = 0x4;
inline constexpr int kMaskVideoEncoding = 0x9;  // cameras and encoding
inline constexpr int kMaskStorage = 0x10;
inline constexpr int kMaskAutomaticControl = 0x20;
inline constexpr int kMaskDisplayOptions = 0x40;
inline constexpr int kMaskAudio = 0x80;
inline constexpr int kMaskNetwork = 0x100;
inline constexpr int kMaskGeneral = 0x200;
inline constexpr int kMaskSystem = 0x400;

// ---- Users: camera access and privileges --------------------------------------

// The camera x user access page. The dialog never makes its window; the
// camera registration page keeps a pointer to it.
class IUserAssignmentPage : public ISetupPage {
public:
    virtual void SetContext(QWidget* viewWindow, int setupRights) = 0;
    virtual void SetCameraList(CameraList* cameras) = 0;
    // The camera page, before it applies: pending grid edits into the
    // cameras' access maps.
    virtual void ApplyChanges() = 0;
    // The camera page, for a camera it registered: every account may use it.
    virtual void AllowAllUsers(CCameraInfo& camera) const = 0;
};

// The user x privilege page. The dialog never makes its window; the view
// reads accounts and privileges through it after a run.
class IFunctionalAssignmentPage : public ISetupPage {
public:
    // editFlag: the admin flag and the setup right together.
    virtual void SetContext(QWidget* viewWindow, int editFlag) = 0;
    // The view's questions about accounts, answered from the account file as
    // saved: 1 when the account is known (the out value set), else 0.
    virtual int GetAccountId(const QString& login, AccountId* id) const = 0;
    virtual int GetPtzSchedule(AccountId id, PtzScheduleMap* map) const = 0;
    virtual int GetFunctionalPrivileges(AccountId id, FunctionalPrivilegeMap* map) const = 0;
    virtual int GetLogin(AccountId id, QString* login) const = 0;
    virtual int GetPassword(AccountId id, QString* password) const = 0;
};

// ---- Cameras (dialog 201) -------------------------------------------------------

class ICameraRegistration : public ISetupPage {
public:
    // 3. How the page talks back to the view.
    virtual void SetContext(QWidget* viewWindow, CNvrAppView* view, int setupRights) = 0;
    // 5. Copies of the view's groups and relays.
    virtual void SetGroups(const std::vector<std::unique_ptr<CGroupInfo>>& groups) = 0;
    virtual void SetRelays(const std::vector<std::unique_ptr<CRelayInfo>>& relays) = 0;
    // 5. The dialog's camera list, the user-assignment page (may be null),
    //    the dialog's deleted-camera-id set, and the default camera login,
    //    password and the number that follows them in the client settings.
    virtual void SetRegistrationContext(CameraList* cameras, IUserAssignmentPage* userAssignment,
                                        std::set<DWORD>* deletedCameraIds, const QString& defaultLogin,
                                        const QString& defaultPassword, int defaultNumber) = 0;
    // What the view takes over when the page applied (WM_COMMAND 32902):
    // copies of the page's groups and relays (the destination's records are
    // replaced), and the default camera login, password and use flag.
    virtual void GetGroups(std::vector<std::unique_ptr<CGroupInfo>>* groups) const = 0;
    virtual void GetRelays(std::vector<std::unique_ptr<CRelayInfo>>* relays) const = 0;
    virtual void GetOnvifDefaults(QString* login, QString* password, int* useDefault) const = 0;
    // After cameras were removed: the audio page drops from its camera
    // groups every key not in `remaining`. Empty: nothing to tell.
    virtual void SetRemoveCamerasFromGroups(std::function<void(const std::set<DWORD>& remaining)> remove) = 0;
    // After a camera was imported: the camera-information windows register
    // the window of that key anew (kind 2, new key, old key). Empty: none.
    virtual void SetRekeyWindow(std::function<void(int kind, DWORD newKey, DWORD oldKey)> rekey) = 0;
    // Whether the recorder's settings were read as the dialog opened; false:
    // the page says that the cameras it lists were read before and may have
    // changed.
    virtual void SetRecorderValuesRead(bool read) { (void)read; }
};

// ---- Record group: storage (dialog 107) and record setup (dialog 206) ------------

class IRecorgSetup : public ISetupPage {
public:
    // 3.
    virtual void SetContext(QWidget* viewWindow, CNvrAppView* view, CNetworkMngr* manager, int setupRights) = 0;
    // 10. The two record values the view keeps for the page, and the dialog's
    //     camera list.
    virtual void SetRecordContext(int recordValue1, int recordValue2, CameraList* cameras) = 0;
    // After an apply: the two record values as the page's check boxes left
    // them (get the settings when the page opens; send modified settings only).
    virtual int GetRecordValue1() const { return 0; }
    virtual int GetRecordValue2() const { return 1; }
};

class IStorageSetup : public ISetupPage {
public:
    // 3. The second value is always 1.
    virtual void SetContext(QWidget* viewWindow, int enable, CNetworkMngr* manager) = 0;
    // 10. Under the view's storage lock: a copy of the view's disk records.
    virtual void SetDisks(const std::vector<StorageDiskInfo>& disks) = 0;
    // 10. The delete-old-files flag and the day count (the days only when > 0).
    virtual void SetDeleteOldFiles(int flag, int days) = 0;
    // A tab click on the storage tab: with 1, the drive records are copied
    // into the drive list and repainted.
    virtual void RefreshDrives(int request) = 0;
    // 10. The dialog's camera list: the Advanced dialog starts from its
    //     bitrates, the folders dialog edits its cameras' upload folders.
    virtual void SetCameraList(CameraList* cameras) = 0;
    // What the view's storage apply takes: the delete-old choice as the page
    // shows it (days below 1 read 1), a copy of the disk records (their
    // count), and whether the recorder is to make its files anew.
    virtual void GetDeleteOldFiles(int* flag, int* days) const = 0;
    virtual int GetDrives(std::vector<StorageDiskInfo>* drives) const = 0;
    virtual int GetForceCreate() const = 0;
    // What the operator's edits are taken against: the disks and the
    // delete-old choice as the page showed them before he changed them (the
    // recorder's as last handed). False when the page cannot tell: the view's
    // own values count as shown.
    virtual bool GetShownStorage(std::vector<StorageDiskInfo>* disks, int* flag, int* days) const
    {
        (void)disks, (void)flag, (void)days;
        return false;
    }
    // 10. The recorder's storage values the disks and the delete-old choice
    // came from, through the storage document's reader
    // (writedocs::StorageStatusFields): what the operator's edits go onto.
    // Kept like the disks while the page holds edits; once the page shows the
    // delete-old choice, only the disks' values follow a read.
    virtual void SetShownStatus(const editmerge::Fields& recorders) { (void)recorders; }
    // The recorder took the page's apply, which made these values: its next
    // edits go onto them.
    virtual void TakeApplied(const editmerge::Fields& made) { (void)made; }
    // What the page's edits go onto; none: the page cannot tell.
    virtual std::optional<editmerge::Fields> ShownStatus() const { return std::nullopt; }
};

// ---- Display group: video encoding (208), automatic control (209) ----------------

class IVideoEncodingPage : public ISetupPage {
public:
    // 3. Also clears the page's two own modified flags.
    virtual void SetContext(QWidget* viewWindow, CNvrAppView* view, int setupRights) = 0;
    // 9. The view's get-on-open and modified-only options, the dialog's
    //    camera list.
    virtual void SetEtcContext(int autoGet, int onlyModified, CameraList* cameras) = 0;
    // What the view reads while it handles the page's apply command: the two
    // options as the page holds them, and one flag per camera of the list in
    // list order (1: the page changed that camera since the last apply).
    virtual int GetAutoGet() const = 0;
    virtual int GetOnlyModified() const = 0;
    virtual std::vector<int> GetCameraChangedFlags() const = 0;
};

class IAutomaticControlPage : public ISetupPage {
public:
    // 3. Also clears the page's own modified flag.
    virtual void SetContext(QWidget* viewWindow, int setupRights) = 0;
    // 9. The page's screen-mode list is emptied and refilled with copies.
    virtual void SetModes(const ModeList& modes) = 0;
    // The page's screen-mode list, which the view copies while it handles
    // the page's apply command.
    virtual const CCameraListHolder<CModeInfo>& GetModes() const = 0;
};

// ---- Display group: display options (dialog 210) ----------------------------------

// The "Etc" tab: overlay, unassigned-window image, decoding, display buffer
// and sequencing, edited in the page's own copy of the client settings.
class IDisplayOptionsPage : public ISetupPage {
public:
    // 3. Also clears the page's own modified flag.
    virtual void SetContext(QWidget* viewWindow, int setupRights) = 0;
    // 9. The page's own copy of the view's client settings.
    virtual void SetClientSettings(const CClientSettings& settings) = 0;
    // The copy as the last apply left it; the view takes it over whole while
    // it handles the page's apply command (32905).
    virtual const CClientSettings& GetClientSettings() const = 0;
};

// ---- Search and playback (dialog 252) ----------------------------------------------

// The "Playback" page: four options of the search and playback view.
class ISearchPlaybackPage : public ISetupPage {
public:
    // 3. The view window, the view (whose client settings give the four
    //    values; none: the page keeps its own), and the enable value.
    virtual void SetContext(QWidget* viewWindow, CNvrAppView* view, int enable) = 0;
    // What the view reads while it handles the page's apply command (32947).
    virtual int GetShowPlaybackTime() const = 0;
    virtual int GetDecodeOnlyKeyframes() const = 0;
    virtual int GetBufferingTime() const = 0;
    virtual int GetShowUnregistered() const = 0;
};

// ---- General settings (dialog 233) -----------------------------------------------

// The client's general options and the recorder's holidays.
class IGeneralSettingsPage : public ISetupPage {
public:
    // 3. How the page talks back to the view.
    virtual void SetContext(QWidget* viewWindow, CNvrAppView* view, int setupRights) = 0;
    // 11. The general fields of the client settings, copied into the page.
    virtual void SetGeneralSettings(const CClientSettings& settings) = 0;
    // 13. The recorder's holidays document as read when the dialog opened;
    //     an empty text when they were not read (S_OK).
    virtual HRESULT SetHolidaysXML(const QString& xml) = 0;
    // What the view reads while it handles the page's command 32931.
    virtual GeneralPageValues GetValues() const = 0;
};

// ---- Network group: network and e-mail (dialog 225) -------------------------------

class CClientSettings;
class XmlNode;

class INetworkSetup : public ISetupPage {
public:
    // 3. How the page talks back to the view (the view is used for the test mail).
    virtual void SetContext(QWidget* viewWindow, CNvrAppView* view, int setupRights) = 0;
    // 7. The dialog's camera list (the streaming dialog edits its cameras'
    //    MPEG-TS choices) and the page's own copy of the client settings.
    virtual void SetNetworkSettings(CameraList* cameras, const CClientSettings& settings) = 0;
    //    Whether the copy's recorder network values were read from the
    //    recorder (false: the page shows none and sends none it was not given).
    virtual void SetRecorderValuesRead(bool read) { (void)read; }
    // 8. The recorder's MPEG-TS destinations (kelm 2668); a text that does not
    //    parse leaves the list unread (the failure is returned): the page then
    //    gives none and cannot be configured.
    virtual HRESULT SetMPEGTSReceiversXML(const QString& xml) = 0;
    // The dialog's network routine before it shows the page: 1 for the remote
    // setup (the recorder's network, ports and streaming), 0 for the manager
    // setup (the e-mail group only).
    virtual void SetRemoteMode(int remote) = 0;
    // Shows the settings copy in the controls again (a click on its tab).
    virtual void RefreshPage() = 0;
    // What the view reads while it handles the page's apply (WM_COMMAND
    // 32930): the settings copy, whether the page is in the remote setup,
    // the MPEG-TS destination list (`mpeg_ts_receiver_list`; a failure while
    // it was not read) and the recorder network document of the copy.
    virtual const CClientSettings& GetSettings() const = 0;
    virtual int GetRemoteMode() const = 0;
    virtual HRESULT GetMPEGTSReceiversXML(XmlNode* out) const = 0;
    virtual QString BuildNetworkXML() const = 0;
    // The operator changed the MPEG-TS destinations (or the cameras' streams
    // to them) and has not applied them: only then does the page's apply
    // call for a servers configuration.
    virtual bool AreDestinationsEdited() const { return false; }
};

// ---- System group: the recorder's version, clock, firmware (dialog 250) ----------

class QDateTime;

class ISystemSetup : public ISetupPage {
public:
    // 3. The view window (receives the page's apply command), the manager,
    //    and the setup right (0: the page shows the recorder, changes nothing).
    virtual void SetContext(QWidget* viewWindow, CNetworkMngr* manager, int setupRights) = 0;
    // 12. The recorder's start time and the page's own copy of the settings.
    virtual void SetSystemContext(const QDateTime& recorderStart, const CClientSettings& settings) = 0;
    // The process's recorder channel count, which every version text the
    // page reads sets and against which model-tagged firmware is checked.
    virtual void SetChannelCount(std::atomic<int>* count) = 0;
    // The tab was selected or clicked: the recorder is read again (not while busy).
    virtual void Refresh() = 0;
    // The dialog moved: when idle, the status labels hidden and the bars reset.
    virtual void ResetStatus() = 0;
    // A worker of the page runs.
    virtual bool IsBusy() const = 0;
    // The page's copy of the settings, which the view takes at the apply command.
    virtual const CClientSettings& GetSettings() const = 0;
};

// ---- Serial ports (dialog 480) -----------------------------------------------------

// The PC's serial port for relaying camera serial data, and each camera's
// serial-port kind (its rs_port, written into the dialog's camera records).
class ISerialSetup : public ISetupPage {
public:
    // 3.
    virtual void SetContext(QWidget* viewWindow, int setupRights) = 0;
    // 6. The live control's serial_setup document (a copy is kept; a null
    //    text clears it) and the dialog's camera list.
    virtual void SetConfigXML(const QString& text) = 0;
    virtual void SetCameraList(CameraList* cameras) = 0;
    // What the view reads while it handles the page's apply command (32932):
    // a copy of the document the apply built (null when there is none; S_OK,
    // E_INVALIDARG for a null out pointer) and the two relay modes.
    virtual HRESULT GetSerialConfigXML(QString* text) const = 0;
    virtual int GetSendMode() const = 0;
    virtual int GetReceiveMode() const = 0;
};

// ---- Audio (dialog 106) ------------------------------------------------------------

// The client's audio: the play mode, wave files to play to cameras, the
// audio/video synchronisation, camera groups and scheduled file-play sessions.
// Its values travel as the live control's audio_setup document.
class IAudioSetup : public ISetupPage {
public:
    // 3.
    virtual void SetContext(QWidget* viewWindow, int setupRights) = 0;
    // 4. The dialog's camera list; with a live control its audio_setup
    //    document (a text that does not parse leaves the page's values) and
    //    the general schedules of the file-play sessions (names and choices).
    virtual void SetCameraList(CameraList* cameras) = 0;
    virtual HRESULT InitAudio(const QString& text) = 0;
    virtual HRESULT LoadSchedulesXML(const QString& text) = 0;
    // The camera page after it removed cameras: every key not in `remaining`
    // leaves every group (S_OK when one did, else S_FALSE).
    virtual HRESULT RemoveCamerasFromGroups(const std::set<DWORD>& remaining) = 0;
    // What the view sends on the page's apply command (32934): the
    // audio_setup document of the page's values.
    virtual HRESULT BuildAudioConfigXML(QString* text) const = 0;
};

// The pages the program makes, handed to the dialog, which owns them from
// then on. Pages of kinds with no interface here are held as plain pages.
struct SetupPageSet {
    std::unique_ptr<ICameraRegistration> cameras;
    std::unique_ptr<IVideoEncodingPage> videoEncoding;
    std::unique_ptr<IRecorgSetup> recordSetup;
    std::unique_ptr<IStorageSetup> storage;
    std::unique_ptr<IAutomaticControlPage> automaticControl;
    // The "User accounts" page: made with the others (it makes the account
    // file when there is none); no page button of the dialog shows it.
    std::unique_ptr<PropertyPage> userManager;
    std::unique_ptr<IUserAssignmentPage> userAssignment;
    std::unique_ptr<IFunctionalAssignmentPage> functionalAssignment;
    // The client's display options and search and playback pages.
    std::unique_ptr<IDisplayOptionsPage> displayOptions;
    std::unique_ptr<ISearchPlaybackPage> searchPlayback;
    std::unique_ptr<IGeneralSettingsPage> general;
    std::unique_ptr<INetworkSetup> network;
    std::unique_ptr<ISystemSetup> system;
    // The serial ports page.
    std::unique_ptr<ISerialSetup> serial;
    // The audio page.
    std::unique_ptr<IAudioSetup> audio;
};
