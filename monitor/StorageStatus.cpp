/*
 * Turns a recorder's XML storage reply into plain values and merges these into a monitor record.
 * ReadStorageReply collects the state, the start time, the size sums and the recorded spans of the
 * disks; ReadSpan takes a duration apart with a small scanner and converts both ends to seconds.
 * ApplyStorageReply then works from the collected values alone and touches no XML. The time and
 * size helpers share no state.
 */
#include "monitor/StorageStatus.h"

#include <array>
#include <ctime>

#include "common/XmlHelpers.h"
#include "monitor/MonitorTexts.h"
#include "platform/Format.h"

namespace {

// The six blanks of the C locale; others, such as a no-break space, do not count.
bool IsBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f';
}

// A scanner with the rules of the C runtime's formatted input: a number skips
// blanks, takes an optional sign and at most `width` characters; a blank of
// the pattern matches any run of blanks, other characters must match.
class Scanner {
public:
    explicit Scanner(QStringView text) : text_(text) {}

    // On failure *out keeps its value, which lets callers preset a default. The sign counts toward
    // the width: "-12" with width 2 reads as -1 and leaves the "2" unread.
    bool Number(int width, int* out)
    {
        SkipBlanks();
        qsizetype i = pos_;
        const qsizetype limit = std::min(text_.size(), pos_ + width);
        bool negative = false;
        if (i < limit && (text_[i] == u'+' || text_[i] == u'-')) {
            negative = text_[i] == u'-';
            ++i;
        }
        const qsizetype digits = i;
        long long value = 0;
        for (; i < limit && text_[i] >= u'0' && text_[i] <= u'9'; ++i)
            value = value * 10 + (text_[i].unicode() - u'0');
        // A sign alone is no number; the position then stays before the sign.
        if (i == digits)
            return false;
        pos_ = i;
        *out = static_cast<int>(negative ? -value : value);
        return true;
    }
    bool Literal(char16_t c)
    {
        if (pos_ >= text_.size() || text_[pos_] != c)
            return false;
        ++pos_;
        return true;
    }
    void SkipBlanks()
    {
        while (pos_ < text_.size() && IsBlank(text_[pos_]))
            ++pos_;
    }

private:
    QStringView text_;
    qsizetype pos_ = 0;
};

// "%04d/%02d/%02d %02d:%02d:%02d": false at the first field that does not convert.
bool ScanDateTime(Scanner& s, std::array<int, 6>& f)
{
    // Widths are upper limits, so "2024/3/5 7:08:09" also converts. The comma expression only lets
    // the void SkipBlanks() stand in the && chain. Fields read before a failure keep their values,
    // the rest stay as the caller set them.
    return s.Number(4, &f[0]) && s.Literal(u'/') && s.Number(2, &f[1]) && s.Literal(u'/') && s.Number(2, &f[2]) &&
           (s.SkipBlanks(), true) && s.Number(2, &f[3]) && s.Literal(u':') && s.Number(2, &f[4]) &&
           s.Literal(u':') && s.Number(2, &f[5]);
}

int NumberAt(QStringView text, qsizetype pos)
{
    if (pos >= text.size())
        return 0;
    // The conversion stops at the first character after the digits, so the separators need no
    // check. The cut to 16 bits turns -1 into 65535.
    return static_cast<std::uint16_t>(platform::LenientInt32(text.mid(pos)));
}

MonText StateText(int state)
{
    // The code is compared as a whole, not bit by bit: 3 or 12 gives the text for another disk
    // error.
    switch (state) {
    case 0: return MonText::Recording;
    case 1: return MonText::DiskFull;
    case 2: return MonText::NoSelectedDisc;
    case 4: return MonText::ReadError;
    case 8: return MonText::WriteError;
    default: return MonText::OtherDiskError;
    }
}

QString DateTimeText(int year, int month, int day, int hour, int minute, int second)
{
    return platform::FormatText(u"%04d-%02d-%02d %02d:%02d:%02d", {year, month, day, hour, minute, second});
}

}  // namespace

std::int64_t LocalDateTimeToSeconds(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    // mktime may rightly return -1 for the second before 1970, so its result cannot signal
    // failure. The impossible day of the year can: a successful conversion overwrites it.
    tm.tm_yday = -1;
    const std::time_t t = std::mktime(&tm);
    if (tm.tm_yday < 0)  // filled only by a conversion that succeeded
        return -1;
    return static_cast<std::int64_t>(t);
}

