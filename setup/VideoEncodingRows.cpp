/*
 * Turns a camera record into the texts of its grid row, and turns edits, copied values and camera
 * replies back into record changes. RowOf and the choice functions produce decimal values that
 * StoreEdit and PropagateTo read back, so both directions must agree on what a number means: a
 * list position for a resolution, an offset or a table code for a frame rate. A reply passes
 * through ParseStreamReply, which drops unusable elements, and then StoreStreamReply, which writes
 * what is left. No changing state is kept here; the record passed in holds it all.
 */
#include "setup/VideoEncodingRows.h"

#include <pugixml.hpp>

#include <cmath>
#include <limits>

#include "common/OptionTables.h"
#include "setup/EncodingRules.h"

namespace encoding {

namespace {

QString Num(long long v) { return QString::number(v); }

// An entry's value is its position in the option list, and StoreEdit writes that number into the
// record unchanged, so reordering a list changes what stored numbers mean.
Choices ListChoices(OptionList& list)
{
    Choices out;
    for (int i = 0; i < list.Size(); ++i)
        out.emplace_back(Num(i), list.Text(i));
    return out;
}

// The list is asked from the record on each call, so a position taken earlier is only good while
// the camera's list stays the same.
std::vector<ResolutionEntry> Resolutions(const CCameraInfo& camera, int stream)
{
    std::vector<ResolutionEntry> list;
    camera.GetResolutionList(kEncoderSet, stream, &list);
    return list;
}

// Any nonzero value marks a range stream, whose rates run between the camera's lowest and highest
// rate instead of coming from the fixed table.
bool IsRange(const CCameraInfo& camera, int stream) { return camera.GetUseRtsp(kEncoderSet, stream) != 0; }

// A whole number with blanks around it; nothing when the text is not one or
// lies outside [low, high].
std::optional<long long> StrictNumber(QStringView text, long long low, long long high)
{
    const QStringView t = text.trimmed();
    // Twenty characters hold the longest signed 64-bit number, -9223372036854775808. Longer text
    // is refused even when only leading zeros make it long.
    if (t.isEmpty() || t.size() > 20)
        return std::nullopt;
    bool ok = false;
    const long long v = t.toLongLong(&ok, 10);
    if (!ok || v < low || v > high)
        return std::nullopt;
    return v;
}

}  // namespace

Choices StreamChoices(int dual, int currentStream)
{
    Choices out;
    for (int k = 0; k < CCameraInfo::kStreams; ++k) {
        // Both limits must be passed before the list ends, so the current stream stays selectable
        // when the dual-stream value is lower: with dual 0 and current stream 2 the entries are 0,
        // 1 and 2.
        if (k > dual && k > currentStream)
            break;
        QString text = StreamNameList().Text(k);
        if (k == 1 && dual == 1)
            text = text.section(u' ', 0, 0);
        out.emplace_back(Num(k), text);
    }
    return out;
}

Choices ResolutionChoices(const CCameraInfo& camera, int stream)
{
    Choices out;
    const std::vector<ResolutionEntry> list = Resolutions(camera, stream);
    // The value is the position in this camera's list, not the resolution code. The same position
    // can mean another size on another camera, which is why SourceOf carries the size along.
    for (size_t j = 0; j < list.size(); ++j)
        out.emplace_back(Num(static_cast<long long>(j)), QStringLiteral("%1x%2").arg(list[j].width).arg(list[j].height));
    return out;
}

Choices FrameRateChoices(const CCameraInfo& camera, int stream)
{
    Choices out;
    if (IsRange(camera, stream)) {
        // The cell holds the distance from the lowest rate: with a lowest rate of 5, the rate 12
        // has the value 7, and StoreEdit adds the 5 back.
        const DWORD low = camera.GetCapFrameRateMin(kEncoderSet, stream);
        for (int f : RangeFrameRates(low, camera.GetCapFrameRateMax(kEncoderSet, stream)))
            out.emplace_back(Num(f - static_cast<long long>(low)), Num(f));
        return out;
    }
    // Here the value is the recorder code found at the table place, not the place itself, and
    // StoreEdit passes it to FrameRateOfCode. The code table and the text list have to stay in the
    // same order.
    for (int i = 0; i < kFrameRateCount; ++i)
        out.emplace_back(Num(FrameRateCodeTable[static_cast<size_t>(i)]), FrameRateTextList().Text(i));
    return out;
}

Choices PreferenceChoices() { return ListChoices(BitrateModeList()); }
Choices QualityChoices() { return ListChoices(QualityNameList()); }

// Turns the stored code back into the value used by ResolutionChoices. The first match wins if a
// code occurs twice.
std::optional<int> ResolutionPosition(const CCameraInfo& camera, int stream, int code)
{
    const std::vector<ResolutionEntry> list = Resolutions(camera, stream);
    for (size_t j = 0; j < list.size(); ++j) {
        if (list[j].code == code)
            return static_cast<int>(j);
    }
    return std::nullopt;
}

RowCells RowOf(const CCameraInfo& camera, const QString& notAvailable)
{
    RowCells row;
    const int s = camera.GetCurrentStream(kEncoderSet);
    row.rangeStream = IsRange(camera, s);
    row.cells[kName] = camera.GetName();
    row.cells[kStream] = Num(s);
    const int preference = camera.GetPreference(kEncoderSet, s);
    const int resolution = camera.GetResolution(kEncoderSet, s);
    const double rate = camera.GetFrameRate(kEncoderSet, s);
    const int quality = camera.GetQuality(kEncoderSet, s);
    const int bitrate = camera.GetBitrate(kEncoderSet, s);
    const int iframe = camera.GetIFrame(kEncoderSet, s);
    // One unknown (negative) setting blanks all six setting columns and leaves complete false. The
    // rate is truncated first, so -1 counts as unknown while -0.5 becomes zero and does not.
    if (preference < 0 || resolution < 0 || std::trunc(rate) < 0 || quality < 0 || bitrate < 0 || iframe < 0) {
        for (int c = kPreference; c < kColumnCount; ++c)
            row.cells[static_cast<size_t>(c)] = kUnknownText;
        return row;
    }
    row.complete = true;
    row.cells[kPreference] = row.rangeStream ? kUnknownText : Num(preference);
    row.cells[kIFrame] = Num(iframe);
    const std::optional<int> position = ResolutionPosition(camera, s, resolution);
    // A code the camera does not list shows as unknown, yet the row still counts as complete.
    row.cells[kResolution] = position ? Num(*position) : kUnknownText;
    row.cells[kFrameRate] = Num(FrameRateCellValue(rate, row.rangeStream, camera.GetCapFrameRateMin(kEncoderSet, s)));
    // A range stream has no preference to choose between quality and bitrate, so both are shown.
    // Otherwise preference 0 shows the quality and any other preference the bitrate, with
    // notAvailable in the remaining cell.
    if (row.rangeStream) {
        row.cells[kQuality] = Num(quality);
        row.cells[kBitrate] = Num(bitrate);
    } else if (preference == 0) {
        row.cells[kQuality] = Num(quality);
        row.cells[kBitrate] = notAvailable;
    } else {
        row.cells[kQuality] = notAvailable;
        row.cells[kBitrate] = Num(bitrate);
    }
    return row;
}

// Goes through RowOf so the answer matches the row: a camera with any of the six settings unknown
// gives -1 even if its preference is known. The text passed in only fills cells that are not
// looked at here.
int ShownPreference(const CCameraInfo& camera)
{
    const RowCells row = RowOf(camera, QString());
    if (!row.complete || row.rangeStream)
        return -1;
    return camera.GetPreference(kEncoderSet, camera.GetCurrentStream(kEncoderSet));
}

// ---- Replies ----------------------------------------------------------------------

const std::array<const char*, kReplyElementCount> kReplyElements{
    "usertsp",       "capresolution", "capresolution_ext1", "capresolution_ext2", "capresolution_ext3",
    "capframerateMin", "capframerateMax", "capqualityMin",    "capqualityMax",     "capbitrateMin",
    "capbitrateMax", "capiframeMin",  "capiframeMax",       "algorithm",         "preference",
    "resolution",    "framerate",     "bitrate",            "quality",           "iframe",
};

// Names are compared by content, case included. A name outside the table gives the same empty
// result as an element the reply lacks, so a misspelled name goes unnoticed.
std::optional<long long> StreamReply::Value(const char* element) const
{
    for (int i = 0; i < kReplyElementCount; ++i) {
        if (qstrcmp(kReplyElements[static_cast<size_t>(i)], element) == 0)
            return values[static_cast<size_t>(i)];
    }
    return std::nullopt;
}

std::optional<StreamReply> ParseStreamReply(QStringView xml)
{
    const QByteArray utf8 = xml.toUtf8();
    pugi::xml_document doc;
    if (!doc.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()), pugi::parse_default, pugi::encoding_utf8))
        return std::nullopt;
    const pugi::xml_node root = doc.document_element();
    if (!root)
        return std::nullopt;
    StreamReply reply;
    bool any = false;
    for (int i = 0; i < kReplyElementCount; ++i) {
        // If a name is repeated, the first element counts, even when its text turns out to be
        // unusable.
        const pugi::xml_node element = root.child(kReplyElements[static_cast<size_t>(i)]);
        if (!element)
            continue;
        // Places 1 to 12 are the capabilities. Reading them as unsigned lets a value with bit 31
        // set, such as 2147483648, through; usertsp at place 0 and the settings from place 13 on
        // are signed.
        const bool capability = i > 0 && i < kFirstValueElement;
        const QString text = QString::fromUtf8(element.child_value());
        const auto value = capability ? StrictNumber(text, 0, std::numeric_limits<std::uint32_t>::max())
                                       : StrictNumber(text, std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max());
        if (value) {
            reply.values[static_cast<size_t>(i)] = value;
            any = true;
        }
    }
    // A well-formed document without one usable number is refused, so a returned reply holds at
    // least one value.
    if (!any)
        return std::nullopt;
    return reply;
}

