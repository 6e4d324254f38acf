/*
 * Implements the behaviour of one camera record: its text and stream setters, the byte form of its
 * weekly schedule, and the merging of two copies. Per-stream access runs through Resolve, Read and
 * Write, which turn a bad stream index into an unset result or no effect. Comparing and merging a
 * window's edits runs through ForEachEditable, so its one member list decides what a window can
 * change. The camera key is cached and zeroed when the texts behind it change. Configuration ids
 * and channel masks are worked out from the channel text at the time of the call, so the channel
 * has to be set first.
 */
#include "common/CameraInfo.h"

#include "common/EditMerge.h"

#include <atomic>
#include <string_view>
#include <type_traits>

#include <QtEndian>
#include <cmath>

#include "common/FixedText.h"
#include "common/Language.h"
#include "common/OptionTables.h"
#include "common/StreamAddress.h"
#include "common/TimeUtils.h"
#include "platform/Format.h"

// ---- Schedule block ---------------------------------------------------------

RecordScheduleBlock::RecordScheduleBlock()
{
    // The cells have no initialiser of their own, so without this loop a new block would hold
    // indeterminate values.
    for (auto& day : cells)
        day.fill(kContinuous);
}

QByteArray RecordScheduleBlock::ToBytes() const
{
    // The buffer starts uninitialised, so the two loops have to fill it exactly: 8 days * 24 hours
    // * 8 bytes = 1536, plus four 4-byte values = 1552 = kSize. A field added to the block needs a
    // new kSize and the same step in FromBytes.
    QByteArray bytes(kSize, Qt::Uninitialized);
    char* p = bytes.data();
    for (const auto& day : cells) {
        for (ULONGLONG cell : day) {
            // The explicit byte order keeps the block the same on a big-endian host; p need not be
            // aligned.
            qToLittleEndian<quint64>(cell, p);
            p += 8;
        }
    }
    // These values start at offset 1536, and their order has to match the list in FromBytes.
    for (LONG v : {recordValue1, recordValue2, channelMask, reserved}) {
        qToLittleEndian<qint32>(v, p);
        p += 4;
    }
    return bytes;
}

std::optional<RecordScheduleBlock> RecordScheduleBlock::FromBytes(QByteArrayView bytes)
{
    // The reads below advance without a bounds check, so this test is what keeps them inside the
    // buffer.
    if (bytes.size() != kSize)
        return std::nullopt;
    RecordScheduleBlock block;
    const char* p = bytes.data();
    for (auto& day : block.cells) {
        for (ULONGLONG& cell : day) {
            cell = qFromLittleEndian<quint64>(p);
            p += 8;
        }
    }
    for (LONG* v : {&block.recordValue1, &block.recordValue2, &block.channelMask, &block.reserved}) {
        *v = qFromLittleEndian<qint32>(p);
        p += 4;
    }
    return block;
}

// ---- Events and modes ---------------------------------------------------------

RecordEventInfo::RecordEventInfo(ULONGLONG mask, QStringView name, QStringView description, QStringView context)
    : mask_(mask),
      name_(CutToWidth(name, kNameWidth)),
      description_(CutToWidth(description, kNameWidth)),
      context_(CutToWidth(context, kContextWidth))
{
}

void RecordEventInfo::SetName(QStringView name) { name_ = CutToWidth(name, kNameWidth); }
void RecordEventInfo::SetDescription(QStringView description) { description_ = CutToWidth(description, kNameWidth); }
void RecordEventInfo::SetContext(QStringView context) { context_ = CutToWidth(context, kContextWidth); }

RecordModeInfo::RecordModeInfo(int colour, ULONGLONG eventSet, ULONGLONG previousEventSet, QStringView name)
    : colour_(colour), eventSet_(eventSet), previousEventSet_(previousEventSet), name_(CutToWidth(name, kNameWidth))
{
}

void RecordModeInfo::SetName(QStringView name) { name_ = CutToWidth(name, kNameWidth); }

// BuildDefaultLists appends the events in this order, so a row's position here becomes the event's
// position in a new camera's list. Each mask is a single bit, which lets a mode's event set
// combine several; the time events lie above bit 31 and need the 64-bit type.
const std::array<CameraEventEntry, kOwnEventCount> kCameraEventCatalogue{{
    {u"Sensor1", 0x8},
    {u"Sensor2", 0x10},
    {u"Sensor3", 0x20},
    {u"Sensor4", 0x40},
    {u"Alarm1", 0x100},
    {u"Alarm2", 0x200},
    {u"Alarm3", 0x400},
    {u"Alarm4", 0x10000},
    {u"Video loss", 0x800},
    {u"Motion", 0x1000},
    {u"Serial event", 0x2000},
    {u"Buzzer", 0x80},
    {u"Time event 1", 0x100000000ull},
    {u"Time event 2", 0x200000000ull},
    {u"Time event 3", 0x400000000ull},
    {u"Time event 4", 0x800000000ull},
    {u"Audio event", 0x4000},
}};

