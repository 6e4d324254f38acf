#include "view/StorageXml.h"

#include "platform/Format.h"

namespace storagexml {
namespace {

constexpr int kDefaultFileSize = 10240;    // megabytes per recording file
constexpr int kDefaultInterval = 3600;     // seconds per recording file

void AppendText(XmlNode& parent, QStringView name, const QString& text)
{
    XmlNode child = parent.AppendElement(name);
    if (!child.IsNull() && !text.isEmpty())
        child.SetText(text);
}

int Decimal(const XmlNode& node) { return platform::ParseInt32(node.Text().trimmed()).value_or(0); }

StorageDiskInfo ReadDisk(const XmlNode& disk, const QString& noDataText)
{
    StorageDiskInfo info;
    for (const XmlNode& child : disk.ChildNodes()) {
        if (!child.IsElement())
            continue;
        const QString tag = child.Name();
        if (tag == u"name") {
            info.name = child.Text().left(StorageDiskInfo::kNameWidth - 1);
        } else if (tag == u"duration") {
            const QString text = child.Text();
            if (text.compare(u"no data", Qt::CaseInsensitive) == 0) {
                info.noData = true;
                info.duration = noDataText.left(StorageDiskInfo::kDurationWidth - 1);
            } else {
                info.noData = false;
                info.duration = text.left(StorageDiskInfo::kDurationWidth - 1);
            }
        } else if (tag == u"enable") {
            info.enable = Decimal(child);
        } else if (tag == u"total_size") {
            info.totalSize = Decimal(child);
        } else if (tag == u"used_size") {
            info.usedSize = Decimal(child);
        } else if (tag == u"free_size") {
            info.freeSize = Decimal(child);
        } else if (tag == u"reserved") {
            info.reservedSize = Decimal(child);
        } else if (tag == u"hash_size") {
            info.fileSize = Decimal(child);
        } else if (tag == u"force_change") {
            info.generationInterval = Decimal(child);
        } else if (tag == u"is_recycle") {
            info.recycle = Decimal(child);
        } else if (tag == u"last_error") {
            info.lastError = Decimal(child);
        }
    }
    info.reservedSize = AdjustedReservedSize(info.totalSize, info.reservedSize);
    return info;
}

}  // namespace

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
    AppendText(root, u"force_create", QString::number(forceCreate));
    XmlNode deleteOld = root.AppendElement(u"delete_old_files");
    if (!deleteOld.IsNull())
        deleteOld.SetAttribute(u"days", QString::number(deleteOldFiles ? deleteOldDays : 0));
    int id = 1;
    for (const StorageDiskInfo& info : disks) {
        XmlNode disk = root.AppendElement(u"disk");
        if (disk.IsNull())
            continue;
        disk.SetAttribute(u"id", QString::number(id++));
        AppendText(disk, u"name", info.name);
        AppendText(disk, u"enable", QString::number(info.enable));
        AppendText(disk, u"total_size", QString::number(info.totalSize));
        AppendText(disk, u"free_size", QString::number(info.freeSize));
        AppendText(disk, u"used_size", QString::number(info.usedSize));
        AppendText(disk, u"reserved", QString::number(info.reservedSize));
        AppendText(disk, u"hash_size", QString::number(info.fileSize > 0 ? info.fileSize : kDefaultFileSize));
        AppendText(disk, u"force_change",
                   QString::number(info.generationInterval > 0 ? info.generationInterval : kDefaultInterval));
        AppendText(disk, u"is_recycle", QString::number(info.recycle));
        AppendText(disk, u"duration", info.duration);
    }
    PrettyPrintXml(doc);
    return doc.Xml();
}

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
    SelectNodesToVector(doc, u"//disk", &disks);
    for (const XmlNode& disk : disks)
        status.disks.push_back(ReadDisk(disk, noDataText));
    return status;
}

}  // namespace storagexml
