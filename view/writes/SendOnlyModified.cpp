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

// Reads with a read that answered no text taken as `empty`.
class EmptyReadAs final : public IRecorderReads {
public:
    EmptyReadAs(IRecorderReads& reads, int code, QString empty) : reads_(reads), code_(code), empty_(std::move(empty))
    {
    }
    bool Read(int code, QString* out) override
    {
        if (!reads_.Read(code, out))
            return false;
        if (code == code_ && out->isEmpty())
            *out = empty_;
        return true;
    }

private:
    IRecorderReads& reads_;
    const int code_;
    const QString empty_;
};

class SendOnlyModified final : public EditsWrite {
public:
    using EditsWrite::EditsWrite;
    WriteBuild Build(IRecorderReads& reads) override
    {
        // A recorder that keeps no such setting answers nothing.
        EmptyReadAs asRead(reads, static_cast<int>(kelm::kCmdGetSendOnlyModified),
                           QStringLiteral("<send_only_modified/>"));
        return EditsWrite::Build(asRead);
    }
};

}  // namespace

std::shared_ptr<EditsWrite> SendOnlyModifiedWrite(QString name, std::optional<int> shown, int edited)
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetSendOnlyModified);
    document.fields = [](const QString& text) -> std::optional<Fields> {
        if (!DocumentOf(text, kSendOnlyModified))
            return std::nullopt;
        Fields fields;
        if (const std::optional<int> value = recordsettings::SendOnlyModifiedFromReply(text))
            fields[Key(kSendOnlyModified, kRecordValue)] = QString::number(*value);
        return fields;
    };
    document.write = [](const QString&, const Fields& merged) {
        return recordsettings::SendOnlyModifiedXml(FieldValue(merged, Key(kSendOnlyModified, kRecordValue)) ==
                                                   QStringLiteral("1"));
    };
    document.entryName = [](const QString&, const Fields&) {
        return LangText(u"RECORD_SETUP", u"send_modified_only", QStringLiteral("Send modified settings only"));
    };
    document.changedText = ChangedText(u"record_option_changed_meanwhile", QStringLiteral("recording settings"));
    Fields shownFields;
    if (shown)
        shownFields[Key(kSendOnlyModified, kRecordValue)] = QString::number(*shown != 0 ? 1 : 0);
    Fields editedFields = shownFields;
    editedFields[Key(kSendOnlyModified, kRecordValue)] = QString::number(edited != 0 ? 1 : 0);
    return std::make_shared<SendOnlyModified>(static_cast<int>(kelm::kCmdSetRecordValues), std::move(name),
                                              std::move(document), std::move(shownFields), std::move(editedFields));
}

}  // namespace writedocs