namespace {

// name is the built-in text of a mode; key is what its translated name is looked up by.
struct DefaultMode {
    int colour;
    ULONGLONG eventSet;
    const char16_t* name;
    const char16_t* key;
};

// The event sets use the catalogue's masks: 0x78 is 0x8 + 0x10 + 0x20 + 0x40, the four sensors,
// and 0x1000 is motion. The 4 of the continuous mode is the value RecordScheduleBlock::kContinuous
// fills a new schedule with.
constexpr std::array<DefaultMode, 4> kDefaultModes{{
    {0, 0, u"Off", u"off"},
    {1, 4, u"Continuous", u"continuous"},
    {2, 0x78, u"Sensor(Any)", u"sensor"},
    {3, 0x1000, u"Motion", u"motion"},
}};

constexpr QStringView kEventDescription = u"<<description>>";

bool ValidStreamIndex(int stream) { return stream >= 0 && stream < CCameraInfo::kStreams; }

}  // namespace

// The division drops the low 10 bits of a non-negative value: 2064 = 2 * 1024 + 16 gives 2.
int StreamCountOf(int streamsNum) { return streamsNum / 1024; }

// ---- Stream settings sets -------------------------------------------------------

namespace camerainfo_detail {

// Marks every value unset: -1 for the settings, where 0 is a valid value, and 0 for capability
// words and flags. The current stream is left alone; its starting 0 comes from the member's
// initialiser.
void StreamSet::Reset()
{
    frameRate.fill(-1.0);
    bitrate.fill(-1);
    iframe.fill(-1);
    preference.fill(-1);
    quality.fill(-1);
    resolution.fill(-1);
    algorithm.fill(-1);
    for (auto* caps : {&capResolution, &capResolutionExt1, &capResolutionExt2, &capResolutionExt3, &capFrameRateMax,
                       &capFrameRateMin, &capQualityMax, &capQualityMin, &capBitrateMax, &capBitrateMin,
                       &capIFrameMax, &capIFrameMin})
        caps->fill(0);
    useRtsp.fill(0);
}

// Assigns the whole set and then puts back what has to stay, so a field added to StreamSet is
// copied without a change here.
void StreamSet::CopyValues(const StreamSet& other, bool withAlgorithm)
{
    const int keepCurrent = current;
    const auto keepAlgorithm = algorithm;
    *this = other;
    current = keepCurrent;
    if (!withAlgorithm)
        algorithm = keepAlgorithm;
}

}  // namespace camerainfo_detail

int CCameraInfo::Resolve(int selector, int stream) const
{
    // The replacement comes before the range check, so a current stream outside the set is caught
    // too: with current 7, an index of -1 becomes 7 and then -1, meaning no stream.
    if (stream == -1)
        stream = Set(selector).current;
    return ValidStreamIndex(stream) ? stream : -1;
}

// The member pointer chooses the field, so all stream getters share one index check; unset is what
// the caller gets when there is no such stream.
template <class T>
T CCameraInfo::Read(int selector, int stream, std::array<T, kStreams> StreamSet::*field, T unset) const
{
    const int s = Resolve(selector, stream);
    return s < 0 ? unset : (Set(selector).*field)[static_cast<size_t>(s)];
}

// Unlike Read, this does not go through Resolve: -1 does not stand for the current stream here,
// and a write to it is ignored.
template <class T>
void CCameraInfo::Write(int selector, int stream, std::array<T, kStreams> StreamSet::*field, T value)
{
    if (ValidStreamIndex(stream))
        (Set(selector).*field)[static_cast<size_t>(stream)] = value;
}

// ---- Construction and copies ------------------------------------------------------

