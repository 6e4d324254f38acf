#pragma once
// The stand-in search and playback control (libRavelSearch.so): accepts every
// operation of IRavelSearchCtl.
//
//   10 SetSettings(kind, xml): keeps, for every part bit of kind, that part's
//      element from xml (root nvr_search; the audio set-up of bit 4 is its own
//      root): 1 bookmark, 2 display, 4 audio_setup, 8 general, 32 servers,
//      64 state, 128 playback, 512 search (the language texts; an empty text
//      clears them). The root's attributes are kept too. A part that xml does
//      not hold is left as it was. The cameras are the camera elements of the
//      servers part (attributes name and id). A text that is not XML, or a
//      kind that is not an integer, is refused with E_INVALIDARG.
//   9  GetSettings(kind): a text, root nvr_search with the kept attributes and
//      the kept parts of kind's bits, in bit order.
//   15 GetBackupProgress: -1 (no backup) unless scripted.

#include <map>

#include "platform/controls/RavelSearchCtl.h"
#include "siblings/controls/StandInObject.h"

namespace standin {

class SearchStandIn final : public StandInObject<IRavelSearchCtl> {
public:
    SearchStandIn();

    HRESULT GetSettings(const VARIANT& kind, VARIANT* settings) override;
    HRESULT SetSettings(const VARIANT& kind, const VARIANT& xml) override;
    HRESULT SetProperty(LONG id, const VARIANT& value) override;
    HRESULT SetMonitorRect(LONG left, LONG top, LONG right, LONG bottom, LONG index) override;
    HRESULT GetBackupProgress(VARIANT* progress) override;
    HRESULT ShowBackup() override;

private:
    ~SearchStandIn() override = default;

    std::map<LONG, QString> parts_;  // part bit -> the part's element as XML text
    std::vector<std::pair<QString, QString>> rootAttributes_;
};

}  // namespace standin
