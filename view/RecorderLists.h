#pragma once
// Small lists of the central view: the recorder's holidays read from its
// holidays document, the recorder list for the search control (`servers`),
// the display monitors in the order the view keeps them, and the two built-in
// handler schedules. Widget-free.

#include <QString>
#include <optional>
#include <set>
#include <vector>

#include "common/CameraList.h"
#include "common/EventHandlerRecord.h"
#include "common/WindowPlacement.h"
#include "common/XmlHelpers.h"
#include "view/ViewState.h"

namespace recorderlists {

// The holidays of a holidays document: every `date` child of every `day`
// element, "year.month.day" with "*" for every year. A date without two dots,
// or with a part that is not a decimal number, is skipped. Nothing when the
// text has no root element.
std::optional<std::vector<HolidayEntry>> ParseHolidays(const QString& text);

struct ServersListInputs {
    const CameraList* recorders = nullptr;  // the registered recorders, in list order
    QString connectedAddress;               // where the network manager is connected
    QString storageFileName;                // the language's "Play storage file"
    QString login;                          // the operator
    QString password;
    const CameraList* cameras = nullptr;
    std::set<DWORD> removedCameraKeys;      // cameras the setup dialog removed
};

// Appends `servers` to parent: one `nvrs` per recorder (ids 100 on, the one
// at the connected address `selected`), the storage-file `nvrs` (id 11), one
// `group` per distinct camera group in order of first use (ids 20 on, parent
// the selected recorder or 100), the cameras group by group, and one
// `camera-delete` per removed key. Every text is set through the DOM, so any
// name survives as it is. E_INVALIDARG without a parent element.
HRESULT BuildServersList(XmlNode& parent, const ServersListInputs& inputs);

// Adds a display monitor's rectangle: the primary one (left and top 0) goes
// first, the others follow in the order given.
void AddMonitorRect(std::vector<EdgeRect>& monitors, const EdgeRect& rect);

// Appends "Full-on" (every hour) and "Full-off" (none) under the given names.
void AppendBuiltInSchedules(HandlerScheduleList& schedules, const QString& fullOnName, const QString& fullOffName);

}  // namespace recorderlists
