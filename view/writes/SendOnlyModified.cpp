/*
 * Treats a single on/off setting as a document with one field, for a recorder that may answer the
 * read with no text. SendOnlyModifiedSetting wraps the reads of its build in EmptyReadAs, which
 * turns that empty answer into an empty element, so the merge has a document to work on. The two
 * SendOnlyModifiedFields overloads make the same key from a reply and from a shown value, which
 * makes them comparable. SendOnlyModified supplies the reading and writing, and
 * SendOnlyModifiedWrite joins it with the shown and edited fields.
 */
#include "view/writes/SendOnlyModified.h"

#include <utility>

#include "common/Language.h"
#include "link/CommandCodes.h"
#include "view/RecordSettingsXml.h"
#include "view/writes/DocumentParts.h"

namespace writedocs {

namespace {

using editmerge::Fields;
using editmerge::Key;

const QString kSendOnlyModified = QStringLiteral("send_only_modified");
const QString kRecordValue = QStringLiteral("record_value");
// Has neither child nor attribute, the state in which the write below returns the setting's own
// XML instead of editing the root.
const QString kEmptySetting = QStringLiteral("<send_only_modified/>");

// Reads with a read that answered no text taken as `empty`.
class EmptyReadAs final : public IRecorderReads {
public:
    EmptyReadAs(IRecorderReads& reads, int code, QString empty) : reads_(reads), code_(code), empty_(std::move(empty))
    {
    }
    // Changes only an answered read of the one code that brought no text. A failed read stays a
    // failure, and other codes pass through as they are.
    bool Read(int code, QString* out) override
    {
        if (!reads_.Read(code, out))
            return false;
        if (code == code_ && out->isEmpty())
            *out = empty_;
        return true;
    }

private:
    // Held by reference and not owned: the wrapped reads must outlive this object. In Build it
    // lives on the stack for one call.
    IRecorderReads& reads_;
    const int code_;
    const QString empty_;
};

class SendOnlyModifiedSetting final : public EditsWrite {
public:
    using EditsWrite::EditsWrite;
    WriteBuild Build(IRecorderReads& reads) override
    {
        // A recorder that keeps no such setting answers nothing.
        EmptyReadAs asRead(reads, static_cast<int>(kelm::kCmdGetSendOnlyModified), kEmptySetting);
        return EditsWrite::Build(asRead);
    }
};

// The node the record page's reader takes the value from: the root's first
// child that is an element or text that is not blank.
XmlNode ValueNode(const XmlNode& root)
{
    // A null root gives a null node. Blank text is skipped, so a line break before the first
    // element is not taken for the value.
    XmlNode child = root ? root.FirstChild() : XmlNode();
    while (child && !child.IsElement() && child.Text().trimmed().isEmpty())
        child = child.NextSibling();
    return child;
}

}  // namespace

std::optional<Fields> SendOnlyModifiedFields(const QString& reply)
{
    // An empty reply is a good reading without a field; nullopt is kept for a text that is another
    // document.
    if (reply.isEmpty())
        return Fields();
    if (!DocumentOf(reply, kSendOnlyModified))
        return std::nullopt;
    Fields fields;
    if (const std::optional<int> value = recordsettings::SendOnlyModifiedFromReply(reply))
        fields[Key(kSendOnlyModified, kRecordValue)] = QString::number(*value);
    return fields;
}

Fields SendOnlyModifiedFields(int value)
{
    // Any number but 0 counts as on, so 5 and 1 both give "1".
    return {{Key(kSendOnlyModified, kRecordValue), QString::number(value != 0 ? 1 : 0)}};
}

WriteDocument SendOnlyModified()
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetSendOnlyModified);
    document.fields = [](const QString& text) { return SendOnlyModifiedFields(text); };
    document.write = [](const QString& present, const Fields& merged) {
        // Takes an empty text as the empty element here too, so the write does not depend on the
        // caller having wrapped its reads.
        std::optional<XmlDocument> read = DocumentOf(present.isEmpty() ? kEmptySetting : present, kSendOnlyModified);
        const std::optional<QString> value = FieldValue(merged, Key(kSendOnlyModified, kRecordValue));
        if (!read)
            return QString();
        XmlNode root = read->DocumentElement();
        if (value) {
            XmlNode node = ValueNode(root);
            const bool on = *value == QStringLiteral("1");
            // Only a root with no child and no attribute is replaced as a whole. One that carries
            // anything keeps it and gets the value added.
            if (!node && root.ChildCount() == 0 && !root.Raw().first_attribute())
                return recordsettings::SendOnlyModifiedXml(on);  // the setting's own form
            if (!node)
                root.AppendElement(kRecordValue).SetText(*value);
            else if ((node.Text() == u"1") != on)
                node.SetText(on ? QStringLiteral("1") : QStringLiteral("0"));
        }
        return root.Xml();
    };
    document.entryName = [](const QString&, const Fields&) {
        return LangText(u"RECORD_SETUP", u"send_modified_only", QStringLiteral("Send modified settings only"));
    };
    document.changedText = ChangedText(u"record_option_changed_meanwhile", QStringLiteral("recording settings"));
    return document;
}

std::shared_ptr<EditsWrite> SendOnlyModifiedWrite(QString name, Fields shown, Fields edited)
{
    return std::make_shared<SendOnlyModifiedSetting>(static_cast<int>(kelm::kCmdSetRecordValues), std::move(name),
                                                     SendOnlyModified(), std::move(shown), std::move(edited));
}

}  // namespace writedocs
