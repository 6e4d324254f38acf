#pragma once
// CGeneralSettingsDlg: the "General" page of manager setup (dialog 233). It
// edits the client's general options (snapshot quality and folder, language,
// time and date formats, timeline update, exclusive group connection, two
// message switches, the live AVI backup folder, camera time synchronisation)
// and the recorder's holidays. The setup dialog refills the page's copy of
// these values before every run; on apply the page stores its controls into
// the copy and sends the view command 32931, and the view reads the copy
// (GetValues).
//
// The exclusive group connection goes to the view at once when its box is
// clicked (it stays changed when the run is cancelled); "Synchronize now"
// asks the view to send the recorder the time-synchronisation command.
// A changed language is written to the per-machine setting
// Software\Halden\localization "language" and takes effect at the next start.
//
// The holidays go back to the recorder only after the operator changed the
// list, and only when the view handed the page the recorder's holidays as
// read when the dialog opened; without them the holidays group is disabled
// and says that they were not read. An edit the recorder did not take (the
// view answers the apply with a failure) stays pending: the page stays
// changed and its next apply sends the list again.
//
// Control ids (objectNames) as listed in the header's constants; the timeline
// period is one spin box (1526) with its up-down.
//
// GUI thread only.

#include <QPointer>
#include <functional>

#include "platform/Messages.h"
#include "setup/GeneralSettingsRules.h"
#include "view/SetupPages.h"
#include "widgets/HolidayList.h"
#include "widgets/PropertyPage.h"

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QSpinBox;

class CGeneralSettingsDlg : public PropertyPage, public IGeneralSettingsPage {
public:
    static constexpr int IDD = 233;
    // The view's command on apply.
    static constexpr UINT ID_APPLY_GENERAL_SETTINGS = 32931;

    static constexpr int IDC_GROUP_SNAPSHOT = 1567;
    static constexpr int IDC_GROUP_COMPRESSION = 1568;
    static constexpr int IDC_QUALITY = 1206;
    static constexpr int IDC_HIGH_QUALITY = 1571;
    static constexpr int IDC_LOW_QUALITY = 1572;
    static constexpr int IDC_QUALITY_VALUE = 1663;
    static constexpr int IDC_GROUP_EVENT_DRIVEN = 1689;
    static constexpr int IDC_IMAGE_FORMAT = 1690;
    static constexpr int IDC_JPEG = 1207;
    static constexpr int IDC_BITMAP = 1208;
    static constexpr int IDC_SNAPSHOT_FOLDER_LABEL = 1569;
    static constexpr int IDC_SNAPSHOT_FOLDER = 1209;
    static constexpr int IDC_SNAPSHOT_BROWSE = 1210;
    static constexpr int IDC_GROUP_LANGUAGE = 1620;
    static constexpr int IDC_LANGUAGE = 1621;
    static constexpr int IDC_GROUP_HOLIDAYS = 1570;
    static constexpr int IDC_HOLIDAYS = CHolidayList::IDC_LIST;  // 1070
    static constexpr int IDC_CALENDAR = 1448;
    static constexpr int IDC_ANNUAL = 1693;
    static constexpr int IDC_ADD = 1004;
    static constexpr int IDC_DELETE = 1005;
    static constexpr int IDC_GROUP_TIME_FORMAT = 1694;
    static constexpr int IDC_12H = 1691;
    static constexpr int IDC_24H = 1692;
    static constexpr int IDC_GROUP_DATE_FORMAT = 1770;
    static constexpr int IDC_DATE_FORMAT = 1771;
    static constexpr int IDC_GROUP_TIMELINE = 1755;
    static constexpr int IDC_PERIODICALLY = 1696;
    static constexpr int IDC_PERIOD = 1526;
    static constexpr int IDC_MINUTES = 1700;
    static constexpr int IDC_ON_CHANNEL_CHANGE = 1699;
    static constexpr int IDC_GROUP_GROUPS = 1695;
    static constexpr int IDC_EXCLUSIVE = 1769;
    static constexpr int IDC_GROUP_MESSAGES = 1773;
    static constexpr int IDC_LACK_MESSAGE = 1772;
    static constexpr int IDC_TIMEDIFF_MESSAGE = 1778;
    static constexpr int IDC_GROUP_AVI = 1214;
    static constexpr int IDC_AVI_FOLDER_LABEL = 1573;
    static constexpr int IDC_AVI_FOLDER = 1212;
    static constexpr int IDC_AVI_BROWSE = 1213;
    static constexpr int IDC_GROUP_SYNC = 1868;
    static constexpr int IDC_SYNC_ENABLE = 1870;
    static constexpr int IDC_SYNC_PERIOD_LABEL = 1872;
    static constexpr int IDC_SYNC_PERIOD = 1873;
    static constexpr int IDC_SYNC_NOW = 1871;

