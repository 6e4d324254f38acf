/*
 * Writes the client's settings record into the general, display and playback elements of a
 * settings document, and reads playback values back from it. New values replace the earlier ones
 * instead of joining them, so repeated calls do not make the document grow. Playback goes both
 * ways: one table ties its mask bits, attributes and settings fields together, and the mask that
 * PlaybackChanges returns has the form that MergePlayback takes as keep. The writers return
 * E_INVALIDARG when the node is not an element.
 */
#include "view/SearchSettings.h"

#include "platform/Format.h"
#include "view/ViewUtils.h"

namespace searchsettings {

namespace {

QString SettingNumber(int v)
{
    return QString::number(v);
}

// An integer attribute: its default when absent, 0 when it is not a number.
int IntAttribute(const XmlNode& element, QStringView name, int absent)
{
    const std::optional<QString> text = element.Attribute(name);
    if (!text)
        return absent;
    // Absent and unreadable differ: a missing show_playback_time reads as its default 1, but one
    // whose text is not a number reads as 0.
    return platform::ParseInt32(text->trimmed()).value_or(0);
}

// The on-screen-display items, in the order the control lists them.
constexpr std::array<QStringView, CClientSettings::kOsdItems> kOsdItemNames = {u"name", u"time", u"stat", u"motion",
                                                                               u"record"};

}  // namespace

void RemoveChildren(const XmlNode& node, QStringView name)
{
    // The matches are collected first, because removing a node during the walk could cut the way
    // to its next sibling.
    std::vector<XmlNode> old;
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        if (child.IsElement() && child.Name() == name)
            old.push_back(child);
    }
    RemoveNodes(old);
}

HRESULT AddGeneral(const XmlNode& node, const CClientSettings& settings)
{
    if (!node.IsElement())
        return E_INVALIDARG;
    XmlNode general = FirstChildElement(node, u"general");
    if (!general) {
        // AppendElement needs a non-const handle; the copy stands for the same node, so the
        // element lands in the caller's document.
        XmlNode parent = node;
        general = parent.AppendElement(u"general");
        if (!general)
            return E_INVALIDARG;
    }
    const struct {
        QStringView element;
        QStringView attribute;
        int value;
    } rows[] = {{u"time_format", u"use24h", settings.m_nTimeFormat},
                {u"date_format", u"dateformat", settings.m_nDateFormat},
                {u"disable_lack_msg", u"disablelackmsg", settings.m_bDisableLackMsg}};
    for (const auto& row : rows) {
        // Only these three children are replaced; whatever else general holds stays.
        RemoveChildren(general, row.element);
        XmlNode child = general.AppendElement(row.element);
        child.SetAttribute(row.attribute, SettingNumber(row.value));
    }
    return 0;
}

HRESULT AddDisplay(const XmlNode& node, const CClientSettings& settings)
{
    if (!node.IsElement())
        return E_INVALIDARG;
    // Unlike general, the old display goes as a whole, with everything in it.
    RemoveChildren(node, u"display");
    XmlNode parent = node;
    XmlNode display = parent.AppendElement(u"display");
    if (!display)
        return E_INVALIDARG;
    display.SetAttribute(u"deinterlacing", SettingNumber(settings.m_nDeinterlacing));
    display.AppendElement(u"aspect-ratio").SetAttribute(u"keep", SettingNumber(settings.m_nAspectRatio));
    XmlNode osd = display.AppendElement(u"osd");
    osd.SetAttribute(u"font", QStringLiteral("Tahoma"));
    // A COLORREF holds red in its lowest byte, so red and blue change places: 0x00332211 becomes
    // 0x112233 and is written as the hexadecimal text 112233.
    const COLORREF c = settings.m_crOsdColor;
    // red, green and blue as one number 0xRRGGBB
    const unsigned rgb = ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
    osd.SetAttribute(u"color", QString::number(rgb, 16));
    osd.SetAttribute(u"size", SettingNumber(settings.m_nFontSize));
    for (std::size_t i = 0; i < kOsdItemNames.size(); ++i) {
        // One number carries both visibility and position: 1 is shown at the top, 2 shown at the
        // bottom, 3 hidden at the bottom, and other values hidden at the top.
        const int value = settings.m_nOsd[i];
        XmlNode content = osd.AppendElement(u"content");
        content.SetAttribute(u"name", kOsdItemNames[i].toString());
        content.SetAttribute(u"enabled", value == 1 || value == 2 ? QStringLiteral("true") : QStringLiteral("false"));
        content.SetAttribute(u"valign", value == 2 || value == 3 ? QStringLiteral("bottom") : QStringLiteral("top"));
        if (i == 0)
            content.SetAttribute(u"groupname", SettingNumber(settings.m_bOsdGroupName));
    }
    return 0;
}

namespace {

struct PlaybackRow {
    PlaybackValue bit;
    QStringView attribute;
    int CClientSettings::*member;
    int absent;
};
// A value without a row here, such as font_size, is neither compared nor read back.
constexpr PlaybackRow kPlaybackRows[] = {
    {kShowPlaybackTime, u"show_playback_time", &CClientSettings::m_bShowPlaybackTime, 1},
    {kDecodeOnlyKeyframes, u"decode_only_keyframes", &CClientSettings::m_bDecodeOnlyKeyframes, 0},
    {kBufferingTime, u"buffering_time", &CClientSettings::m_nBufferingTime, 0},
    {kShowUnregistered, u"show_unregistered", &CClientSettings::m_bShowUnregistered, 0},
};

}  // namespace

unsigned PlaybackChanges(const CClientSettings& before, const CClientSettings& after)
{
    // A change of buffering time and of show_unregistered gives 4 | 8 = 12.
    unsigned changed = 0;
    for (const PlaybackRow& row : kPlaybackRows)
        if (before.*row.member != after.*row.member)
            changed |= row.bit;
    return changed;
}

HRESULT MergePlayback(const XmlNode& node, CClientSettings* settings, unsigned keep)
{
    if (!settings || !node.IsElement())
        return E_INVALIDARG;
    // Reading has to come before the removal below, which deletes the element the values come
    // from. With keep = 4 the buffering time in the settings survives and the other three are
    // overwritten. Without a playback element the settings stay as they are.
    if (const XmlNode playback = FirstChildElement(node, u"playback")) {
        for (const PlaybackRow& row : kPlaybackRows)
            if (!(keep & row.bit))
                settings->*row.member = IntAttribute(playback, row.attribute, row.absent);
    }
    RemoveChildren(node, u"playback");
    XmlNode parent = node;
    XmlNode playback = parent.AppendElement(u"playback");
    playback.SetAttribute(u"font_size", SettingNumber(settings->m_nFontSize));
    playback.SetAttribute(u"show_playback_time", SettingNumber(settings->m_bShowPlaybackTime));
    playback.SetAttribute(u"decode_only_keyframes", SettingNumber(settings->m_bDecodeOnlyKeyframes));
    playback.SetAttribute(u"buffering_time", SettingNumber(settings->m_nBufferingTime));
    playback.SetAttribute(u"show_unregistered", SettingNumber(settings->m_bShowUnregistered));
    return 0;
}

LONG WholeDocumentKind(const XmlNode& root)
{
    // With both optional parts the result is 170 + 64 + 1 = 235.
    LONG kind = kWholeDocument;
    if (FirstChildElement(root, u"state"))
        kind |= SearchSettingsKind::State;
    if (FirstChildElement(root, u"bookmark"))
        kind |= SearchSettingsKind::Bookmark;
    return kind;
}

}  // namespace searchsettings
