/*
 * Converts storage data between XML text and StorageDiskInfo records. ParseStorageStatus() loads a
 * text and turns each disk element into a record through ReadDisk(); BuildStorageConfig() writes
 * records into a new storage_tab document. Reading keeps the duration as received beside the
 * shortened one for display, so that SentDuration() can give the original back. Building does not
 * check whether the texts survive XML, so FirstUnsendableDisk() has to be asked beforehand.
 */
#include "view/StorageXml.h"

#include <array>

#include "platform/Format.h"
#include "view/DocumentXml.h"

namespace storagexml {
namespace {

// Written as hash_size when a record's fileSize is zero or negative.
constexpr int kDefaultFileSize = 10240;    // megabytes per recording file
// Written as force_change when a record's generationInterval is zero or negative.
constexpr int kDefaultInterval = 3600;     // seconds per recording file

// The integer children of a disk and where they go.
constexpr std::array<std::pair<const char16_t*, int StorageDiskInfo::*>, 9> kNumbers{{
    {u"enable", &StorageDiskInfo::enable},
    {u"total_size", &StorageDiskInfo::totalSize},
    {u"used_size", &StorageDiskInfo::usedSize},
    {u"free_size", &StorageDiskInfo::freeSize},
    {u"reserved", &StorageDiskInfo::reservedSize},
    {u"hash_size", &StorageDiskInfo::fileSize},
    {u"force_change", &StorageDiskInfo::generationInterval},
    {u"is_recycle", &StorageDiskInfo::recycle},
    {u"last_error", &StorageDiskInfo::lastError},
}};

// Text that yields no number counts as 0, so it cannot be told from a real zero afterwards.
int DecimalText(const XmlNode& node)
{
    return platform::ParseInt32(node.Text().trimmed()).value_or(0);
}

// Takes the children in whatever order they come: a repeated tag overwrites the earlier value, an
// unknown one is ignored, and a missing one leaves the record's default.
StorageDiskInfo ReadDisk(const XmlNode& disk, const QString& noDataText)
{
    StorageDiskInfo info;
    for (const XmlNode& child : disk.ChildNodes()) {
        if (!child.IsElement())
            continue;
        const QString tag = child.Name();
        if (tag == u"name") {
            // Kept whole: names that differ after the ninth character are
            // other disks, and an apply sends each back as it came.
            info.name = child.Text();
            // Only marks that the name exceeds the display width; the name itself is not
            // shortened.
            info.nameCut = info.name.size() > StorageDiskInfo::kNameWidth - 1;
        } else if (tag == u"duration") {
            const QString text = child.Text();
            info.givenDuration = text;
            // The whole text must match, apart from case; surrounding blanks make it an ordinary
            // duration.
            if (text.compare(u"no data", Qt::CaseInsensitive) == 0) {
                info.noData = true;
                info.duration = noDataText.left(StorageDiskInfo::kDurationWidth - 1);
            } else {
                info.noData = false;
                info.duration = text.left(StorageDiskInfo::kDurationWidth - 1);
            }
        } else {
            for (const auto& [name, field] : kNumbers) {
                if (tag == QStringView(name)) {
                    info.*field = DecimalText(child);
                    break;
                }
            }
        }
    }
    // Has to follow the loop, since total_size may come after reserved in the XML.
    info.reservedSize = AdjustedReservedSize(info.totalSize, info.reservedSize);
    return info;
}

// Whether XML 1.0 carries the text as it is: no control characters but tab,
// line feed and carriage return, no lone surrogates, no U+FFFE or U+FFFF.
bool XmlCarriesWhole(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
        if (c == 0xFFFE || c == 0xFFFF)
            return false;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            // Skips the low half of a valid pair, which the next pass would otherwise reject as a
            // lone surrogate. D83D DE00 passes, D83D at the end of the text does not.
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The received text wins whenever there is one, even if empty. Without it, a "no data" record has
// nothing to send and gives nullopt, and other records give their displayed duration.
std::optional<QString> SentDuration(const StorageDiskInfo& disk)
{
    if (disk.givenDuration)
        return *disk.givenDuration;
    // A shown "no data" is the language's text, not the recorder's.
    if (disk.noData)
        return std::nullopt;
    return disk.duration;
}

// Gives the zero-based index of the first record whose name or duration cannot be sent unchanged;
// nullopt means that all can, also for an empty list.
std::optional<std::size_t> FirstUnsendableDisk(const std::vector<StorageDiskInfo>& disks)
{
    for (std::size_t i = 0; i < disks.size(); ++i) {
        const std::optional<QString> duration = SentDuration(disks[i]);
        if (!duration || !XmlCarriesWhole(*duration) || !XmlCarriesWhole(disks[i].name))
            return i;
    }
    return std::nullopt;
}

// Raises the reserve to at least one percent of the total, counted in whole units of 1024. A total
// of 204800 makes 200 units and a minimum of 2.0, so a reserve of 1024 becomes 2048. A total below
// 1024 makes 0 units and leaves the reserve alone.
int AdjustedReservedSize(int totalSize, int reservedSize)
{
    const int gigabytes = totalSize / 1024;
    const double onePercent = gigabytes * 0.01;
    if (gigabytes > 0 && reservedSize / 1024.0 < onePercent)
        return static_cast<int>(onePercent * 1024);
    return reservedSize;
}

QString BuildStorageConfig(const std::vector<StorageDiskInfo>& disks, int forceCreate, int deleteOldFiles,
                           int deleteOldDays)
{
    XmlDocument doc = XmlDocument::Create();
    XmlNode root = doc.AsNode().AppendElement(u"storage_tab");
    AppendTextElement(root, u"force_create", QString::number(forceCreate));
    XmlNode deleteOld = root.AppendElement(u"delete_old_files");
    // Switched-off deletion is written as 0 days, so the configured number of days is not kept in
    // the XML.
    if (!deleteOld.IsNull())
        deleteOld.SetAttribute(u"days", QString::number(deleteOldFiles ? deleteOldDays : 0));
    int id = 1;
    for (const StorageDiskInfo& info : disks) {
        XmlNode disk = root.AppendElement(u"disk");
        if (disk.IsNull())
            continue;
        // Counts only the elements really created, so the ids run from 1 without gaps. They follow
        // the list's order and are not stored in the records.
        disk.SetAttribute(u"id", QString::number(id++));
        AppendTextElement(disk, u"name", info.name);
        AppendTextElement(disk, u"enable", QString::number(info.enable));
        AppendTextElement(disk, u"total_size", QString::number(info.totalSize));
        AppendTextElement(disk, u"free_size", QString::number(info.freeSize));
        AppendTextElement(disk, u"used_size", QString::number(info.usedSize));
        AppendTextElement(disk, u"reserved", QString::number(info.reservedSize));
        AppendTextElement(disk, u"hash_size", QString::number(info.fileSize > 0 ? info.fileSize : kDefaultFileSize));
        AppendTextElement(disk, u"force_change",
                   QString::number(info.generationInterval > 0 ? info.generationInterval : kDefaultInterval));
        AppendTextElement(disk, u"is_recycle", QString::number(info.recycle));
        // A record without a sendable duration gets an empty text here, with no error reported.
        AppendTextElement(disk, u"duration", SentDuration(info).value_or(QString()));
    }
    PrettyPrintXml(doc);
    return doc.Xml();
}

// Fails only when the text does not load or has no root element. A missing log_duration or days
// attribute leaves the status default, and a document without disks gives an empty list.
std::optional<StorageStatus> ParseStorageStatus(const QString& text, const QString& noDataText)
{
    XmlDocument doc;
    if (LoadXmlString(text, &doc) != S_OK)
        return std::nullopt;
    const XmlNode root = doc.DocumentElement();
    if (root.IsNull())
        return std::nullopt;
    StorageStatus status;
    XmlNode node;
    if (SelectSingleNode(root, u"./log_duration", &node) == S_OK)
        status.logDuration = node.Text();
    if (SelectSingleNode(root, u"delete_old_files/@days", &node) == S_OK)
        status.deleteOldDays = platform::ParseInt32(node.Text().trimmed()).value_or(0);
    std::vector<XmlNode> disks;
    // Searches the whole document, so disks are found at any depth, unlike the two lookups above,
    // which start at the root element.
    SelectNodesToVector(doc, u"//disk", &disks);
    for (const XmlNode& disk : disks)
        status.disks.push_back(ReadDisk(disk, noDataText));
    return status;
}

}  // namespace storagexml
