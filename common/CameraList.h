#pragma once
// Lists of owned records and the deep copies by which the central view and the
// setup pages hand camera lists (and screen-mode lists) to each other: every
// transfer makes new records, so neither side ever holds a pointer into the
// other's list.

#include <QStringList>
#include <memory>
#include <type_traits>
#include <vector>

#include "common/CameraInfo.h"
#include "common/Records.h"

using CameraList = std::vector<std::unique_ptr<CCameraInfo>>;

// A copy of a camera record does not carry its recorder-id text and its
// virtual events. Where copies replace the records they were made from, this
// puts them back: each copy takes them from the first not yet used previous
// record of exactly the same address, port and channel. Copies whose identity
// changed keep them empty.
void RestoreDroppedOnCopy(CameraList& copies, const CameraList& previous);

// What a window changed in its copy of a camera list, taken into the list as
// it is now. `given` holds the copies the window was handed (or took back
// last), `edited` the window's list now, `current` the list as it is now;
// `sameOwner` says whether `current` is the list of the recorder whose list
// the window was handed.
//
// The window's records are matched to the given ones by lineage, and the
// given ones to `current` by camera (address, port and channel). A camera
// the window changed takes only the members it changed; cameras it removed
// go, cameras it added come; cameras `current` gained meanwhile stay. The
// order is `current`'s unless the window added, removed or moved cameras:
// then it is the window's, with the cameras gained meanwhile after it.
//
// Nothing is taken when the window's edits meet a change made meanwhile
// (common/EditMerge.h, member by member): a camera it changed or moved is no
// longer in `current`, a member it changed was changed there too, a camera
// it removed was changed there (its settings; not its connection or
// recording state), a camera it added is there already, or `current` is
// another recorder's list. `conflicts` then names those cameras.
//
// With `editsWin` the caller has decided already that the edits go (the
// recorder's document merged them by the one rule): nothing is refused, the
// window's changed members are taken over what `current` holds, a camera it
// removed goes, and a camera it added that `current` holds already is not
// added twice.
struct CameraListEdits {
    bool edited = false;   // the window changed anything in its list
    bool changed = false;  // `current` was changed
    QStringList conflicts;
    bool Refused() const { return !conflicts.isEmpty(); }
};
CameraListEdits TakeCameraListEdits(const CameraList& given, const CameraList& edited, CameraList& current,
                                    bool sameOwner, bool editsWin = false);


// Deep copies of every record of a list of owned records, in order (null
// entries skipped); a record type constructible from a pointer is copied
// through that constructor.
template <class T>
std::vector<std::unique_ptr<T>> DeepCopies(const std::vector<std::unique_ptr<T>>& from)
{
    std::vector<std::unique_ptr<T>> copies;
    copies.reserve(from.size());
    for (const auto& record : from) {
        if (!record)
            continue;
        if constexpr (std::is_constructible_v<T, const T*>)
            copies.push_back(std::make_unique<T>(record.get()));
        else
            copies.push_back(std::make_unique<T>(*record));
    }
    return copies;
}

template <class T>
class CCameraListHolder {
public:
    using List = std::vector<std::unique_ptr<T>>;

    CCameraListHolder() = default;
    CCameraListHolder(const CCameraListHolder&) = delete;
    CCameraListHolder& operator=(const CCameraListHolder&) = delete;
    virtual ~CCameraListHolder() = default;

    // Deletes every record of the list and empties it.
    static void ClearList(List& list) { list.clear(); }

    // Appends a deep copy of every record of the source in order; with `clear`
    // non-zero this list's records are deleted first. Null entries of the
    // source are skipped.
    void CopyFromList(const List& source, int clear)
    {
        List copies = CopiesOf(source);
        if (!clear) {
            for (auto& record : copies)
                list_.push_back(std::move(record));
            return;
        }
        Restore(copies, list_);
        list_ = std::move(copies);
    }
    // Replaces the destination's records by deep copies of this list's.
    void CopyToList(List& destination) const
    {
        List copies = CopiesOf(list_);
        Restore(copies, destination);
        destination = std::move(copies);
    }
    // The same operations under the names the setup dialog uses.
    void SetCameraList(const List& source, int clear) { CopyFromList(source, clear); }
    void GetCameraList(List& destination) const { CopyToList(destination); }

    List& GetList() { return list_; }
    const List& GetList() const { return list_; }

private:
    static List CopiesOf(const List& from) { return DeepCopies(from); }
    static void Restore([[maybe_unused]] List& copies, [[maybe_unused]] const List& previous)
    {
        if constexpr (std::is_same_v<T, CCameraInfo>)
            RestoreDroppedOnCopy(copies, previous);
    }

    List list_;
};

// Deep copies of every record of the list (null entries skipped), sharing
// the records' lineages.
inline CameraList CopiesOfCameraList(const CameraList& list) { return DeepCopies(list); }