std::uint64_t camerainfo_detail::Fields::NextLineage()
{
    // Runs as the default initialiser of lineage_, so only a record made anew draws a number; a
    // copy takes over the source's. The counter is atomic because records may be made on several
    // threads, and relaxed order is enough since only uniqueness matters.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}


CCameraInfo::CCameraInfo()
{
    bias_ = LocalTimeZoneBias();
    BuildDefaultLists();
}

// Copies carry every member (the lists and the map as copies of their
// elements, handler references included) except the recorder-id text and the
// virtual events, which a copy starts without.
CCameraInfo::CCameraInfo(const CCameraInfo& other) : Fields(other)
{
    // Fields(other) has just copied these two, so they have to be emptied afterwards. A Fields
    // member that copies should not carry needs its reset here.
    recorderUid_.clear();
    virtualEvents_.fill(0);
}

// The copy from a pointer also computes its camera key again on first use.
CCameraInfo::CCameraInfo(const CCameraInfo* other) : CCameraInfo(other ? *other : CCameraInfo())
{
    cachedKey_ = 0;
}

CCameraInfo::CCameraInfo(QStringView group, QStringView name, QStringView address, QStringView port,
                         QStringView channel, int audio, QStringView transport, QStringView login,
                         QStringView password)
    : CCameraInfo()
{
    // The fields are assigned directly because the record is new: there is no old text to keep and
    // no cached key to drop.
    name_ = CutToWidth(name, kTextWidth);
    group_ = CutToWidth(group, kTextWidth);
    address_ = CutToWidth(address, kAddressWidth);
    login_ = CutToWidth(login, kTextWidth);
    password_ = CutToWidth(password, kTextWidth);
    port_ = CutToWidth(port, kTextWidth);
    channel_ = CutToWidth(channel, kTextWidth);
    audio_ = audio;
    backAudio_ = 1;
    transportText_ = CutToWidth(transport, kTextWidth);
    // The empty argument leaves the text stored above in place and only derives the code from it,
    // so "UDP" gives 1 and an empty transport gives 2.
    SetTransport({});
    // Set directly, as SetAddressKind would also reset the stream settings, which are still unset
    // here.
    addressKind_ = AddressKindOf(address_);
}

CCameraInfo::~CCameraInfo() = default;

void CCameraInfo::BuildDefaultLists()
{
    modes_.clear();
    for (const DefaultMode& mode : kDefaultModes) {
        QString name = QString::fromUtf16(mode.name);
        // name already holds the built-in text when its address is passed, so the mode still has a
        // name if the lookup leaves it untouched.
        GetLangText(u"RECORD_LEGEND", QStringView(mode.key), &name, RecordModeInfo::kNameWidth - 1);
        // The same event set is passed twice, so a new mode starts with its current and previous
        // sets equal.
        modes_.emplace_back(mode.colour, mode.eventSet, mode.eventSet, name);
    }
    events_.clear();
    // Every event starts with the same placeholder description, an empty context and no preset
    // actions.
    for (const CameraEventEntry& row : kCameraEventCatalogue)
        events_.emplace_back(row.mask, QStringView(row.name), kEventDescription);
}

// ---- Identity texts -----------------------------------------------------------------

void CCameraInfo::SetName(QStringView name)
{
    if (!name.isEmpty())
        name_ = CutToWidth(name, kTextWidth);
}

void CCameraInfo::SetGroup(QStringView group)
{
    if (!group.isEmpty())
        group_ = CutToWidth(group, kTextWidth);
}

void CCameraInfo::SetAddress(QStringView address)
{
    if (!address.isEmpty())
        address_ = CutToWidth(address, kAddressWidth);
    // A key kept from the old address would go on naming the old camera. SetPort and SetChannel
    // drop it for the same reason.
    cachedKey_ = 0;
}

void CCameraInfo::SetPort(QStringView port)
{
    port_ = CutToWidth(port, kTextWidth);
    cachedKey_ = 0;
}

void CCameraInfo::SetChannel(QStringView channel)
{
    channel_ = CutToWidth(channel, kTextWidth);
    cachedKey_ = 0;
}

// Since an empty text is ignored, this setter cannot clear the id; a copy starts without one
// because the copy constructor empties the field.
void CCameraInfo::SetRecorderUidText(QStringView text)
{
    if (!text.isEmpty())
        recorderUid_ = CutToWidth(text, kTextWidth);
}

// The code is derived again on every call, even for an empty argument, so a code set through
// SetTransportCode is replaced by the one the stored text gives. The comparison is case-sensitive:
// "tcp" gives 2.
void CCameraInfo::SetTransport(QStringView transport)
{
    if (!transport.isEmpty())
        transportText_ = CutToWidth(transport, kTextWidth);
    if (transportText_ == u"TCP")
        transport_ = 0;
    else if (transportText_ == u"UDP")
        transport_ = 1;
    else
        transport_ = 2;
}

void CCameraInfo::SetLogin(QStringView login) { login_ = CutToWidth(login, kTextWidth); }
void CCameraInfo::SetPassword(QStringView password) { password_ = CutToWidth(password, kTextWidth); }
void CCameraInfo::SetRelayName(QStringView name) { relayName_ = CutToWidth(name, kTextWidth); }
void CCameraInfo::SetUserInfo1(QStringView text) { userInfo_[0] = CutToWidth(text, kTextWidth); }
void CCameraInfo::SetUserInfo2(QStringView text) { userInfo_[1] = CutToWidth(text, kTextWidth); }
void CCameraInfo::SetUserInfo3(QStringView text) { userInfo_[2] = CutToWidth(text, kTextWidth); }
void CCameraInfo::SetFtpFolder(QStringView folder) { ftpFolder_ = CutToWidth(folder, kTextWidth); }

void CCameraInfo::SetAlarmName(int index, QStringView name)
{
    if (index >= 0 && index < kNames)
        alarmNames_[static_cast<size_t>(index)] = CutToWidth(name, kTextWidth);
}

void CCameraInfo::SetSensorName(int index, QStringView name)
{
    if (index >= 0 && index < kNames)
        sensorNames_[static_cast<size_t>(index)] = CutToWidth(name, kTextWidth);
}

namespace {

// Entry `index` of a name table as a text (empty, not null, when unset); null
// for an index outside the table.
QString NameEntry(const std::array<QString, CCameraInfo::kNames>& names, int index)
{
    if (index < 0 || index >= CCameraInfo::kNames)
        return {};
    const QString& name = names[static_cast<size_t>(index)];
    // Turning null into empty lets a caller tell an unset name from an index outside the table
    // with isNull().
    return name.isNull() ? QStringLiteral("") : name;
}

}  // namespace

QString CCameraInfo::GetAlarmName(int index) const { return NameEntry(alarmNames_, index); }
QString CCameraInfo::GetSensorName(int index) const { return NameEntry(sensorNames_, index); }

// ---- Flags, counts, ids -------------------------------------------------------------

void CCameraInfo::SetAddressKind(int kind)
{
    addressKind_ = kind;
    // A null source resets both sets but leaves their current streams. This happens even when the
    // kind is the one already stored, so stream settings have to be filled in after the kind.
    CopyStreamSettings(nullptr);
}

void CCameraInfo::SetDualStream(int value)
{
    dual_ = value;
    // Without a second stream, a current stream of 1 would make getters called with -1 read the
    // wrong values. A non-zero value leaves the current streams as they are.
    if (value == 0) {
        recording_.current = 0;
        encoder_.current = 0;
    }
}

int CCameraInfo::ChannelNumber() const { return platform::LenientInt32(channel_); }

// Compares the argument with the derived id that is stored, not with the argument of the last
// call. On channel 3, low 0x12000001 is stored as 0x12020000, so passing 0x12000001 again returns
// 1 and stores the same id. A later SetChannel does not update the id.
int CCameraInfo::SetConfigId(DWORD low, DWORD high)
{
    const auto storedLow = static_cast<DWORD>(configId_);
    const auto storedHigh = static_cast<DWORD>(configId_ >> 32);
    if (low == storedLow && high == storedHigh)
        return 0;
    configId_ = ConfigIdOnChannel(low, high, ChannelNumber());
    return 1;
}

// Keeps the top byte of low and puts the channel, counted from 0 and modulo 1024, in from bit 16
// up; the rest of low is dropped. Channel 3 with low 0x12000001: c = 2, r = 2, shifted =
// 0x00020000, result 0x12020000. Channels 0 and 1 both give r = 0, as does 1025.
ULONGLONG CCameraInfo::ConfigIdOnChannel(DWORD low, DWORD high, int channelNumber)
{
    int c = channelNumber;
    if (c > 0)
        c -= 1;
    const int r = c % 1024;  // with the sign of c
    // The cast to unsigned comes before the shift so that a negative r is shifted as a bit
    // pattern: -1 gives 0xFFFF0000.
    const auto shifted = static_cast<DWORD>(static_cast<std::uint32_t>(r) << 16);
    const DWORD newLow = (low & 0xFF000000u) | shifted;
    // Extends the sign of r into the high word, as if r had been a 64-bit value: a negative
    // channel sets all of its bits.
    const DWORD newHigh = high | (r < 0 ? 0xFFFFFFFFu : 0u);
    return (static_cast<ULONGLONG>(newHigh) << 32) | newLow;
}

// The mask depends on the channel text at the time of the call and does not move when the channel
// changes later. Value 1 on channel 3 gives 1 << 2 = 4.
void CCameraInfo::SetChannelMask(int value)
{
    if (value == 0) {
        schedule_.channelMask = 0;
        return;
    }
    // Channel 1 is bit 0. Computed unsigned: any channel number, INT_MIN included,
    // gives its shift modulo 32 without overflow.
    const unsigned shift = (static_cast<unsigned>(ChannelNumber()) - 1u) & 31u;
    // Bits shifted past bit 31 are lost, and a bit that lands on 31 makes the stored value
    // negative: value 1 on channel 32.
    schedule_.channelMask = static_cast<LONG>(static_cast<std::uint32_t>(value) << shift);
}

bool CCameraInfo::SetRecordSchedule(QByteArrayView bytes)
{
    // The block is parsed into a value of its own first, so bytes of the wrong length leave the
    // old schedule whole.
    auto block = RecordScheduleBlock::FromBytes(bytes);
    if (!block)
        return false;
    schedule_ = *block;
    return true;
}

int CCameraInfo::GetUserAccess(const QString& login) const
{
    // Uses find because operator[] would add an entry for the unknown login and cannot be called
    // on a const map. The result does not tell a missing login from one stored with 0.
    auto it = access_.find(login);
    return it == access_.end() ? 0 : it->second;
}

void CCameraInfo::SetVirtualEvent(int id, LONG value)
{
    if (id >= 0 && id < kVirtualEvents)
        virtualEvents_[static_cast<size_t>(id)] = value;
}

LONG CCameraInfo::GetVirtualEvent(int id) const
{
    return id >= 0 && id < kVirtualEvents ? virtualEvents_[static_cast<size_t>(id)] : 0;
}

// ---- Per-stream settings -----------------------------------------------------------

int CCameraInfo::GetCurrentStream(int selector) const { return Set(selector).current; }
// Stores any index unchecked; the range is checked in Resolve when a getter asks for the current
// stream.
void CCameraInfo::SetCurrentStream(int selector, int stream) { Set(selector).current = stream; }

int CCameraInfo::GetResolution(int selector, int stream) const
{
    return Read(selector, stream, &StreamSet::resolution, -1);
}

void CCameraInfo::SetResolution(int selector, int stream, int code)
{
    // An out-of-range code leaves the old value, and so does -1: a value once set cannot be made
    // unset through this setter, only by CopyStreamSettings or SetAddressKind. The other
    // range-checked stream setters work the same way.
    if (code >= 0 && code <= kMaxResolutionCode)
        Write(selector, stream, &StreamSet::resolution, code);
}

int CCameraInfo::GetPreference(int selector, int stream) const
{
    return Read(selector, stream, &StreamSet::preference, -1);
}

void CCameraInfo::SetPreference(int selector, int stream, int index)
{
    // The limit follows the option list, so a stored index fits the list as it was when the index
    // was set.
    if (index >= 0 && index < BitrateModeList().Size())
        Write(selector, stream, &StreamSet::preference, index);
}

int CCameraInfo::GetQuality(int selector, int stream) const { return Read(selector, stream, &StreamSet::quality, -1); }

void CCameraInfo::SetQuality(int selector, int stream, int index)
{
    if (index >= 0 && index < QualityNameList().Size())
        Write(selector, stream, &StreamSet::quality, index);
}

double CCameraInfo::GetFrameRate(int selector, int stream) const
{
    return Read(selector, stream, &StreamSet::frameRate, -1.0);
}

void CCameraInfo::SetFrameRate(int selector, int stream, double fps)
{
    if (fps >= 0.0 && fps <= kMaxFrameRate)  // also false for NaN
        Write(selector, stream, &StreamSet::frameRate, fps);
}

int CCameraInfo::GetBitrate(int selector, int stream) const { return Read(selector, stream, &StreamSet::bitrate, -1); }

void CCameraInfo::SetBitrate(int selector, int stream, int bitrate)
{
    if (bitrate >= 0 && bitrate <= kMaxBitrate)
        Write(selector, stream, &StreamSet::bitrate, bitrate);
}

int CCameraInfo::GetIFrame(int selector, int stream) const { return Read(selector, stream, &StreamSet::iframe, -1); }

void CCameraInfo::SetIFrame(int selector, int stream, int interval)
{
    if (interval >= 0 && interval <= kMaxIFrame)
        Write(selector, stream, &StreamSet::iframe, interval);
}

int CCameraInfo::GetAlgorithm(int selector, int stream) const
{
    return Read(selector, stream, &StreamSet::algorithm, -1);
}

// No range check, unlike the setters above: any value is stored, -1 included, which reads the same
// as unset.
void CCameraInfo::SetAlgorithm(int selector, int stream, int algorithm)
{
    Write(selector, stream, &StreamSet::algorithm, algorithm);
}

BYTE CCameraInfo::GetUseRtsp(int selector, int stream) const
{
    // The type is spelled out because the literal 0 is an int and would clash with the BYTE
    // deduced from the field.
    return Read<BYTE>(selector, stream, &StreamSet::useRtsp, 0);
}

void CCameraInfo::SetUseRtsp(int selector, int stream, BYTE value)
{
    Write(selector, stream, &StreamSet::useRtsp, value);
}

// Defines one getter and one setter for a capability word. The setter stores the word unchecked,
// and a getter's 0 may mean a stored 0, a word never set or a stream outside the set.
#define CAMERA_CAPABILITY_ACCESSORS(Name, field)                                 \
    DWORD CCameraInfo::Get##Name(int selector, int stream) const                 \
    {                                                                            \
        return Read<DWORD>(selector, stream, &StreamSet::field, 0);              \
    }                                                                            \
    void CCameraInfo::Set##Name(int selector, int stream, DWORD v)               \
    {                                                                            \
        Write(selector, stream, &StreamSet::field, v);                           \
    }

CAMERA_CAPABILITY_ACCESSORS(CapResolution, capResolution)
CAMERA_CAPABILITY_ACCESSORS(CapResolutionExt1, capResolutionExt1)
CAMERA_CAPABILITY_ACCESSORS(CapResolutionExt2, capResolutionExt2)
CAMERA_CAPABILITY_ACCESSORS(CapResolutionExt3, capResolutionExt3)
CAMERA_CAPABILITY_ACCESSORS(CapFrameRateMin, capFrameRateMin)
CAMERA_CAPABILITY_ACCESSORS(CapFrameRateMax, capFrameRateMax)
CAMERA_CAPABILITY_ACCESSORS(CapQualityMin, capQualityMin)
CAMERA_CAPABILITY_ACCESSORS(CapQualityMax, capQualityMax)
CAMERA_CAPABILITY_ACCESSORS(CapBitrateMin, capBitrateMin)
CAMERA_CAPABILITY_ACCESSORS(CapBitrateMax, capBitrateMax)
CAMERA_CAPABILITY_ACCESSORS(CapIFrameMin, capIFrameMin)
CAMERA_CAPABILITY_ACCESSORS(CapIFrameMax, capIFrameMax)

#undef CAMERA_CAPABILITY_ACCESSORS

// ---- Whole-record operations ----------------------------------------------------------

void CCameraInfo::CopyStreamSettings(const CCameraInfo* other)
{
    if (!other) {
        // A fresh StreamSet has everything unset, and CopyValues keeps the current stream, so this
        // clears the values without changing which stream is selected.
        recording_.CopyValues(StreamSet(), true);
        encoder_.CopyValues(StreamSet(), true);
        return;
    }
    recording_.CopyValues(other->recording_, true);
    encoder_.CopyValues(other->encoder_, true);
}

int CCameraInfo::HasCompleteStreamSettings() const
{
    // Zero counts as set, since only the negative start value means unset. The algorithm and the
    // capability words are not looked at.
    const auto complete = [](const StreamSet& set, size_t s) {
        return set.bitrate[s] >= 0 && set.iframe[s] >= 0 && set.preference[s] >= 0 && set.quality[s] >= 0 &&
               set.resolution[s] >= 0 && set.frameRate[s] >= 0.0;
    };
    for (const StreamSet* set : {&recording_, &encoder_}) {
        // Stream 1 matters only on a dual-stream camera; streams 2 and 3 are not checked.
        if (!complete(*set, 0) || (dual_ != 0 && !complete(*set, 1)))
            return 0;
    }
    return 1;
}

// Compares the texts, not the numbers in them: channels "1" and "01" are different cameras here,
// though ChannelNumber gives 1 for both.
bool CCameraInfo::IsSameCamera(const CCameraInfo& other) const
{
    return address_.compare(other.address_, Qt::CaseInsensitive) == 0 &&
           port_.compare(other.port_, Qt::CaseInsensitive) == 0 &&
           channel_.compare(other.channel_, Qt::CaseInsensitive) == 0;
}

// ---- A window's edits of a copy ----------------------------------------------------

namespace {

// Picks out the array members, so that the templates below go through them element by element. An
// edit of one alarm name then does not conflict with a change to another one.
template <class T>
struct IsStdArray : std::false_type {};
template <class T, std::size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};

// One member three ways: given (as the window was handed it), edited (as the
// window holds it), target (as the record holds it now). Arrays element by
// element.
template <class T>
bool MemberDiffers(const T& a, const T& b)
{
    if constexpr (IsStdArray<T>::value) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (MemberDiffers(a[i], b[i]))
                return true;
        return false;
    } else {
        // Any type that is not a std::array is compared whole, so it needs only an operator==.
        return !(a == b);
    }
}