    CGeneralSettingsDlg();
    ~CGeneralSettingsDlg() override;

    // ---- IGeneralSettingsPage --------------------------------------------------
    PropertyPage& Page() override { return *this; }
    void SetContext(QWidget* viewWindow, CNvrAppView* view, int setupRights) override;
    void SetGeneralSettings(const CClientSettings& settings) override;
    HRESULT SetHolidaysXML(const QString& xml) override;
    GeneralPageValues GetValues() const override;

    // The page's holidays document (rebuilt by each apply).
    const QString& HolidaysXML() const { return holidaysXml_; }
    // Set at the end of the page's initialisation and by the exclusive box.
    bool ExclusiveRefresh() const { return exclusiveRefresh_; }

    // ---- Seams of the program and of tests ---------------------------------------
    // Where the apply command and the exclusive state go (default: the view
    // window's message window).
    void SetViewTarget(platform::MessageTarget* target) { target_ = target; }
    // What "Synchronize now" does (default: the view's SyncCameraClocksNow).
    void SetSyncNow(std::function<void()> sync) { syncNow_ = std::move(sync); }
    // The documents folder against which the AVI backup folder is checked
    // (default: the user's documents folder).
    void SetDocumentsFolder(const QString& folder) { documents_ = folder; }
    CHolidayList& Holidays() { return holidays_; }

protected:
    void OnInitDialog(QWidget& window) override;
    void OnDestroyWindow() override;
    void OnShowWindow(bool shown) override;
    bool OnApply() override;

private:
    void BuildControls(QWidget& window);
    void SetTexts(QWidget& window);
    void LoadControls();
    void FillLanguageList();
    void ConnectControls();
    void WatchRestrictedChars(QLineEdit* edit);
    void ChooseFolder(QLineEdit* edit, const char16_t* titleKey, const QString& defaultTitle);
    void OnAddHoliday();
    void OnDeleteHoliday();
    void OnExclusiveClicked();
    void OnTimelineClicked();
    void OnSyncClicked();
    void ApplyLanguage();
    void CheckAviFolder();
    void SyncNow();
    platform::MessageTarget* ViewTarget() const;

    GeneralPageValues values_ = generalsettings::PageDefaults();
    QString holidaysXml_;
    bool holidaysGiven_ = false;   // the view handed the recorder's holidays, read as the dialog opened
    bool holidaysEdited_ = false;  // the operator changed the list since the last apply
    bool exclusiveRefresh_ = false;
    int enable_ = 0;
    QPointer<QWidget> viewWindow_;
    CNvrAppView* view_ = nullptr;
    QPointer<platform::MessageTarget> target_;
    std::function<void()> syncNow_;
    QString documents_;

    CHolidayList holidays_;
    QPointer<QLineEdit> balloonEdit_;  // the last edit that showed the restricted-characters balloon
    QSlider* quality_ = nullptr;
    QLabel* qualityValue_ = nullptr;
    QRadioButton* jpeg_ = nullptr;
    QRadioButton* bitmap_ = nullptr;
    QLineEdit* snapshotFolder_ = nullptr;
    QComboBox* language_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
    QCheckBox* annual_ = nullptr;
    QRadioButton* h12_ = nullptr;
    QRadioButton* h24_ = nullptr;
    QComboBox* dateFormat_ = nullptr;
    QCheckBox* periodically_ = nullptr;
    QSpinBox* period_ = nullptr;
    QCheckBox* onChannelChange_ = nullptr;
    QCheckBox* exclusive_ = nullptr;
    QCheckBox* lackMessage_ = nullptr;
    QCheckBox* timeDiffMessage_ = nullptr;
    QLineEdit* aviFolder_ = nullptr;
    QCheckBox* syncEnable_ = nullptr;
    QComboBox* syncPeriod_ = nullptr;
};
