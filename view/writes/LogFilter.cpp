#include "view/writes/LogFilter.h"

#include <cstdint>

#include "link/CommandCodes.h"
#include "view/writes/DocumentParts.h"

namespace {

constexpr int kMaskBits = 64;
const QString kServerEventsEntry = QStringLiteral("server_events ");
constexpr const char16_t* kServerEventsElement = u"server_events";
constexpr const char16_t* kLocalEventsElement = u"local_events";

QString Hex(std::uint64_t mask) { return QStringLiteral("0x") + QString::number(mask, 16); }

void PutServerEvents(std::uint64_t mask, editmerge::Fields* fields)
{
    for (int bit = 0; bit < kMaskBits; ++bit)
        (*fields)[ServerEventEntry(bit)] = ((mask >> bit) & 1U) != 0 ? QStringLiteral("1") : QStringLiteral("0");
}

// The element of that name the reader takes its mask from: the last whose
// text reads.
XmlNode MaskElement(const XmlNode& root, QStringView name)
{
    XmlNode found;
    for (const XmlNode& child : root.ChildNodes())
        if (child.IsElement() && child.Name() == name && ParseHexMask(child.Text()))
            found = child;
    return found;
}

// The camera events' mask of the fields, onto `base` (the bits they hold
// replace base's); nothing when they hold no bit.
std::optional<std::uint64_t> ServerEventsOnto(const editmerge::Fields& fields, std::uint64_t base)
{
    bool any = false;
    std::uint64_t mask = base;
    for (const auto& [entry, value] : fields) {
        const std::optional<int> bit = ServerEventBit(entry);
        if (!bit)
            continue;
        any = true;
        const std::uint64_t one = std::uint64_t{1} << *bit;
        mask = value == u"1" ? (mask | one) : (mask & ~one);
    }
    return any ? std::optional<std::uint64_t>(mask) : std::nullopt;
}

}  // namespace

QString ServerEventEntry(int bit) { return kServerEventsEntry + QString::number(bit); }

std::optional<int> ServerEventBit(const QString& entry)
{
    if (!entry.startsWith(kServerEventsEntry))
        return std::nullopt;
    bool ok = false;
    const int bit = entry.mid(kServerEventsEntry.size()).toInt(&ok);
    if (!ok || bit < 0 || bit >= kMaskBits)
        return std::nullopt;
    return bit;
}

editmerge::Fields LogEventFilterFields(const LogEventFilter& filter)
{
    editmerge::Fields fields;
    PutServerEvents(filter.serverEvents, &fields);
    fields[kLocalEventsEntry] = Hex(filter.localEvents);
    return fields;
}

std::optional<editmerge::Fields> LogEventFilterFields(QStringView reply)
{
    XmlDocument document;
    if (LoadXmlString(reply, &document) != S_OK)
        return std::nullopt;
    const XmlNode root = document.DocumentElement();
    if (root.IsNull())
        return std::nullopt;
    editmerge::Fields fields;
    if (const XmlNode server = MaskElement(root, kServerEventsElement))
        PutServerEvents(*ParseHexMask(server.Text()), &fields);
    if (const XmlNode local = MaskElement(root, kLocalEventsElement))
        fields[kLocalEventsEntry] = Hex(*ParseHexMask(local.Text()));
    return fields;
}

namespace writedocs {

WriteDocument LogFilter(std::vector<EventTypeInfo> cameraRows, QString localEventsName)
{
    std::uint64_t allCameraEvents = 0;
    for (const EventTypeInfo& row : cameraRows)
        allCameraEvents |= row.mask;
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetLogEvents);
    document.fields = [](const QString& text) { return LogEventFilterFields(text); };
    document.write = [allCameraEvents](const QString& present, const editmerge::Fields& merged) {
        XmlDocument read;
        if (LoadXmlString(present, &read) != S_OK || read.DocumentElement().IsNull())
            return QString();
        XmlNode root = read.DocumentElement();
        // Each mask written anew only where the merge changed one of its bits.
        XmlNode server = MaskElement(root, kServerEventsElement);
        const std::optional<std::uint64_t> held = server ? ParseHexMask(server.Text()) : std::nullopt;
        if (const std::optional<std::uint64_t> mask = ServerEventsOnto(merged, held.value_or(allCameraEvents));
            mask && mask != held) {
            if (!server)
                server = root.AppendElement(kServerEventsElement);
            server.SetText(Hex(*mask));
        }
        XmlNode local = MaskElement(root, kLocalEventsElement);
        const std::optional<QString> value = FieldValue(merged, kLocalEventsEntry);
        const std::optional<std::uint64_t> localMask = value ? ParseHexMask(*value) : std::nullopt;
        if (localMask && (!local || ParseHexMask(local.Text()) != localMask)) {
            if (!local)
                local = root.AppendElement(kLocalEventsElement);
            local.SetText(Hex(*localMask));
        }
        return root.Xml();
    };
    document.made = [](const QString&, const editmerge::Fields&, const QString& written) {
        // A mask the read lacked goes whole: its other bits are the recorder's now.
        return LogEventFilterFields(written);
    };
    document.entryName = [rows = std::move(cameraRows), local = std::move(localEventsName)](
                             const QString& entry, const editmerge::Fields&) {
        if (entry == kLocalEventsEntry)
            return local;
        if (const std::optional<int> bit = ServerEventBit(entry))
            for (const EventTypeInfo& row : rows)
                if (row.mask == std::uint64_t{1} << *bit)
                    return row.name;
        return QString();
    };
    document.changedText = ChangedText(u"log_filter_changed_meanwhile", QStringLiteral("event types"));
    return document;
}

}  // namespace writedocs