// The one merge rule (common/EditMerge.h), member by member.
template <class T>
bool MemberConflicts(const T& given, const T& edited, const T& target)
{
    if constexpr (IsStdArray<T>::value) {
        for (std::size_t i = 0; i < given.size(); ++i)
            if (MemberConflicts(given[i], edited[i], target[i]))
                return true;
        return false;
    } else {
        return editmerge::Decide(given, edited, target) == editmerge::Fate::Conflict;
    }
}

// Returns whether target really changed, not whether there was an edit to take.
template <class T>
bool TakeMember(const T& given, const T& edited, T& target, bool editsWin)
{
    if constexpr (IsStdArray<T>::value) {
        bool changed = false;
        // The call stands before || on purpose: the other way round, the first changed element
        // would stop the rest from being taken.
        for (std::size_t i = 0; i < given.size(); ++i)
            changed = TakeMember(given[i], edited[i], target[i], editsWin) || changed;
        return changed;
    } else {
        const editmerge::Fate fate = editmerge::Decide(given, edited, target);
        // Given 10, edited 20 and target 15 is a conflict: target stays 15, or becomes 20 with
        // editsWin. When target already holds 20 there is nothing to store, and no change is
        // reported.
        if ((fate != editmerge::Fate::Edit && !(editsWin && fate == editmerge::Fate::Conflict)) || target == edited)
            return false;
        target = edited;
        return true;
    }
}

}  // namespace

