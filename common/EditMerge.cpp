/*
 * Carries one side's edits onto values that may have changed meanwhile, comparing flat key/value
 * maps field by field. Onto turns the difference between a window's before and after values into
 * an edited copy of the shown document, the form Merge takes as its edited side. Both get their
 * list of changes from EditedKeys and use EntryOf to tie a key to its entry. The functions share
 * no state and leave their inputs untouched.
 */
#include "common/EditMerge.h"

namespace editmerge {

namespace {

constexpr QChar kSeparator(0x1f);

// An empty value and an absent key stay distinct here, which lets additions and deletions count as
// changes.
std::optional<QString> Value(const Fields& fields, const QString& key)
{
    const auto it = fields.find(key);
    return it == fields.end() ? std::nullopt : std::optional<QString>(it->second);
}

}  // namespace

QString Key(const QString& entry, const QString& field)
{
    return entry + kSeparator + field;
}

// Cuts at the first separator, so an entry name must not contain one; a key without a separator is
// its own entry.
QString EntryOf(const QString& key)
{
    const qsizetype at = key.indexOf(kSeparator);
    return at < 0 ? key : key.left(at);
}

std::set<QString> EditedKeys(const Fields& shown, const Fields& edited)
{
    std::set<QString> keys;
    for (const auto& [key, value] : edited)
        if (Value(shown, key) != value)
            keys.insert(key);
    // The first pass cannot see keys that exist only in shown, which are the deletions.
    for (const auto& [key, value] : shown)
        if (!edited.contains(key))
            keys.insert(key);
    return keys;
}

namespace {

// Every field of an entry (its keys, and the entry's own whole value) out of the fields.
void EraseEntry(Fields& fields, const QString& entry)
{
    fields.erase(entry);
    const QString prefix = entry + kSeparator;
    for (auto it = fields.lower_bound(prefix); it != fields.end() && it->first.startsWith(prefix);)
        it = fields.erase(it);
}

}  // namespace

Fields Onto(const Fields& shown, const Fields& before, const Fields& after)
{
    Fields edited = shown;
    const QStringList had = Entries(before);
    const QStringList has = Entries(after);
    for (const QString& entry : had)
        if (!has.contains(entry))
            EraseEntry(edited, entry);
    for (const QString& entry : has) {
        if (had.contains(entry))
            continue;
        // Shown may already hold fields of this entry that the window never showed; they go first,
        // so the entry is exactly what the window made.
        EraseEntry(edited, entry);
        const QString prefix = entry + kSeparator;
        for (auto it = after.lower_bound(entry); it != after.end() && (it->first == entry || it->first.startsWith(prefix));
             ++it)
            edited[it->first] = it->second;
    }
    // Works on differences, not on the after values: with shown "05" and both before and after
    // "5", the field stays "05".
    for (const QString& key : EditedKeys(before, after)) {
        const QString entry = EntryOf(key);
        // Entries added or deleted as a whole were settled above.
        if (!had.contains(entry) || !has.contains(entry))
            continue;
        if (const std::optional<QString> value = Value(after, key))
            edited[key] = *value;
        else
            edited.erase(key);
    }
    return edited;
}

Merged Merge(const Fields& shown, const Fields& edited, const Fields& present)
{
    Merged merged;
    merged.fields = present;
    // With shown 1 and edited 2, a present value of 1 or 2 gives 2, while 3 is a conflict.
    for (const QString& key : EditedKeys(shown, edited)) {
        merged.edited = true;
        const std::optional<QString> mine = Value(edited, key);
        switch (Decide(Value(shown, key), mine, Value(present, key))) {
        case Fate::Recorders:
            break;
        case Fate::Edit:
            if (mine)
                merged.fields[key] = *mine;
            else
                merged.fields.erase(key);
            break;
        case Fate::Conflict:
            // Several conflicting fields of one entry list it once.
            if (const QString entry = EntryOf(key); !merged.conflicts.contains(entry))
                merged.conflicts.push_back(entry);
            break;
        }
    }
    // One conflict withdraws the edits already applied to other fields, so a merge is never
    // partial.
    if (merged.Refused())
        merged.fields = present;
    return merged;
}

QStringList Entries(const Fields& fields)
{
    QStringList entries;
    for (const auto& [key, value] : fields) {
        const QString entry = EntryOf(key);
        // Comparing with the last entry is the quick test; the full search catches an entry whose
        // keys are not adjacent, since a character below the separator can sort in between.
        if (entries.isEmpty() || entries.back() != entry)
            if (!entries.contains(entry))
                entries.push_back(entry);
    }
    return entries;
}

Fields FieldsOf(const Fields& fields, const QString& entry)
{
    Fields out;
    const QString prefix = entry + kSeparator;
    for (auto it = fields.lower_bound(prefix); it != fields.end() && it->first.startsWith(prefix); ++it)
        out.emplace(it->first.mid(prefix.size()), it->second);
    // The entry's own whole value goes under the empty field name.
    if (const auto whole = fields.find(entry); whole != fields.end())
        out.emplace(QString(), whole->second);
    return out;
}

}  // namespace editmerge
