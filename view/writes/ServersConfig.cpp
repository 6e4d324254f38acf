/*
 * Breaks a servers configuration into text fields per camera, merges edits at that level and
 * writes the outcome back into the recorder's XML, so that untouched parts stay. A camera is keyed
 * by ServerIdentity of its address, with a number added for repeats. ServerFields spells the field
 * names and ParseFieldName takes them apart again for PutServerFields. BuildServerList passes each
 * edit through RebasedLists, the merge and EditServerList, and hands the new document to the next
 * edit. RenderCameras makes the same kind of fields from the client's cameras, and
 * ServersConfigCommand puts a list under the root that is sent.
 */
#include "view/writes/ServersConfig.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <algorithm>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "common/CameraInfo.h"
#include "common/Language.h"
#include "common/StreamAddress.h"
#include "link/CommandCodes.h"
#include "view/writes/DocumentParts.h"

Q_LOGGING_CATEGORY(lcServersConfigWrite, "wardwell.view.writedocs.servers")

namespace writedocs {

namespace {

using editmerge::Fields;
using editmerge::Key;

// The layout between elements is no value of the recorder's and is left out
// (a text of blanks alone in an element is one, and stays).
constexpr unsigned kParse = pugi::parse_default | pugi::parse_ws_pcdata_single;
// Raw output adds no indentation, so a saved text that is loaded again has no new blanks between
// its elements.
constexpr unsigned kSave = pugi::format_raw | pugi::format_no_declaration;

// A field name is a small path. "name" is the content of the first such child, "name#2" that of
// the second, "name@enabled" an attribute of the first, "@bias" an attribute of the camera itself,
// and "rec_cfg/stream" an element inside the recording settings. ElementFields, ServerFields and
// Nth write this form and ParseFieldName reads it, so a change to it has to be made on both sides.
const QString kRecCfg = QStringLiteral("rec_cfg");
const QString kRecCfgChild = QStringLiteral("rec_cfg/");
constexpr QChar kNth('#');
constexpr QChar kAttribute('@');

// The children of a camera, and of its recording settings, in the order the
// client writes them: an element added to a camera goes to its place.
constexpr const char* kServerOrder[] = {
    "name",       "connection_state", "group",       "address",      "use_backward_audio", "ptz",
    "login",      "pass",             "ss_name",     "ss_address",   "ss_login",           "ss_pass",
    "user_info1", "user_info2",       "user_info3",  "rs_port",      "alarms_name",        "sensors_name",
    "picture_type", "users",          "tour_list",   "mpeg_ts_streaming", "rec_cfg",       "virtual_event_scheduler"};
constexpr const char* kRecCfgOrder[] = {
    "event_list",      "legend_list",     "rec_mode",         "stream",          "preference",
    "resolution",      "framerate",       "quality",          "bitrate",         "iframe",
    "usertsp",         "capresolution",   "capframeratemin",  "capframeratemax", "capqualitymin",
    "capqualitymax",   "capbitratemin",   "capbitratemax",    "capiframemin",    "capiframemax",
    "capresolutionext1", "capresolutionext2", "capresolutionext3", "shedul"};

// pugixml holds UTF-8 here while the fields are QString; these two convert between them.
QString Utf8Text(const pugi::char_t* text) { return QString::fromUtf8(text); }
std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// load_buffer parses a copy of its own, so the byte array may go at the end of the function. An
// empty text fails as well, because pugixml reports a document without a root element as an error.
bool Load(pugi::xml_document& document, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return document.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size()), kParse, pugi::encoding_utf8);
}

