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

namespace {

// One line per operation that the view does not offer yet, the first time
// it is asked for.
void NotOffered(const char* operation)
{
    static std::mutex lock;
    static std::set<std::string> said;
    std::lock_guard guard(lock);
    if (said.insert(operation).second)
        qCInfo(lcApp) << "The view does not offer" << operation << "yet";
}

}  // namespace

CFrameViewLink::CFrameViewLink(CNvrAppView& view) : view_(view) {}

void CFrameViewLink::PostToGui(std::function<void()> fn)
{
    QPointer<CNvrAppView> view(&view_);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [view, fn = std::move(fn)] {
            if (view && !view->IsDestroyed())
                fn();
        },
        Qt::QueuedConnection);
}

// ---- IFrameView -----------------------------------------------------------------------

ViewState& CFrameViewLink::State() { return view_.State(); }

bool CFrameViewLink::Offers(int) const
{
    // The setup, registration, event-handler, event-log and schedule windows
    // are not there to open yet.
    return false;
}

void CFrameViewLink::MarkCommandSeen() { view_.MarkCommandSeen(); }

int CFrameViewLink::SaveLocalXMLFile(int monitor) { return view_.SaveLocalXMLFile(monitor); }

void CFrameViewLink::SetLiveSettingsXML(int) { NotOffered("SetLiveSettingsXML"); }

void CFrameViewLink::SetSearchSettingsXML(int) { NotOffered("SetSearchSettingsXML"); }

void CFrameViewLink::CallLiveControls(int monitor, int operation, LONG a, LONG b, LONG c, LONG d,
                                      const QString& text, bool includeMonitor0)
{
    NotOffered("CallLiveControls");
    // Until the view reaches the live controls of all monitors, only the
    // primary one is served (no secondary monitor can be open meanwhile).
    const bool primary = monitor == 0 || (monitor == -1 && includeMonitor0) || monitor < -1;
    const platform::LiveControl& live = view_.State().controls.live[0];
    if (!primary || !live)
        return;
    switch (operation) {
    case 0: live.Call(&IRavelLiveCtl::MakeAction, a, b, c, d, text, nullptr); break;
    case 1: live.Call(&IRavelLiveCtl::SetViewMode, a); break;
    case 3: live.Call(&IRavelLiveCtl::SetPair, a, b); break;
    case 4: live.Call(&IRavelLiveCtl::SetSharedSettingsXML, text, a); break;
    case 5: live.Call(&IRavelLiveCtl::SetConfigXML, a, text); break;
    case 6: live.Call(&IRavelLiveCtl::SetProperty, a, platform::Variant(static_cast<std::int32_t>(b))); break;
    default: break;  // 2 shows a secondary monitor's window
    }
}

void CFrameViewLink::CloseSecondaryMonitor(int monitor) { view_.CloseSecondaryMonitor(monitor); }

bool CFrameViewLink::OpenSecondaryMonitor(int, const platform::LiveControl&, const QString&)
{
    NotOffered("OpenSecondaryMonitor");
    return false;
}

void CFrameViewLink::Relayout() { view_.OnSize(view_.width(), view_.height()); }

void CFrameViewLink::ShowRelayStatus() { NotOffered("ShowRelayStatus"); }
void CFrameViewLink::ShowSetupPages(int, int) { NotOffered("ShowSetupPages"); }
void CFrameViewLink::OnSetupCommand() { NotOffered("OnSetupCommand"); }
void CFrameViewLink::ShowSetupPage(int) { NotOffered("ShowSetupPage"); }
void CFrameViewLink::ShowHolidaySetup() { NotOffered("ShowHolidaySetup"); }
void CFrameViewLink::ShowEventHandlerSheet() { NotOffered("ShowEventHandlerSheet"); }
void CFrameViewLink::ShowEventLog() { NotOffered("ShowEventLog"); }
void CFrameViewLink::ShowEventSearch() { NotOffered("ShowEventSearch"); }
void CFrameViewLink::ShowScheduleSetup() { NotOffered("the schedule setup (1892)"); }
void CFrameViewLink::ShowTimeEventSetup() { NotOffered("ShowTimeEventSetup"); }

int CFrameViewLink::ShowNvrRegistration()
{
    NotOffered("ShowNvrRegistration");
    return 0;
}

// ---- creation and close ------------------------------------------------------------------

int CFrameViewLink::LoadNVRXMLFile()
{
    NotOffered("LoadNVRXMLFile");
    return 1;
}

int CFrameViewLink::LoadServerXMLFile()
{
    NotOffered("LoadServerXMLFile");
    return 1;
}

int CFrameViewLink::LoadLocalXMLFile(int monitor) { return view_.LoadLocalXMLFile(monitor, nullptr, nullptr); }

void CFrameViewLink::SetLiveServersXML(int, int, int) { NotOffered("SetLiveServersXML"); }
void CFrameViewLink::SetSearchLocalization() { NotOffered("SetSearchLocalization"); }
void CFrameViewLink::SetMonitorNvrConfigXML() { NotOffered("SetMonitorNvrConfigXML"); }
void CFrameViewLink::StartReconnectRoutine() { NotOffered("StartReconnectRoutine"); }
void CFrameViewLink::OnNvrConnectionState(int, DWORD, DWORD) { NotOffered("OnNvrConnectionState"); }

bool CFrameViewLink::ConfirmExit()
{
    // The exit login with the operator's account preset.
    const ViewState& state = view_.State();
    AccountId account = 0;
    {
        std::lock_guard lock(state.settingsLock);
        account = state.currentAccount;
    }
    QRect rect;
    return RunExitLogin(account, 0, &rect) == platform::IDOK;
}

// ---- worker source ---------------------------------------------------------------------------

bool CFrameViewLink::HasCameras() const
{
    const ViewState& state = view_.State();
    std::lock_guard lock(state.cameraLock);
    return !state.cameras.empty();
}

bool CFrameViewLink::GetRecordInfoXML(QString*, QString*, bool*)
{
    NotOffered("GetRecordInfoXML");
    return false;
}

void CFrameViewLink::SendRecordStateToLiveControls(const QString& document)
{
    PostToGui([this, document] { CallLiveControls(-1, 5, LiveXmlKind::RecordState, 0, 0, 0, document, true); });
}

void CFrameViewLink::PushLiveServers()
{
    PostToGui([this] { SetLiveServersXML(4, -1, 0); });
}

bool CFrameViewLink::GetServerListXML(QString*)
{
    NotOffered("GetServerListXML");
    return false;
}

void CFrameViewLink::SyncRecorderTime(int) { NotOffered("SyncRecorderTime"); }

bool CFrameViewLink::GetStorageStatus(QString*)
{
    NotOffered("GetStorageStatus");
    return false;
}

void CFrameViewLink::RefreshStorageList(const QString&) { NotOffered("RefreshStorageList"); }

int CFrameViewLink::ConnectionState() const { return view_.State().flags.connectionState.load(); }

bool CFrameViewLink::RequestControlData(QString*)
{
    NotOffered("RequestControlData");
    return false;
}

int CFrameViewLink::CameraSyncPeriod() const { return view_.State().SettingsCopy().m_nCameraSyncPeriod; }

bool CFrameViewLink::SyncNvrFromPc() const { return view_.State().SettingsCopy().m_bSyncNvrFromPc != 0; }

void CFrameViewLink::GetVideoSettings() { NotOffered("GetVideoSettings"); }
