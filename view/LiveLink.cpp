/*
 * Forwards typed requests to the live control and turns its answers into optional texts or result
 * codes. Each request first checks that a control is held, and ModalScope brackets a scope with
 * two SetModalState calls.
 */
#include "view/LiveLink.h"

#include "platform/controls/RavelLiveCtl.h"

std::optional<QString> LiveLink::Read(LiveDocument document) const
{
    if (!live_)
        return std::nullopt;
    QString text;
    // Any result but S_OK drops the text, other success codes included.
    if (live_.Call(&IRavelLiveCtl::GetConfigXML, static_cast<LONG>(document), &text) != S_OK)
        return std::nullopt;
    return text;
}

HRESULT LiveLink::Write(LiveDocument document, const QString& text) const
{
    if (!live_)
        return S_FALSE;
    return live_.Call(&IRavelLiveCtl::SetConfigXML, static_cast<LONG>(document), text);
}

HRESULT LiveLink::SetModalState(LiveModalState state) const
{
    if (!live_)
        return S_FALSE;
    return live_.Call(&IRavelLiveCtl::SetModalState, static_cast<LONG>(state));
}

std::optional<QString> LiveLink::PtzList(LONG cameraKey, PtzListKind kind) const
{
    if (!live_)
        return std::nullopt;
    QString text;
    if (live_.Call(&IRavelLiveCtl::GetPtzXML, cameraKey, static_cast<LONG>(kind), &text) != S_OK)
        return std::nullopt;
    return text;
}

// The link is kept by reference and must outlive the scope, since the destructor calls it.
LiveLink::ModalScope::ModalScope(const LiveLink& link, LiveModalState opens, LiveModalState closes)
    : link_(link), closes_(closes)
{
    link_.SetModalState(opens);
}

LiveLink::ModalScope::~ModalScope() { link_.SetModalState(closes_); }