void StoreStreamReply(CCameraInfo& camera, int stream, const StreamReply& reply, bool withCapabilities)
{
    using Setter = void (CCameraInfo::*)(int, int, DWORD);
    // The setters stand in the order of kReplyElements places 1 to 12. A change in one table needs
    // the same change in the other, or a limit lands in the wrong field.
    static constexpr std::array<Setter, 12> kCapabilities{
        &CCameraInfo::SetCapResolution,   &CCameraInfo::SetCapResolutionExt1, &CCameraInfo::SetCapResolutionExt2,
        &CCameraInfo::SetCapResolutionExt3, &CCameraInfo::SetCapFrameRateMin, &CCameraInfo::SetCapFrameRateMax,
        &CCameraInfo::SetCapQualityMin,   &CCameraInfo::SetCapQualityMax,     &CCameraInfo::SetCapBitrateMin,
        &CCameraInfo::SetCapBitrateMax,   &CCameraInfo::SetCapIFrameMin,      &CCameraInfo::SetCapIFrameMax,
    };
    const auto at = [&](int i) { return reply.values[static_cast<size_t>(i)]; };
    if (withCapabilities) {
        // Only the low byte is kept, so 1 stays 1 and 256 becomes 0. Elements absent from the
        // reply leave the record's value as it was, here and below.
        if (at(0))
            camera.SetUseRtsp(kEncoderSet, stream, static_cast<BYTE>(*at(0) & 0xFF));
        for (int i = 1; i < kFirstValueElement; ++i) {
            if (at(i))
                (camera.*kCapabilities[static_cast<size_t>(i - 1)])(kEncoderSet, stream, static_cast<DWORD>(*at(i)));
        }
    }
    // ParseStreamReply has already limited the settings to signed 32 bits, so narrowing a parsed
    // reply loses nothing.
    const auto asInt = [](long long v) { return static_cast<int>(v); };
    if (const auto v = reply.Value("algorithm"))
        camera.SetAlgorithm(kEncoderSet, stream, asInt(*v));
    if (const auto v = reply.Value("preference"))
        camera.SetPreference(kEncoderSet, stream, asInt(*v));
    if (const auto v = reply.Value("resolution"))
        camera.SetResolution(kEncoderSet, stream, asInt(*v));
    if (const auto v = reply.Value("framerate"))
        camera.SetFrameRate(kEncoderSet, stream, static_cast<double>(*v));
    if (const auto v = reply.Value("bitrate"))
        camera.SetBitrate(kEncoderSet, stream, asInt(*v));
    if (const auto v = reply.Value("quality"))
        camera.SetQuality(kEncoderSet, stream, asInt(*v));
    if (const auto v = reply.Value("iframe"))
        camera.SetIFrame(kEncoderSet, stream, asInt(*v));
}

