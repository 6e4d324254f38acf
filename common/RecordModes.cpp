/*
 * Recording modes are treated here as sets of event bits, and events are recognised across cameras
 * by a context text built from the camera's identity and the event mask. An event list holds its
 * own events first, up to kOwnEventCount, with external ones behind them, and several functions
 * rely on that position alone. External events get free bits that neither the list nor a mode
 * holds. ApplyExternalEvents swaps the external part and carries the modes along, while CopyModes
 * translates another camera's modes into the target's bits. Both work on lists the caller passes
 * in and change them in place.
 */
#include "common/RecordModes.h"

#include <QStringList>
#include <algorithm>

#include "common/FixedText.h"
#include "platform/Format.h"

namespace {

constexpr int kLowRangeFirstBit = 20;
constexpr int kLowRangeCount = 12;  // bits 20..31
constexpr int kHighRangeFirstBit = 36;  // bits 36..63 (32..35 are the time events)
// The limit is inclusive: CopyModes carries masks up to this value over unchanged, without looking
// them up in the catalogue.
constexpr ULONGLONG kOwnThreshold = 0x2000;

ULONGLONG EventMasksOf(const RecordEventList& events)
{
    ULONGLONG bits = 0;
    for (const RecordEventInfo& e : events)
        bits |= e.Mask();
    return bits;
}

// The own event of the target that a context names, or 0: the context's text
// before its last ":" is the target's identity text and the hexadecimal number
// after it is the mask of one of the target's own events.
ULONGLONG OwnMaskNamedBy(QStringView context, const QString& identity, const RecordEventList& targetEvents)
{
    // The split is at the last colon because the identity text may hold colons itself:
    // "cam:80:1:0x4" gives the identity "cam:80:1" and the number part "0x4".
    const qsizetype colon = context.lastIndexOf(u':');
    if (colon < 0 || context.left(colon) != identity)
        return 0;
    const auto mask = platform::ParseUInt64(context.mid(colon + 1), 16);
    if (!mask || *mask == 0)
        return 0;
    // Only the leading own events are searched, so a number that matches just an external event
    // yields 0.
    const int own = OwnEventCount(targetEvents);
    for (int i = 0; i < own; ++i) {
        if (targetEvents[static_cast<size_t>(i)].Mask() == *mask)
            return *mask;
    }
    return 0;
}

}  // namespace

// ---- Legend colours ----------------------------------------------------------------

const std::array<LegendRgb, kLegendColourCount> kLegendColours{{
    {255, 245, 245},
    {25, 15, 95},
    {128, 245, 245},
    {255, 128, 245},
    {255, 245, 128},
    {128, 128, 245},
    {255, 128, 128},
    {128, 245, 128},
    {128, 128, 128},
    {0, 128, 0},
}};

std::optional<LegendRgb> LegendColour(int index)
{
    if (index < 0 || index >= kLegendColourCount)
        return std::nullopt;
    return kLegendColours[static_cast<size_t>(index)];
}

// ---- Identity texts and keys ----------------------------------------------------------

bool IsStreamAddressIdentity(QStringView address)
{
    return address.startsWith(u"rtsp") || address.startsWith(u"onvif");
}

QString CameraIdentityText(const CCameraInfo& camera)
{
    // A stream address identifies the camera by itself, so port and channel are left out. Other
    // cameras need all three parts, as channels of one device share the address.
    if (IsStreamAddressIdentity(camera.GetAddress()))
        return camera.GetAddress();
    return camera.GetAddress() + u':' + camera.GetPort() + u':' + camera.GetChannel();
}

QString EventMaskText(ULONGLONG mask) { return QStringLiteral("0x") + QString::number(mask, 16); }

QString EventContextKey(const CCameraInfo& camera, ULONGLONG mask)
{
    // Contexts are compared as whole text, so keys must be built this way: mask 0x2000 is written
    // as "0x2000", with no leading zeros and in lower case.
    return CameraIdentityText(camera) + u':' + EventMaskText(mask);
}

QString ExternalEventName(QStringView cameraName, QStringView eventName)
{
    return cameraName.toString() + u':' + eventName.toString();
}

// ---- Event lists ----------------------------------------------------------------------

int OwnEventCount(const RecordEventList& events)
{
    return static_cast<int>(std::min<size_t>(events.size(), kOwnEventCount));
}

bool IsOwnEventMask(ULONGLONG mask)
{
    // The mask must equal a catalogue row exactly; two own bits combined do not count.
    return std::any_of(kCameraEventCatalogue.begin(), kCameraEventCatalogue.end(),
                       [mask](const CameraEventEntry& row) { return row.mask == mask; });
}

int FindEventByContext(const RecordEventList& events, QStringView context, int from)
{
    // An empty context identifies nothing, so two events without one never match each other.
    if (context.isEmpty())
        return -1;
    // A negative start counts as 0. Passing the last result plus one continues the search behind
    // it.
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < events.size(); ++i) {
        if (events[i].Context() == context)
            return static_cast<int>(i);
    }
    return -1;
}

