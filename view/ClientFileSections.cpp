/*
 * Moves the client's own sections into and out of a settings document. For a save,
 * StripClientSections clears what an earlier save left, then AppendModeSettings writes each
 * layout's stream settings. For a load, ReadModeSettings brings them back into the mode entries,
 * checking the values against their ranges. LayoutMode ties a layout to its mode when reading.
 * TakeLiveSection and ReadSerialModes pick single sections and values out of the live control's
 * XML.
 */
#include "view/ClientFileSections.h"

#include <array>

#include "common/OptionTables.h"
#include "platform/Format.h"
#include "view/ServerFile.h"

namespace {

// Sections removed only as direct children of xmldata; an element of the same name deeper down
// stays.
constexpr std::array<QStringView, 4> kTopSections{u"audio_setup", u"serial_setup", u"record_view",
                                                  u"general_schedule"};

int OptionCount(OptionList& list) { return static_cast<int>(list.Size()); }

void AppendNumber(XmlNode& parent, QStringView name, const QString& text)
{
    XmlNode child = parent.AppendElement(name);
    child.AppendText(text);
}

}  // namespace

// A document without an xmldata root is left untouched, the nested sections included.
void StripClientSections(const XmlDocument& document)
{
    XmlNode xmldata;
    if (SelectSingleNode(document, u"/xmldata", &xmldata) != S_OK)
        return;
    // Each selection is in document order, and RemoveNodes goes from the last
    // to the first, so a node nested in another is removed before it.
    std::vector<XmlNode> sections;
    // The nodes are gathered first and removed afterwards, so the child list does not change while
    // it is walked.
    for (const XmlNode& child : xmldata.ChildNodes()) {
        if (!child.IsElement())
            continue;
        const QString name = child.Name();
        for (QStringView top : kTopSections) {
            if (name == top)
                sections.push_back(child);
        }
    }
    RemoveNodes(sections);
    // These are searched at any depth, after the top sections are gone, so nothing inside a
    // removed section is selected again.
    std::vector<XmlNode> nested;
    SelectNodesToVector(document, u"//event_handler|//handler_sheduler|//layout/automatic", &nested);
    RemoveNodes(nested);
    std::vector<XmlNode> exclusive;
    // Of three exclusive-mode elements the second and third go and the first stays.
    SelectNodesToVector(xmldata, u"exclusive-mode[position() > 1]", &exclusive);
    RemoveNodes(exclusive);
}

// The third layout without a mode attribute is mode 2; with mode="5" it is mode 5 wherever it
// stands. An attribute that is not a number skips the layout rather than falling back to its
// position.
std::optional<int> LayoutMode(const XmlNode& layout, int position)
{
    int mode = position;
    if (const std::optional<QString> attribute = layout.Attribute(u"mode")) {
        const std::optional<std::int32_t> value = platform::ParseInt32(attribute->trimmed());
        if (!value)
            return std::nullopt;
        mode = *value;
    }
    if (mode < 0 || mode >= kScreenModeCount)
        return std::nullopt;
    return mode;
}

// Adds without looking for an existing automatic element. Because ReadModeSettings takes the first
// one, an old element must be stripped beforehand or its values would win on the next load.
HRESULT AppendModeSettings(XmlNode layout, const CModeInfo& mode)
{
    XmlNode automatic = layout.AppendElement(u"automatic");
    if (!automatic)
        return E_INVALIDARG;
    automatic.SetAttribute(u"enabled", platform::NumberText(mode.enabled));
    AppendNumber(automatic, u"stream", platform::NumberText(mode.stream));
    AppendNumber(automatic, u"preference", platform::NumberText(mode.preference));
    AppendNumber(automatic, u"resolution", platform::NumberText(mode.resolution));
    AppendNumber(automatic, u"framerate", FrameRateText(mode.frameRate));
    AppendNumber(automatic, u"quality", platform::NumberText(mode.quality));
    AppendNumber(automatic, u"bitrate", platform::NumberText(mode.bitrate));
    AppendNumber(automatic, u"iframe", platform::NumberText(mode.iframe));
    return S_OK;
}