QString Save(const pugi::xml_document& document)
{
    std::ostringstream out;
    document.save(out, "", kSave, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}

// Works character by character on the plain text, so an ampersand it has written is not escaped
// again. A quote is replaced only in attributes: a"b stays as it is in a text and becomes a&quot;b
// in an attribute.
QString Escaped(const QString& text, bool attribute)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += attribute ? QStringLiteral("&quot;") : QStringLiteral("\"");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// An empty text counts as blank too, since the loop then finds nothing against it.
bool WhitespaceOnly(const pugi::char_t* text)
{
    for (const pugi::char_t* c = text; *c; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n')
            return false;
    return true;
}

// The content of an element as canonical XML text: the texts escaped, the
// elements with their attributes in order, the layout between elements left
// out, comments and processing instructions too.
QString Canonical(const pugi::xml_node& parent)
{
    // Has to be known before the texts are visited: blanks are layout only where the parent also
    // has child elements. An element holding one blank keeps it, while the same blank beside a
    // child element is dropped.
    bool elements = false;
    for (const pugi::xml_node& child : parent.children())
        elements = elements || child.type() == pugi::node_element;
    QString out;
    for (const pugi::xml_node& child : parent.children()) {
        switch (child.type()) {
        // Plain text and CDATA both end as escaped text, so a recorder that changes from one to
        // the other has not changed the value.
        case pugi::node_pcdata:
        case pugi::node_cdata:
            if (elements && WhitespaceOnly(child.value()))
                break;
            out += Escaped(Utf8Text(child.value()), false);
            break;
        case pugi::node_element: {
            out += u'<' + Utf8Text(child.name());
            for (const pugi::xml_attribute& attribute : child.attributes())
                out += u' ' + Utf8Text(attribute.name()) + QStringLiteral("=\"") + Escaped(Utf8Text(attribute.value()), true) +
                       u'"';
            // An element without content gets the short form whichever way it was written, so an
            // opening and closing tag with nothing between compare equal to it.
            const QString inner = Canonical(child);
            out += inner.isEmpty() ? QStringLiteral("/>") : u'>' + inner + QStringLiteral("</") + Utf8Text(child.name()) + u'>';
            break;
        }
        default:
            break;
        }
    }
    return out;
}

// A field name of the n-th (1-based) child of that name.
QString Nth(const QString& name, int n) { return n <= 1 ? name : name + kNth + QString::number(n); }

// The content and each attribute are fields of their own, so edits of an attribute and of the
// content do not meet. The content key is set even for an empty element; it is what tells the
// write that the element exists.
void ElementFields(const pugi::xml_node& element, const QString& entry, const QString& field, Fields& out)
{
    out[Key(entry, field)] = Canonical(element);
    for (const pugi::xml_attribute& attribute : element.attributes())
        out[Key(entry, field + kAttribute + Utf8Text(attribute.name()))] = Utf8Text(attribute.value());
}

// Gives each child of a camera as a whole, but opens the first rec_cfg one level further. Two
// edits of different recording settings then touch different fields and can both be kept.
void ServerFields(const pugi::xml_node& server, const QString& entry, Fields& out)
{
    for (const pugi::xml_attribute& attribute : server.attributes()) {
        const QString name = Utf8Text(attribute.name());
        // The id is left out because it belongs to the place in the list and not to the camera;
        // MoveAsLaidOut leaves it with the place.
        if (name != u"id")
            out[Key(entry, kAttribute + name)] = Utf8Text(attribute.value());
    }
    std::map<QString, int> seen;
    for (const pugi::xml_node& child : server.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const QString name = Utf8Text(child.name());
        const int n = ++seen[name];
        // A second rec_cfg is not opened but kept as one value under "rec_cfg#2".
        if (name != kRecCfg || n != 1) {
            ElementFields(child, entry, Nth(name, n), out);
            continue;
        }
        // The attributes become fields, but no field holds the content of rec_cfg as a whole. With
        // one, each edit of a single setting would be an edit of that field as well.
        for (const pugi::xml_attribute& attribute : child.attributes())
            out[Key(entry, kRecCfg + kAttribute + Utf8Text(attribute.name()))] = Utf8Text(attribute.value());
        std::map<QString, int> seenInside;
        for (const pugi::xml_node& setting : child.children()) {
            if (setting.type() != pugi::node_element)
                continue;
            const QString settingName = Utf8Text(setting.name());
            ElementFields(setting, entry, kRecCfgChild + Nth(settingName, ++seenInside[settingName]), out);
        }
    }
}

std::vector<pugi::xml_node> Servers(const pugi::xml_node& list)
{
    // A null list gives an empty result, since the children of a null pugixml node are an empty
    // range. Callers can therefore pass on what ServerListOf returned without a test.
    std::vector<pugi::xml_node> servers;
    for (const pugi::xml_node& child : list.children())
        if (child.type() == pugi::node_element && QLatin1StringView(child.name()) == QLatin1StringView("server"))
            servers.push_back(child);
    return servers;
}

// The keys of the cameras of a list, in order.
QStringList ServerKeys(const std::vector<pugi::xml_node>& servers)
{
    QStringList keys;
    // Counts the cameras of each identity: two with identity X become X and X#2. The key thus
    // depends on the order, and when the first of them is deleted the other reads as X the next
    // time. EditServerList reports such shifts through `keysAfter`.
    std::map<QString, int> seen;
    for (const pugi::xml_node& server : servers) {
        const QString identity = ServerIdentity(Utf8Text(server.child("address").text().get()));
        keys << Nth(identity, ++seen[identity]);
    }
    return keys;
}

// The document's root (`srv_config`; a recorder that names it otherwise is
// read all the same, as its cameras are).
pugi::xml_node ListOf(const pugi::xml_document& document) { return document.document_element(); }

// The element that holds the cameras: `server_list`, or where the cameras
// stand in a document without one.
pugi::xml_node ServerListOf(const pugi::xml_node& root)
{
    if (const pugi::xml_node list = root.child("server_list"))
        return list;
    // Searches at any depth and takes the parent of the first camera found. With no camera
    // anywhere the result is a null node.
    if (const pugi::xml_node server = root.select_node(".//server").node())
        return server.parent();
    return {};
}

std::optional<Fields> FieldsOfDocument(const pugi::xml_document& document)
{
    const pugi::xml_node root = ListOf(document);
    if (!root)
        return std::nullopt;
    Fields fields;
    const std::vector<pugi::xml_node> servers = Servers(ServerListOf(root));
    const QStringList keys = ServerKeys(servers);
    // The keys stand in the same order as the cameras, so one index serves both.
    for (std::size_t i = 0; i < servers.size(); ++i)
        ServerFields(servers[i], keys[static_cast<qsizetype>(i)], fields);
    return fields;
}

// ---- Writing a camera's fields into its element -------------------------------------

int RankOf(const QString& name, bool inRecCfg)
{
    // Gives the place of a name in the order table that applies, or -1 for a name the table does
    // not have. NthChild uses the -1 in two ways: such an element is appended at the end, and one
    // already there is not taken as a mark to insert before.
    const std::string wanted = name.toStdString();
    if (inRecCfg) {
        for (std::size_t i = 0; i < std::size(kRecCfgOrder); ++i)
            if (wanted == kRecCfgOrder[i])
                return static_cast<int>(i);
    } else {
        for (std::size_t i = 0; i < std::size(kServerOrder); ++i)
            if (wanted == kServerOrder[i])
                return static_cast<int>(i);
    }
    return -1;
}

// The n-th child element of that name; made (at its place among the known
// elements, after the others of its name) when `make` and there are fewer.
pugi::xml_node NthChild(pugi::xml_node parent, const QString& name, int n, bool make, bool inRecCfg)
{
    const std::string tag = Utf8(name);
    pugi::xml_node last;
    int count = 0;
    for (pugi::xml_node child : parent.children(tag.c_str())) {
        last = child;
        if (++count == n)
            return child;
    }
    if (!make)
        return {};
    pugi::xml_node made;
    // Fills up the count: asked for the third child where one exists, it makes two and returns the
    // later one. The one between stays empty unless a field of its own fills it.
    for (; count < n; ++count) {
        if (last) {
            made = parent.insert_child_after(tag.c_str(), last);
        } else {
            const int rank = RankOf(name, inRecCfg);
            pugi::xml_node before;
            // Looks for the first child that belongs behind the new one. An address, place 3,
            // added to a camera that has name (0) and ptz (5) goes before ptz.
            if (rank >= 0)
                for (pugi::xml_node child : parent.children())
                    if (child.type() == pugi::node_element && RankOf(Utf8Text(child.name()), inRecCfg) > rank) {
                        before = child;
                        break;
                    }
            made = before ? parent.insert_child_before(tag.c_str(), before) : parent.append_child(tag.c_str());
        }
        last = made;
    }
    return made;
}

// Replaces the children and leaves the attributes alone, as those are fields of their own. An
// empty value leaves the element standing without content.
void SetContent(pugi::xml_node element, const QString& value)
{
    while (pugi::xml_node child = element.first_child())
        element.remove_child(child);
    pugi::xml_document fragment;
    if (value.isEmpty())
        return;
    // The value is canonical XML without a root, so it is wrapped in one for parsing. A value that
    // does not parse goes in as a plain text, which pugixml escapes on saving.
    if (!Load(fragment, QStringLiteral("<v>") + value + QStringLiteral("</v>"))) {
        element.append_child(pugi::node_pcdata).set_value(Utf8(value).c_str());
        return;
    }
    for (const pugi::xml_node& child : fragment.document_element().children())
        element.append_copy(child);
}

struct FieldName {
    bool recCfg = false;   // inside `rec_cfg`
    QString element;       // empty: an attribute of the container itself
    int nth = 1;
    QString attribute;     // empty: the element's content
};

// Takes the name apart from the outside in. "rec_cfg/stream#2@x" gives recCfg true, element
// stream, nth 2 and attribute x. The attribute is cut off first, so a number sign is only looked
// for in the element's part.
FieldName ParseFieldName(const QString& field)
{
    FieldName name;
    QString rest = field;
    if (rest.startsWith(kRecCfgChild)) {
        name.recCfg = true;
        rest = rest.mid(kRecCfgChild.size());
    } else if (rest.startsWith(kRecCfg + kAttribute)) {
        // An attribute of rec_cfg itself: the element stays empty, which makes PutServerFields set
        // the attribute on the container.
        name.recCfg = true;
        name.attribute = rest.mid(kRecCfg.size() + 1);
        return name;
    }
    if (const qsizetype at = rest.indexOf(kAttribute); at >= 0) {
        name.attribute = rest.mid(at + 1);
        rest = rest.left(at);
    }
    if (const qsizetype hash = rest.indexOf(kNth); hash >= 0) {
        // A number that is missing or unreadable gives 0 from toInt and is raised to 1, so the
        // result is a valid position.
        name.nth = std::max(1, rest.mid(hash + 1).toInt());
        rest = rest.left(hash);
    }
    name.element = rest;
    return name;
}

// Puts a camera's fields `want` into its element, where they differ from
// `had` (what the element gives now).
void PutServerFields(pugi::xml_node server, const Fields& had, const Fields& want)
{
    // The names of both sides are needed: one only in `had` is a removal, one only in `want` an
    // addition.
    std::set<QString> names;
    for (const auto& [field, value] : had)
        names.insert(field);
    for (const auto& [field, value] : want)
        names.insert(field);
    // Elements to remove wait here until the loop is done. With x and x#2 both to go, removing x
    // at once would make the second element the first, and x#2 would no longer be found.
    std::vector<pugi::xml_node> gone;
    for (const QString& field : names) {
        const auto wanted = want.find(field);
        const auto held = had.find(field);
        // Equal values are skipped, so an untouched element keeps the recorder's own spelling and
        // not the canonical one.
        if (wanted != want.end() && held != had.end() && wanted->second == held->second)
            continue;
        const std::optional<QString> value =
            wanted == want.end() ? std::nullopt : std::optional<QString>(wanted->second);
        const FieldName name = ParseFieldName(field);
        if (!name.recCfg && name.element.isEmpty()) {
            const std::string attribute = Utf8(name.attribute);
            if (name.attribute == u"id")
                continue;
            if (value)
                (server.attribute(attribute.c_str()) ? server.attribute(attribute.c_str())
                                                     : server.append_attribute(attribute.c_str()))
                    .set_value(Utf8(*value).c_str());
            else
                server.remove_attribute(attribute.c_str());
            continue;
        }
        pugi::xml_node container = server;
        if (name.recCfg) {
            // The container is made only when there is a value to put into it. For a removal a
            // missing rec_cfg means there is nothing left to do; the same holds for the element
            // below.
            container = NthChild(server, kRecCfg, 1, value.has_value(), false);
            if (!container)
                continue;
        }
        pugi::xml_node element = container;
        if (!name.element.isEmpty()) {
            element = NthChild(container, name.element, name.nth, value.has_value(), name.recCfg);
            if (!element)
                continue;
        }
        if (!name.attribute.isEmpty()) {
            const std::string attribute = Utf8(name.attribute);
            if (value)
                (element.attribute(attribute.c_str()) ? element.attribute(attribute.c_str())
                                                      : element.append_attribute(attribute.c_str()))
                    .set_value(Utf8(*value).c_str());
            else
                element.remove_attribute(attribute.c_str());
        } else if (value) {
            SetContent(element, *value);
        } else {
            gone.push_back(element);  // after the others: the places of those of its name stay
        }
    }
    for (pugi::xml_node& element : gone)
        element.parent().remove_child(element);
}

// A missing or unreadable id counts as 0, which does not raise the highest id the caller is
// looking for.
qint64 IdOf(const pugi::xml_node& server)
{
    bool ok = false;
    const qint64 id = Utf8Text(server.attribute("id").value()).toLongLong(&ok);
    return ok ? id : 0;
}

// The cameras the window kept and moved take the places the list held them
// in, in the window's order; each place keeps its `id`.
void MoveAsLaidOut(pugi::xml_node list, const std::vector<pugi::xml_node>& servers, const QStringList& keys,
                   const QStringList& order)
{
    // Only cameras named in the window's order take part; the others keep their places. With A B C
    // D in the list and C, A in the order, the places are those of A and C, and the result is C B
    // A D. If the ids were 1 to 4, C now has 1 and A has 3.
    std::vector<pugi::xml_node> places;
    std::vector<pugi::xml_node> placed;
    for (std::size_t i = 0; i < servers.size(); ++i)
        if (order.contains(keys[static_cast<qsizetype>(i)]))
            places.push_back(servers[i]);
    if (places.size() < 2)
        return;
    placed = places;
    std::stable_sort(placed.begin(), placed.end(), [&](const pugi::xml_node& a, const pugi::xml_node& b) {
        const auto at = [&](const pugi::xml_node& node) {
            const auto it = std::find(servers.begin(), servers.end(), node);
            return order.indexOf(keys[static_cast<qsizetype>(it - servers.begin())]);
        };
        return at(a) < at(b);
    });
    if (placed == places)
        return;
    std::vector<std::string> ids;
    // The ids are copied as texts before anything is written. Both vectors hold the same nodes, so
    // reading an id during the last loop could return one that was just set.
    for (const pugi::xml_node& place : places)
        ids.push_back(place.attribute("id").value());
    // The whole new sequence is worked out first, because moving nodes while walking the children
    // would change the list under the loop.
    std::vector<pugi::xml_node> sequence;
    for (pugi::xml_node child : list.children()) {
        const auto it = std::find(places.begin(), places.end(), child);
        sequence.push_back(it == places.end() ? child : placed[static_cast<std::size_t>(it - places.begin())]);
    }
    // Each move puts a node at the end, so after one full round the children stand in the order of
    // the sequence. The nodes are moved and not copied, and handles the caller holds stay good.
    for (const pugi::xml_node& node : sequence)
        list.append_move(node);
    for (std::size_t i = 0; i < placed.size(); ++i)
        if (placed[i].attribute("id"))
            placed[i].attribute("id").set_value(ids[i].c_str());
}

// Gives the plain text of a canonical value for display: "A &amp; B" becomes "A & B". A value that
// does not parse comes back unchanged.
QString Unescaped(const QString& canonical)
{
    pugi::xml_document fragment;
    if (!Load(fragment, QStringLiteral("<v>") + canonical + QStringLiteral("</v>")))
        return canonical;
    return Utf8Text(fragment.document_element().text().get());
}

// ---- Lists whose entries the recorder keys --------------------------------------------

// The lists of a camera's recording settings whose entries carry a key of
// their own: a recording mode its event set, an event its mask. Two edits of
// such a list (the operator's and one made on the recorder meanwhile) meet
// only where they touch the same entry.
struct KeyedList {
    const char* field;  // the list's field
    const char* entry;  // its entries' element
    const char* key;    // the child that keys an entry
};
// The fields are spelled as ServerFields writes them, so the table applies to the first list of
// that name in the first rec_cfg. Other lists are merged as one whole value.
constexpr KeyedList kKeyedLists[] = {{"rec_cfg/legend_list", "legend", "events_mask"},
                                     {"rec_cfg/event_list", "event", "id"}};

struct ListEntry {
    // The number in hexadecimal with 0x before it where the key text can be read as one, otherwise
    // the trimmed text; repeats get a number as cameras do.
    QString key;
    QString value;  // what the entry holds but its place (`id`)
};

// The entries of a list's canonical text, in order; none when the text is
// no plain list of such entries.
std::optional<std::vector<ListEntry>> ListEntries(const QString& canonical, const KeyedList& list)
{
    pugi::xml_document fragment;
    if (!Load(fragment, QStringLiteral("<v>") + canonical + QStringLiteral("</v>")))
        return std::nullopt;
    std::vector<ListEntry> entries;
    std::map<QString, int> seen;
    for (const pugi::xml_node& child : fragment.document_element().children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            // Text between the entries, like an element of another name below, makes the whole
            // list unfit for merging by entry. RebasedLists then leaves it to be merged as a
            // single value.
            if (!WhitespaceOnly(child.value()))
                return std::nullopt;
            continue;
        }
        if (child.type() != pugi::node_element)
            continue;
        if (QLatin1StringView(child.name()) != QLatin1StringView(list.entry))
            return std::nullopt;
        // A mask as a number, however the recorder spells it.
        QString key = Utf8Text(child.child(list.key).text().get()).trimmed();
        bool ok = false;
        // Read as hexadecimal with or without the prefix: "0x0A" and "a" both become "0xa", so the
        // entry is found whichever spelling a side uses.
        const qulonglong mask = (key.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive) ? key.mid(2) : key)
                                    .toULongLong(&ok, 16);
        if (ok)
            key = QStringLiteral("0x") + QString::number(mask, 16);
        ListEntry entry;
        entry.key = Nth(key, ++seen[key]);
        for (const pugi::xml_attribute& attribute : child.attributes())
            if (QLatin1StringView(attribute.name()) != QLatin1StringView("id"))
                entry.value += Utf8Text(attribute.name()) + QStringLiteral("=\"") +
                               Escaped(Utf8Text(attribute.value()), true) + QStringLiteral("\" ");
        // Its value with the mask as a number too: an entry the client
        // writes in its own spelling is the recorder's entry unchanged.
        pugi::xml_document same;
        // The key is rewritten in a copy, so the parsed list keeps its spelling.
        const pugi::xml_node copy = same.append_copy(child);
        if (ok)
            copy.child(list.key).text().set(Utf8(key).c_str());
        entry.value += u'>' + Canonical(copy);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The pointer leads into the vector passed in and holds only as long as that vector is not
// changed.
const ListEntry* FindEntry(const std::vector<ListEntry>& entries, const QString& key)
{
    for (const ListEntry& entry : entries)
        if (entry.key == key)
            return &entry;
    return nullptr;
}

// An entry that is not there gives nullopt, so the decision can tell a deleted or added entry from
// one with a value.
std::optional<QString> EntryValue(const std::vector<ListEntry>& entries, const QString& key)
{
    const ListEntry* entry = FindEntry(entries, key);
    return entry ? std::optional<QString>(entry->value) : std::nullopt;
}

// The list `present` with the operator's edits of its entries (`edited`
// against `shown`) in place, entry by entry by the one rule: an entry he
// changed or deleted that the recorder held as he saw it takes his change,
// one he added follows the recorder's (with the next free `id`), the others
// stay as the recorder holds them. None where an edit met a change of the
// same entry, or a text is no plain list.
std::optional<QString> MergedList(const QString& shown, const QString& edited, const QString& present,
                                  const KeyedList& list)
{
    // The three texts are the list as the operator saw it, as he left it and as the recorder has
    // it now.
    const auto s = ListEntries(shown, list);
    const auto e = ListEntries(edited, list);
    const auto p = ListEntries(present, list);
    if (!s || !e || !p)
        return std::nullopt;
    std::set<QString> keys;
    for (const auto* entries : {&*s, &*e, &*p})
        for (const ListEntry& entry : *entries)
            keys.insert(entry.key);
    // All entries are checked before anything is built, so one conflict gives up the entire list
    // and no partly merged one comes out.
    for (const QString& key : keys)
        if (editmerge::Decide(EntryValue(*s, key), EntryValue(*e, key), EntryValue(*p, key)) ==
            editmerge::Fate::Conflict)
            return std::nullopt;
    // The entries hold only keys and values as text; copying an entry needs its node, so both
    // lists are parsed once more.
    pugi::xml_document presentDoc;
    pugi::xml_document editedDoc;
    if (!Load(presentDoc, QStringLiteral("<v>") + present + QStringLiteral("</v>")) ||
        !Load(editedDoc, QStringLiteral("<v>") + edited + QStringLiteral("</v>")))
        return std::nullopt;
    const auto elements = [&list](const pugi::xml_document& document) {
        std::vector<pugi::xml_node> nodes;
        for (const pugi::xml_node& child : document.document_element().children(list.entry))
            nodes.push_back(child);
        return nodes;
    };
    const std::vector<pugi::xml_node> presentNodes = elements(presentDoc);
    const std::vector<pugi::xml_node> editedNodes = elements(editedDoc);
    // The loops below use one index for the entry and its node, which is right only while both
    // lists have the same length.
    if (presentNodes.size() != p->size() || editedNodes.size() != e->size())
        return std::nullopt;
    pugi::xml_document result;
    pugi::xml_node root = result.append_child("v");
    // Starts below zero so that the first entry added to a list without ids to count from gets 0.
    qint64 lastId = -1;
    const auto noteId = [&lastId](const pugi::xml_node& node) {
        bool ok = false;
        const qint64 id = Utf8Text(node.attribute("id").value()).toLongLong(&ok);
        if (ok)
            lastId = std::max(lastId, id);
    };
    for (std::size_t i = 0; i < presentNodes.size(); ++i) {
        const QString& key = (*p)[i].key;
        const std::optional<QString> mine = EntryValue(*e, key);
        // Where the decision is not for the edit, the recorder's own node is copied, with its
        // spelling and its id.
        if (editmerge::Decide(EntryValue(*s, key), mine, EntryValue(*p, key)) != editmerge::Fate::Edit) {
            noteId(root.append_copy(presentNodes[i]));
            continue;
        }
        if (!mine)
            continue;  // deleted
        std::size_t at = 0;
        // Ends within the list, because `mine` has a value only when the key is among the edited
        // entries.
        while ((*e)[at].key != key)
            ++at;
        pugi::xml_node made = root.append_copy(editedNodes[at]);
        // The changed entry takes the recorder's id in place of the one from the edited list.
        // Where the recorder's entry has none, the result has none either.
        made.remove_attribute("id");
        if (const pugi::xml_attribute id = presentNodes[i].attribute("id"))
            made.prepend_attribute("id").set_value(id.value());
        noteId(made);
    }
    for (std::size_t at = 0; at < e->size(); ++at) {
        const QString& key = (*e)[at].key;
        if (FindEntry(*p, key) || FindEntry(*s, key))
            continue;  // the recorder's, or one he saw that the recorder deleted (no edit of his)
        pugi::xml_node made = root.append_copy(editedNodes[at]);
        if (made.attribute("id")) {
            made.remove_attribute("id");
            // Counts on from the highest id of the entries that stayed. With 0, 1 and 2 present
            // and 2 deleted, an added entry gets 2; with none deleted it gets 3.
            made.prepend_attribute("id").set_value(Utf8(QString::number(++lastId)).c_str());
        }
    }
    // The result is in the same canonical form as the fields, so it can be compared with them
    // directly.
    return Canonical(root);
}

}  // namespace

// Gives the text a camera is recognised by. Addresses of the recorder's own kind are reduced to
// address, port and channel, so a difference in their other parts does not make another camera.
// Other kinds count by the full text, and an empty address becomes "-" so that the key is not
// empty.
QString ServerIdentity(const QString& address)
{
    if (address.isEmpty())
        return QStringLiteral("-");
    if (AddressKindOf(address) != kAddressKelm)
        return address;
    CCameraInfo probe;
    ParseStreamAddress(address, &probe);
    // Tells by the outcome whether the address could be taken apart; if not, the full text serves
    // as identity.
    if (probe.GetAddress().isEmpty())
        return address;
    return probe.GetAddress() + u':' + probe.GetPort() + u':' + probe.GetChannel();
}

std::optional<editmerge::Fields> ServersConfigFields(const QString& text)
{
    pugi::xml_document document;
    if (!Load(document, text))
        return std::nullopt;
    return FieldsOfDocument(document);
}

// Gives the camera keys in list order, which the fields cannot do as they are sorted by key. The
// keys are made by the same function as the entries of ServersConfigFields and agree with them for
// the same text.
std::optional<QStringList> ServerEntries(const QString& text)
{
    pugi::xml_document document;
    if (!Load(document, text))
        return std::nullopt;
    const pugi::xml_node root = ListOf(document);
    if (!root)
        return std::nullopt;
    return ServerKeys(Servers(ServerListOf(root)));
}

// Puts merged fields into the present list: edits and deletions first, then the moved order, then
// the added cameras. An unreadable document gives an empty string. `keysAfter` may be null;
// otherwise it receives, for each camera that is in the result, the key it had here and the key a
// new read of the result would give it.
QString EditServerList(const QString& present, const editmerge::Fields& merged, const ServerListLayout& layout,
                       std::map<QString, QString>* keysAfter)
{
    pugi::xml_document document;
    if (!Load(document, present))
        return {};
    const std::optional<Fields> now = FieldsOfDocument(document);
    pugi::xml_node root = ListOf(document);
    if (!now || !root)
        return {};
    pugi::xml_node list = ServerListOf(root);
    if (!list) {
        // With no cameras on either side the document is returned without an empty list being
        // added.
        if (merged.empty())
            return Save(document);
        list = root.append_child("server_list");
    }
    const std::vector<pugi::xml_node> servers = Servers(list);
    const QStringList keys = ServerKeys(servers);
    std::vector<pugi::xml_node> kept;
    QStringList keptKeys;
    qint64 lastId = 0;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        const QString& key = keys[static_cast<qsizetype>(i)];
        // Taken before the deletion test, so the id of a camera deleted here is not given to one
        // added in the same write.
        lastId = std::max(lastId, IdOf(servers[i]));
        const Fields had = editmerge::FieldsOf(*now, key);
        const Fields want = editmerge::FieldsOf(merged, key);
        // Only a camera that gave fields and now has none in the merge was deleted.
        if (!had.empty() && want.empty()) {
            list.remove_child(servers[i]);
            continue;
        }
        PutServerFields(servers[i], had, want);
        kept.push_back(servers[i]);
        keptKeys << key;
    }
    // Done before the new cameras are appended, so they stay behind the recorder's own even when
    // the window showed them elsewhere.
    if (layout.moved)
        MoveAsLaidOut(list, kept, keptKeys, layout.order);
    // The cameras added, after the recorder's own: in the window's order.
    QStringList added;
    for (const QString& entry : editmerge::Entries(merged))
        if (!keys.contains(entry))
            added << entry;
    // A camera the window's order does not name is sorted behind those it names, and the stable
    // sort keeps such cameras in the order Entries gave them.
    std::stable_sort(added.begin(), added.end(), [&layout](const QString& a, const QString& b) {
        const qsizetype at = layout.order.indexOf(a);
        const qsizetype bt = layout.order.indexOf(b);
        return (at < 0 ? layout.order.size() : at) < (bt < 0 ? layout.order.size() : bt);
    });
    // The count is a lower bound for lists whose cameras have no readable ids: with two of them
    // the highest id is 0, this raises it to 2, and the first added camera gets 3.
    lastId = std::max<qint64>(lastId, static_cast<qint64>(kept.size()));
    for (const QString& entry : added) {
        pugi::xml_node server = list.append_child("server");
        kept.push_back(server);
        keptKeys << entry;
        server.append_attribute("id").set_value(Utf8(QString::number(++lastId)).c_str());
        Fields want = editmerge::FieldsOf(merged, entry);
        // Written here so that they follow the id in this order; PutServerFields goes by sorted
        // names and would put bias before parmid. They are erased from the wanted fields because
        // they are done.
        for (const char* attribute : {"parmid", "bias"}) {
            const auto it = want.find(kAttribute + QString::fromLatin1(attribute));
            if (it != want.end()) {
                server.append_attribute(attribute).set_value(Utf8(it->second).c_str());
                want.erase(it);
            }
        }
        // With nothing held before, every field left is written.
        PutServerFields(server, {}, want);
    }
    // Read off the finished list because keys can shift: with the first of X and X#2 deleted, the
    // entry X#2 maps to X, and an edited address gives a new identity altogether.
    if (keysAfter) {
        const std::vector<pugi::xml_node> result = Servers(list);
        const QStringList resultKeys = ServerKeys(result);
        for (std::size_t i = 0; i < result.size(); ++i) {
            const auto it = std::find(kept.begin(), kept.end(), result[i]);
            if (it != kept.end())
                (*keysAfter)[keptKeys[static_cast<qsizetype>(it - kept.begin())]] = resultKeys[static_cast<qsizetype>(i)];
        }
    }
    return Save(document);
}

