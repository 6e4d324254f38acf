#pragma once
// The one path from an operator's edit to the command that writes it: an
// EditsWrite holds what a window was handed of one of the recorder's
// documents (`shown`) and what the operator made of it (`edited`), both as
// keyed fields, and how that document reads and writes. Each time the command
// is about to go out (queued or sent at once) it reads the document from the
// recorder, puts the operator's edits onto it by the one merge rule
// (common/EditMerge.h) and builds the command from the result: a field nobody
// edited goes back as the recorder holds it, a field the client never read is
// never written, and an edit that meets a change made on the recorder refuses
// the whole write. Nothing is sent when the recorder holds the edits already.
// Widget-free: it runs on whichever thread sends it.

#include <QString>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "common/EditMerge.h"
#include "link/RecorderWrite.h"

// How one of the recorder's documents reads and writes as keyed fields.
struct WriteDocument {
    int readCode = 0;  // the read the command rests on
    // The fields of a text of the document (a read's reply, or what a window
    // holds); nothing when the text is not such a document.
    std::function<std::optional<editmerge::Fields>(const QString& text)> fields;
    // The command's text: the document as read (`present`) with the fields
    // the merge gave.
    std::function<QString(const QString& present, const editmerge::Fields& merged)> write;
    // What the recorder holds once it took the command, as fields, when that
    // is more than the merge gave (a value the read lacked goes whole: the
    // rest of a mask of which the operator set one bit). Optional: the
    // merged fields otherwise.
    std::function<std::optional<editmerge::Fields>(const QString& present, const editmerge::Fields& merged,
                                                   const QString& written)>
        made;
    // An entry as the operator knows it (for a refusal), from the fields that
    // name it; the entry's key when empty.
    std::function<QString(const QString& entry, const editmerge::Fields& named)> entryName;
    // The refusal's text, with %s for the entries one per line ("These time
    // events changed on the NVR while this window was open ...").
    QString changedText;
    // What the operator's edits need of the recorder's other values, checked
    // at each build that would send (e.g. the schedules the time events he
    // set name): a refusal's text, or nothing. `edited`: the keys he changed.
    // Optional.
    std::function<std::optional<QString>(const editmerge::Fields& merged, const std::set<QString>& edited,
                                         IRecorderReads& reads)>
        check;
};

class EditsWrite : public RecorderWrite {
public:
    EditsWrite(int code, QString name, WriteDocument document, editmerge::Fields shown, editmerge::Fields edited);

    WriteBuild Build(IRecorderReads& reads) override;

    // The recorder's document as the last build read it (empty before).
    QString LastRead() const;
    // The recorder's fields as the last build that did not refuse left them:
    // the read with the operator's edits on it (what the recorder holds once
    // it took the command; WriteDocument::made where the document says
    // more). None before such a build.
    std::optional<editmerge::Fields> Made() const;
    // What the window that made this write stands on once the recorder took
    // it: what it handed back (`edited`), with what the write added to
    // complete an edit (WriteDocument::made: the rest of a part the recorder
    // did not hold, written whole as the window showed it). A field the
    // operator did not edit stays as the window shows it, even where the
    // recorder holds another's change of it: an edit of it later meets that
    // change and is refused. None before a build that did not refuse.
    std::optional<editmerge::Fields> ShownAfter() const;
    // What runs once the recorder took the write (or held its edits already),
    // with ShownAfter: the window's baseline becomes it, so that its next
    // apply is taken against what the operator sees and the recorder holds of
    // it, not against what it showed at the opening. Runs on the thread that
    // ended the write (the sender's): hand the fields on to the window's
    // thread. Set it before the write is queued or sent.
    void OnTaken(std::function<void(const editmerge::Fields& shown)> taken);
    // What runs once the write ended without the recorder taking it (a build
    // at the send refused it or could not read what it rests on, the
    // recorder answered it with a failure, it was dropped): the window's
    // edits did not reach the recorder, and its baseline goes back under them
    // (WindowBaseline::NotTaken). Runs on the thread that ended the write.
    // Set it before the write is queued or sent.
    void OnNotTaken(std::function<void()> notTaken);
    void Ended(End end) override;
    const editmerge::Fields& Shown() const { return shown_; }
    const editmerge::Fields& Edited() const { return edited_; }
    // The operator changed nothing: no build is needed.
    bool Unedited() const { return shown_ == edited_; }