template <class Visit>
void CCameraInfo::ForEachEditable(Visit&& visit)
{
// Hands visit an accessor instead of a value, so one visitor can apply it to two or three records,
// const or not, and write through the reference it returns. The member's name goes along as text.
// A new member of Fields has to be added to this list, or a window's edits of it are neither
// noticed nor taken.
#define EDITABLE(member) visit([](auto& record) -> auto& { return record.member; }, #member)
    EDITABLE(name_);
    EDITABLE(group_);
    EDITABLE(address_);
    EDITABLE(transportText_);
    EDITABLE(login_);
    EDITABLE(password_);
    EDITABLE(relayName_);
    EDITABLE(userInfo_);
    EDITABLE(port_);
    EDITABLE(channel_);
    EDITABLE(alarmNames_);
    EDITABLE(sensorNames_);
    EDITABLE(connectState_);
    EDITABLE(recordingStatus_);
    EDITABLE(ptzSpeed_);
    EDITABLE(ptzSpecial_);
    EDITABLE(onScreen_);
    EDITABLE(transport_);
    EDITABLE(addressKind_);
    EDITABLE(audio_);
    EDITABLE(backAudio_);
    EDITABLE(ptz_);
    EDITABLE(sensorCount_);
    EDITABLE(alarmCount_);
    EDITABLE(buzzer_);
    EDITABLE(dual_);
    EDITABLE(pictureType_);
    EDITABLE(recMode_);
    // The schedule is a struct, so it merges as a whole: a window's edit of one hour conflicts
    // with a change to any other hour made meanwhile.
    EDITABLE(schedule_);
    EDITABLE(recManual_);
    EDITABLE(rsPort_);
    EDITABLE(configId_);
    EDITABLE(analyticsChannel_);
    EDITABLE(ftpFolder_);
    EDITABLE(bias_);
    EDITABLE(tsStream_);
    EDITABLE(tsAudio_);
    EDITABLE(tsReceiver_);
    // The lists and the access map merge whole as well, so a change to one entry replaces the
    // complete list.
    EDITABLE(modes_);
    EDITABLE(events_);
    // Shared pointers compare by address: a handler record changed in place is no difference,
    // while the same handlers in another order are.
    EDITABLE(handlers_);
    EDITABLE(access_);
    EDITABLE(identityChanged_);
// Lists the fields of a set one by one so that each value of each stream merges alone. The current
// stream is part of it, unlike in CopyValues, and so a field added to StreamSet has to be added
// here too.
#define EDITABLE_SET(set)              \
    EDITABLE(set.frameRate);           \
    EDITABLE(set.bitrate);             \
    EDITABLE(set.iframe);              \
    EDITABLE(set.current);             \
    EDITABLE(set.preference);          \
    EDITABLE(set.quality);             \
    EDITABLE(set.resolution);          \
    EDITABLE(set.algorithm);           \
    EDITABLE(set.capResolution);       \
    EDITABLE(set.capResolutionExt1);   \
    EDITABLE(set.capResolutionExt2);   \
    EDITABLE(set.capResolutionExt3);   \
    EDITABLE(set.capFrameRateMax);     \
    EDITABLE(set.capFrameRateMin);     \
    EDITABLE(set.capQualityMax);       \
    EDITABLE(set.capQualityMin);       \
    EDITABLE(set.capBitrateMax);       \
    EDITABLE(set.capBitrateMin);       \
    EDITABLE(set.capIFrameMax);        \
    EDITABLE(set.capIFrameMin);        \
    EDITABLE(set.useRtsp)
    EDITABLE_SET(recording_);
    EDITABLE_SET(encoder_);
#undef EDITABLE_SET
#undef EDITABLE
}