// Moves fields to the keys their cameras have now. Only the entry at the front of a key is
// exchanged; the rest, separator included, is kept. Entries the map does not name stay as they
// are.
editmerge::Fields Rekeyed(const editmerge::Fields& fields, const std::map<QString, QString>& keys)
{
    Fields out;
    for (const auto& [key, value] : fields) {
        const QString entry = editmerge::EntryOf(key);
        const auto it = keys.find(entry);
        if (it == keys.end() || it->second == entry) {
            out[key] = value;
            continue;
        }
        out[it->second + key.mid(entry.size())] = value;
    }
    return out;
}

// Puts the client's cameras into the order of the given keys. Repeats of an identity are counted
// as in ServerKeys, so the second camera of identity X is looked up as X#2.
void OrderAsListed(CameraList& cameras, const QStringList& entries)
{
    std::map<QString, int> seen;
    std::vector<std::pair<qsizetype, std::size_t>> places;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        // The place behind all entries, which a null camera or one the list does not name keeps.
        // The stable sort leaves these in their old order at the end.
        qsizetype place = entries.size();
        if (cameras[i]) {
            const QString identity = ServerIdentity(serversconfig::ServerAddressText(*cameras[i]));
            const qsizetype at = entries.indexOf(Nth(identity, ++seen[identity]));
            if (at >= 0)
                place = at;
        }
        places.emplace_back(place, i);
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    CameraList ordered;
    ordered.reserve(cameras.size());
    // Each index occurs once in the places, so no camera is moved from twice.
    for (const auto& [place, i] : places)
        ordered.push_back(std::move(cameras[i]));
    cameras = std::move(ordered);
}

