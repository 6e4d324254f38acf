#pragma once
// The table every write document is checked with. For each reply of the
// recorder (and each variant of it: an optional element left out, an unknown
// one added, two entries of one name, entries reordered) the document is
// opened as a window opens it (shown = its reader applied to the reply), one
// field at a time is edited to another valid value, the write is built from
// the reply, and the recorder's document after the write (the simulator's own
// model of the recorder, tools::ApplyWrite) must
//   - differ from the reply in that field alone (an XML comparison that
//     leaves out the places of the document holding that field),
//   - read back, through the same reader, as exactly what was edited;
// and the write must have made exactly that (EditsWrite::Made). Editing
// nothing sends nothing. Entries a window may delete, and entries or fields it
// may add where the reply has none, are checked the same way.
//
// A document's test names its write code, its WriteDocument (or the write a
// window makes of it), another valid value for each field and the places of a
// field in the reply; the replies come from the simulator's folders
// (SimulatorReply) or are written in the test, and the variants are made with
// the helpers below.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "common/EditMerge.h"
#include "link/RecorderWrite.h"
#include "view/writes/EditsWrite.h"

namespace writetable {

using editmerge::Fields;

// One reply a table opens: a name for the failures' messages, and its text.
struct Reply {
    std::string name;
    QString text;
};

// ---- Replies and their variants ------------------------------------------------------------------------

// What the simulator answers a read from one of its reply folders
// (tools/replies/<folder>/<read>.xml), its markers expanded as a recorder on
// port 2220 answers them. Empty (and a failure of the test) when there is no
// such file.
QString SimulatorReply(int read, const char* folder = "recorder");

// A change of a reply's document (a variant).
using Change = std::function<void(pugi::xml_node root)>;

// The reply with the change made (the test fails when the text does not parse).
QString Varied(const QString& text, const Change& change);

// Every node the XPath selects (elements or attributes) left out: "remove
// this optional element". The test fails when it selects nothing.
Change Without(const char* xpath);
// An element the client does not know (with an attribute and a text) added
// as the last child of the first node the XPath selects: "add an unknown
// element".
Change WithUnknownElement(const char* xpath);
// An attribute the client does not know set on the first node the XPath selects.
Change WithUnknownAttribute(const char* xpath);
// A copy of the first node the XPath selects put right after it, then
// changed by `alter` (e.g. other values under the same name): "duplicate an
// entry under one name".
Change WithCopy(const char* xpath, std::function<void(pugi::xml_node copy)> alter = {});
// The nodes the XPath selects in reverse order, each in the place another
// held: "reorder entries".
Change Reordered(const char* xpath);
// The text of the first node the XPath selects (an element's text or an
// attribute's value) set to `text`.
Change WithText(const char* xpath, const char* text);
// Several changes, in order.
Change All(std::vector<Change> changes);

// A reply and its variants, each named "<reply>, <variant>".
struct Variant {
    std::string name;
    Change change;
};
std::vector<Reply> WithVariants(const Reply& reply, const std::vector<Variant>& variants);

// ---- The table -------------------------------------------------------------------------------------

struct Table {
    int writeCode = 0;
    QString name;  // the write's name, as a window names it
    WriteDocument document;
    // The write a window makes of what it was shown and what it made of it;
    // default an EditsWrite of `document`.
    std::function<std::shared_ptr<EditsWrite>(const Fields& shown, const Fields& edited)> make;
    // What the recorder is sent of a build's text (default: the text itself;
    // the MPEG-TS destinations travel inside a servers configuration).
    std::function<QString(const QString& built)> command;
    // The read whose document the command changes (default: document.readCode).
    int changedRead = 0;
    // Other reads the build makes, with their answers (e.g. the schedules a
    // time event names).
    std::map<int, QString> otherReads;
    // Another valid value of a field (`key`, holding `value` in `read`);
    // none: that field is not edited alone (the table lists it as skipped).
    std::function<std::optional<QString>(const QString& key, const QString& value, const Fields& read)> another;
    // The places of the reply's document that hold a field or a whole entry
    // (XPaths from the document; attributes included): what the XML
    // comparison leaves out for an edit of that key.
    std::function<QStringList(const QString& key, const Fields& read)> places;
    // Whether a window may delete this entry (each is then deleted alone).
    std::function<bool(const QString& entry)> deletable;
    // What a window may add that the reply does not hold: each set of fields
    // is added alone (one entry's fields, or a field of an entry read).
    std::function<std::vector<Fields>(const Fields& read)> additions;
};

// What one check found (for a test that looks further).
struct Sent {
    WriteBuild build;
    std::optional<Fields> made;
    QString command;            // what the recorder got
    std::optional<QString> after;  // the read's document after the write; none: not taken (why in `refusal`)
    std::string refusal;
};

// Opens the reply, puts `edited` in place of `shown`, builds and hands the
// command to the simulator's model of the recorder.
Sent Send(const Table& table, const QString& reply, const Fields& shown, const Fields& edited);

// The document in a form two documents compare by (no declaration, comments
// or blank text; one line), with the nodes the XPaths select left out.
std::string Canonical(const QString& text, const QStringList& without = {});

// Every key (and entry) of the fields where they differ, with both values.
std::string Difference(const Fields& expected, const Fields& actual);

// Runs the whole table over the replies: gtest failures name the reply and
// the key. Answers the keys left out (no other value), so that a test can
// require that none were.
QStringList Check(const Table& table, const std::vector<Reply>& replies);

}  // namespace writetable
