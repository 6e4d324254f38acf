#pragma once
// The stand-in live control (libRavelLive.so): accepts every operation of
// IRavelLiveCtl and answers its gets from what it was given.
//
//   10 GetConfigXML(kind): the document last set with that kind (slot 9);
//      never set: kind 13 its settings document (xmldata with eleven layout
//      elements, mode 0 to 10, and no client section), kinds 1, 2, 6, 9, 11
//      and 15 an empty document of their root (audio_setup, serial_setup,
//      ptz_presets, general_schedule, mpeg_ts_receiver_list, xmldata); any
//      other kind fails (E_FAIL).
//   12 GetProperty(id): the value set with slot 11; id 1 (sequencing) is 0
//      until set; other ids never set: E_INVALIDARG.
//   14 GetPtzXML(camera key, kind): from the presets document (kind 6), whose
//      form is the control's own: root ptz_presets, one camera element per
//      camera (attribute key, the camera key) holding preset elements (index
//      and name, each as attribute or child) and tour elements (name). Kind 0
//      answers a presets document with that camera's preset elements (index
//      as attribute and as child, child name), kind 1 a tour_list with its
//      tour elements (child name). A camera without entries gets an empty
//      list; another kind fails (E_INVALIDARG).
//   16 GetCameraValue(camera key, kind): ptz_speed (kind 0) or ptz_special
//      (kind 2) of that camera in the last camera list (slot 7).
//   18 GetPanel(panel): bit 0 available (always), bit 1 shown; panels 0 and 7
//      are shown by a non-zero value, the others by 3 (1 hides them); shown
//      until set.
//   21 MakeAction(-1, 207, ...): answers the video-memory limit set with
//      slot 33 id 46 (a double; -1.0 until set).
//   26 GetSerialCounters: 0 and 0 unless scripted.
//   36 QueryStreamSettings(camera key, stream): DefaultStreamSettings()
//      unless a test scripted a reply for the key (and stream) or a failure.
// The camera list of slot 7 must be XML (root with server elements); another
// text is refused with E_INVALIDARG and the list stays.

#include <map>

#include "platform/controls/RavelLiveCtl.h"
#include "siblings/controls/StandInObject.h"

namespace standin {

class LiveStandIn final : public StandInObject<IRavelLiveCtl> {
public:
    LiveStandIn();

    // The settings document of kind 13.
    static QString SettingsDocument();
    // The stream-settings reply given for every camera and stream by default.
    static QString DefaultStreamSettings();

    HRESULT SetServersXML(const QString& xml, LONG flag, LONG kind) override;
    HRESULT SetConfigXML(LONG kind, const QString& xml) override;
    HRESULT GetConfigXML(LONG kind, QString* xml) override;
    HRESULT SetProperty(LONG id, const VARIANT& value) override;
    HRESULT GetProperty(LONG id, VARIANT* value) override;
    HRESULT GetPtzXML(LONG cameraKey, LONG kind, QString* xml) override;
    HRESULT GetCameraValue(LONG cameraKey, LONG kind, VARIANT* value) override;
    HRESULT SetPanel(LONG panel, const VARIANT& value) override;
    HRESULT GetPanel(LONG panel, VARIANT* state) override;
    HRESULT SetModalState(LONG state) override;
    HRESULT SetSharedSettingsXML(const QString& xml, LONG kind) override;
    HRESULT MakeAction(LONG cameraKey, LONG action, LONG param, LONG dwell, const QString& text,
                       VARIANT* answer) override;
    HRESULT SetMonitorRect(LONG left, LONG top, LONG right, LONG bottom, LONG index) override;
    HRESULT SetViewMode(LONG mode) override;
    HRESULT GetSerialCounters(double* transmitted, double* received, LONG reserved) override;
    HRESULT SetPair(LONG a, LONG b) override;
    HRESULT TourCommand(const QString& cameraAddress, LONG a, LONG b, LONG c, LONG d, LONG e,
                        const QString& text) override;
    HRESULT SetDisplayProperty(LONG id, const VARIANT& value) override;
    HRESULT SetSettingsXML(const QString& xml, LONG kind, LONG flags) override;
    HRESULT QueryStreamSettings(LONG cameraKey, LONG stream, QString* reply) override;

private:
    ~LiveStandIn() override = default;

    HRESULT PtzDocument(LONG cameraKey, LONG kind, QString* xml) const;

    std::map<LONG, QString> documents_;            // slot 9 by kind
    std::map<LONG, platform::Variant> properties_;  // slot 11 by id
    std::map<LONG, platform::Variant> display_;     // slot 33 by id
    std::map<LONG, LONG> panels_;                   // slot 17 by panel
};

}  // namespace standin
