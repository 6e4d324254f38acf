#pragma once
// The hosted controls of the main frame: the record, live, search and
// monitor controls, each created from its library in the program folder
// without any registration, attached to its placeholder in the view's dialog
// and reached through its host wrapper (platform::ControlHost).
//
// The frame owns one loader. It creates the controls in the order record,
// live, search, monitor and ends the program when a creator answers 1; the
// view receives copies of the host handles for its calls and event sinks. At
// the frame's destroy DisconnectControls() stops calls from other threads to
// the live and record controls and EndMonitoring() ends the monitor control's
// window (its monitoring ends with it); the loader's destruction (or
// Release()) releases the search, monitor, live and record controls in that
// order.

#include <QPointer>
#include <QString>
#include <map>
#include <optional>

#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/controls/ControlHost.h"

class QWidget;

class CControlLoader {
public:
    // The view modes, which are also the controls' places in the placeholder map.
    enum Mode { kRecordMode = 0, kLiveMode = 1, kSearchMode = 2, kMonitorMode = 3 };

    // One hosted control: its class, interface, library and placeholder.
    struct ControlInfo {
        int mode;
        const char* name;  // in log lines: "record", "live", "search", "monitor"
        CLSID clsid;
        IID iid;
        const char* library;  // "RAVELCTL.dll" -> libRAVELCTL.so beside the program
        int placeholder;      // control id of the placeholder in the view's dialog
    };
    // The table of the four controls by mode; null for another mode.
    static const ControlInfo* Info(int mode);

    // What the creators hand to the controls.
    struct StartValues {
        QString languageXml;          // the whole current language document
        QString clientSettingsPath;   // the client settings file of monitor 0
        int osdMode = 1;              // the view's OSD mode: CreateLiveCtl replaces it by the
                                      // file's osd_mode when the file has one
        LONG dateFormat = 0;          // the client settings' date and time formats
        LONG timeFormat = 1;
        LONG disableLackMsg = 0;      // the "disable lack of display memory message" setting
    };

    // view: the view's dialog; a control's placeholder is its child whose
    // object name is the placeholder's control id ("1000", "1069", "1744",
    // "1070"). moduleFolder: the folder the libraries are taken from (an
    // absolute path; the program folder by default).
    explicit CControlLoader(QWidget* view, QString moduleFolder = platform::ProgramFolder());
    ~CControlLoader();
    CControlLoader(const CControlLoader&) = delete;
    CControlLoader& operator=(const CControlLoader&) = delete;

    // The creators: 0 when the control was created, attached and given its
    // first values; 1 when it failed (the reason is logged). A creator called
    // again replaces its control.
    //   record: language document (slot 14), date format (slot 12 id 6), time
    //           format (slot 12 id 5);
    //   live:   osd_mode of the client settings file into values.osdMode, then
    //           title "Ravel Manager" (slot 33 id 43), OSD mode (slot 11 id 5),
    //           language document (slot 9 kind 4), disableLackMsg (slot 11 id 8);
    //   search: title "Oriel Search" (slot 12 id 8);
    //   monitor: language document (SetLocalization).
    int CreateRecordCtl(const StartValues& values);
    int CreateLiveCtl(StartValues& values);
    int CreateSearchCtl();
    int CreateMonitorCtl(const StartValues& values);

    // The placeholder map: mode -> placeholder control id, recorded by each
    // creator before it creates its control. -1 / null for a mode not recorded.
    const std::map<int, int>& PlaceholderMap() const { return placeholders_; }
    int PlaceholderId(int mode) const;
    QWidget* Placeholder(int mode) const;

    // Handles of the controls (empty when not created); copies share the control.
    const platform::RecordControl& Record() const { return record_; }
    const platform::LiveControl& Live() const { return live_; }
    const platform::SearchControl& Search() const { return search_; }
    const platform::MonitorControl& Monitor() const { return monitor_; }

    // The frame's destroy: calls from other threads to the live and record
    // controls end here.
    void DisconnectControls();
    // The frame's destroy: the monitor control's window goes, and with it the
    // control's monitoring (its connections to the recorders are all told to
    // stop, then joined), while the program's own waits on its recorder have
    // been told to end, so that no join waits for the other's. The control
    // itself stays until it is released. No effect without a monitor window.
    void EndMonitoring();
    // Lets go of the search, monitor, live and record controls in that order
    // (each is torn down when no copy of its handle is left).
    void Release();

    // osd_mode of a client settings file as a decimal text; no value when the
    // file does not load or has no such element.
    static std::optional<int> ReadOsdMode(const QString& clientSettingsPath);

private:
    template <class I>
    int Create(int mode, platform::ControlHost<I>& host);

    QWidget* view_;
    QString moduleFolder_;
    std::map<int, int> placeholders_;
    platform::RecordControl record_;
    platform::LiveControl live_;
    platform::SearchControl search_;
    platform::MonitorControl monitor_;
    QPointer<QWidget> monitorWidget_;  // the monitor control's window in its placeholder
};