bool UsesEventsOf(const RecordEventList& events, const CCameraInfo& camera)
{
    const RecordEventList& own = camera.GetRecordEvents();
    const int count = OwnEventCount(own);
    for (int i = 0; i < count; ++i) {
        if (FindEventByContext(events, EventContextKey(camera, own[static_cast<size_t>(i)].Mask())) >= 0)
            return true;
    }
    return false;
}

// ---- External masks -------------------------------------------------------------------

ULONGLONG ExternalMask(int index)
{
    if (index < 0 || index >= kExternalMaskCount)
        return 0;
    // The index runs across the gap between the two ranges: index 11 gives bit 31, index 12 gives
    // bit 36 + (12 - 12) = 36.
    const int bit = index < kLowRangeCount ? kLowRangeFirstBit + index : kHighRangeFirstBit + (index - kLowRangeCount);
    return ULONGLONG{1} << bit;
}

ULONGLONG MasksInUse(const RecordEventList& events, const RecordModeList& modes)
{
    // Bits held by modes count even if no listed event has them; otherwise a new event given such
    // a bit would silently join those modes.
    ULONGLONG bits = EventMasksOf(events);
    for (const RecordModeInfo& m : modes)
        bits |= m.EventSet();
    return bits;
}

ULONGLONG FreeExternalMask(ULONGLONG inUse)
{
    // The lowest free index wins: with 0x100000 in use the result is 0x200000. Callers must check
    // for 0, which means that no bit is left.
    for (int i = 0; i < kExternalMaskCount; ++i) {
        const ULONGLONG mask = ExternalMask(i);
        if ((inUse & mask) == 0)
            return mask;
    }
    return 0;
}

void RenumberExternalEvents(RecordEventList& external)
{
    // Only the events are renumbered. Modes still hold the old bits until ApplyExternalEvents
    // matches old and new events by context. Entries past kExternalMaskCount keep their mask.
    const size_t count = std::min<size_t>(external.size(), kExternalMaskCount);
    for (size_t i = 0; i < count; ++i)
        external[i].SetMask(ExternalMask(static_cast<int>(i)));
}

// ---- Modes -------------------------------------------------------------------------------

int FindFreeColour(const RecordModeList& modes)
{
    for (int c = 0; c < kLegendColourCount; ++c) {
        if (std::none_of(modes.begin(), modes.end(), [c](const RecordModeInfo& m) { return m.Colour() == c; }))
            return c;
    }
    return -1;
}

int ChooseColour(const RecordModeList& modes, int wanted)
{
    const bool taken =
        std::any_of(modes.begin(), modes.end(), [wanted](const RecordModeInfo& m) { return m.Colour() == wanted; });
    // A wanted colour outside the legend also falls through to the first free one; -1 means that
    // every legend colour is taken.
    if (LegendColour(wanted) && !taken)
        return wanted;
    return FindFreeColour(modes);
}

int FindModeWithEventSet(const RecordModeList& modes, ULONGLONG set, int skip)
{
    for (size_t i = 0; i < modes.size(); ++i) {
        // The skip position lets a mode already in the list be compared with the others without
        // finding itself.
        if (static_cast<int>(i) != skip && modes[i].EventSet() == set)
            return static_cast<int>(i);
    }
    return -1;
}

