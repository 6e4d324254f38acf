#include "view/writes/EditsWrite.h"

#include <QLoggingCategory>
#include <atomic>
#include <utility>

#include "common/Language.h"
#include "platform/Format.h"

Q_LOGGING_CATEGORY(lcEditsWrite, "wardwell.view.write")

EditsWrite::EditsWrite(int code, QString name, WriteDocument document, editmerge::Fields shown,
                       editmerge::Fields edited)
    : RecorderWrite(code, std::move(name)),
      document_(std::move(document)),
      shown_(std::move(shown)),
      edited_(std::move(edited))
{
}

QString EditsWrite::ReadFailedText(const QString& name)
{
    return platform::FormatText(LangText(u"COMMON", u"write_not_read",
                                         QStringLiteral("The NVR's settings \"%s\" could not be read, so your "
                                                        "changes were not sent: they are built on what the NVR "
                                                        "holds when they are sent. Try again once the NVR answers."),
                                         1024),
                                {name});
}

WriteBuild EditsWrite::Build(IRecorderReads& reads)
{
    QString present;
    if (!reads.Read(document_.readCode, &present) || present.isEmpty()) {
        qCInfo(lcEditsWrite) << "Command" << Code() << "not built: read" << document_.readCode << "failed";
        return WriteBuild::Unread(ReadFailedText(Name()));
    }
    return BuildFrom(present, &reads);
}

QString EditsWrite::LastRead() const
{
    std::lock_guard lock(lock_);
    return lastRead_;
}

std::optional<editmerge::Fields> EditsWrite::Made() const
{
    std::lock_guard lock(lock_);
    return made_;
}

std::optional<editmerge::Fields> EditsWrite::ShownAfter() const
{
    std::lock_guard lock(lock_);
    if (!made_ || !merged_)
        return std::nullopt;
    editmerge::Fields shown = edited_;
    for (const auto& [key, value] : *made_)
        if (!merged_->contains(key) && !shown.contains(key))
            shown.emplace(key, value);
    return shown;
}

void EditsWrite::OnTaken(std::function<void(const editmerge::Fields& shown)> taken)
{
    std::lock_guard lock(lock_);
    taken_ = std::move(taken);
}

void EditsWrite::OnNotTaken(std::function<void()> notTaken)
{
    std::lock_guard lock(lock_);
    notTaken_ = std::move(notTaken);
}

void EditsWrite::Ended(End end)
{
    std::function<void(const editmerge::Fields&)> taken;
    std::function<void()> notTaken;
    {
        std::lock_guard lock(lock_);
        taken = taken_;
        notTaken = notTaken_;
    }
    if ((end == End::Refused || end == End::Dropped) && notTaken) {
        notTaken();
        return;
    }
    if (end != End::Sent || !taken)
        return;
    if (const std::optional<editmerge::Fields> shown = ShownAfter())
        taken(*shown);
}

WriteBuild EditsWrite::BuildFrom(const QString& present, IRecorderReads* reads)
{
    {
        std::lock_guard lock(lock_);
        lastRead_ = present;
    }
    const std::optional<editmerge::Fields> now = document_.fields ? document_.fields(present) : std::nullopt;
    if (!now) {
        qCWarning(lcEditsWrite) << "Command" << Code() << "not built: the read" << document_.readCode
                                << "is not the document it rests on";
        return WriteBuild::Unread(ReadFailedText(Name()));
    }
    const editmerge::Merged merged = editmerge::Merge(shown_, edited_, *now);
    if (merged.Refused()) {
        QStringList what;
        for (const QString& entry : merged.conflicts) {
            // named as the operator edited it, else as the recorder holds it
            editmerge::Fields named = editmerge::FieldsOf(edited_, entry);
            if (named.empty())
                named = editmerge::FieldsOf(shown_, entry);
            if (named.empty())
                named = editmerge::FieldsOf(*now, entry);
            const QString name = document_.entryName ? document_.entryName(entry, named) : QString();
            what << (name.isEmpty() ? entry : name);
        }
        qCWarning(lcEditsWrite).noquote() << "Command" << Code() << "refused; changed on the recorder meanwhile:"
                                          << what.join(u", ");
        return WriteBuild::RefusedFor(platform::FormatText(document_.changedText, {what.join(QChar('\n'))}));
    }
    const auto made = [this, &merged](editmerge::Fields fields) {
        std::lock_guard lock(lock_);
        made_ = std::move(fields);
        merged_ = merged.fields;
    };
    if (merged.SameAs(*now)) {
        made(merged.fields);
        return WriteBuild::NothingToSend();
    }
    if (document_.check && reads) {
        if (std::optional<QString> refusal =
                document_.check(merged.fields, editmerge::EditedKeys(shown_, edited_), *reads)) {
            qCWarning(lcEditsWrite) << "Command" << Code() << "refused by what it needs of the recorder";
            return WriteBuild::RefusedFor(*refusal);
        }
    }
    QString written = document_.write(present, merged.fields);
    std::optional<editmerge::Fields> holds =
        document_.made ? document_.made(present, merged.fields, written) : std::nullopt;
    made(holds ? std::move(*holds) : merged.fields);
    return WriteBuild::Sending(std::move(written));
}