QString SettingsTraceLine(const QString& cameraName, int stream, const StreamReply& reply)
{
    // A missing element prints as -1 and looks the same as a received -1.
    const auto v = [&](const char* name) { return QString::number(reply.Value(name).value_or(-1)); };
    // All texts go into a single arg call, which fills the places in one pass; a camera name
    // containing something like %3 is then not replaced by a later value.
    return QStringLiteral("SETTINGS_SPY: received settings for %1 stream %2: alg(%3), pref(%4), res(%5), fps(%6), "
                          "quality(%7), bitrate(%8), iframe(%9)")
        .arg(cameraName, QString::number(stream), v("algorithm"), v("preference"), v("resolution"), v("framerate"),
             v("quality"), v("bitrate"), v("iframe"));
}

QString FetchFailureText(const QString& message, const QStringList& names)
{
    return message + QStringLiteral(":\n\t") + names.join(QStringLiteral(", "));
}

// ---- Copying ------------------------------------------------------------------------

std::optional<PropagationSource> SourceOf(const CCameraInfo& camera, int column, int value)
{
    // Name and stream identify the row and are not copied.
    if (column < kPreference || column > kIFrame)
        return std::nullopt;
    PropagationSource source{column, value, std::nullopt};
    // The position means nothing to another camera, so it is resolved to a width and height here.
    // The other columns pass their value on unchecked.
    if (column == kResolution) {
        const int s = camera.GetCurrentStream(kEncoderSet);
        if (camera.GetResolution(kEncoderSet, s) < 0)
            return std::nullopt;
        const std::vector<ResolutionEntry> list = Resolutions(camera, s);
        if (value < 0 || static_cast<size_t>(value) >= list.size())
            return std::nullopt;
        source.size = list[static_cast<size_t>(value)];
    }
    return source;
}

