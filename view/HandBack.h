#pragma once
// What a window hands back of a keyed list it was given a copy of: only what
// its user changed, taken into the view's list as it is at the apply. Used
// for the lists whose entries are named by a key of their own (groups and
// relays by name, screen modes by id); the camera list has its own
// (TakeCameraListEdits, common/CameraList.h). Widget-free.
//
// `given` is the window's copy as it was handed (or as it last took it back),
// `edited` the window's list now, `current` the view's list now. An entry the
// window added is appended, one it removed goes, one it changed replaces the
// view's entry of that key. Nothing is taken when an edit meets a change
// made meanwhile, by the one merge rule (common/EditMerge.h) with each entry
// as one field: an entry the window changed is gone from `current` or was
// changed there too, an entry it removed was changed there, or an entry it
// added is there already with other values.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "common/EditMerge.h"

struct HandBackResult {
    bool edited = false;  // the window changed its list
    QStringList conflicts;  // the keys of the entries refused, as texts
    bool Refused() const { return !conflicts.isEmpty(); }
};

// List: std::vector<std::unique_ptr<T>>. key(const T&) -> a comparable key;
// same(const T&, const T&) -> the entries hold the same values; copy(const T&)
// -> std::unique_ptr<T>; name(key) -> the key as a text for a message.
template <class T, class Key, class Same, class Copy, class Name>
HandBackResult TakeKeyedListEdits(const std::vector<std::unique_ptr<T>>& given,
                                  const std::vector<std::unique_ptr<T>>& edited,
                                  std::vector<std::unique_ptr<T>>& current, Key key, Same same, Copy copy,
                                  Name name)
{
    auto find = [&key](const std::vector<std::unique_ptr<T>>& list, const auto& k) -> T* {
        for (const auto& entry : list)
            if (entry && key(*entry) == k)
                return entry.get();
        return nullptr;
    };
    HandBackResult result;
    struct Step {
        const T* from = nullptr;  // the window's entry; null: removed
        const T* was = nullptr;   // the given entry; null: added
    };
    std::vector<Step> steps;
    for (const auto& entry : edited) {
        if (!entry)
            continue;
        const T* was = find(given, key(*entry));
        if (!was || !same(*was, *entry))
            steps.push_back({entry.get(), was});
    }
    for (const auto& entry : given) {
        if (entry && !find(edited, key(*entry)))
            steps.push_back({nullptr, entry.get()});
    }
    result.edited = !steps.empty();
    // An entry as the merge rule compares it: present or not, and its values.
    struct Entry {
        const T* entry = nullptr;
        const Same* same = nullptr;
        bool operator==(const Entry& other) const
        {
            return entry == other.entry || (entry && other.entry && (*same)(*entry, *other.entry));
        }
    };
    for (const Step& step : steps) {
        const auto k = step.from ? key(*step.from) : key(*step.was);
        const Entry now{find(current, k), &same};
        if (editmerge::Decide(Entry{step.was, &same}, Entry{step.from, &same}, now) == editmerge::Fate::Conflict)
            result.conflicts.push_back(name(k));
    }
    if (result.Refused())
        return result;
    for (const Step& step : steps) {
        const auto k = step.from ? key(*step.from) : key(*step.was);
        auto at = current.begin();
        while (at != current.end() && !(*at && key(**at) == k))
            ++at;
        if (!step.from) {
            if (at != current.end())
                current.erase(at);
        } else if (at != current.end()) {
            *at = copy(*step.from);
        } else {
            current.push_back(copy(*step.from));
        }
    }
    return result;
}
