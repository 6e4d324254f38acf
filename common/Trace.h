#pragma once
// Trace lines of the video-analytics page. The client keeps no trace file:
// the lines are dropped.

#include <QStringView>

inline void TraceMessage(int /*level*/, QStringView /*text*/) {}
