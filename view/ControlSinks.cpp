#include "view/ControlSinks.h"

#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelMonitorControl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "platform/controls/RavelSearchCtl.h"
#include "view/NvrAppView.h"

namespace {

// Where a timeline request of a live control comes from.
constexpr int kSourcePrimaryLive = 0;
constexpr int kSourceRecord = 1;
constexpr int kSinkSourceSecondaryLive = 256;

}  // namespace

// ---- Live ------------------------------------------------------------------------

CLiveDispEventImpl::CLiveDispEventImpl(int monitor) : CViewDispEventSink(DIID__IRavelLiveCtlEvents), monitor_(monitor)
{
}

HRESULT CLiveDispEventImpl::OnControlSettings(const QString& text, LONG kind)
{
    if (!view_)
        return S_FALSE;
    return view_->OnLiveControlSettings(monitor_, text, kind);
}

HRESULT CLiveDispEventImpl::OnEvent(DISPID id, const platform::EventArgs& args)
{
    switch (id) {
    case DISPID_LIVE_CONTROL_SETTINGS:
    case DISPID_LIVE_TIMELINE_REQUEST:
    case DISPID_LIVE_CONNECTION_STATE:
    case DISPID_LIVE_ACKNOWLEDGE:
    case DISPID_LIVE_CAMERA_INFO:
    case DISPID_LIVE_NOTICE:
        break;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
    if (!view_)
        return S_FALSE;
    switch (id) {
    case DISPID_LIVE_CONTROL_SETTINGS:
        return OnControlSettings(args.Text(0), args.Int(1));
    case DISPID_LIVE_TIMELINE_REQUEST:
        return view_->ControlTimelineRequest(monitor_ != 0 ? kSinkSourceSecondaryLive : kSourcePrimaryLive, args.Int(0),
                                             args.Text(1), args.Int(2));
    case DISPID_LIVE_CONNECTION_STATE:
        return view_->RouteConnectionRequest(CNvrAppView::ConnectionSource::Live, args.Int(0), args.Int(1),
                                             args.Int(2), args.Int(3));
    case DISPID_LIVE_CAMERA_INFO:
        return view_->ShowCameraStats(args.Int(0));
    case DISPID_LIVE_NOTICE:
        return view_->OnControlNotice(args.Int(0), args.Int(1), args.Int(2));
    default:  // acknowledged
        return S_OK;
    }
}

// ---- Record ----------------------------------------------------------------------

CRecordDispEventImpl::CRecordDispEventImpl() : CViewDispEventSink(DIID__IRavelRecordCtlEvents) {}

HRESULT CRecordDispEventImpl::OnControlSettings(const QString& text, LONG kind)
{
    if (!view_)
        return S_FALSE;
    return view_->OnRecordControlSettings(text, kind);
}

HRESULT CRecordDispEventImpl::OnEvent(DISPID id, const platform::EventArgs& args)
{
    switch (id) {
    case DISPID_RECORD_TIMELINE_REQUEST:
    case DISPID_RECORD_CONTROL_SETTINGS:
    case DISPID_RECORD_CONNECTION_STATE:
    case DISPID_RECORD_CONTEXT_REQUEST:
    case DISPID_RECORD_CAMERA_INFO:
        break;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
    if (!view_)
        return S_FALSE;
    switch (id) {
    case DISPID_RECORD_TIMELINE_REQUEST:
        return view_->ControlTimelineRequest(kSourceRecord, args.Int(0), args.Text(1), args.Int(2));
    case DISPID_RECORD_CONTROL_SETTINGS:
        return OnControlSettings(args.Text(0), args.Int(1));
    case DISPID_RECORD_CONNECTION_STATE:
        return view_->RouteConnectionRequest(CNvrAppView::ConnectionSource::Record, args.Int(0), args.Int(1),
                                             args.Int(2), args.Int(3));
    case DISPID_RECORD_CONTEXT_REQUEST:
        return view_->ControlContextRequest(args.Text(0));
    default:  // camera information
        return view_->ShowCameraStats(args.Int(0));
    }
}

// ---- Search ----------------------------------------------------------------------

CSearchDispEventImpl::CSearchDispEventImpl() : CViewDispEventSink(DIID__IRavelSearchCtlEvents) {}

HRESULT CSearchDispEventImpl::OnEvent(DISPID id, const platform::EventArgs& args)
{
    if (id != DISPID_SEARCH_CONNECTION_STATE && id != DISPID_SEARCH_NOTICE)
        return DISP_E_MEMBERNOTFOUND;
    if (!view_)
        return S_FALSE;
    if (id == DISPID_SEARCH_NOTICE)
        return view_->OnControlNotice(args.Int(0), args.Int(1), args.Int(2));
    // The search control asks only to connect to a recorder of the list.
    return view_->RouteConnectionRequest(CNvrAppView::ConnectionSource::Search, args.Int(0), args.Int(1), args.Int(2),
                                         args.Int(3));
}

// ---- Monitor ---------------------------------------------------------------------

CMonitorDispEventImpl::CMonitorDispEventImpl() : CViewDispEventSink(DIID__ICRavelMonitorControlEvents) {}

HRESULT CMonitorDispEventImpl::OnEvent(DISPID id, const platform::EventArgs& args)
{
    if (id != DISPID_MONITOR_ONREADY)
        return DISP_E_MEMBERNOTFOUND;
    if (!view_)
        return S_FALSE;
    view_->OnMonitorReady(args.Int(0), args.Int(1), args.Int(2));
    return S_OK;
}