    // The read reply a build rests on, turned into its build (exposed for a
    // build made from a read that already happened).
    WriteBuild BuildFrom(const QString& present, IRecorderReads* reads);

    // What the operator is told when the read a write rests on failed.
    static QString ReadFailedText(const QString& name);

private:
    WriteDocument document_;
    const editmerge::Fields shown_;
    const editmerge::Fields edited_;
    mutable std::mutex lock_;  // the last read and what it made: a build runs on the sender's thread
    QString lastRead_;
    std::optional<editmerge::Fields> made_;
    std::optional<editmerge::Fields> merged_;  // what the merge of that build gave
    std::function<void(const editmerge::Fields& shown)> taken_;
    std::function<void()> notTaken_;
};

// What a window's applies of one document are taken against (one window,
// its own thread): the document it was shown, through the document's reader;
// after an apply, that apply's edits while its write waits for the recorder,
// and those with what the write added to complete them once the recorder took
// it (EditsWrite::ShownAfter), unless a later apply
// came since (that one's edits stand on this one's). So one operator applying
// again and again in one window is never refused, whether the recorder was
// there in between or not. An apply whose write the recorder did not take
// (EditsWrite::OnNotTaken) leaves its edits the window's: its fields stand
// at what that write stood on, with the operator's values as his edits, so
// the window's next apply carries them again.
class WindowBaseline {
public:
    // The window was shown this document (none: it was not read). Applies
    // made before count no more.
    void Show(std::optional<editmerge::Fields> shown);
    // What the window's next write stands on (none: nothing was shown).
    std::optional<editmerge::Fields> Shown() const;
    bool Known() const { return shown_.has_value(); }
    // What the operator made of it: `before` and `after` are the window's
    // values as it showed them and as it hands them back, as the document's
    // fields (editmerge::Onto), with the edits of applies the recorder did
    // not take. Nothing when no document was shown.
    std::optional<editmerge::Fields> Edited(const editmerge::Fields& before, const editmerge::Fields& after) const;
    // An apply whose write is made (queued or sent) with these edits: they
    // are the baseline now. Answers the apply's number, for Taken.
    unsigned Applied(editmerge::Fields edited);
    // The recorder took apply `number`'s write: the window stands on `shown`
    // (EditsWrite::ShownAfter).
    void Taken(unsigned number, editmerge::Fields shown);
    // The window shown now (Window()) ...
    unsigned Window() const { return window_; }
    // ... made a write of `shown` and `edited` that the recorder did not
    // take: each field it edited that the window still shows so (no later
    // apply edited it again) stands at `shown`'s value once more, with the
    // edit kept for the next apply. False when `window` is no more the one
    // shown (nothing changes).
    bool NotTaken(unsigned window, const editmerge::Fields& shown, const editmerge::Fields& edited);

private:
    std::optional<editmerge::Fields> shown_;
    // Fields of writes the recorder did not take: what each stood on (none:
    // absent) and the operator's value.
    std::map<QString, std::pair<std::optional<QString>, std::optional<QString>>> carried_;
    unsigned applies_ = 0;  // the last apply's number
    unsigned window_ = 0;   // the last Show's number
};

namespace writedocs {

// A write whose window was handed none of the document's values: its edits
// (the fields the operator gave, with their values) count as made on the
// recorder's values read at the send.
class EditsOntoRecorders final : public RecorderWrite {
public:
    EditsOntoRecorders(int code, QString name, WriteDocument document, editmerge::Fields edits);
    WriteBuild Build(IRecorderReads& reads) override;
    bool Unedited() const { return edits_.empty(); }
    // The recorder's document as the last build read it.
    QString LastRead() const;

private:
    WriteDocument document_;
    const editmerge::Fields edits_;
    mutable std::mutex lock_;
    QString lastRead_;
};

}  // namespace writedocs