QString LocalTimeText(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // Fails when the year does not fit the tm structure; the text is then empty.
    if (!localtime_r(&t, &tm))
        return QString();
    return DateTimeText(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

QString GigabyteText(std::uint32_t mb)
{
    // Binary gigabytes: 1536 MB becomes "1.5GB".
    return platform::NumberText(static_cast<double>(mb) / 1024.0, 1) + QStringLiteral("GB");
}

QString StartTimeText(QStringView text)
{
    // The source has the day first, the result the year: "05/03/2024 10:20:30" becomes "2024-03-05
    // 10:20:30".
    return DateTimeText(NumberAt(text, 6), NumberAt(text, 3), NumberAt(text, 0), NumberAt(text, 12),
                        NumberAt(text, 15), NumberAt(text, 18));
}

StorageReply::Span ReadSpan(QStringView text)
{
    std::array<int, 6> from{};
    std::array<int, 6> to{};
    Scanner s(text);
    // The end is looked for only after a complete start and a "~". Otherwise its fields stay 0,
    // which mktime places long before 1970, so the result is not positive.
    if (ScanDateTime(s, from)) {
        s.SkipBlanks();
        if (s.Literal(u'~')) {
            s.SkipBlanks();
            ScanDateTime(s, to);
        }
    }
    StorageReply::Span span;
    span.start = LocalDateTimeToSeconds(from[0], from[1], from[2], from[3], from[4], from[5]);
    span.end = LocalDateTimeToSeconds(to[0], to[1], to[2], to[3], to[4], to[5]);
    return span;
}

std::optional<StorageReply> ReadStorageReply(QStringView xml)
{
    XmlDocument doc;
    if (LoadXmlString(xml, &doc) != S_OK)
        return std::nullopt;
    // the reply's root element (a declaration or comment before it is no node here)
    const XmlNode root = doc.DocumentElement();
    if (!root)
        return std::nullopt;

    StorageReply reply;
    XmlNode node;
    // A missing element leaves the optional empty, and ApplyStorageReply then keeps the record's
    // old value.
    if (SelectSingleNode(root, u"storage_state", &node) == S_OK)
        reply.storageState = platform::LenientInt32(node.Text());
    if (SelectSingleNode(root, u"start_time", &node) == S_OK)
        reply.startTime = StartTimeText(node.Text());

    std::vector<XmlNode> disks;
    SelectNodesToVector(root, u"//disk", &disks);
    for (std::size_t d = 0; d < disks.size(); ++d) {
        // Sizes add up over all disks, while is_recycle keeps the value of the last disk that has
        // one.
        for (XmlNode child = disks[d].FirstChild(); child; child = child.NextSibling()) {
            if (!child.IsElement())
                continue;
            const QString name = child.Name();
            const QString text = child.Text();
            if (name == u"total_size") {
                reply.totalMb += static_cast<std::uint32_t>(platform::LenientInt32(text));
            } else if (name == u"free_size") {
                reply.freeMb += static_cast<std::uint32_t>(platform::LenientInt32(text));
            } else if (name == u"is_recycle") {
                reply.recycle = platform::LenientInt32(text);
            } else if (name == u"last_error") {
                // set only when the first disk reports an error and no later disk reports none
                const bool error = platform::LenientInt32(text) != 0;
                if (d == 0)
                    reply.diskError = error;
                else if (!error)
                    reply.diskError = false;
            } else if (name == u"duration") {
                if (text.compare(QLatin1String("no data"), Qt::CaseInsensitive) == 0)
                    reply.spans.push_back(StorageReply::Span{true, 0, 0});
                else
                    reply.spans.push_back(ReadSpan(text));
            }
        }
    }
    return reply;
}

void ApplyStorageReply(const StorageReply& reply, const MonitorTexts& texts, RavelMonitorRecord* record)
{
    if (reply.storageState) {
        // a change not logged yet stays flagged
        record->recordingChanged = record->recordingChanged || *reply.storageState != record->storageState;
        // Stored only after the comparison above, or old and new state would be equal and no
        // change would be flagged.
        record->storageState = *reply.storageState;
        record->recordStatus = texts[StateText(*reply.storageState)];
    }
    if (reply.startTime)
        record->startTime = *reply.startTime;
    // Order matters: a "no data" span wipes what earlier spans gave, and later ones start afresh.
    // The spans 100-200, no data, 300-400 leave 300-400.
    for (const StorageReply::Span& span : reply.spans) {
        if (span.noData) {
            record->earliest = 0;
            record->latest = 0;
            continue;
        }
        // Neither end is a usable time, so the span must not disturb the known ones.
        if (span.start <= 0 && span.end <= 0)
            continue;
        // An earliest time of 0 or less means none is known yet, so the span's start is taken even
        // though it is larger.
        if (span.start < record->earliest || record->earliest <= 0)
            record->earliest = span.start;
        if (span.end > record->latest)
            record->latest = span.end;
    }
    record->total = GigabyteText(reply.totalMb);
    // more free than total space is a recorder's miscount, not negative use
    record->used = GigabyteText(reply.totalMb >= reply.freeMb ? reply.totalMb - reply.freeMb : 0);
    record->free = GigabyteText(reply.freeMb);
    record->recycle = texts[reply.recycle != 0 ? MonText::Recycle : MonText::Stopped];
    // Comes last because it must replace the text chosen from the storage state above;
    // storageState itself keeps the reported number.
    if (reply.diskError)
        record->recordStatus = texts[MonText::InitStorageFailed];
}
