/*
 * Passes the frame's commands, creation steps and worker requests on to one CNvrAppView, keeping
 * no state besides the reference to it. Most calls run straight through on the caller's thread.
 * The worker's two pushes to the live controls are queued through PostToGui instead, because they
 * must run on the GUI thread. Where the view answers with a result code, only S_OK becomes true,
 * so any other code counts as failure.
 */
#include "app/FrameViewLink.h"

#include <QCoreApplication>
#include <QPointer>
#include <mutex>
#include <set>
#include <string>

#include "app/ViewHostParts.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "platform/controls/RavelLiveCtl.h"
#include "view/NvrAppView.h"

CFrameViewLink::CFrameViewLink(CNvrAppView& view) : view_(view) {}

void CFrameViewLink::PostToGui(std::function<void()> fn)
{
    // The guarded pointer becomes null when the view is deleted, so a call still waiting in the
    // queue is then dropped instead of reaching a dead view.
    QPointer<CNvrAppView> view(&view_);
    // The application object lives on the GUI thread, so a queued call with it as context runs
    // there from the event loop. The caller returns at once and gets no result.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [view, fn = std::move(fn)] {
            // Tested when the call is delivered, not when it is posted, since the view may go in
            // between. A view that still exists but reports itself destroyed is skipped as well.
            if (view && !view->IsDestroyed())
                fn();
        },
        Qt::QueuedConnection);
}

// ---- IFrameView -----------------------------------------------------------------------

ViewState& CFrameViewLink::State() { return view_.State(); }

bool CFrameViewLink::Offers(int command) const
{
    // Each command's window opens when the program gave the view one.
    switch (command) {
    case cmd::kNvrRemoteSetup:
    case cmd::kManagerSetup:
    case cmd::kTbSetup:
    case cmd::kSetupPage2:
    case cmd::kSetupPage9:
        // These five commands depend on the same setup dialog, so they become available or
        // unavailable together.
        return view_.SetupDialog() != nullptr;
    case cmd::kNvrRegistration:
        return view_.NvrRegistration() != nullptr;
    // The schedule and time event dialogs, when the program made them.
    case cmd::kScheduleSetup:
        // Only tests whether a factory is set; no dialog is made by asking.
        return static_cast<bool>(view_.DialogFactories().generalSchedule);
    case cmd::kTimeEventSetup:
        return static_cast<bool>(view_.DialogFactories().timeEvents);
    case cmd::kEventHandler:
        return view_.OffersEventHandlerSheet();
    case cmd::kEventLog:
    case cmd::kEventSearch:
    case cmd::kTbLog:
        return view_.EventsWindow() != nullptr;
    default:
        // A command without a case above counts as not offered, so a new command that depends on a
        // window needs its own case here.
        return false;
    }
}

void CFrameViewLink::MarkCommandSeen() { view_.MarkCommandSeen(); }

int CFrameViewLink::SaveLocalXMLFile(int monitor) { return view_.SaveLocalXMLFile(monitor); }

void CFrameViewLink::SetLiveSettingsXML(int monitor) { view_.SetLiveSettingsXML(monitor); }

void CFrameViewLink::SetSearchSettingsXML(int kind) { view_.SetSearchSettingsXML(kind); }

void CFrameViewLink::CallLiveControls(int monitor, int operation, LONG a, LONG b, LONG c, LONG d,
                                      const QString& text, bool includeMonitor0)
{
    view_.CallLiveControls(monitor, operation, a, b, c, d, text, includeMonitor0 ? 1 : 0);
}

void CFrameViewLink::CloseSecondaryMonitor(int monitor) { view_.CloseSecondaryMonitor(monitor); }

bool CFrameViewLink::OpenSecondaryMonitor(int monitor, const platform::LiveControl& live, const QString& caption)
{
    return view_.OpenSecondaryMonitor(monitor, live, caption) == S_OK;
}

// Feeds the view its own current size, so the layout runs again without a real resize.
void CFrameViewLink::Relayout() { view_.OnSize(view_.width(), view_.height()); }

void CFrameViewLink::ShowRelayStatus() { view_.ShowRelayStatus(); }
void CFrameViewLink::ShowSetupPages(int mask, int key) { view_.ShowSetupPages(mask, key); }
void CFrameViewLink::OnSetupCommand() { view_.OnSetupCommand(); }

void CFrameViewLink::ShowSetupPage(int page)
{
    switch (page) {
    case 0: view_.ShowSetupPage0(); break;
    case 1: view_.ShowSetupPage1(); break;
    case 2: view_.ShowSetupPage2(); break;
    case 3: view_.ShowSetupPage3(); break;
    case 4: view_.ShowSetupPage4(); break;
    case 5: view_.ShowSetupPage5(); break;
    case 6: view_.ShowSetupPage6(); break;
    case 7: view_.ShowSetupPage7(); break;
    case 8: view_.ShowSetupPage8(); break;
    case 9: view_.ShowSetupPage9(); break;
    // A page number outside 0..9 opens nothing.
    default: break;
    }
}