// Writes to the target's own current stream, which may differ from the source's. A false result
// means no setter was called; true is also returned when the camera already had the value.
bool PropagateTo(CCameraInfo& camera, const PropagationSource& source)
{
    const int s = camera.GetCurrentStream(kEncoderSet);
    const int p = ShownPreference(camera);
    const int v = source.value;
    switch (source.column) {
    case kPreference:
        if (p == -1)
            return false;
        camera.SetPreference(kEncoderSet, s, v);
        return true;
    case kResolution: {
        if (!source.size || camera.GetResolution(kEncoderSet, s) < 0)
            return false;
        const std::vector<ResolutionEntry> list = Resolutions(camera, s);
        if (list.empty())
            return false;
        // Without an equal size the last entry of the target's list is taken: copying 1920x1080 to
        // a camera listing 720x480 and 1280x720 sets 1280x720.
        const ResolutionEntry* chosen = &list.back();
        for (const ResolutionEntry& e : list) {
            if (e.width == source.size->width && e.height == source.size->height) {
                chosen = &e;
                break;
            }
        }
        camera.SetResolution(kEncoderSet, s, chosen->code);
        return true;
    }
    case kFrameRate: {
        if (camera.GetFrameRate(kEncoderSet, s) < 0)
            return false;
        // The same number is read by the target's kind of stream, as an offset within its own
        // limits or as a table code, whatever kind the source was.
        if (IsRange(camera, s)) {
            const auto rate = RangeFrameRateOfValue(camera.GetCapFrameRateMin(kEncoderSet, s),
                                                    camera.GetCapFrameRateMax(kEncoderSet, s), v);
            if (!rate)
                return false;
            camera.SetFrameRate(kEncoderSet, s, *rate);
            return true;
        }
        camera.SetFrameRate(kEncoderSet, s, FrameRateOfCode(NormalizeFrameRateCode(v)));
        return true;
    }
    case kQuality:
        // Quality is refused where the row shows a preference other than 0. The value -1 passes
        // because range streams use quality and bitrate together; the bitrate case below mirrors
        // this with preference 1.
        if (camera.GetQuality(kEncoderSet, s) < 0 || (p != 0 && p != -1))
            return false;
        camera.SetQuality(kEncoderSet, s, v);
        return true;
    case kBitrate:
        if (camera.GetBitrate(kEncoderSet, s) < 0 || (p != 1 && p != -1))
            return false;
        // The limits are those of the target camera, so one copied bitrate can end up different
        // from camera to camera.
        camera.SetBitrate(kEncoderSet, s,
                          static_cast<int>(ClampToKnownLimits(static_cast<DWORD>(v),
                                                              camera.GetCapBitrateMin(kEncoderSet, s),
                                                              camera.GetCapBitrateMax(kEncoderSet, s))));
        return true;
    case kIFrame:
        if (camera.GetIFrame(kEncoderSet, s) < 0)
            return false;
        camera.SetIFrame(kEncoderSet, s,
                         static_cast<int>(ClampToKnownLimits(static_cast<DWORD>(v),
                                                             camera.GetCapIFrameMin(kEncoderSet, s),
                                                             camera.GetCapIFrameMax(kEncoderSet, s))));
        return true;
    default:
        return false;
    }
}