bool CCameraInfo::DiffersFrom(const CCameraInfo& other) const
{
    bool differs = false;
    ForEachEditable([&](auto member, const char*) {
        // The visit cannot be stopped early, but once a difference is found the remaining members
        // are no longer compared.
        differs = differs || MemberDiffers(member(*this), member(other));
    });
    return differs;
}

bool CCameraInfo::SettingsDifferFrom(const CCameraInfo& other) const
{
    bool differs = false;
    ForEachEditable([&](auto member, const char* name) {
        // Wrapped in a string_view so that != compares the characters and not the pointers.
        const std::string_view which(name);
        // These names have to match the member names in ForEachEditable: after a renaming this
        // still compiles, but the state would count as a setting.
        if (which != "connectState_" && which != "recordingStatus_")
            differs = differs || MemberDiffers(member(*this), member(other));
    });
    return differs;
}

bool CCameraInfo::EditsConflict(const CCameraInfo& given, const CCameraInfo& edited) const
{
    bool conflict = false;
    ForEachEditable([&](auto member, const char*) {
        // This record is the target, the one that may have changed since the window got its copy.
        // Nothing is modified, so a caller can ask before it calls TakeEdits.
        conflict = conflict || MemberConflicts(member(given), member(edited), member(*this));
    });
    return conflict;
}

