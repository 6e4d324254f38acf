#pragma once
// The process-wide service-thread object of the main frame: three values given
// by its creator, the creating process and a thread whose routine ends at once.
// There is at most one; starting another replaces it.

#include <QtGlobal>
#include <optional>

struct ServiceThreadInfo {
    int a = 0;
    int b = 0;
    int c = 0;
    qint64 processId = 0;
};

// Replaces the object (after its thread has ended) by a new one. Main thread only.
void StartGlobalThread(int a, int b, int c);
// The current object's values; nothing before the first start.
std::optional<ServiceThreadInfo> GlobalThreadInfo();
