#pragma once
// General schedules: named weekly patterns of times, kept by numeric id. The
// recorder keeps one set (fetched with kelm 2667, sent with 2666) that its time
// events name by id; the live-video control keeps a second set for the
// scheduled file-play sessions. Both travel as one document:
//
//   <general_schedule>
//     <schedule id="7">
//       <name>Night</name>
//       <weekly_mask>190l</weekly_mask>          (decimal, then the letter l)
//       <daily enabled="1">15</daily>            (hourly flag; minute after the hour)
//       <specific_time id="0" enabled="1">946710000</specific_time>
//       ... twelve specific_time elements, slots 0 to 11
//     </schedule>
//     ... one schedule per id, in display order
//   </general_schedule>
//
// Widget-free; not thread-safe (one owner at a time).

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "common/EditMerge.h"
#include "common/XmlHelpers.h"

// One fixed time of day at which a schedule fires.
struct ScheduleSpecificTime {
    std::int32_t enabled = 0;  // 0 or 1
    // Seconds since 1970-01-01 00:00 UTC; the schedule editor keeps the time
    // of day as that local time on a day of the year 2000.
    std::int32_t time = 0;

    friend bool operator==(const ScheduleSpecificTime&, const ScheduleSpecificTime&) = default;
};

// One general schedule (a plain value).
struct CGeneralSchedule {
    static constexpr int kSlots = 12;
    static constexpr int kDays = 8;        // weekly mask bits 0 (Sunday) to 6 (Saturday), 7 holidays
    static constexpr int kHolidayBit = 7;

    std::uint32_t weeklyMask = 0;   // bit i: applies on day i (0 Sunday ... 6 Saturday), bit 7 on holidays
    std::int32_t hourlyEnabled = 0; // 0 or 1: fires every hour at hourlyMinute
    std::int32_t hourlyMinute = 0;  // the minute after each full hour
    std::array<ScheduleSpecificTime, kSlots> specificTimes{};
    QString name;                   // unique within a store (case-sensitive)

    // The schedule element without its id attribute, as a node of a document
    // of its own. The name is written as it is, of any length; reading it
    // back follows the XML reader's rules (a name of blanks only reads back
    // empty, a carriage return as a line feed). E_POINTER for no out pointer; E_FAIL when it cannot be built.
    HRESULT GetXML(XmlNode* out) const;
    // Reads one schedule element. Needs name, weekly_mask, daily and its
    // attribute enabled, and each specific_time element needs its text and its
    // attributes id and enabled; numbers are the decimal digits at the start of
    // a text (the letter after the weekly mask, or any other trailing text, is
    // ignored; no digits read as 0), a time is kept in its low 32 bits. A
    // specific_time whose id is not a slot 0 to 11 is ignored; a later element
    // for the same slot replaces an earlier one. Slots without an element keep
    // their values. A failure (E_FAIL, or E_INVALIDARG for no element) stops
    // the reading there: fields read before it keep their new values.
    HRESULT SetXML(const XmlNode& node);

    friend bool operator==(const CGeneralSchedule&, const CGeneralSchedule&) = default;
};

// General schedules by id with their display order.
class CScheduleStore {
public:
    using ScheduleMap = std::map<std::int32_t, CGeneralSchedule>;

    // The general_schedule element: one schedule element with its attribute
    // id for each id of the display order that names a schedule, each id
    // once (at its first place in the order). *out must be null on entry:
    // E_POINTER otherwise (also for no out pointer).
    HRESULT GetXML(XmlNode* out) const;
    // Replaces the whole store by the schedule children of node, in document
    // order. Every schedule needs an id attribute starting with a decimal
    // number within 32 bits; a later schedule with the same id replaces the
    // earlier one and the id stands twice in the display order. Any failure
    // leaves the store empty and returns a failure result.
    HRESULT SetXML(const XmlNode& node);

    // The text form exchanged with the recorder and the live-video control.
    // GetXmlText: the document's XML text, or a failure with *out untouched.
    HRESULT GetXmlText(QString* out) const;
    // SetXmlText: parses the text and reads its root element with SetXML;
    // E_FAIL (store empty) when the text does not parse.
    HRESULT SetXmlText(QStringView text);

    const ScheduleMap& Schedules() const { return schedules_; }
    ScheduleMap& Schedules() { return schedules_; }
    // May name ids without a schedule (skipped when written) and an id twice.
    const std::vector<std::int32_t>& Order() const { return order_; }
    std::vector<std::int32_t>& Order() { return order_; }

    // The ids of the display order that name a schedule, each once, in order:
    // what is written and what lists show.
    std::vector<std::int32_t> ListedIds() const;

    const CGeneralSchedule* Find(std::int32_t id) const;
    CGeneralSchedule* Find(std::int32_t id);
    // The id of a schedule with exactly that name (case-sensitive), other than
    // `except`; none when there is no such schedule.
    std::optional<std::int32_t> FindName(const QString& name, std::optional<std::int32_t> except = {}) const;

    // Stores the schedule under the id (replacing one there) and appends the
    // id to the display order when it does not hold it.
    void Put(std::int32_t id, CGeneralSchedule schedule);
    // Removes the schedule and the first occurrence of its id in the display
    // order; false when neither held it.
    bool Remove(std::int32_t id);
    void Clear();
    bool IsEmpty() const { return schedules_.empty(); }
    // Reads a general schedules document (root element general_schedule):
    // S_OK only for such a document read without failure; otherwise a
    // failure result with the store empty.
    HRESULT ReadDocument(QStringView text);

    friend bool operator==(const CScheduleStore&, const CScheduleStore&) = default;

private:
    ScheduleMap schedules_;
    std::vector<std::int32_t> order_;
};

// The general schedules as keyed fields (common/EditMerge.h): one entry per
// schedule id (its decimal text), with the fields "name", "days" (the weekly
// mask) and "times" (the hourly flag and minute, then the twelve specific
// times). The display order is no field: SchedulesFromFields takes it.
editmerge::Fields ScheduleFields(const CScheduleStore& store);
// The store those fields describe: the ids of `order` first (those the fields
// hold, each once), then the other ids the fields hold in ascending order. An
// entry whose id does not read, or a field that does not read, is left out
// (a schedule keeps that field's default).
CScheduleStore SchedulesFromFields(const editmerge::Fields& fields, const std::vector<std::int32_t>& order);
// The schedule id of a field's entry; nothing when the entry is not one.
std::optional<std::int32_t> ScheduleOfEntry(const QString& entry);
