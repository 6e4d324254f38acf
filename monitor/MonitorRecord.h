#pragma once
// RavelMonitorRecord: what the monitor knows of one recorder of its list, and
// the reading of the recorder list XML.
//
// The list is any XML document whose "nvr" elements (anywhere) describe one
// recorder each by the child elements name, ip, port, login, password and
// nvr_chid (exact names; a repeated child overwrites the earlier one; other
// children and attributes are not read). A record pairs with the connection
// manager of its address and port (RecorderKey).

#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

#include "platform/Com.h"

// The address and port of a recorder: records and managers pair by both.
struct RecorderKey {
    QString ip;
    int port = 0;
    friend bool operator==(const RecorderKey&, const RecorderKey&) = default;
};

inline size_t qHash(const RecorderKey& key, size_t seed = 0) { return qHashMulti(seed, key.ip, key.port); }

struct RavelMonitorRecord {
    // Connection state before the monitor thread has looked at the recorder.
    static constexpr int kNotLookedAt = 10;
    // Connection state of a recorder whose session went down without a refusal.
    static constexpr int kNotConnected = -1;
    // Longest value of a list element; an nvr with a longer one is skipped.
    static constexpr int kMaxValueLength = 254;

    QString name;
    QString ip;
    QString port;      // as given; its integer value is the manager's port
    QString login;
    QString password;  // never logged
    QString nvrChid;   // the recorder's 64-bit identifier as text

    int connectionState = kNotLookedAt;  // 0 connected, else the last login status
    QString recordStatus = QStringLiteral("-");
    QString startTime = QStringLiteral("-");
    QString total = QStringLiteral("-");
    QString used = QStringLiteral("-");
    QString free = QStringLiteral("-");
    QString recycle = QStringLiteral("-");
    std::int64_t earliest = 0;  // seconds since 1970 UTC, 0 = none
    std::int64_t latest = 0;
    int storageState = 0;
    bool connectionChanged = false;
    bool recordingChanged = false;

    RecorderKey Key() const;
    // The integer value of the port text (0 when it holds no number).
    int PortNumber() const;
    // Back to "-" texts and no recorded times (after a loss of connection).
    void ClearStorage();
};

// Reads the recorder list. S_OK with the records in document order; E_FAIL
// (and *out untouched) when the text is not a well-formed document. An nvr
// element with a value longer than kMaxValueLength characters is skipped.
HRESULT ParseRecorderList(QStringView xml, std::vector<RavelMonitorRecord>* out);

// The recorder identifier of a list as the double-click reports it: leading
// blanks skipped, an optional sign, then decimal digits, or hexadecimal ones
// after "0x", or octal ones after a leading "0"; -1 when nothing converts.
std::int64_t ParseRecorderId(QStringView text);
