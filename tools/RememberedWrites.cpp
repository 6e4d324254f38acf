#include "tools/RememberedWrites.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <sstream>

namespace tools {
namespace {

enum class ChangeKind {
    Whole,      // the write is the read's document
    Elements,   // element by element
    Nested,     // element by element, nested
    Clock,      // nested, the clock's own date and time kept
    Storage,    // delete_old_files and the disks' settings
    Servers,    // the camera list, and the MPEG-TS destinations as a read of their own
};

struct WriteRule {
    std::uint32_t write;
    std::uint32_t read;
    ChangeKind kind;
    const char* root;      // the write's root element
    const char* readRoot;  // the root of a read changed in part that held no document
};

constexpr WriteRule kWriteRules[] = {
    {2609, 2608, ChangeKind::Servers, "srv_config", "srv_config"},
    {2664, 2665, ChangeKind::Whole, "virtual_events", ""},
    {2666, 2667, ChangeKind::Whole, "general_schedule", ""},
    {2646, 2645, ChangeKind::Whole, "holidays", ""},
    {2617, 2624, ChangeKind::Whole, "send_only_modified", ""},
    {2653, 2652, ChangeKind::Elements, "log_events", "log_events"},
    {2628, 2627, ChangeKind::Nested, "network", "network"},
    {2632, 2631, ChangeKind::Clock, "time_settings", "time_information"},
    {2643, 2642, ChangeKind::Storage, "storage_tab", "storage_status"},
};

constexpr std::uint32_t kMpegTsReceiversRead = 2668;

// What a clock write carries that the recorder does not answer as it was
// written: its clock runs on, and the zone-changed flag is an order.
constexpr const char* kClockWriteOnly[] = {"date", "time", "tz_change"};

// The settings of a disk a storage write changes; the sizes, the recorded
// duration and the last error stay the recorder's.
constexpr const char* kDiskSettings[] = {"enable", "reserved", "hash_size", "force_change", "is_recycle"};

const WriteRule* FindWriteRule(std::uint32_t code)
{
    for (const WriteRule& rule : kWriteRules)
        if (rule.write == code)
            return &rule;
    return nullptr;
}

constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments;

// Parses a document with exactly one root element and returns that root; a
// null node, with why, otherwise.
pugi::xml_node ParseOneRoot(pugi::xml_document& doc, std::string_view text, std::string* why)
{
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), kParseFlags, pugi::encoding_utf8);
    if (!parsed) {
        if (why)
            *why = std::string("the text does not parse (") + parsed.description() + " at " +
                   std::to_string(parsed.offset) + ")";
        return {};
    }
    pugi::xml_node root;
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element)
            continue;
        if (root) {
            if (why)
                *why = "the text has more than one root element";
            return {};
        }
        root = node;
    }
    if (!root && why)
        *why = "the text has no root element";
    return root;
}

std::string PrintDocument(const pugi::xml_document& doc)
{
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

bool HasElementChildren(pugi::xml_node node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            return true;
    return false;
}

std::vector<pugi::xml_node> ChildrenNamed(pugi::xml_node parent, const char* name)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node child : parent.children(name))
        out.push_back(child);
    return out;
}

// The written elements of that name in place of the held ones: where the
// first held one stood, else at the end.
void ReplaceByName(pugi::xml_node into, pugi::xml_node from, const char* name)
{
    const std::vector<pugi::xml_node> held = ChildrenNamed(into, name);
    for (pugi::xml_node written : from.children(name)) {
        if (held.empty())
            into.append_copy(written);
        else
            into.insert_copy_before(written, held.front());
    }
    for (pugi::xml_node old : held)
        into.remove_child(old);
}

void TakeAttributes(pugi::xml_node into, pugi::xml_node from)
{
    while (into.first_attribute())
        into.remove_attribute(into.first_attribute());
    for (pugi::xml_attribute attribute : from.attributes())
        into.append_copy(attribute);
}

// Element by element (see the header); `keep` names the write's elements the
// read keeps as it holds them.
void MergeElements(pugi::xml_node into, pugi::xml_node from, bool nested, const std::set<std::string>& keep = {})
{
    std::set<std::string> done;
    for (pugi::xml_node child = from.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string name = child.name();
        if (keep.count(name) || !done.insert(name).second)
            continue;
        if (nested) {
            const std::vector<pugi::xml_node> written = ChildrenNamed(from, name.c_str());
            const std::vector<pugi::xml_node> held = ChildrenNamed(into, name.c_str());
            if (written.size() == 1 && held.size() == 1 && HasElementChildren(written.front()) &&
                HasElementChildren(held.front())) {
                TakeAttributes(held.front(), written.front());
                MergeElements(held.front(), written.front(), true);
                continue;
            }
        }
        ReplaceByName(into, from, name.c_str());
    }
}

