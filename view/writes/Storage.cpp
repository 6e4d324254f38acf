#include "view/writes/Storage.h"

#include <QLoggingCategory>
#include <QStringView>
#include <optional>

#include "common/Language.h"
#include "link/CommandCodes.h"
#include "platform/Format.h"
#include "view/DocumentXml.h"
#include "view/StorageXml.h"
#include "view/writes/DocumentParts.h"

Q_LOGGING_CATEGORY(lcStorageWrite, "wardwell.view.writedocs")

namespace writedocs {

namespace {

using editmerge::Fields;
using editmerge::Key;

constexpr const char16_t* kDiskFields[] = {u"enable", u"reserved", u"is_recycle", u"hash_size", u"force_change"};
// The children of a disk in a storage configuration, in order.
constexpr const char16_t* kDiskElements[] = {u"name",     u"enable",    u"total_size",   u"free_size",
                                             u"used_size", u"reserved", u"hash_size",    u"force_change",
                                             u"is_recycle", u"duration"};
const QString kDeleteOld = QStringLiteral("delete_old_files");
const QString kDays = QStringLiteral("days");

QString DiskEntry(const QString& name) { return QStringLiteral("disk:") + name; }

QString DiskValue(const StorageDiskInfo& disk, QStringView field)
{
    if (field == u"enable")
        return QString::number(disk.enable);
    if (field == u"reserved")
        return QString::number(disk.reservedSize);
    if (field == u"is_recycle")
        return QString::number(disk.recycle);
    if (field == u"hash_size")
        return QString::number(disk.fileSize);
    return QString::number(disk.generationInterval);
}

QString NoDataText() { return LangText(u"COMMON", u"no_data", QStringLiteral("No data")); }

std::optional<Fields> StorageFieldsOf(const QString& text)
{
    if (!DocumentOf(text, u"storage_status"))
        return std::nullopt;
    const std::optional<storagexml::StorageStatus> status = storagexml::ParseStorageStatus(text, NoDataText());
    if (!status)
        return std::nullopt;
    Fields fields;
    if (status->deleteOldDays)
        fields[Key(kDeleteOld, kDays)] = QString::number(*status->deleteOldDays);
    for (const StorageDiskInfo& disk : status->disks)
        for (const char16_t* field : kDiskFields)
            fields[Key(DiskEntry(disk.name), QString::fromUtf16(field))] = DiskValue(disk, field);
    return fields;
}

class StorageConfiguration final : public EditsWrite {
public:
    using EditsWrite::EditsWrite;
    WriteBuild Build(IRecorderReads& reads) override
    {
        WriteBuild build = EditsWrite::Build(reads);
        if (build.kind != WriteBuild::Kind::Send)
            return build;
        // What goes back of a disk is the recorder's: a name or duration a
        // document cannot carry would reach the recorder changed.
        const std::optional<storagexml::StorageStatus> read = storagexml::ParseStorageStatus(LastRead(), NoDataText());
        const std::vector<StorageDiskInfo> disks = read ? read->disks : std::vector<StorageDiskInfo>();
        if (const std::optional<std::size_t> bad = storagexml::FirstUnsendableDisk(disks)) {
            qCWarning(lcStorageWrite) << "Storage configuration: disk" << *bad + 1 << "cannot be sent whole";
            return WriteBuild::RefusedFor(
                platform::FormatText(LangText(u"COMMON", u"storage_not_whole",
                                              QStringLiteral("The storage settings were not sent: the values of "
                                                             "disk \"%s\" cannot be sent as the recorder gave "
                                                             "them.")),
                                     {disks[*bad].name}));
        }
        return build;
    }
};

}  // namespace

editmerge::Fields StorageFields(const std::vector<StorageDiskInfo>& disks, int deleteOldFlag, int deleteOldDays)
{
    Fields fields;
    fields[Key(kDeleteOld, kDays)] = QString::number(deleteOldFlag ? deleteOldDays : 0);
    for (const StorageDiskInfo& disk : disks)
        for (const char16_t* field : kDiskFields)
            fields[Key(DiskEntry(disk.name), QString::fromUtf16(field))] = DiskValue(disk, field);
    return fields;
}

WriteDocument Storage(int forceCreate)
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetStorageStatus);
    document.fields = [](const QString& text) { return StorageFieldsOf(text); };
    document.write = [forceCreate](const QString& present, const Fields& merged) {
        const std::optional<XmlDocument> read = DocumentOf(present, u"storage_status");
        const std::optional<Fields> now = StorageFieldsOf(present);
        if (!read || !now)
            return QString();
        XmlDocument out = XmlDocument::Create();
        XmlNode root = out.AsNode().AppendElement(u"storage_tab");
        AppendTextElement(root, u"force_create", QString::number(forceCreate));
        if (const std::optional<QString> days = FieldValue(merged, Key(kDeleteOld, kDays))) {
            XmlNode deleteOld = root.AppendElement(u"delete_old_files");
            if (deleteOld)
                deleteOld.SetAttribute(u"days", *days);
        }
        std::vector<XmlNode> disks;
        SelectNodesToVector(read->DocumentElement(), u"//disk", &disks);
        int id = 1;
        for (const XmlNode& disk : disks) {
            XmlNode nameNode = ChildElement(disk, u"name", false);
            const QString entry = DiskEntry(nameNode ? nameNode.Text() : QString());
            XmlNode sent = root.AppendElement(u"disk");
            if (!sent)
                continue;
            sent.SetAttribute(u"id", QString::number(id++));
            for (const char16_t* name : kDiskElements) {
                const QString key = Key(entry, QString::fromUtf16(name));
                const std::optional<QString> value = FieldValue(merged, key);
                const XmlNode given = ChildElement(disk, name, false);
                // A value nobody changed goes back in the recorder's own form.
                if (value && FieldValue(*now, key) != value)
                    AppendTextElement(sent, name, *value);
                else if (given)
                    AppendTextElement(sent, name, given.Text());
            }
        }
        PrettyPrintXml(out);
        return out.Xml();
    };
    document.entryName = [](const QString& entry, const Fields&) {
        return entry.startsWith(QStringLiteral("disk:")) ? entry.mid(5)
                                          : LangText(u"STORAGE_SETUP_NOTEBOOK", u"delete_old_group",
                                                     QStringLiteral("Max duration of data keeping"));
    };
    document.changedText = ChangedText(u"storage_changed_meanwhile", QStringLiteral("storage settings"));
    return document;
}

std::shared_ptr<EditsWrite> StorageWrite(QString name, int forceCreate, editmerge::Fields shown,
                                         editmerge::Fields edited)
{
    return std::make_shared<StorageConfiguration>(static_cast<int>(kelm::kCmdSetStorageConfig), std::move(name),
                                                  Storage(forceCreate), std::move(shown), std::move(edited));
}

}  // namespace writedocs