// Builds the command with its mask first, then the destinations and the cameras as far as the mask
// asks for them. Destinations that are missing or do not parse are left out, while a camera list
// that cannot be read gives an empty string for the whole command.
QString ServersConfigCommand(int mask, const std::optional<QString>& receivers, const QString& list)
{
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("srv_config");
    root.append_child("apply_mask").text().set(Utf8(QString::number(mask)).c_str());
    if ((mask & serversconfig::kMaskNetwork) != 0 && receivers && !receivers->isEmpty()) {
        pugi::xml_document destinations;
        if (Load(destinations, *receivers) && destinations.document_element())
            root.append_copy(destinations.document_element());
    }
    if ((mask & serversconfig::kMaskServerList) != 0) {
        pugi::xml_document read;
        if (!Load(read, list) || !ListOf(read))
            return {};
        const pugi::xml_node servers = ServerListOf(ListOf(read));
        // A server_list is copied whole with its attributes. Cameras that stand under another
        // element are put into a new server_list, so the command has the same shape either way.
        if (servers && QLatin1StringView(servers.name()) == QLatin1StringView("server_list")) {
            root.append_copy(servers);
        } else {
            pugi::xml_node list = root.append_child("server_list");
            for (const pugi::xml_node& server : Servers(servers))
                list.append_copy(server);
        }
    }
    return Save(document);
}

