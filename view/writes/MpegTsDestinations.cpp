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

QString DestinationId(const XmlNode& receiver)
{
    const std::optional<QString> id = receiver.Attribute(u"id");
    return id ? QString::number(platform::LenientInt32(*id)) : QString();
}

}  // namespace

std::optional<editmerge::Fields> MpegTsFields(const QString& text)
{
    const std::optional<XmlDocument> read = DocumentOf(text, u"mpeg_ts_receiver_list");
    if (!read)
        return std::nullopt;
    Fields fields;
    for (const XmlNode& receiver : read->DocumentElement().ChildNodes()) {
        if (!receiver.IsElement() || receiver.Name() != u"ts_receiver")
            continue;
        const QString id = DestinationId(receiver);
        if (id.isEmpty())
            continue;
        for (const char16_t* name : kDestinationFields) {
            XmlNode field;
            // The last of each counts, as the page reads the list.
            for (const XmlNode& child : receiver.ChildNodes())
                if (child.IsElement() && child.Name() == QStringView(name))
                    field = child;
            if (!field)
                continue;
            const QString value =
                name == QStringView(u"port") ? QString::number(platform::LenientInt32(field.Text())) : field.Text();
            fields[Key(id, QString::fromUtf16(name))] = value;
        }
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
        for (XmlNode receiver : root.ChildNodes()) {
            if (!receiver.IsElement() || receiver.Name() != u"ts_receiver")
                continue;
            const QString id = DestinationId(receiver);
            const Fields values = editmerge::FieldsOf(merged, id);
            if (id.isEmpty() || written.contains(id))
                continue;
            if (values.empty()) {
                gone.push_back(receiver);
                continue;
            }
            written << id;
            for (const auto& [name, value] : values) {
                XmlNode field;
                for (const XmlNode& child : receiver.ChildNodes())
                    if (child.IsElement() && child.Name() == name)
                        field = child;
                const bool port = name == QStringLiteral("port");
                if (field && (port ? QString::number(platform::LenientInt32(field.Text())) : field.Text()) == value)
                    continue;
                if (!field)
                    field = receiver.AppendElement(name);
                field.SetText(value);
            }
        }
        RemoveNodes(gone);
        // The destinations added, by id.
        QStringList added;
        for (const QString& id : editmerge::Entries(merged))
            if (!written.contains(id))
                added << id;
        std::sort(added.begin(), added.end(),
                  [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
        for (const QString& id : added) {
            XmlNode receiver = root.AppendElement(u"ts_receiver");
            if (!receiver)
                continue;
            receiver.SetAttribute(u"id", id);
            const Fields values = editmerge::FieldsOf(merged, id);
            for (const char16_t* name : kDestinationFields)
                AppendTextElement(receiver, name, FieldValue(values, QString::fromUtf16(name)).value_or(QString()));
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
