/*
 * Reads a storage status reply as keyed fields and builds the storage command from that same reply
 * plus the merged fields. The reader and the writer must give a disk the same entry, so both
 * number disks of one name through DiskEntries, in document order. The writer reads the fields of
 * the reply again and compares them with the merge, so only values that differ are written over
 * the copied elements. Storage ties these functions into a WriteDocument, and StorageWrite wraps
 * that in an EditsWrite whose Build has one more reason to refuse.
 */
#include "view/writes/Storage.h"

#include <QLoggingCategory>
#include <QStringView>
#include <map>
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

// These names serve twice: as the field part of a key and as the name of the disk's child element
// that the writer looks up. DiskValue has to give a value for each of them.
constexpr const char16_t* kDiskFields[] = {u"enable", u"reserved", u"is_recycle", u"hash_size", u"force_change"};
const QString kDeleteOld = QStringLiteral("delete_old_files");
const QString kDays = QStringLiteral("days");
const QString kDiskPrefix = QStringLiteral("disk:");
// Between a disk's name and its place: a character no name in a document holds.
constexpr QChar kPlace(0x1e);

// The last return stands for u"force_change" without testing for it. A name added to kDiskFields
// without a branch here would therefore get the generation interval as its value.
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

// The disks' entries in their order: each name with its place among its kind.
std::vector<QString> DiskEntries(const std::vector<QString>& names)
{
    // A new name starts at zero and is incremented before use, so the first disk of a name has
    // place 1. The names A, B, A give the places 1, 1, 2, and the second A gets an entry of its
    // own instead of overwriting the fields of the first.
    std::map<QString, int> places;
    std::vector<QString> entries;
    for (const QString& name : names)
        entries.push_back(StorageDiskEntry(name, ++places[name]));
    return entries;
}

Fields FieldsOfDisks(const std::vector<StorageDiskInfo>& disks)
{
    std::vector<QString> names;
    for (const StorageDiskInfo& disk : disks)
        names.push_back(disk.name);
    const std::vector<QString> entries = DiskEntries(names);
    Fields fields;
    for (std::size_t i = 0; i < disks.size(); ++i)
        for (const char16_t* field : kDiskFields)
            fields[Key(entries[i], QString::fromUtf16(field))] = DiskValue(disks[i], field);
    return fields;
}

// The last child of that name (the one the reader takes).
XmlNode LastNamed(const XmlNode& parent, QStringView name)
{
    // Later matches overwrite earlier ones. When there is no match the node stays empty and tests
    // false, which callers rely on.
    XmlNode found;
    for (const XmlNode& child : parent.ChildNodes())
        if (child.IsElement() && child.Name() == name)
            found = child;
    return found;
}

// Builds a new document and leaves the read one as the source to copy from. An empty string means
// that `present` could not be read as a storage status.
QString StorageWriteText(const QString& present, const Fields& merged, int forceCreate)
{
    const std::optional<XmlDocument> read = DocumentOf(present, u"storage_status");
    const std::optional<Fields> now = StorageStatusFields(present);
    if (!read || !now)
        return QString();
    XmlDocument out = XmlDocument::Create();
    XmlNode root = out.AsNode().AppendElement(u"storage_tab");
    AppendTextElement(root, u"force_create", QString::number(forceCreate));
    // The delete-old days: the recorder's element as read, the days set where
    // the merge changed them; none when it holds none and nobody set them.
    const std::optional<QString> days = FieldValue(merged, Key(kDeleteOld, kDays));
    XmlNode deleteOld = ChildElement(read->DocumentElement(), u"delete_old_files", false);
    if (deleteOld) {
        // After the append, deleteOld names the node handed to the new root, because the days are
        // set through it further down.
        XmlNode copy = deleteOld;
        root.AppendChild(copy);
        deleteOld = copy;
    } else if (days) {
        deleteOld = root.AppendElement(u"delete_old_files");
    }
    // The comparison is between optionals: days the reply lacked count as a difference and are
    // written, while days the merge lacks leave the copied element as it is. With 30 read and 30
    // merged, nothing is touched.
    if (deleteOld && days && FieldValue(*now, Key(kDeleteOld, kDays)) != days)
        deleteOld.SetAttribute(u"days", *days);
    // The disks as read, in their order.
    std::vector<XmlNode> disks;
    SelectNodesToVector(read->DocumentElement(), u"//disk", &disks);
    // A disk without a name element still adds an empty name, so that names, entries and disks
    // share one index.
    std::vector<QString> names;
    for (const XmlNode& disk : disks) {
        const XmlNode name = LastNamed(disk, u"name");
        names.push_back(name ? name.Text() : QString());
    }
    const std::vector<QString> entries = DiskEntries(names);
    // Advances only when an element was really appended, so the ids sent run 1, 2, 3 without a
    // gap.
    int id = 1;
    for (std::size_t i = 0; i < disks.size(); ++i) {
        XmlNode sent = root.AppendElement(u"disk");
        if (!sent)
            continue;
        sent.SetAttribute(u"id", QString::number(id++));
        // Copying every child, not just the known fields, keeps elements this code knows nothing
        // about, in their order.
        for (const XmlNode& child : disks[i].ChildNodes()) {
            // The last error is the recorder's report, not a setting.
            if (child.IsElement() && child.Name() == u"last_error")
                continue;
            XmlNode copy = child;
            sent.AppendChild(copy);
        }
        for (const char16_t* field : kDiskFields) {
            const QString key = Key(entries[i], QString::fromUtf16(field));
            const std::optional<QString> value = FieldValue(merged, key);
            // A value nobody changed goes back in the recorder's own form.
            if (!value || FieldValue(*now, key) == value)
                continue;
            // The lookup is in the element being sent, not in the one read, since the copy is what
            // gets changed. A field the recorder did not list is appended after the copied
            // children.
            XmlNode element = LastNamed(sent, field);
            if (!element)
                element = sent.AppendElement(field);
            element.SetText(*value);
        }
    }
    PrettyPrintXml(out);
    return out.Xml();
}

