/*
 * Turns the recording values of a camera's stream into the drop-down choices and cell contents of
 * a grid row, and carries a value set on one camera over to another. ReadStream takes a snapshot
 * of one stream, from which FillLayout and the frame rate functions work without asking the camera
 * again. A cell holds a position, an offset or a code rather than the real value, so the Propagate
 * functions translate it into the target's terms and return what the target's cell is to show, or
 * nothing if the target was left alone. Negative camera values count as unknown throughout.
 */
#include "setup/RecordGridRules.h"

#include <algorithm>

#include "common/Language.h"
#include "common/OptionTables.h"
#include "setup/EncodingRules.h"
#include "widgets/GridCtrl.h"

using platform::Variant;

namespace recgrid {

// The array has a fixed size: a missing row would compile and leave a zeroed column at the end,
// while an extra one would not compile.
const std::array<ColumnSpec, kColumnCount> kColumns{{
    {u"grid_record", u"Record", 50, CGridCtrl::kTypeCheck, 1, VT_BSTR},
    {u"grid_name", u"Name", 100, CGridCtrl::kTypeNone, 0, VT_BSTR},
    {u"grid_pre", u"Pre", 40, CGridCtrl::kTypeUpDown, 1, VT_I4},
    {u"grid_post", u"Post", 40, CGridCtrl::kTypeUpDown, 1, VT_I4},
    {u"grid_stream", u"Stream", 100, CGridCtrl::kTypeDropdownList, 1, VT_BSTR},
    {u"grid_pref", u"Preference", 70, CGridCtrl::kTypeDropdownList, 1, VT_BSTR},
    {u"grid_resolution", u"Resolution", 83, CGridCtrl::kTypeDropdownList, 1, VT_BSTR},
    {u"grid_framerate", u"Framerate", 70, CGridCtrl::kTypeDropdownList, 1, VT_BSTR},
    {u"grid_quality", u"Quality", 75, CGridCtrl::kTypeDropdownList, 1, VT_BSTR},
    {u"grid_bitrate", u"Bitrate", 50, CGridCtrl::kTypeNumber, 1, VT_BSTR},
    {u"grid_i_frame", u"I-Frame", 55, CGridCtrl::kTypeUpDown, 1, VT_I4},
    {u"grid_audio", u"Audio", 40, CGridCtrl::kTypeCheck, 1, VT_BSTR},
}};

QString UnknownText() { return QStringLiteral("-"); }

QString NotAvailableText()
{
    return LangText(u"RECORD_SETUP_NOTEBOOK", u"not_available", QStringLiteral("N/A"));
}

// The list runs up to the larger of dual and current, at most four entries, so the current stream
// stays selectable even beyond dual. With dual 0 and current 2 it holds streams 0, 1 and 2.
std::vector<Choice> StreamChoices(int dual, int current)
{
    std::vector<Choice> out;
    for (int i = 0; i < 4 && (i <= dual || i <= current); ++i) {
        QString name = StreamNameList().Text(i);
        // With exactly two streams the second one's name is cut at its first space.
        if (i == 1 && dual == 1)
            name = name.section(QLatin1Char(' '), 0, 0);
        out.push_back({i, name});
    }
    return out;
}

// The choice value is the position in the list, not the resolution code;
// StreamValues::ResolutionPosition gives the matching cell value.
std::vector<Choice> ResolutionChoices(const std::vector<ResolutionEntry>& list)
{
    std::vector<Choice> out;
    for (std::size_t i = 0; i < list.size(); ++i)
        out.push_back({static_cast<int>(i), QStringLiteral("%1x%2").arg(list[i].width).arg(list[i].height)});
    return out;
}

// One unknown value is enough for FillLayout to blank the whole row. The algorithm and the frame
// rate limits are not part of the test.
bool StreamValues::AllKnown() const
{
    return preference >= 0 && resolution >= 0 && frameRate >= 0 && quality >= 0 && bitrate >= 0 && iframe >= 0;
}

// Translates the stored code into its place in the camera's list; the first match counts. Empty
// when the list does not hold the code, which FillLayout shows as "-".
std::optional<int> StreamValues::ResolutionPosition() const
{
    for (std::size_t i = 0; i < resolutions.size(); ++i)
        if (resolutions[i].code == resolution)
            return static_cast<int>(i);
    return std::nullopt;
}

StreamValues ReadStream(const CCameraInfo& camera, int stream)
{
    StreamValues v;
    v.algorithm = camera.GetAlgorithm(kRecordingSet, stream);
    v.preference = camera.GetPreference(kRecordingSet, stream);
    v.resolution = camera.GetResolution(kRecordingSet, stream);
    v.frameRate = camera.GetFrameRate(kRecordingSet, stream);
    v.quality = camera.GetQuality(kRecordingSet, stream);
    v.bitrate = camera.GetBitrate(kRecordingSet, stream);
    v.iframe = camera.GetIFrame(kRecordingSet, stream);
    v.range = camera.GetUseRtsp(kRecordingSet, stream) != 0;
    v.frameRateMin = static_cast<int>(camera.GetCapFrameRateMin(kRecordingSet, stream));
    v.frameRateMax = static_cast<int>(camera.GetCapFrameRateMax(kRecordingSet, stream));
    camera.GetResolutionList(kRecordingSet, stream, &v.resolutions);
    return v;
}

// In range mode the value is the offset from the minimum: with a minimum of 5, the rate 10 has the
// value 5. Otherwise it is the code from the table, whose entries must stay in the same order as
// the texts.
std::vector<Choice> FrameRateChoices(const StreamValues& values)
{
    std::vector<Choice> out;
    if (values.range) {
        for (int rate : RangeFrameRates(values.frameRateMin, values.frameRateMax))
            out.push_back({rate - values.frameRateMin, QString::number(rate)});
        return out;
    }
    for (int i = 0; i < kFrameRateCount; ++i)
        out.push_back({FrameRateCodeTable[i], FrameRateTextList().Text(i)});
    return out;
}

int FrameRateCell(const StreamValues& values)
{
    return FrameRateCellValue(values.frameRate, values.range, static_cast<DWORD>(values.frameRateMin));
}

// Reads a cell value back into a rate, by the same split as FrameRateChoices: an offset in range
// mode, else a code. The result may be empty, so callers must test it.
std::optional<double> FrameRateOfCell(const StreamValues& values, int cellValue)
{
    if (values.range)
        return RangeFrameRateOfValue(values.frameRateMin, values.frameRateMax, cellValue);
    return FrameRateOfCode(cellValue);
}

RowLayout FillLayout(const StreamValues& v)
{
    RowLayout row;
    // The row keeps only the cells from kPreference on, so the column number is shifted; an
    // earlier column would index outside the cells.
    auto set = [&row](int column, const Variant& value) { row.cells[column - kPreference] = value; };
    if (!v.AllKnown()) {
        for (int c = kPreference; c <= kIFrame; ++c)
            set(c, UnknownText());
        return row;
    }
    // Range mode is tested before the algorithm, so a range stream with algorithm 1 still shows
    // its I-frame value and leaves the preference cell enabled.
    if (v.range) {
        set(kPreference, UnknownText());
        set(kIFrame, v.iframe);
    } else if (v.algorithm == 1) {
        set(kIFrame, UnknownText());
        set(kPreference, 0);
        row.preferenceEnabled = false;
    } else {
        set(kIFrame, v.iframe);
        set(kPreference, v.preference);
    }
    if (const std::optional<int> p = v.ResolutionPosition())
        set(kResolution, *p);
    else
        set(kResolution, UnknownText());
    set(kFrameRate, FrameRateCell(v));
    // Outside range mode quality and bitrate exclude each other: preference 0 shows the quality
    // and puts N/A in the bitrate cell, any other preference does the opposite. Range mode shows
    // both.
    if (v.range) {
        set(kQuality, v.quality);
        set(kBitrate, v.bitrate);
    } else if (v.preference != 0) {
        set(kQuality, NotAvailableText());
        set(kBitrate, v.bitrate);
    } else {
        set(kQuality, v.quality);
        set(kBitrate, NotAvailableText());
    }
    return row;
}

// Works on the entry's text. When that yields no value, the result is marked false and carries the
// current value, so that the cell can be put back.
Clamped ClampToCapability(const Variant& entry, int current, DWORD minimum, DWORD maximum)
{
    const std::optional<DWORD> value = ClampTypedToLimits(entry.ToText(), minimum, maximum);
    if (!value)
        return {false, current};
    return {true, static_cast<int>(*value)};
}

int ClampPre(int value) { return std::clamp(value, 0, kPreMax); }
int ClampPost(int value) { return std::clamp(value, 0, kPostMax); }

// Cameras may list their resolutions in different orders and under different codes, so the match
// is by width and height. If position 1 is 1280x720 on the source and the target lists that size
// first, the target gets its own code for it and 0 is returned.
std::optional<int> PropagateResolution(const CCameraInfo& source, int position, CCameraInfo* target)
{
    const int s = source.GetCurrentStream(kRecordingSet);
    const int t = target->GetCurrentStream(kRecordingSet);
    if (source.GetResolution(kRecordingSet, s) < 0 || target->GetResolution(kRecordingSet, t) < 0)
        return std::nullopt;
    std::vector<ResolutionEntry> from;
    source.GetResolutionList(kRecordingSet, s, &from);
    std::vector<ResolutionEntry> to;
    target->GetResolutionList(kRecordingSet, t, &to);
    // Position comes from a cell and is checked against the source's list; the target's list must
    // not be empty, because the fallback below steps back from its end.
    if (position < 0 || static_cast<std::size_t>(position) >= from.size() || to.empty())
        return std::nullopt;
    const ResolutionEntry& wanted = from[position];
    auto match = std::find_if(to.begin(), to.end(), [&](const ResolutionEntry& e) {
        return e.width == wanted.width && e.height == wanted.height;
    });
    // Without an equal size the target takes the last entry of its list.
    if (match == to.end())
        match = to.end() - 1;
    target->SetResolution(kRecordingSet, t, match->code);
    return static_cast<int>(match - to.begin());
}

// The value is read in the target's own mode, not the source's: as an offset if the target uses a
// range, else as a code. Nothing is set when the target's rate is unknown or its range yields no
// rate for the value.
std::optional<int> PropagateFrameRate(int value, CCameraInfo* target)
{
    const int t = target->GetCurrentStream(kRecordingSet);
    const StreamValues v = ReadStream(*target, t);
    if (v.frameRate < 0)
        return std::nullopt;
    if (v.range) {
        const std::optional<double> rate = RangeFrameRateOfValue(v.frameRateMin, v.frameRateMax, value);
        if (!rate)
            return std::nullopt;
        target->SetFrameRate(kRecordingSet, t, *rate);
        return value;
    }
    // The normalized code is both stored, as a rate, and returned, so the target's cell shows what
    // was set even where it differs from the value passed in.
    const int code = NormalizeFrameRateCode(value);
    target->SetFrameRate(kRecordingSet, t, FrameRateOfCode(code));
    return code;
}

// The value is fitted to the target's own limits, which may be narrower than the source's. The
// return is read back from the camera after setting, so the cell shows what the camera holds.
std::optional<int> PropagateBitrate(int value, CCameraInfo* target)
{
    const int t = target->GetCurrentStream(kRecordingSet);
    if (target->GetBitrate(kRecordingSet, t) < 0)
        return std::nullopt;
    const int v = static_cast<int>(ClampToKnownLimits(static_cast<DWORD>(value), target->GetCapBitrateMin(kRecordingSet, t),
                                                      target->GetCapBitrateMax(kRecordingSet, t)));
    target->SetBitrate(kRecordingSet, t, v);
    return target->GetBitrate(kRecordingSet, t);
}

// Same steps as PropagateBitrate with the I-frame limits: an unknown current value leaves the
// target untouched.
std::optional<int> PropagateIFrame(int value, CCameraInfo* target)
{
    const int t = target->GetCurrentStream(kRecordingSet);
    if (target->GetIFrame(kRecordingSet, t) < 0)
        return std::nullopt;
    const int v = static_cast<int>(ClampToKnownLimits(static_cast<DWORD>(value), target->GetCapIFrameMin(kRecordingSet, t),
                                                      target->GetCapIFrameMax(kRecordingSet, t)));
    target->SetIFrame(kRecordingSet, t, v);
    return target->GetIFrame(kRecordingSet, t);
}

}  // namespace recgrid
