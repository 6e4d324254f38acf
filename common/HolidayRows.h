#pragma once
// The recorder's holidays as the holiday editors list them, without widgets:
// the holidays document read into rows, the rows' order, a date added from a
// calendar, and the rows written back as the document.
//
// The document: a root element "holidays" with one "day" per holiday (readers
// take every "day" anywhere), each with a "date" child, "%04d.%02d.%02d"
// (year, month, day) or "*.%02d.%02d" for a holiday of every year, and a
// "description" child (free text, at most 255 characters).

#include <QDate>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

#include "common/EditMerge.h"

namespace holidays {

inline constexpr int kMaxTextLength = 255;  // characters of a date or description
inline constexpr std::int32_t kNoKey = -1;  // the order key of a date that names no day

struct HolidayRow {
    QString date;         // as written in the document
    QString description;
    std::int32_t key = kNoKey;  // local midnight of the date, seconds since 1970 (low 32 bits)

    friend bool operator==(const HolidayRow&, const HolidayRow&) = default;
};

// The order key of a date text: the local midnight of the year, month and day
// it starts with (four, two and two digits at most, separated by full stops),
// kNoKey when these do not name a day of a year from 1970 (an annual date).
std::int32_t DateKey(QStringView date);
// The order key of a calendar date.
std::int32_t DateKey(const QDate& date);

// True when the text is a document (it parses and has a root element): the
// recorder's holidays were read, none or many. Anything else was not read,
// and an editor must not give it back as the recorder's list.
bool IsHolidaysDocument(const QString& xml);

// The rows of a holidays document in document order; days without a date are
// left out, and so is everything of a text that does not parse.
std::vector<HolidayRow> ReadRows(const QString& xml);

// Puts the rows in ascending key order, keeping the order of equal keys; a
// key of 0 counts as equal to every other key (a row keyed 0 stays where it is
// relative to its neighbours).
void SortRows(std::vector<HolidayRow>& rows);

// The date text a calendar date gets: "%04d.%02d.%02d", or "*.%02d.%02d"
// (month, day) for a holiday of every year.
QString DateText(const QDate& date, bool annual);

// Adds the calendar date (keyed by that date, also when annual) unless a row
// with the same date text is there; sorts. True when a row was added.
bool AddHoliday(std::vector<HolidayRow>& rows, const QDate& date, bool annual);

// The holidays as keyed fields (common/EditMerge.h): one entry per date text,
// its value the date's description (a date the document names more than once:
// its descriptions in document order, joined by the character 0x1e).
editmerge::Fields HolidayFields(const std::vector<HolidayRow>& rows);
// The rows those fields describe, in key order (SortRows).
std::vector<HolidayRow> HolidaysFromFields(const editmerge::Fields& fields);

// The holidays document of the rows in their order (texts cut to 255
// characters), with a line break between adjacent tags.
QString WriteRows(const std::vector<HolidayRow>& rows);

}  // namespace holidays