class StorageConfiguration final : public EditsWrite {
public:
    using EditsWrite::EditsWrite;
    WriteBuild Build(IRecorderReads& reads) override
    {
        // The base build has to come first: the check below works on LastRead(), and any outcome
        // other than Send is passed on untouched.
        WriteBuild build = EditsWrite::Build(reads);
        if (build.kind != WriteBuild::Kind::Send)
            return build;
        // What goes back of a disk is the recorder's: a name or duration a
        // document cannot carry would reach the recorder changed.
        const std::optional<storagexml::StorageStatus> read = storagexml::ParseStorageStatus(LastRead(), NoDataText());
        const std::vector<StorageDiskInfo> disks = read ? read->disks : std::vector<StorageDiskInfo>();
        // The index counts from zero, so the log adds one: index 0 is reported as disk 1. The
        // operator's message gives the disk's name instead.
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

QString StorageDiskEntry(const QString& name, int place)
{
    // The first disk of a name carries no suffix, so a name that occurs once gives a plain entry:
    // place 1 of A is "disk:A", and place 2 adds the separator and "2".
    return place <= 1 ? kDiskPrefix + name : kDiskPrefix + name + kPlace + QString::number(place);
}

bool IsStorageDiskKey(const QString& key) { return key.startsWith(kDiskPrefix); }

std::optional<Fields> StorageStatusFields(const QString& status)
{
    // The root is checked before the parser is asked, so a document of another kind yields nothing
    // rather than an empty set of fields.
    if (!DocumentOf(status, u"storage_status"))
        return std::nullopt;
    const std::optional<storagexml::StorageStatus> parsed = storagexml::ParseStorageStatus(status, NoDataText());
    if (!parsed)
        return std::nullopt;
    Fields fields = FieldsOfDisks(parsed->disks);
    // A status without the days gives no field at all, which the writer can tell apart from "0".
    if (parsed->deleteOldDays)
        fields[Key(kDeleteOld, kDays)] = QString::number(*parsed->deleteOldDays);
    return fields;
}

editmerge::Fields StorageFields(const std::vector<StorageDiskInfo>& disks, int deleteOldFlag, int deleteOldDays)
{
    Fields fields = FieldsOfDisks(disks);
    // Unlike the reader, this always sets the field. Flag 0 with 30 days gives "0", flag 1 with 30
    // days gives "30".
    fields[Key(kDeleteOld, kDays)] = QString::number(deleteOldFlag ? deleteOldDays : 0);
    return fields;
}

WriteDocument Storage(int forceCreate)
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetStorageStatus);
    document.fields = [](const QString& text) { return StorageStatusFields(text); };
    // forceCreate is captured by value because the function is kept in the returned document and
    // runs after this call has ended.
    document.write = [forceCreate](const QString& present, const Fields& merged) {
        return StorageWriteText(present, merged, forceCreate);
    };
    document.entryName = [](const QString& entry, const Fields&) {
        if (!entry.startsWith(kDiskPrefix))
            return LangText(u"STORAGE_SETUP_NOTEBOOK", u"delete_old_group",
                            QStringLiteral("Max duration of data keeping"));
        // A second disk of one name as "Disk 1 #2".
        QString name = entry.mid(kDiskPrefix.size());
        // The prefix is already cut off here, so for the second disk named A the text is A, the
        // separator and 2, which becomes "A #2". Without a separator the name is shown as it is.
        const qsizetype place = name.lastIndexOf(kPlace);
        if (place >= 0)
            name = name.left(place) + QStringLiteral(" #") + name.mid(place + 1);
        return name;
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