void MergeModes(RecordModeList& modes, ULONGLONG mask)
{
    // The fixed modes at the front keep their bits. The index advances only when nothing was
    // erased, since erasing moves the next mode into the same place.
    for (size_t i = kFixedRecordModes; i < modes.size();) {
        modes[i].SetEventSet(modes[i].EventSet() & ~mask);
        if (modes[i].EventSet() == 0)
            modes.erase(modes.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    // Clearing a bit can make two modes equal. Keeping the first of each set leaves the order
    // intact: past the fixed modes, {A+B, B, A} without B becomes {A, A} and then a single A.
    RecordModeList kept;
    kept.reserve(modes.size());
    for (RecordModeInfo& m : modes) {
        if (FindModeWithEventSet(kept, m.EventSet()) < 0)
            kept.push_back(std::move(m));
    }
    modes = std::move(kept);
}

QString AutomaticModeName(const std::vector<QString>& names)
{
    return QStringList(names.begin(), names.end()).join(u'+');
}

const QString& ModeNameTracker::OnAutomaticName(const QString& automatic)
{
    const QString cut = CutToWidth(automatic, kMaxModeNameLength + 1);
    // The name follows the automatic one until it is edited. Emptying it, or typing the last
    // automatic name again, makes it follow once more.
    if (current_.isEmpty() || current_ == lastAutomatic_)
        current_ = cut;
    // The shortened text is stored, because comparing with the full one would make a long
    // automatic name look edited.
    lastAutomatic_ = cut;
    return current_;
}

void ModeNameTracker::OnNameEdited(QStringView text) { current_ = CutToWidth(text, kMaxModeNameLength + 1); }

// ---- The external-events choice -------------------------------------------------------------

void ApplyExternalEvents(RecordEventList& events, RecordModeList& modes, const RecordEventList& chosen)
{
    const size_t own = static_cast<size_t>(OwnEventCount(events));

    // Events no longer chosen leave the modes.
    for (size_t i = own; i < events.size(); ++i) {
        // This must come before the move below, while the modes still hold the old masks;
        // afterwards a dropped event's bit could already belong to a chosen event.
        if (FindEventByContext(chosen, events[i].Context()) < 0)
            MergeModes(modes, events[i].Mask());
    }

    // Events that stay with another mask: every mode moves from the old masks
    // to the new ones at once.
    struct Move {
        ULONGLONG from;
        ULONGLONG to;
    };
    std::vector<Move> moves;
    for (size_t i = own; i < events.size(); ++i) {
        const int j = FindEventByContext(chosen, events[i].Context());
        if (j >= 0 && chosen[static_cast<size_t>(j)].Mask() != events[i].Mask())
            moves.push_back({events[i].Mask(), chosen[static_cast<size_t>(j)].Mask()});
    }
    for (RecordModeInfo& m : modes) {
        ULONGLONG removed = 0;
        ULONGLONG added = 0;
        for (const Move& move : moves) {
            if (m.EventSet() & move.from) {
                removed |= move.from;
                added |= move.to;
            }
        }
        // Collecting both sets first makes swaps work. If A goes from 0x100000 to 0x200000 and B
        // the other way, a mode with only A ends at 0x200000; moving one event at a time would
        // carry it back.
        m.SetEventSet((m.EventSet() & ~removed) | added);
    }

    RecordEventList next(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(own));
    next.insert(next.end(), chosen.begin(), chosen.end());
    events = std::move(next);
}

// ---- Copying modes from another camera ----------------------------------------------------

ModeCopyResult CopyModes(const CCameraInfo& target, const CCameraInfo& source, const std::vector<int>& modePositions,
                         RecordModeList& targetModes, RecordEventList& targetEvents)
{
    ModeCopyResult result;
    const QString identity = CameraIdentityText(target);
    const RecordModeList& sourceModes = source.GetRecordModes();
    const RecordEventList& sourceEvents = source.GetRecordEvents();

    for (int position : modePositions) {
        if (position < 0 || static_cast<size_t>(position) >= sourceModes.size())
            continue;
        const RecordModeInfo& mode = sourceModes[static_cast<size_t>(position)];
        ULONGLONG set = 0;
        RecordEventList added;  // events this mode needs; kept only if it is copied
        bool masksLeft = true;
        for (const RecordEventInfo& e : sourceEvents) {
            if ((e.Mask() & mode.EventSet()) == 0)
                continue;
            // Own events keep the same mask on the target, so no context is needed.
            if (e.Mask() <= kOwnThreshold || IsOwnEventMask(e.Mask())) {
                set |= e.Mask();
                continue;
            }
            // An event external to the source may be one of the target's own; the mode then uses
            // that own bit and no external event is added.
            if (const ULONGLONG own = OwnMaskNamedBy(e.Context(), identity, targetEvents)) {
                set |= own;
                continue;
            }
            if (const int j = FindEventByContext(targetEvents, e.Context()); j >= 0) {
                set |= targetEvents[static_cast<size_t>(j)].Mask();
                continue;
            }
            if (const int j = FindEventByContext(added, e.Context()); j >= 0) {
                set |= added[static_cast<size_t>(j)].Mask();
                continue;
            }
            // The bits gathered for this mode are excluded too, since the target's lists do not
            // contain them yet.
            const ULONGLONG mask =
                FreeExternalMask(MasksInUse(targetEvents, targetModes) | EventMasksOf(added) | set);
            if (mask == 0) {
                masksLeft = false;
                break;
            }
            added.emplace_back(mask, e.Name(), e.Description(), e.Context());
            set |= mask;
        }
        // A mode is copied whole or not at all; its pending events are dropped and later modes are
        // still tried.
        if (!masksLeft) {
            ++result.outOfMasks;
            continue;
        }
        // A duplicate never has pending events, because a newly assigned bit is in no target mode.
        if (set == 0 || FindModeWithEventSet(targetModes, set) >= 0)
            continue;
        const int colour = ChooseColour(targetModes, mode.Colour());
        if (colour < 0)
            continue;
        // The events are stored before the next mode is handled, so that mode finds them by
        // context and reuses their bits.
        targetEvents.insert(targetEvents.end(), added.begin(), added.end());
        targetModes.emplace_back(colour, set, set, mode.Name());
        ++result.copied;
    }
    return result;
}