// The disk of that name at that place (1 for the first) among those of its name.
pugi::xml_node DiskNamed(pugi::xml_node disks, const char* name, int place)
{
    for (pugi::xml_node held : disks.children("disk")) {
        if (!held.child("name") || std::strcmp(held.child_value("name"), name) != 0)
            continue;
        if (--place == 0)
            return held;
    }
    return {};
}

void MergeStorage(pugi::xml_node status, pugi::xml_node tab)
{
    ReplaceByName(status, tab, "delete_old_files");
    const pugi::xml_node disks = status.child("disks");
    // A disk is known by its name and its place among the disks of its name:
    // the second written "Disk 1" is the second held one.
    std::vector<std::string> seen;
    for (pugi::xml_node written : tab.children("disk")) {
        if (!written.child("name"))
            continue;
        const char* name = written.child_value("name");
        seen.emplace_back(name);
        const int place = static_cast<int>(std::count(seen.begin(), seen.end(), std::string(name)));
        if (pugi::xml_node held = DiskNamed(disks, name, place)) {
            for (const char* setting : kDiskSettings)
                if (written.child(setting))
                    ReplaceByName(held, written, setting);
        }
    }
}

// The read's document as the recorder holds it (whatever its root: clients
// read it by its children), or an empty one with the read's root when it
// holds none (or an empty text); a null node, with why, when it holds one
// that does not parse.
pugi::xml_node HeldDocument(pugi::xml_document& doc, const WriteRule& rule,
                            const std::function<std::optional<std::string>(std::uint32_t)>& current, std::string* why)
{
    const std::optional<std::string> text = current ? current(rule.read) : std::nullopt;
    if (text && text->find_first_not_of(" \t\r\n") != std::string::npos) {
        pugi::xml_node root = ParseOneRoot(doc, *text, nullptr);
        if (!root)
            *why = "the document of " + std::to_string(rule.read) + " does not parse";
        return root;
    }
    return doc.append_child(rule.readRoot);
}

}  // namespace

bool ChangesARead(std::uint32_t writeCode) { return FindWriteRule(writeCode) != nullptr; }

WriteEffect ApplyWrite(std::uint32_t writeCode, std::string_view text,
                       const std::function<std::optional<std::string>(std::uint32_t read)>& current)
{
    WriteEffect effect;
    const WriteRule* rule = FindWriteRule(writeCode);
    if (!rule) {
        effect.refusal = "no read answers what it writes";
        return effect;
    }
    pugi::xml_document written;
    const pugi::xml_node root = ParseOneRoot(written, text, &effect.refusal);
    if (!root)
        return effect;
    const bool clockRoot = rule->kind == ChangeKind::Clock && std::strcmp(root.name(), rule->readRoot) == 0;
    if (std::strcmp(root.name(), rule->root) != 0 && !clockRoot) {
        effect.refusal = std::string("its root is ") + root.name() + ", not " + rule->root;
        return effect;
    }

    switch (rule->kind) {
    case ChangeKind::Whole:
        effect.documents.push_back({rule->read, std::string(text)});
        break;
    case ChangeKind::Elements:
    case ChangeKind::Nested:
    case ChangeKind::Clock:
    case ChangeKind::Storage: {
        if (rule->kind == ChangeKind::Clock && root.child("NTP").child("sync_now")) {
            effect.refusal = "an NTP synchronisation changes no value";
            return effect;
        }
        pugi::xml_document held;
        pugi::xml_node into = HeldDocument(held, *rule, current, &effect.refusal);
        if (!into)
            return effect;
        if (rule->kind == ChangeKind::Storage)
            MergeStorage(into, root);
        else if (rule->kind == ChangeKind::Clock)
            MergeElements(into, root, true, {std::begin(kClockWriteOnly), std::end(kClockWriteOnly)});
        else
            MergeElements(into, root, rule->kind == ChangeKind::Nested);
        effect.documents.push_back({rule->read, PrintDocument(held)});
        break;
    }
    case ChangeKind::Servers: {
        if (root.child("server_list")) {
            pugi::xml_document held;
            pugi::xml_node into = HeldDocument(held, *rule, current, &effect.refusal);
            if (!into)
                return effect;
            ReplaceByName(into, root, "server_list");
            effect.documents.push_back({rule->read, PrintDocument(held)});
        }
        if (const pugi::xml_node receivers = root.child("mpeg_ts_receiver_list")) {
            pugi::xml_document list;
            list.append_copy(receivers);
            effect.documents.push_back({kMpegTsReceiversRead, PrintDocument(list)});
        }
        if (effect.documents.empty())
            effect.refusal = "it carries neither a server_list nor an mpeg_ts_receiver_list";
        break;
    }
    }
    return effect;
}

}  // namespace tools
