#pragma once
// Lists of owned records and the deep copies by which the central view and the
// setup pages hand camera lists (and screen-mode lists) to each other: every
// transfer makes new records, so neither side ever holds a pointer into the
// other's list.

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
    static std::unique_ptr<T> Copy(const T& record)
    {
        if constexpr (std::is_constructible_v<T, const T*>)
            return std::make_unique<T>(&record);
        else
            return std::make_unique<T>(record);
    }
    static List CopiesOf(const List& from)
    {
        List copies;
        copies.reserve(from.size());
        for (const auto& record : from) {
            if (record)
                copies.push_back(Copy(*record));
        }
        return copies;
    }
    static void Restore([[maybe_unused]] List& copies, [[maybe_unused]] const List& previous)
    {
        if constexpr (std::is_same_v<T, CCameraInfo>)
            RestoreDroppedOnCopy(copies, previous);
    }

    List list_;
};
