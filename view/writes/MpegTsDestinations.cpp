/*
 * Turns an MPEG-TS destination list into text fields keyed by destination id and writes a merged
 * set of such fields back into the document read from the recorder. Reader and write share
 * DestinationId, DestinationField and FieldText, so the write compares a value in the same form
 * the reader gave it. The write goes in a fixed order: it edits the destinations in place and
 * collects the deleted ones, finds an anchor that stays, removes the collected ones, then adds the
 * new ones after the anchor. A text that is no such list gives no fields in the reader and an
 * empty string in the write.
 */
#include "view/writes/MpegTsDestinations.h"

#include <QStringList>
#include <algorithm>
#include <vector>

#include "link/CommandCodes.h"
#include "platform/Format.h"
#include "view/DocumentXml.h"
#include "view/writes/DocumentParts.h"

namespace writedocs {

namespace {

using editmerge::Fields;
using editmerge::Key;

constexpr const char16_t* kDestinationFields[] = {u"name", u"address", u"port"};

// The id as the decimal text of its number, so two spellings that parse to the same number are one
// entry. The result is empty only where the attribute is missing, because QString::number gives at
// least one digit; callers use the empty text as the mark for no id.
QString DestinationId(const XmlNode& receiver)
{
    const std::optional<QString> id = receiver.Attribute(u"id");
    return id ? QString::number(platform::LenientInt32(*id)) : QString();
}

// The field of a destination as the page reads it: the last of its name.
XmlNode DestinationField(const XmlNode& receiver, const char16_t* name)
{
    XmlNode field;
    for (const XmlNode& child : receiver.ChildNodes())
        if (child.IsElement() && child.Name() == QStringView(name))
            field = child;
    return field;
}

// A port is compared by its number and the other fields by their exact text, so a port that
// differs only in spelling counts as unchanged.
QString FieldText(const char16_t* name, const XmlNode& field)
{
    return QStringView(name) == u"port" ? QString::number(platform::LenientInt32(field.Text())) : field.Text();
}

}  // namespace

std::optional<editmerge::Fields> MpegTsFields(const QString& text)
{
    const std::optional<XmlDocument> read = DocumentOf(text, u"mpeg_ts_receiver_list");
    if (!read)
        return std::nullopt;
    Fields fields;
    QStringList seen;
    for (const XmlNode& receiver : read->DocumentElement().ChildNodes()) {
        if (!receiver.IsElement() || receiver.Name() != u"ts_receiver")
            continue;
        const QString id = DestinationId(receiver);
        // A destination is known by its id: a later one of the same id is
        // not another (the write leaves it as read).
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen << id;
        // A field whose element is missing gets no key, while an element without text gets a key
        // with an empty value. The write relies on that difference: no value removes the element,
        // an empty one keeps it.
        for (const char16_t* name : kDestinationFields)
            if (const XmlNode field = DestinationField(receiver, name))
                fields[Key(id, QString::fromUtf16(name))] = FieldText(name, field);
    }
    return fields;
}

WriteDocument MpegTsDestinations()
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetMpegTsDestinations);
    document.fields = [](const QString& text) { return MpegTsFields(text); };
    document.write = [](const QString& present, const Fields& merged) {
        std::optional<XmlDocument> read = DocumentOf(present, u"mpeg_ts_receiver_list");
        if (!read)
            return QString();
        XmlNode root = read->DocumentElement();
        QStringList written;
        std::vector<XmlNode> gone;
        XmlNode last;
        for (XmlNode receiver : root.ChildNodes()) {
            if (!receiver.IsElement() || receiver.Name() != u"ts_receiver")
                continue;
            // Set before the id is looked at, so a destination without an id still counts as the
            // end of the recorder's own.
            last = receiver;
            const QString id = DestinationId(receiver);
            if (id.isEmpty())
                continue;
            const Fields values = editmerge::FieldsOf(merged, id);
            if (values.empty()) {
                // A destination deleted: every one the recorder lists by its id.
                gone.push_back(receiver);
                continue;
            }
            // Stands after the deletion test on purpose. With ids 3, 3, 5 and 3 deleted, both
            // elements of id 3 go; with 3 edited, only the first is changed.
            if (written.contains(id))
                continue;
            written << id;
            for (const char16_t* name : kDestinationFields) {
                const std::optional<QString> value = FieldValue(values, QString::fromUtf16(name));
                XmlNode field = DestinationField(receiver, name);
                if (!value) {
                    // A field the merge no longer holds goes.
                    std::vector<XmlNode> all;
                    // The nodes are collected first because removing them would disturb the walk.
                    // All of the name go, since an earlier one left behind would become the value
                    // the next read takes.
                    for (const XmlNode& child : receiver.ChildNodes())
                        if (child.IsElement() && child.Name() == QStringView(name))
                            all.push_back(child);
                    RemoveNodes(all);
                    continue;
                }
                // A value the recorder holds already goes back in its own form.
                if (field && FieldText(name, field) == *value)
                    continue;
                if (!field)
                    field = receiver.AppendElement(name);
                field.SetText(*value);
            }
        }
        // The anchor must outlive the removal below, or the added destinations would hang on a
        // removed node. When no destination stays, the anchor is null and the added ones are
        // appended to the root.
        if (last && std::find(gone.begin(), gone.end(), last) != gone.end()) {
            XmlNode kept;
            for (const XmlNode& receiver : root.ChildNodes())
                if (receiver.IsElement() && receiver.Name() == u"ts_receiver" &&
                    std::find(gone.begin(), gone.end(), receiver) == gone.end())
                    kept = receiver;
            last = kept;
        }
        RemoveNodes(gone);
        // The destinations added, by id, after the recorder's.
        QStringList added;
        for (const QString& id : editmerge::Entries(merged))
            if (!written.contains(id))
                added << id;
        // Sorted as numbers: 2 comes before 10, where a text order would put 10 first.
        std::sort(added.begin(), added.end(),
                  [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
        for (const QString& id : added) {
            XmlNode receiver = last ? last.InsertElementAfter(u"ts_receiver") : root.AppendElement(u"ts_receiver");
            if (!receiver)
                continue;
            // Each new destination becomes the anchor of the next, which keeps the sorted order in
            // the document.
            last = receiver;
            receiver.SetAttribute(u"id", id);
            const Fields values = editmerge::FieldsOf(merged, id);
            for (const char16_t* name : kDestinationFields)
                if (const std::optional<QString> value = FieldValue(values, QString::fromUtf16(name)))
                    AppendTextElement(receiver, name, *value);
        }
        return root.Xml();
    };
    document.entryName = [](const QString& entry, const Fields& named) {
        const std::optional<QString> name = FieldValue(named, QStringLiteral("name"));
        return name && !name->isEmpty() ? *name : entry;
    };
    document.changedText = ChangedText(u"destinations_changed_meanwhile", QStringLiteral("MPEG-TS destinations"));
    return document;
}

}  // namespace writedocs
