#pragma once
// The documents the view gives its hosted controls, built from the records
// (widget-free; the façade takes the locks and makes the control calls):
//  - the live control's camera list (root xmldata, one server per camera);
//  - the record control's server list (root server_list);
//  - the monitor control's recorder list (root xmldata, one nvr per recorder);
//  - the record-state document: the recorder's 2640 reply with each matched
//    camera's key, mode name and event_record_on, and the values it reports
//    taken into the camera records.
// Every outside text is escaped: a name cannot add elements to a list.

#include <QString>
#include <vector>

#include "common/CameraList.h"
#include "platform/Com.h"

namespace controldocs {

// The client's values written into every server of the live list.
struct LiveServerValues {
    QString portControl;
    QString portRelay;
    QString portHttp;
    QString relayAddress;
    QString login;
    QString password;
};

// Kind bits of the live list.
inline constexpr long kStreamGroupBits = 1 | 4;
inline constexpr long kConnectStateBit = 2;

// selection: one entry per camera (0 leaves it out); a list of another length
// is ignored. The writer's error when the text could not be finished.
HRESULT BuildLiveServers(const CameraList& cameras, long kind, const std::vector<int>* selection,
                         const LiveServerValues& values, QString* out);

// privileges per camera: 1 for the login "admin", else the login's access
// value for that camera (0 without an entry).
HRESULT BuildRecordServerList(const CameraList& cameras, const QString& login, QString* out);

HRESULT BuildMonitorRecorders(const CameraList& recorders, QString* out);

// What a record-state reply changed.
struct RecordInfo {
    QString xml;          // the reply with the changes
    QString missing;      // server_list of the cameras without complete stream settings; empty when none
    bool changed = false; // a camera's reported values changed (or some are missing)
    bool biasChanged = false;
};

// Applies the recorder's reply to the cameras (the caller holds their lock).
// E_FAIL when the reply is not XML or has no first node.
HRESULT ApplyRecordInfo(const QString& reply, CameraList& cameras, RecordInfo* out);

}  // namespace controldocs