bool StoreEdit(CCameraInfo& camera, int column, int value)
{
    const int s = camera.GetCurrentStream(kEncoderSet);
    switch (column) {
    case kPreference:
        camera.SetPreference(kEncoderSet, s, value);
        return true;
    case kResolution: {
        const std::vector<ResolutionEntry> list = Resolutions(camera, s);
        // With no list to choose from, code 0 is stored whatever the value, and the edit counts as
        // done.
        if (list.empty()) {
            camera.SetResolution(kEncoderSet, s, 0);
            return true;
        }
        if (value < 0 || static_cast<size_t>(value) >= list.size())
            return false;
        camera.SetResolution(kEncoderSet, s, list[static_cast<size_t>(value)].code);
        return true;
    }
    case kFrameRate:
        if (IsRange(camera, s)) {
            // Undoes the offset of FrameRateChoices: lowest rate 5 and value 7 store 12.
            const double rate = static_cast<double>(camera.GetCapFrameRateMin(kEncoderSet, s)) + value;
            camera.SetFrameRate(kEncoderSet, s, rate);
        } else {
            camera.SetFrameRate(kEncoderSet, s, FrameRateOfCode(value));
        }
        return true;
    case kQuality:
        camera.SetQuality(kEncoderSet, s, value);
        return true;
    // Bitrate and I-frame also end here and are not stored by this function.
    default:
        return false;
    }
}

}  // namespace encoding
