/*
 * Keeps the PTZ presets of several recorders in one XML text, telling them apart by an owner
 * attribute on each camera element. ForControl cuts out one recorder's cameras and strips the
 * attribute; FromControl puts the control's answer back, tagged, beside the cameras of the others.
 * Claim and Retag change only the owners, or remove elements. Every function takes text and
 * returns text: it parses, works on the nodes and writes them out again, with no state kept
 * between calls.
 */
#include "view/PresetsFile.h"

#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace presetsfile {
namespace {

constexpr const char* kOwner = "nvr_chid";

bool IsCamera(const pugi::xml_node& node)
{
    return node.type() == pugi::node_element && std::string(node.name()) == "camera";
}

// A missing attribute gives an empty string, which is how a camera naming no recorder is matched
// below.
std::string Owner(const pugi::xml_node& camera)
{
    return camera.attribute(kOwner).value();
}

// The camera key as the list gives it (the control may write it signed).
std::uint32_t Key(const pugi::xml_node& camera)
{
    // Reading 64 bits and then cutting to 32 makes both spellings equal: "-1" and "4294967295"
    // both give 4294967295.
    return static_cast<std::uint32_t>(camera.attribute("key").as_llong());
}

bool Parse(const QString& text, pugi::xml_document* doc)
{
    if (text.trimmed().isEmpty())
        return false;
    const QByteArray utf8 = text.toUtf8();
    // The buffer is copied by load_buffer, so the local bytes may go once this returns. Text that
    // parses but has no root element counts as unreadable.
    return doc->load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size()), pugi::parse_default,
                            pugi::encoding_utf8) &&
           doc->document_element();
}

QString DocumentText(const pugi::xml_document& doc)
{
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}

// A new document with `from`'s root (name and attributes) and its children
// other than cameras.
pugi::xml_node CopyRoot(const pugi::xml_node& from, pugi::xml_document* out)
{
    // With no readable source the new root is a bare ptz_presets element, so callers always get a
    // root to append to.
    pugi::xml_node root = out->append_child(from ? from.name() : "ptz_presets");
    if (!from)
        return root;
    for (const pugi::xml_attribute a : from.attributes())
        root.append_copy(a);
    for (const pugi::xml_node child : from.children())
        if (!IsCamera(child))
            root.append_copy(child);
    return root;
}

}  // namespace

QString Claim(const QString& fileText, const QString& recorder, const std::set<std::uint32_t>& cameraKeys,
              const RecorderTags& tags)
{
    pugi::xml_document file;
    if (recorder.isEmpty() || !Parse(fileText, &file))
        return fileText;
    const std::string owner = recorder.toStdString();
    // The recorder's own keys are gathered before any element is claimed, so an own element wins
    // over an unclaimed one with the same key wherever it stands in the file.
    std::set<std::uint32_t> own;
    for (const pugi::xml_node camera : file.document_element().children())
        if (IsCamera(camera) && Owner(camera) == owner)
            own.insert(Key(camera));
    bool claimed = false;
    for (pugi::xml_node camera : file.document_element().children()) {
        if (!IsCamera(camera) || !tags.Owner(QString::fromStdString(Owner(camera))).isEmpty() ||
            !cameraKeys.count(Key(camera)) || own.count(Key(camera)))
            continue;
        // The old tag is removed first, since appending alone would leave a stale tag beside the
        // new one.
        camera.remove_attribute(kOwner);
        camera.append_attribute(kOwner).set_value(owner.c_str());
        claimed = true;
    }
    // With nothing claimed the text is returned as it came, not written out anew, so its
    // formatting stays.
    return claimed ? DocumentText(file) : fileText;
}

QString Retag(const QString& fileText, const TagChange& retag)
{
    pugi::xml_document file;
    if (!retag || !Parse(fileText, &file))
        return fileText;
    bool changed = false;
    // Elements to drop are collected and removed after the loop, because removing one while
    // iterating over its siblings would break the iteration.
    std::vector<pugi::xml_node> gone;
    for (pugi::xml_node camera : file.document_element().children()) {
        if (!IsCamera(camera) || !camera.attribute(kOwner))
            continue;
        const QString tag = QString::fromStdString(Owner(camera));
        const std::optional<QString> now = retag(tag);
        if (!now) {
            gone.push_back(camera);
            continue;
        }
        if (*now == tag)
            continue;
        camera.attribute(kOwner).set_value(now->toStdString().c_str());
        changed = true;
    }
    for (const pugi::xml_node& camera : gone)
        file.document_element().remove_child(camera);
    return changed || !gone.empty() ? DocumentText(file) : fileText;
}

QString ForControl(const QString& fileText, const QString& recorder)
{
    pugi::xml_document file;
    // The null node used for unreadable text has no children, so the loop below simply does
    // nothing.
    const pugi::xml_node from = Parse(fileText, &file) ? file.document_element() : pugi::xml_node();
    pugi::xml_document out;
    pugi::xml_node root = CopyRoot(from, &out);
    const std::string owner = recorder.toStdString();
    for (const pugi::xml_node camera : from.children()) {
        if (!IsCamera(camera) || Owner(camera) != owner)
            continue;
        pugi::xml_node copy = root.append_copy(camera);
        copy.remove_attribute(kOwner);
    }
    return DocumentText(out);
}

// Say the file has cameras of "5" and "9" and the control returns one camera for "5". The result
// holds the "9" element, then that camera tagged "5"; other "5" elements of the file are gone, so
// a preset deleted in the control stays deleted.
std::optional<QString> FromControl(const QString& fileText, const QString& recorder, const QString& controlText)
{
    pugi::xml_document control;
    // Unreadable control text gives no document at all, so it can't be taken for an empty set of
    // presets.
    if (!Parse(controlText, &control))
        return std::nullopt;
    pugi::xml_document file;
    const pugi::xml_node from = Parse(fileText, &file) ? file.document_element() : pugi::xml_node();
    pugi::xml_document out;
    pugi::xml_node root = CopyRoot(control.document_element(), &out);
    const std::string owner = recorder.toStdString();
    for (const pugi::xml_node camera : from.children()) {
        if (IsCamera(camera) && Owner(camera) != owner)
            root.append_copy(camera);
    }
    for (const pugi::xml_node camera : control.document_element().children()) {
        if (!IsCamera(camera))
            continue;
        pugi::xml_node copy = root.append_copy(camera);
        // Any owner the control's element carries is dropped, so the recorder given here alone
        // decides the tag.
        copy.remove_attribute(kOwner);
        if (!owner.empty())
            copy.append_attribute(kOwner).set_value(owner.c_str());
    }
    return DocumentText(out);
}

}  // namespace presetsfile
