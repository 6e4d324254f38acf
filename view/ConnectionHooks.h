#pragma once
// Operations of other parts of the view that connecting to a recorder calls.
// The view fills every hook with its own operation when it is made
// (CNvrAppView::OwnConnectionHooks); a test may put a double in one to look
// inside. The hooks named "any thread" may be called from the reconnect
// routine; every other hook is called on the GUI thread.

#include <QString>
#include <functional>
#include <type_traits>
#include <utility>

#include "common/CameraList.h"

class XmlNode;

struct ConnectionHooks {
    // Any thread: reads a camera's `rec_cfg` element into its record (the
    // record is not in the view's list yet).
    std::function<void(const XmlNode& recCfg, CCameraInfo* camera)> parseRecordSettings;
    // The server list document for the record control (slot 9).
    std::function<QString()> serverListXml;
    // The display records of monitor 0 to the live control and the search control.
    std::function<void()> pushDisplayRecords;
    // The server file's camera entries into a list that is about to be put in
    // place: 0 loaded.
    std::function<int(CameraList& cameras)> loadServerFile;
    // The cameras document to the live controls (kind, monitor, apply flag).
    std::function<void(int kind, int monitor, int flag)> setLiveServers;
    // The privileges document rebuilt and handed to the controls.
    std::function<void()> buildPrivileges;
    // The presets file into the live control: 0 loaded.
    std::function<int()> loadPresets;
    // The search control's settings refreshed.
    std::function<void()> sendSearchSettings;
    // The search control's settings of one kind (32: the recorder list).
    std::function<void(int kind)> setSearchSettings;
    // The recorder's holidays document into the view's holiday list.
    std::function<void(const QString& xml)> fillHolidays;
    // The live settings of a monitor rebuilt and handed to its live control.
    std::function<void(int monitor)> setLiveSettings;
    // The local-event and server-event queues emptied (the system-event queue stays).
    std::function<void()> clearEventQueues;
    // The servers configuration rebuilt and queued for the recorder.
    std::function<bool()> rebuildServersConfig;
    // The time-difference notice, modal: true when it was shown; *hideLater
    // gets its check box ("Hide this message later.").
    std::function<bool(bool* hideLater)> showTimeDifference;
};

// Calls a hook. One that a test emptied is logged and skipped, never skipped
// silently; the result is then the type's default.
void ReportEmptyHook(const char* name);
template <class R, class... P, class... A>
R RunHook(const std::function<R(P...)>& hook, const char* name, A&&... args)
{
    if (!hook) {
        ReportEmptyHook(name);
        if constexpr (!std::is_void_v<R>)
            return R{};
        else
            return;
    }
    return hook(std::forward<A>(args)...);
}
