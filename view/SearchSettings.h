#pragma once
// The search control's settings document (root nvr_search) and the parts the
// client writes into it from its settings record: `general` (time and date
// formats, the lack-of-display-memory message), `display` (deinterlacing,
// aspect ratio, on-screen display) and `playback`. Widget-free.
//
// Each part is written once: building it again into a document that holds it
// replaces it, so a settings file that goes to the control and comes back at
// every connection does not grow.

#include "common/XmlHelpers.h"
#include "platform/Com.h"
#include "platform/controls/RavelSearchCtl.h"
#include "view/ClientSettings.h"

namespace searchsettings {

// The parts the client always sends with the whole document.
inline constexpr LONG kWholeDocument = SearchSettingsKind::Display | SearchSettingsKind::General |
                                       SearchSettingsKind::Recorders | SearchSettingsKind::Playback;  // 170
// What the client asks the control for before it saves the file.
inline constexpr LONG kSavedParts = 329;

// `general` of the node (made when missing) with its three children. 0;
// E_INVALIDARG for a node that cannot hold elements.
HRESULT AddGeneral(const XmlNode& node, const CClientSettings& settings);
// A new `display` for the node (an earlier one is replaced). 0 or E_INVALIDARG.
HRESULT AddDisplay(const XmlNode& node, const CClientSettings& settings);
// The playback values the operator may change, as bits of a mask.
enum PlaybackValue : unsigned {
    kShowPlaybackTime = 1u << 0,
    kDecodeOnlyKeyframes = 1u << 1,
    kBufferingTime = 1u << 2,
    kShowUnregistered = 1u << 3,
};
// The playback values that differ between the two settings.
unsigned PlaybackChanges(const CClientSettings& before, const CClientSettings& after);
// The playback part: the values of the node's `playback` (when it has one)
// are read into the settings (the control's values win), except those of
// `keep`, then the node gets one `playback` with the settings' values
// (font_size is only written).
HRESULT MergePlayback(const XmlNode& node, CClientSettings* settings, unsigned keep = 0);
// The kind of the whole document: 170, plus 64 with a `state` part, plus 1
// with a `bookmark` part.
LONG WholeDocumentKind(const XmlNode& root);
// Removes the node's child elements of that name.
void RemoveChildren(const XmlNode& node, QStringView name);

}  // namespace searchsettings
