#pragma once
// The camera key: a 32-bit number that names a camera by address, port and
// channel in groups, event handlers, logs, searches and the documents of the
// hosted controls. It is the MD5 digest of the text "address:port/channel"
// (at most 255 characters, in the legacy 8-bit code page) folded to 31 bits.
// Camera records cache it (CCameraInfo::GetUniqueId).

#include <QStringView>

#include "platform/WinTypes.h"

inline constexpr DWORD kInvalidCameraKey = 0xFFFFFFFFu;

// Safe on any thread; callers are serialised on one process-wide lock.
DWORD ComputeCameraKey(QStringView address, QStringView port, QStringView channel);