int ReadModeSettings(const XmlDocument& document, ModeList& modes)
{
    std::vector<XmlNode> layouts;
    SelectNodesToVector(document, u"//layout", &layouts);
    int changed = 0;
    // The position counts every layout, skipped ones too, so one bad layout does not shift the
    // modes of those after it.
    for (int position = 0; position < static_cast<int>(layouts.size()); ++position) {
        const std::optional<int> mode = LayoutMode(layouts[position], position);
        // The mode list may be shorter than the range of modes or have empty entries; such layouts
        // are passed over.
        if (!mode || *mode >= static_cast<int>(modes.size()) || !modes[*mode])
            continue;
        XmlNode automatic;
        if (SelectSingleNode(layouts[position], u"automatic", &automatic) != S_OK)
            continue;
        CModeInfo& entry = *modes[*mode];
        const std::optional<QString> enabled = automatic.Attribute(u"enabled");
        // An automatic element without the attribute counts as enabled.
        entry.enabled = enabled ? platform::LenientInt32(*enabled) : 1;
        auto inRange = [](int value, int low, int high) { return value >= low && value <= high; };
        for (const XmlNode& child : automatic.ChildNodes()) {
            if (!child.IsElement())
                continue;
            const QString name = child.Name().toLower();
            const QString text = child.Text();
            const int value = platform::LenientInt32(text);
            if (name == u"stream") {
                // The value is an index into the option list, so the highest one allowed is the
                // list's size less one: 0 to 3 for four options.
                if (inRange(value, 0, OptionCount(StreamNameList()) - 1))
                    entry.stream = value;
            } else if (name == u"preference") {
                if (inRange(value, 0, OptionCount(BitrateModeList()) - 1))
                    entry.preference = value;
            } else if (name == u"resolution") {
                if (inRange(value, 0, OptionCount(ResolutionNameList()) - 1))
                    entry.resolution = value;
            } else if (name == u"quality") {
                if (inRange(value, 0, OptionCount(QualityNameList()) - 1))
                    entry.quality = value;
            } else if (name == u"framerate") {
                // The rate is a fraction such as 30.0 and is parsed strictly: text that is no
                // number, or a rate outside 0 to 60, leaves the entry as it was.
                const std::optional<double> rate = platform::ParseDouble(text.trimmed());
                if (rate && *rate >= 0.0 && *rate <= 60.0)
                    entry.frameRate = static_cast<float>(*rate);
            } else if (name == u"bitrate") {
                if (inRange(value, 0, 65535))
                    entry.bitrate = value;
            } else if (name == u"iframe") {
                if (inRange(value, 0, 255))
                    entry.iframe = value;
            }
        }
        // Counts a layout once its automatic element was read, even if every value in it was out
        // of range.
        ++changed;
    }
    return changed;
}

std::optional<QString> TakeLiveSection(const QString& text, QStringView name)
{
    XmlDocument document;
    if (LoadXmlString(text, &document) != S_OK)
        return std::nullopt;
    XmlNode root = document.DocumentElement();
    XmlNode section;
    if (root && root.Name() == name)
        section = root;
    else if (SelectSingleNode(document, QStringLiteral("./*/%1").arg(name), &section) != S_OK)
        return std::nullopt;
    // The port number is dropped before the text is made, so neither a file nor a kept copy
    // receives it from here.
    if (name == u"serial_setup") {
        std::vector<XmlNode> port;
        SelectNodesToVector(section, u"rs_port_num", &port);
        RemoveNodes(port);
    }
    return section.Xml();
}

SerialModes ReadSerialModes(const XmlNode& serialSetup)
{
    SerialModes modes;
    QString send;
    QString receive;
    GetNodeTextByXPath(serialSetup, u"send_mode", &send);
    GetNodeTextByXPath(serialSetup, u"receive_mode", &receive);
    modes.send = platform::LenientInt32(send);
    modes.receive = platform::LenientInt32(receive);
    return modes;
}