WriteDocument ServersConfig(int mask, ServerListLayout layout)
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetServersConfig);
    document.fields = [](const QString& text) { return ServersConfigFields(text); };
    // The mask and the layout are captured by value, since the write runs after this function has
    // returned. An empty list is passed on as empty and is not wrapped into a command.
    document.write = [mask, layout](const QString& present, const Fields& merged) {
        const QString list = EditServerList(present, merged, layout);
        return list.isEmpty() ? QString() : ServersConfigCommand(mask, std::nullopt, list);
    };
    document.entryName = [](const QString& entry, const Fields& named) { return ServerEntryName(entry, named); };
    document.changedText = CameraEditsChangedText();
    return document;
}

QString CameraEditsChangedText()
{
    return LangText(u"COMMON", u"edits_changed_meanwhile",
                    QStringLiteral("These settings changed while this window was open (the recorder's cameras were "
                                   "read again, or another window applied them), so your changes to them were not "
                                   "applied:\n\n%s")) +
           QStringLiteral("\n\n") + ReopenAdvice();
}

QString ServerEntryText(const QString& canonical) { return Unescaped(canonical); }

// Takes the tour list out of a PTZ document as fields of one camera. A document that does not
// parse or has no tour list gives no fields.
editmerge::Fields TourFields(const QString& entry, const QString& ptzDocument)
{
    Fields fields;
    pugi::xml_document document;
    if (!Load(document, ptzDocument))
        return fields;
    pugi::xml_node tours = document.select_node("//tour_list").node();
    // A failed lookup ends here, before the enabled attribute is set to 1. That change is made in
    // the local parsed copy, so the fields say enabled whatever the document said.
    if (!tours)
        return fields;
    (tours.attribute("enabled") ? tours.attribute("enabled") : tours.append_attribute("enabled")).set_value("1");
    ElementFields(tours, entry, QStringLiteral("tour_list"), fields);
    return fields;
}