bool CCameraInfo::TakeEdits(const CCameraInfo& given, const CCameraInfo& edited, bool editsWin)
{
    // DiffersFrom leaves out the modified flag, so a copy on which only that flag was set hands
    // over nothing.
    if (!edited.DiffersFrom(given))
        return false;
    bool changed = false;
    ForEachEditable([&](auto member, const char*) {
        // TakeMember comes before || so that it runs for every member, also after the first
        // change.
        changed = TakeMember(member(given), member(edited), member(*this), editsWin) || changed;
    });
    // The camera key follows the identity texts it is computed from.
    cachedKey_ = 0;
    // The flag is only raised here, never cleared. It is taken even when every edited member was
    // held back as a conflict, and the call then still returns true.
    if (edited.modified_ != 0 && modified_ == 0) {
        modified_ = edited.modified_;
        changed = true;
    }
    return changed;
}

int CCameraInfo::MergeSameCamera(const CCameraInfo& other)
{
    // All three comparisons come before the first assignment, so a record of another camera leaves
    // this one untouched.
    if (int c = address_.compare(other.address_, Qt::CaseInsensitive))
        return c;
    if (int c = port_.compare(other.port_, Qt::CaseInsensitive))
        return c;
    if (int c = channel_.compare(other.channel_, Qt::CaseInsensitive))
        return c;
    // Has to be taken over separately, because CopyValues below keeps the current stream of the
    // set it writes to.
    encoder_.current = other.encoder_.current;
    // The name and the recording status are the recorder's: a name kept by
    // the client only stands in for one the recorder did not give.
    if (name_.isEmpty())
        SetName(other.name_);
    if (!other.ftpFolder_.isEmpty())
        ftpFolder_ = other.ftpFolder_;
    ptzSpeed_ = other.ptzSpeed_;
    ptzSpecial_ = other.ptzSpecial_;
    onScreen_ = other.onScreen_;
    // Passing false keeps this record's algorithms. The capability words and RTSP flags of the
    // encoder set are replaced along with its values, while the recording set is not touched.
    encoder_.CopyValues(other.encoder_, false);
    return 0;
}