namespace {

// The numbers of windows shown and of applies, one sequence for every
// baseline (a baseline put back after a nested window's run does not take
// that window's numbers for its own).
unsigned NextBaselineNumber()
{
    static std::atomic<unsigned> next{0};
    return ++next;
}

std::optional<QString> ValueAt(const editmerge::Fields& fields, const QString& key)
{
    const auto it = fields.find(key);
    return it == fields.end() ? std::nullopt : std::optional<QString>(it->second);
}

void PutValue(editmerge::Fields& fields, const QString& key, const std::optional<QString>& value)
{
    if (value)
        fields[key] = *value;
    else
        fields.erase(key);
}

}  // namespace

void WindowBaseline::Show(std::optional<editmerge::Fields> shown)
{
    shown_ = std::move(shown);
    carried_.clear();
    window_ = applies_ = NextBaselineNumber();
}

std::optional<editmerge::Fields> WindowBaseline::Shown() const
{
    if (!shown_)
        return std::nullopt;
    editmerge::Fields shown = *shown_;
    for (const auto& [key, values] : carried_)
        PutValue(shown, key, values.first);
    return shown;
}

std::optional<editmerge::Fields> WindowBaseline::Edited(const editmerge::Fields& before,
                                                        const editmerge::Fields& after) const
{
    if (!shown_)
        return std::nullopt;
    editmerge::Fields edits = *shown_;
    for (const auto& [key, values] : carried_)
        PutValue(edits, key, values.second);
    return editmerge::Onto(edits, before, after);
}

unsigned WindowBaseline::Applied(editmerge::Fields edited)
{
    shown_ = std::move(edited);
    carried_.clear();  // this apply's write carries them
    applies_ = NextBaselineNumber();
    return applies_;
}

void WindowBaseline::Taken(unsigned number, editmerge::Fields shown)
{
    if (number == applies_)
        shown_ = std::move(shown);
}

bool WindowBaseline::NotTaken(unsigned window, const editmerge::Fields& shown, const editmerge::Fields& edited)
{
    if (!shown_ || window != window_)
        return false;
    for (const QString& key : editmerge::EditedKeys(shown, edited)) {
        const std::optional<QString> value = ValueAt(edited, key);
        if (ValueAt(*shown_, key) != value || carried_.contains(key))
            continue;  // edited again since (that apply's write carries it), or carried already
        carried_.emplace(key, std::make_pair(ValueAt(shown, key), value));
    }
    return true;
}

namespace writedocs {

EditsOntoRecorders::EditsOntoRecorders(int code, QString name, WriteDocument document, editmerge::Fields edits)
    : RecorderWrite(code, std::move(name)), document_(std::move(document)), edits_(std::move(edits))
{
}

WriteBuild EditsOntoRecorders::Build(IRecorderReads& reads)
{
    QString present;
    if (!reads.Read(document_.readCode, &present) || present.isEmpty())
        return WriteBuild::Unread(EditsWrite::ReadFailedText(Name()));
    {
        std::lock_guard lock(lock_);
        lastRead_ = present;
    }
    const std::optional<editmerge::Fields> now = document_.fields ? document_.fields(present) : std::nullopt;
    if (!now)
        return WriteBuild::Unread(EditsWrite::ReadFailedText(Name()));
    editmerge::Fields edited = *now;
    for (const auto& [key, value] : edits_)
        edited[key] = value;
    EditsWrite write(Code(), Name(), document_, *now, std::move(edited));
    return write.BuildFrom(present, &reads);
}

QString EditsOntoRecorders::LastRead() const
{
    std::lock_guard lock(lock_);
    return lastRead_;
}

}  // namespace writedocs