// The fields passed in are those of one camera, keyed by field name alone. Their values are
// canonical XML, so the name is unescaped before it is shown; without a name the camera's key
// stands in.
QString ServerEntryName(const QString& entry, const editmerge::Fields& named)
{
    const auto it = named.find(QStringLiteral("name"));
    const QString name = it == named.end() ? QString() : Unescaped(it->second);
    return name.isEmpty() ? entry : name;
}

// Renders the client's cameras as a servers configuration and reads that back with ServerFields,
// so both sides of a merge have the same form. A camera known by its lineage keeps its key even
// when its address has changed; the others get a key that neither a camera here nor `taken` uses.
RenderedCameras RenderCameras(const CameraList& cameras, const serversconfig::Inputs& inputs,
                              const std::map<std::uint64_t, QString>& keys, const QStringList& taken)
{
    RenderedCameras rendered;
    // Rendered from copies, so nothing the builder does to its list reaches the cameras of the
    // caller.
    CameraList copies = CopiesOfCameraList(cameras);
    serversconfig::Inputs own = inputs;
    // The network bit is cleared and the destinations are emptied, as only the camera list is read
    // from the result.
    own.applyMask = serversconfig::kMaskServerList & ~serversconfig::kMaskNetwork;
    own.mpegTsReceivers = {};
    QString text;
    if (!serversconfig::BuildServersConfig(copies, own, &text)) {
        qCWarning(lcServersConfigWrite) << "The cameras could not be rendered as a servers configuration";
        return rendered;
    }
    pugi::xml_document document;
    if (!Load(document, text) || !ListOf(document))
        return rendered;
    const std::vector<pugi::xml_node> servers = Servers(ServerListOf(ListOf(document)));
    // Camera and element are paired by position; the smaller count keeps the index within both
    // lists.
    const std::size_t count = std::min(servers.size(), copies.size());
    std::vector<QString> assigned(count);
    std::set<QString> used;
    for (std::size_t i = 0; i < count; ++i) {
        // If two cameras have the same key in the map, the first gets it and the second is treated
        // as new below.
        const auto it = keys.find(copies[i]->GetLineage());
        if (it != keys.end() && !used.contains(it->second)) {
            assigned[i] = it->second;
            used.insert(it->second);
        }
    }
    // Added after the first round, so a camera that already owns a key keeps it even when `taken`
    // names it. Only new cameras have to avoid these keys.
    for (const QString& key : taken)
        used.insert(key);
    for (std::size_t i = 0; i < count; ++i) {
        if (!assigned[i].isEmpty())
            continue;
        const QString identity = ServerIdentity(Utf8Text(servers[i].child("address").text().get()));
        QString key = identity;
        // Tries the numbers in turn: with X and X#2 in use the new camera becomes X#3.
        for (int n = 2; used.contains(key); ++n)
            key = Nth(identity, n);
        assigned[i] = key;
        used.insert(key);
    }
    for (std::size_t i = 0; i < count; ++i) {
        ServerFields(servers[i], assigned[i], rendered.fields);
        rendered.order << assigned[i];
        rendered.keys[copies[i]->GetLineage()] = assigned[i];
    }
    return rendered;
}

