#pragma once
// The view's event sinks on its hosted controls: four for the live controls
// (one per monitor 0..3), one each for the record, search and monitor
// controls. Each routes the DISPIDs of its event interface to the view; a
// sink without a view answers S_FALSE and does nothing, and a DISPID that is
// not one of its events gives DISP_E_MEMBERNOTFOUND.
//
// Sinks count no references: the view owns them and unadvises them before
// they go. Events arrive on the GUI thread (controls raise them there).

#include <QString>
#include <functional>

#include "common/XmlHelpers.h"
#include "platform/controls/ControlEvents.h"

class CNvrAppView;

// What the sinks and the documents ask of other parts of the view. The view
// fills each with its own operation when it is made; a test may replace one.
// One that a test emptied answers E_NOTIMPL and is logged.
struct ControlRequests {
    // A connection request of a control (type, a, b, reserved).
    std::function<HRESULT(LONG type, LONG a, LONG b, LONG reserved)> connectionState;
    // A timeline request: source 0 the live control of monitor 0, 256 a
    // secondary monitor's, 1 the record control.
    std::function<HRESULT(int source, LONG requestId, const QString& context, LONG value)> timelineRequest;
    // The record control's context request.
    std::function<HRESULT(const QString& context)> contextRequest;
    // A settings document a control reported, queued to the recorder under
    // the command for its kind.
    std::function<HRESULT(int source, const QString& text, LONG kind)> forwardCommand;
    // Appends the search control's recorder list (`servers`) to the parent.
    std::function<HRESULT(const XmlNode& parent)> serversList;
};

// Common part: the owner view (null until set).
class CViewDispEventSink : public platform::EventSink {
public:
    using platform::EventSink::EventSink;
    virtual ~CViewDispEventSink() = default;
    void SetView(CNvrAppView* view) { view_ = view; }
    CNvrAppView* View() const { return view_; }

protected:
    CNvrAppView* view_ = nullptr;
};

class CLiveDispEventImpl final : public CViewDispEventSink {
public:
    explicit CLiveDispEventImpl(int monitor);
    int Monitor() const { return monitor_; }
    // A settings document the live control of this monitor reported.
    HRESULT OnControlSettings(const QString& text, LONG kind);

protected:
    HRESULT OnEvent(DISPID id, const platform::EventArgs& args) override;

private:
    int monitor_;
};

class CRecordDispEventImpl final : public CViewDispEventSink {
public:
    CRecordDispEventImpl();
    // A settings document the record control reported.
    HRESULT OnControlSettings(const QString& text, LONG kind);

protected:
    HRESULT OnEvent(DISPID id, const platform::EventArgs& args) override;
};

class CSearchDispEventImpl final : public CViewDispEventSink {
public:
    CSearchDispEventImpl();

protected:
    HRESULT OnEvent(DISPID id, const platform::EventArgs& args) override;
};

class CMonitorDispEventImpl final : public CViewDispEventSink {
public:
    CMonitorDispEventImpl();

protected:
    HRESULT OnEvent(DISPID id, const platform::EventArgs& args) override;
};
