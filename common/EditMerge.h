#pragma once
// What the operator changed, put onto the recorder's values as they are now.
//
// Every write to the recorder goes through this one rule. A window was handed
// the recorder's values (`shown`); the operator made `edited` of them; when the
// command is built, the recorder holds `present`. Field by field:
//
//   - a field the operator did not change goes back as the recorder holds it
//     now (another client's change stays);
//   - a field the operator changed wins where the recorder still holds what
//     the operator saw, or holds the operator's value already;
//   - a field the operator changed that the recorder changed too, to anything
//     else, is a conflict: nothing is written, and the operator is told.
//
// A field's absence is a value like any other: adding an entry is a change
// from "absent", deleting one a change to "absent". So an entry the operator
// deleted that the recorder changed meanwhile is a conflict, and so is one the
// operator changed that the recorder deleted; an entry the operator added
// under a key the recorder meanwhile gave other values is one too. A field
// nobody read (absent from `shown` and `edited`) is never written: it goes back
// as `present` holds it.
//
// Widget-free, thread-free.

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace editmerge {

// What becomes of one field.
enum class Fate {
    Recorders,  // nobody changed it here: the recorder's value stands
    Edit,       // the operator's value goes
    Conflict,   // both changed it, differently
};

// The rule, for a field every side holds.
template <class T>
Fate Decide(const T& shown, const T& edited, const T& present)
{
    if (edited == shown)
        return Fate::Recorders;
    if (present == shown || present == edited)
        return Fate::Edit;
    return Fate::Conflict;
}

// The same for a field that a side may not hold (an entry added or deleted).
template <class T>
Fate Decide(const std::optional<T>& shown, const std::optional<T>& edited, const std::optional<T>& present)
{
    return Decide<std::optional<T>>(shown, edited, present);
}

// Keyed fields: a document as the merge sees it. A key names one field of
// one entry ("<entry>\x1f<field>", see Key) or a whole entry; its value is
// the field's text. A key a map does not hold is a field that side does not
// have.
using Fields = std::map<QString, QString>;

// The key of a field of an entry, and the entry a key belongs to.
QString Key(const QString& entry, const QString& field);
QString EntryOf(const QString& key);

struct Merged {
    Fields fields;          // `present` with the operator's edits on it (when no conflict)
    QStringList conflicts;  // the entries (EntryOf) where an edit met a change made on the recorder
    bool edited = false;    // the operator changed anything at all
    bool Refused() const { return !conflicts.isEmpty(); }
    // The merge leaves the recorder's values as they are: nothing to send.
    bool SameAs(const Fields& present) const { return fields == present; }
};

// The operator's edits (`edited` against `shown`) onto `present`.
Merged Merge(const Fields& shown, const Fields& edited, const Fields& present);

// The keys where `edited` differs from `shown` (the operator's changes).
std::set<QString> EditedKeys(const Fields& shown, const Fields& edited);

// What the operator made of the document he was shown. `shown` is that
// document as its reader gives it; `before` and `after` are his window's
// values as it showed them and as it hands them back, as the same document's
// fields. Only where `after` differs from `before` is there an edit, and that
// goes onto `shown`: a field the window makes the same way before and after
// is no edit, whatever it holds, so what the recorder sent of it stays (and
// what it did not send stays absent). An entry the window deleted goes from
// `shown` whole, with the fields the window never showed; an entry it added
// comes in as the window makes it.
Fields Onto(const Fields& shown, const Fields& before, const Fields& after);

// The entries of a map in key order, once each.
QStringList Entries(const Fields& fields);

// The fields of one entry (keys without the entry), for building it again.
Fields FieldsOf(const Fields& fields, const QString& entry);

}  // namespace editmerge