// Carries the change from `before` to `after` over to `shown`, then drops entries that the window
// showed but `shown` does not hold: there is no such camera to edit. An entry in neither of the
// two was added by the operator and stays.
editmerge::Fields EditOnto(const editmerge::Fields& shown, const editmerge::Fields& before,
                           const editmerge::Fields& after)
{
    Fields edited = editmerge::Onto(shown, before, after);
    const QStringList listed = editmerge::Entries(shown);
    const QStringList showed = editmerge::Entries(before);
    for (const QString& entry : editmerge::Entries(edited)) {
        if (listed.contains(entry) || !showed.contains(entry))
            continue;
        // erase returns the iterator after the removed field, so the loop only steps on itself
        // when nothing was erased.
        for (auto it = edited.begin(); it != edited.end();)
            it = editmerge::EntryOf(it->first) == entry ? edited.erase(it) : std::next(it);
    }
    return edited;
}

// Compares the order of the keys both lists hold, so adding or deleting is no move. A B C against
// A C D gives A C on both sides and false; against C A it gives A C and C A and true.
bool MovedBetween(const QStringList& before, const QStringList& after)
{
    QStringList was;
    QStringList is;
    for (const QString& key : before)
        if (after.contains(key))
            was << key;
    for (const QString& key : after)
        if (before.contains(key))
            is << key;
    return was != is;
}

