/*
 * Translates one camera's recording settings between CCameraInfo and a rec_cfg element.
 * AppendRecordSettings builds the element from the camera, and ReadRecordSettings walks an
 * element's children and applies each to the camera, handing events, legends and per-stream values
 * to the helpers above it. Both directions share the kCapabilities table and the schedule's text
 * form, so a change to a tag or to that form has to hold for writing and reading alike. Reading
 * merges: what the element does not mention stays as the camera had it. The last two functions
 * stand apart and deal only with the send_only_modified document.
 */
#include "view/RecordSettingsXml.h"

#include <array>

#include "common/CameraInfo.h"
#include "common/Language.h"
#include "platform/Format.h"
#include "view/DocumentXml.h"

namespace recordsettings {
namespace {

// The first argument of every per-stream getter and setter called here.
constexpr int kRecordingSet = 1;
// Bounds the stream index taken from the XML to 0..3 before it reaches a setter.
constexpr int kStreams = 4;

// Lower-case digits without padding: 255 becomes "0xff".
QString Hex64(ULONGLONG value) { return QStringLiteral("0x") + QString::number(value, 16); }

// Has a value for every character, so decoding cannot fail on a bad digit: 'B' gives 11, while 'b'
// gives 0.
int DigitValue(char c)
{
    if (c >= '1' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;  // "0", lower case and anything else
}

// "0x..." or plain hexadecimal, at most 64 bits.
std::optional<ULONGLONG> ParseMask(const QString& text) { return platform::ParseUInt64(text.trimmed(), 16); }

// The English names of the built-in legends and their language keys.
struct LegendName {
    const char16_t* english;
    const char16_t* key;
};
constexpr std::array<LegendName, 4> kLegendNames{{
    {u"Off", u"off"},
    {u"Continuous", u"continuous"},
    {u"Sensor(Any)", u"sensor"},
    {u"Motion", u"motion"},
}};

// The match is exact, including case: "Motion" is looked up in the language, while "motion" or a
// name the user chose comes back unchanged.
QString LocalisedLegendName(const QString& name)
{
    for (const LegendName& legend : kLegendNames) {
        const QString english = QString::fromUtf16(legend.english);
        if (name == english)
            return LangText(u"RECORD_LEGEND", QStringView(legend.key), english);
    }
    return name;
}

// Gathers the children first and applies them together, so their order does not matter and the
// last of a repeated tag wins.
void ReadEvent(const XmlNode& element, CCameraInfo& camera)
{
    // Starts at 0, not empty: an event without an id is taken as mask 0, and only an id that is
    // present but unreadable leaves this empty.
    std::optional<ULONGLONG> mask = 0;
    QString name, context, description;
    for (const XmlNode& child : element.ChildNodes()) {
        const QString tag = child.Name();
        if (tag == u"id")
            mask = ParseMask(child.Text());
        else if (tag == u"name")
            name = child.Text();
        else if (tag == u"context")
            context = child.Text();
        else if (tag == u"description")
            description = child.Text();
    }
    if (!mask)
        return;  // an id that is not a hexadecimal number names no event
    auto& events = camera.GetRecordEvents();
    // A known mask is updated in place, so reading the same list twice adds no duplicates. All
    // three texts are overwritten, with an empty one where the element had no such child.
    for (RecordEventInfo& event : events) {
        if (event.Mask() == *mask) {
            event.SetName(name);
            event.SetDescription(description);
            event.SetContext(context);
            return;
        }
    }
    events.emplace_back(*mask, name, description, context);
}

// Works as ReadEvent does, with the event set as the key in place of the mask. The legend's id
// attribute is not looked at.
void ReadLegend(const XmlNode& element, CCameraInfo& camera)
{
    std::optional<ULONGLONG> set = 0;
    // A missing or unreadable colour ends as 0 and replaces the colour of a mode already held.
    int colour = 0;
    QString name;
    for (const XmlNode& child : element.ChildNodes()) {
        const QString tag = child.Name();
        if (tag == u"events_mask")
            set = ParseMask(child.Text());
        else if (tag == u"color")
            colour = platform::ParseInt32(child.Text().trimmed()).value_or(0);
        else if (tag == u"name")
            name = LocalisedLegendName(child.Text());
    }
    if (!set)
        return;
    auto& modes = camera.GetRecordModes();
    for (RecordModeInfo& mode : modes) {
        if (mode.EventSet() == *set) {
            mode.SetName(name);
            mode.SetColour(colour);
            return;
        }
    }
    modes.emplace_back(colour, *set, 0, name);
}

using IntSetter = void (CCameraInfo::*)(int, int, int);
using WordSetter = void (CCameraInfo::*)(int, int, DWORD);

constexpr std::array<std::pair<const char16_t*, IntSetter>, 5> kIntValues{{
    {u"preference", &CCameraInfo::SetPreference},
    {u"resolution", &CCameraInfo::SetResolution},
    {u"quality", &CCameraInfo::SetQuality},
    {u"bitrate", &CCameraInfo::SetBitrate},
    {u"iframe", &CCameraInfo::SetIFrame},
}};

// Ties a tag to both its getter and its setter, so one row serves AppendRecordSettings and
// ReadStreamValue.
struct CapabilityValue {
    const char16_t* tag;
    DWORD (CCameraInfo::*get)(int, int) const;
    WordSetter set;
};
// The order of the rows is the order in which the elements are written; reading finds them by tag.
constexpr std::array<CapabilityValue, 12> kCapabilities{{
    {u"capresolution", &CCameraInfo::GetCapResolution, &CCameraInfo::SetCapResolution},
    {u"capframeratemin", &CCameraInfo::GetCapFrameRateMin, &CCameraInfo::SetCapFrameRateMin},
    {u"capframeratemax", &CCameraInfo::GetCapFrameRateMax, &CCameraInfo::SetCapFrameRateMax},
    {u"capqualitymin", &CCameraInfo::GetCapQualityMin, &CCameraInfo::SetCapQualityMin},
    {u"capqualitymax", &CCameraInfo::GetCapQualityMax, &CCameraInfo::SetCapQualityMax},
    {u"capbitratemin", &CCameraInfo::GetCapBitrateMin, &CCameraInfo::SetCapBitrateMin},
    {u"capbitratemax", &CCameraInfo::GetCapBitrateMax, &CCameraInfo::SetCapBitrateMax},
    {u"capiframemin", &CCameraInfo::GetCapIFrameMin, &CCameraInfo::SetCapIFrameMin},
    {u"capiframemax", &CCameraInfo::GetCapIFrameMax, &CCameraInfo::SetCapIFrameMax},
    {u"capresolutionext1", &CCameraInfo::GetCapResolutionExt1, &CCameraInfo::SetCapResolutionExt1},
    {u"capresolutionext2", &CCameraInfo::GetCapResolutionExt2, &CCameraInfo::SetCapResolutionExt2},
    {u"capresolutionext3", &CCameraInfo::GetCapResolutionExt3, &CCameraInfo::SetCapResolutionExt3},
}};

// Reads one value element of the stream; false when the tag is not one.
bool ReadStreamValue(const QString& tag, const QString& text, int stream, CCameraInfo& camera)
{
    for (const auto& [name, set] : kIntValues) {
        if (tag == QStringView(name)) {
            // An unreadable number leaves the camera's value alone, but the tag still counts as
            // handled.
            if (auto v = platform::ParseInt32(text.trimmed()))
                (camera.*set)(kRecordingSet, stream, *v);
            return true;
        }
    }
    for (const CapabilityValue& cap : kCapabilities) {
        if (tag == QStringView(cap.tag)) {
            if (auto v = platform::ParseUInt32(text.trimmed()))
                (camera.*cap.set)(kRecordingSet, stream, *v);
            return true;
        }
    }
    if (tag == u"usertsp") {
        // The range is checked before the cast because a BYTE would wrap: 256 would be stored as
        // 0.
        if (auto v = platform::ParseInt32(text.trimmed()); v && *v >= 0 && *v <= 255)
            camera.SetUseRtsp(kRecordingSet, stream, static_cast<BYTE>(*v));
        return true;
    }
    if (tag == u"framerate") {
        // An unreadable rate reads as 0, as the recorder's own reader does.
        const float rate = static_cast<float>(platform::ParseDouble(text.trimmed()).value_or(0.0));
        // Going through float keeps single precision only: 29.97 is stored as about 29.9699993.
        camera.SetFrameRate(kRecordingSet, stream, static_cast<double>(rate));
        return true;
    }
    return false;
}

}  // namespace

// Gives one character per byte. Byte 0x1F has the digits '1' (0x31) and 'F' (0x46), which become
// the single code unit 0x4631.
QString EncodeSchedule(const QByteArray& block)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(block.size());
    for (char byte : block) {
        // Where char is signed, a byte from 0x80 up would be negative, and the shift would index
        // before the start of kDigits.
        const auto b = static_cast<unsigned char>(byte);
        const char16_t high = static_cast<char16_t>(kDigits[b >> 4]);
        const char16_t low = static_cast<char16_t>(kDigits[b & 0x0F]);
        text.append(QChar(static_cast<char16_t>(high | (low << 8))));
    }
    return text;
}

// Undoes EncodeSchedule: 0x4631 splits into '1' and 'F', then 16 * 1 + 15 gives 0x1F. Only a wrong
// length is refused, since DigitValue accepts any character.
std::optional<QByteArray> DecodeSchedule(const QString& text, int size)
{
    QByteArray digits;
    digits.reserve(text.size() * 2);
    for (QChar c : text) {
        const char first = static_cast<char>(c.unicode() & 0xFF);
        const char second = static_cast<char>(c.unicode() >> 8);
        if (first == 0)
            break;
        digits.append(first);
        if (second == 0)
            break;
        digits.append(second);
    }
    // Whole pairs are counted, so a single digit left over at the end is ignored: five digits make
    // two bytes. Passing this check also guarantees the 2 * size digits the loop below indexes.
    if (digits.size() / 2 != size)
        return std::nullopt;
    QByteArray block(size, '\0');
    for (int i = 0; i < size; ++i)
        block[i] = static_cast<char>(16 * DigitValue(digits[2 * i]) + DigitValue(digits[2 * i + 1]));
    return block;
}

// Adds a new rec_cfg each time; it does not look for one already in the server element.
HRESULT AppendRecordSettings(XmlNode& server, const CCameraInfo& camera)
{
    if (server.IsNull() || !server.IsElement())
        return E_INVALIDARG;
    XmlNode cfg = server.AppendElement(u"rec_cfg");
    if (cfg.IsNull())
        return E_FAIL;
    // Both list elements are made before either is filled, so a camera without events or legends
    // still gets empty lists.
    XmlNode events = cfg.AppendElement(u"event_list");
    XmlNode legends = cfg.AppendElement(u"legend_list");
    if (!events.IsNull()) {
        for (const RecordEventInfo& info : camera.GetRecordEvents()) {
            XmlNode event = events.AppendElement(u"event");
            if (event.IsNull())
                continue;
            AppendTextElement(event, u"id", Hex64(info.Mask()));
            AppendTextElement(event, u"name", info.Name());
            AppendTextElement(event, u"context", info.Context());
            AppendTextElement(event, u"description", info.Description());
        }
    }
    if (!legends.IsNull()) {
        int index = 0;
        for (const RecordModeInfo& mode : camera.GetRecordModes()) {
            XmlNode legend = legends.AppendElement(u"legend");
            if (!legend.IsNull()) {
                legend.SetAttribute(u"id", QString::number(index));
                AppendTextElement(legend, u"events_mask", Hex64(mode.EventSet()));
                AppendTextElement(legend, u"name", mode.Name());
                AppendTextElement(legend, u"color", QString::number(mode.Colour()));
            }
            // Counts even when the legend element could not be made, so an id is always the mode's
            // position in the camera's list.
            ++index;
        }
    }
    // Only the current stream's values are written; the stream element tells the reader which
    // stream they belong to.
    const int s = camera.GetCurrentStream(kRecordingSet);
    AppendTextElement(cfg, u"rec_mode", QString::number(camera.GetRecMode()));
    AppendTextElement(cfg, u"stream", QString::number(s));
    AppendTextElement(cfg, u"preference", QString::number(camera.GetPreference(kRecordingSet, s)));
    AppendTextElement(cfg, u"resolution", QString::number(camera.GetResolution(kRecordingSet, s)));
    AppendTextElement(cfg, u"framerate", platform::NumberText(camera.GetFrameRate(kRecordingSet, s), 1));
    AppendTextElement(cfg, u"quality", QString::number(camera.GetQuality(kRecordingSet, s)));
    AppendTextElement(cfg, u"bitrate", QString::number(camera.GetBitrate(kRecordingSet, s)));
    AppendTextElement(cfg, u"iframe", QString::number(camera.GetIFrame(kRecordingSet, s)));
    AppendTextElement(cfg, u"usertsp", QString::number(camera.GetUseRtsp(kRecordingSet, s)));
    for (const CapabilityValue& cap : kCapabilities)
        AppendTextElement(cfg, QStringView(cap.tag), QString::number((camera.*cap.get)(kRecordingSet, s)));
    AppendTextElement(cfg, u"shedul", EncodeSchedule(camera.GetRecordSchedule().ToBytes()));
    return S_OK;
}

// A value that cannot be read is passed over, or set to 0 for the frame rate and legend colour,
// and the result is still S_OK.
HRESULT ReadRecordSettings(const XmlNode& recCfg, CCameraInfo& camera)
{
    if (recCfg.IsNull() || !recCfg.IsElement())
        return E_INVALIDARG;
    // Without a stream element the values go to stream 0, and the camera's current stream is not
    // changed.
    int stream = 0;
    bool readValues = true;
    XmlNode streamNode;
    // Looked up ahead of the loop because the values depend on it: one placed before the stream
    // element would otherwise go to the wrong stream.
    if (SelectSingleNode(recCfg, u"./stream", &streamNode) == S_OK) {
        const auto value = platform::ParseInt32(streamNode.Text().trimmed());
        if (value && *value >= 0 && *value < kStreams) {
            stream = *value;
            camera.SetCurrentStream(kRecordingSet, stream);
        } else {
            // Events, legends, the recording mode and the schedule belong to no stream and are
            // still read.
            readValues = false;  // the recorder named no stream we hold
        }
    }
    for (const XmlNode& child : recCfg.ChildNodes()) {
        if (!child.IsElement())
            continue;
        const QString tag = child.Name();
        if (tag == u"event_list") {
            for (const XmlNode& event : child.ChildNodes())
                if (event.IsElement())
                    ReadEvent(event, camera);
        } else if (tag == u"legend_list") {
            for (const XmlNode& legend : child.ChildNodes())
                if (legend.IsElement())
                    ReadLegend(legend, camera);
        } else if (tag == u"rec_mode") {
            if (auto v = platform::ParseInt32(child.Text().trimmed()))
                camera.SetRecMode(*v);
        } else if (tag == u"shedul") {
            // A text of the wrong length leaves the camera's schedule as it was.
            if (auto block = DecodeSchedule(child.Text(), RecordScheduleBlock::kSize))
                camera.SetRecordSchedule(QByteArrayView(*block));
        } else if (tag != u"stream" && readValues) {
            // Tags that ReadStreamValue does not know are ignored, so the result is not needed.
            ReadStreamValue(tag, child.Text(), stream, camera);
        }
    }
    return S_OK;
}

QString SendOnlyModifiedXml(bool onlyModified)
{
    return QStringLiteral("<send_only_modified><record_value>%1</record_value></send_only_modified>")
        .arg(onlyModified ? 1 : 0);
}

std::optional<int> SendOnlyModifiedFromReply(QStringView reply)
{
    XmlDocument document;
    if (reply.isEmpty() || LoadXmlString(reply, &document) != S_OK)
        return std::nullopt;
    const XmlNode root = document.DocumentElement();
    // Layout between the elements is not a child.
    XmlNode child = root ? root.FirstChild() : XmlNode();
    // Text that is more than white space also ends the search and is then the value itself: a root
    // holding just the text 1 gives 1.
    while (child && !child.IsElement() && child.Text().trimmed().isEmpty())
        child = child.NextSibling();
    if (!child)
        return std::nullopt;
    // Compared without trimming, so a 1 with spaces around it gives 0.
    return child.Text() == u"1" ? 1 : 0;
}

}  // namespace recordsettings