void CFrameViewLink::ShowHolidaySetup() { view_.ShowHolidaySetup(); }
void CFrameViewLink::ShowEventHandlerSheet()
{
    view_.ShowEventHandlerSheet();
    // The layout is redone once the sheet call has returned.
    Relayout();
}
void CFrameViewLink::ShowEventLog() { view_.ShowEventLog(); }
void CFrameViewLink::ShowEventSearch() { view_.ShowEventSearch(); }
void CFrameViewLink::ShowScheduleSetup() { view_.ShowGeneralSchedule(0, 0); }
void CFrameViewLink::ShowTimeEventSetup() { view_.ShowTimeEventSetup(); }

int CFrameViewLink::ShowNvrRegistration() { return view_.ShowNvrRegistration(); }

// ---- creation and close ------------------------------------------------------------------

int CFrameViewLink::LoadNVRXMLFile() { return view_.LoadNVRXMLFile(); }

int CFrameViewLink::LoadServerXMLFile() { return view_.LoadServerXMLFile(); }

int CFrameViewLink::LoadLocalXMLFile(int monitor) { return view_.LoadLocalXMLFile(monitor, nullptr, nullptr); }

void CFrameViewLink::SetLiveServersXML(int kind, int monitor, int flag) { view_.SetLiveServersXML(kind, monitor, flag); }
void CFrameViewLink::SetSearchLocalization() { view_.SetSearchLocalization(); }
void CFrameViewLink::SetMonitorNvrConfigXML() { view_.SetMonitorNvrConfigXML(); }
void CFrameViewLink::StartReconnectRoutine() { view_.StartReconnectRoutine(); }

void CFrameViewLink::OnNvrConnectionState(int code, DWORD high, DWORD low)
{
    // The casts keep the bits of each UID half: a half of 0xFFFFFFFF travels as -1. The source
    // value marks the request as the frame's.
    view_.RouteConnectionRequest(CNvrAppView::ConnectionSource::Frame, code, static_cast<LONG>(high),
                                 static_cast<LONG>(low));
}

bool CFrameViewLink::ConfirmExit() { return view_.ConfirmExit(); }

// ---- worker source ---------------------------------------------------------------------------

bool CFrameViewLink::HasCameras() const
{
    const ViewState& state = view_.State();
    // The worker asks from its own thread, so even the test for an empty list takes the camera
    // lock.
    std::lock_guard lock(state.cameraLock);
    return !state.cameras.empty();
}

bool CFrameViewLink::GetRecordInfoXML(QString* document, QString* missing, bool* changed)
{
    // The view reports the change as an int, which is turned into a bool here. A caller may pass
    // null for changed; otherwise it is written even when the request fails.
    int valuesChanged = 0;
    const bool ok = view_.GetRecordInfoXML(document, missing, &valuesChanged) == S_OK;
    if (changed)
        *changed = valuesChanged != 0;
    return ok;
}

void CFrameViewLink::SendRecordStateToLiveControls(const QString& document)
{
    // The document is captured by value because the worker's own string may be gone before the GUI
    // thread gets to the call. Monitor -1 addresses all monitors, with monitor 0 included.
    PostToGui([this, document] { CallLiveControls(-1, 5, LiveXmlKind::RecordState, 0, 0, 0, document, true); });
}

void CFrameViewLink::PushLiveServers()
{
    PostToGui([this] { SetLiveServersXML(4, -1, 0); });
}

bool CFrameViewLink::GetServerListXML(QString* document) { return view_.GetServerListXML(document) == S_OK; }

void CFrameViewLink::SyncRecorderTime(int flag) { view_.SyncRecorderTime(flag); }

bool CFrameViewLink::GetStorageStatus(QString* status) { return view_.GetStorageStatus(status) == S_OK; }

void CFrameViewLink::RefreshStorageList(const QString& text) { view_.RefreshStorageList(&text); }

int CFrameViewLink::ConnectionState() const { return view_.State().flags.connectionState.load(); }

bool CFrameViewLink::RequestControlData(QString* document) { return view_.RequestControlData(document) == S_OK; }

// Takes a fresh copy of the settings at each call, so a changed period counts from the worker's
// next cycle.
int CFrameViewLink::CameraSyncPeriod() const { return view_.State().SettingsCopy().m_nCameraSyncPeriod; }

bool CFrameViewLink::SyncNvrFromPc() const { return view_.State().SettingsCopy().m_bSyncNvrFromPc != 0; }

// Runs on the calling thread and is not posted, so the worker calls it from its separate
// video-settings thread.
void CFrameViewLink::GetVideoSettings() { view_.GetVideoSettings(); }