// Takes values out of `after` that came from a report and not from the operator, by setting them
// back to what `before` has. A key `before` does not hold is erased, so the two sides agree on it
// and no edit results.
void KeepReported(editmerge::Fields& after, const editmerge::Fields& before, const editmerge::Fields& report)
{
    for (const auto& [key, value] : report) {
        const auto it = after.find(key);
        if (it == after.end() || it->second != value)
            continue;  // the operator changed it since: his
        if (const auto was = before.find(key); was != before.end())
            it->second = was->second;
        else
            after.erase(it);
    }
}

// Merges the keyed lists entry by entry ahead of the field merge. On success `shown` becomes the
// recorder's present list and `edited` the merged one, so the field merge sees a recorder that
// changed nothing and takes the edit. On failure the fields stay as they were, and the field merge
// decides on the list as one value.
ServerListEdit RebasedLists(const ServerListEdit& edit, const editmerge::Fields& present)
{
    ServerListEdit rebased = edit;
    for (const QString& entry : editmerge::Entries(edit.edited)) {
        for (const KeyedList& list : kKeyedLists) {
            const QString key = Key(entry, QString::fromLatin1(list.field));
            const auto shown = edit.shown.find(key);
            const auto edited = edit.edited.find(key);
            const auto now = present.find(key);
            // Every edit of the list goes entry by entry, also onto a list
            // nobody else changed: the entries the operator left keep the
            // recorder's spelling and place.
            if (shown == edit.shown.end() || edited == edit.edited.end() || now == present.end() ||
                editmerge::Decide(shown->second, edited->second, now->second) == editmerge::Fate::Recorders)
                continue;
            if (const std::optional<QString> merged = MergedList(shown->second, edited->second, now->second, list)) {
                rebased.shown[key] = now->second;
                rebased.edited[key] = *merged;
            }
        }
    }
    return rebased;
}

// Applies the edits one after another, each to the document the previous one left. An empty
// document in the result means a text could not be read or written. On a refusal the cameras in
// conflict are named and the document holds the edits made before that point.
ServerListBuild BuildServerList(const QString& present, const std::vector<ServerListEdit>& edits)
{
    ServerListBuild build;
    build.document = present;
    for (const ServerListEdit& edit : edits) {
        const std::optional<Fields> now = ServersConfigFields(build.document);
        if (!now) {
            build.document.clear();
            return build;
        }
        const ServerListEdit rebased = RebasedLists(edit, *now);
        const editmerge::Merged merged = editmerge::Merge(rebased.shown, rebased.edited, *now);
        if (merged.Refused()) {
            for (const QString& entry : merged.conflicts) {
                // A camera deleted on one side has no fields there, so its name is looked for in
                // the edited fields, then in the shown ones and last in the recorder's.
                Fields named = editmerge::FieldsOf(edit.edited, entry);
                if (named.empty())
                    named = editmerge::FieldsOf(edit.shown, entry);
                if (named.empty())
                    named = editmerge::FieldsOf(*now, entry);
                build.conflicts << ServerEntryName(entry, named);
            }
            return build;
        }
        // An edit that changes nothing leaves the text exactly as it was. A changed order is not
        // visible in the fields, so it has to be asked for separately.
        if (merged.SameAs(*now) && !edit.layout.moved)
            continue;
        build.document = EditServerList(build.document, merged.fields, edit.layout);
        if (build.document.isEmpty())
            return build;
    }
    return build;
}

}  // namespace writedocs
