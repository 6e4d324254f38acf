#pragma once
// Entries of the stand-ins' event menus that several controls share.

#include <initializer_list>
#include <vector>

#include "siblings/controls/StandInCore.h"

namespace standin {

// Arguments that are these integers.
std::function<std::vector<platform::Variant>()> IntArgs(std::vector<LONG> values);
// One entry raising id with no argument-dependent state; its action is named
// "raise-<id>" or, with a sub-name, "raise-<id>-<sub>".
EventEntry Entry(DISPID id, const QString& sub, const QString& label,
                 std::function<std::vector<platform::Variant>()> args);
// Connection requests (type, 0, 0, 0) of event id for each type: 1 the splash
// may close, 3 disconnect, 40 the first recorder of the list.
std::vector<EventEntry> ConnectionEntries(DISPID id, std::initializer_list<LONG> types);
// Reports of changed settings (text, kind) of event id: kind 1 the cameras of
// the last list connected, kind 0 disconnected.
std::vector<EventEntry> SettingsEntries(const StandInCore& core, DISPID id);
// Notices (code, camera key, preset) of event id for the codes 1, 2, 3, 4 and
// 19, with the first camera of the last list and preset 1.
std::vector<EventEntry> NoticeEntries(const StandInCore& core, DISPID id);

// Joins lists of entries.
std::vector<EventEntry> Join(std::initializer_list<std::vector<EventEntry>> lists);

}  // namespace standin
