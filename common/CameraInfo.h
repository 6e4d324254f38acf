#pragma once
// The camera record: one camera or video-server channel (and, in the recorder
// list, one registered recorder). It holds the identity texts, the flags and
// counts the recorder reports, two sets of per-stream video settings with the
// recorder's capability limits, the weekly recording schedule, the recording
// modes and events, the event handlers that refer to the camera, per-user
// access, MPEG-TS settings and four virtual-event values.
//
// Texts are kept in fields of fixed width (FixedText.h): 255 code units with
// the terminator, the address 256; setters cut longer texts.
//
// Per-stream accessors take a selector (non-zero: the recording set, 0: the
// encoder set) and a stream index 0..3; getters also take -1 for the set's
// current stream. An index outside the set (also a current stream that the
// recorder sent outside 0..3) reads as "unset" (-1, capability words 0) and
// is ignored by the setters.
//
// Copies. Both copy constructors carry every member except the recorder-id
// text and the four virtual events, which start empty and 0 in the copy (the
// list operations of CameraList.h put them back where a copy replaces the
// record it was made from). Copies share the record's lineage (GetLineage),
// by which a window's copies are matched to what it was handed. The copy from a pointer also starts without a
// cached camera key. The handler list is copied by reference: both records
// then share the same handler records, which live as long as any list holds
// them.
//
// The record has no lock; the central view guards its lists.

#include <QString>
#include <QStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Com.h"
#include "platform/WinTypes.h"

class EventHandlerRecord;
class XmlNode;

// One resolution a stream allows: its size and its resolution code.
struct ResolutionEntry {
    int width = 0;
    int height = 0;
    int code = 0;
    friend bool operator==(const ResolutionEntry&, const ResolutionEntry&) = default;
};

// The weekly recording schedule, exchanged with recorders byte for byte:
// little-endian, 1552 bytes.
struct RecordScheduleBlock {
    static constexpr int kDays = 8;    // Sunday .. Saturday, then the holiday row
    static constexpr int kHours = 24;
    static constexpr int kSize = 1552;
    static constexpr ULONGLONG kContinuous = 4;

    // cells[day][hour]: the event set of the recording mode in force.
    std::array<std::array<ULONGLONG, kHours>, kDays> cells;
    LONG recordValue1 = 10;  // offset 1536
    LONG recordValue2 = 20;  // offset 1540
    LONG channelMask = 0;    // offset 1544
    LONG reserved = 0;       // offset 1548

    RecordScheduleBlock();  // every cell Continuous, values 10 and 20

    QByteArray ToBytes() const;
    // Exactly kSize bytes, else nothing.
    static std::optional<RecordScheduleBlock> FromBytes(QByteArrayView bytes);

    friend bool operator==(const RecordScheduleBlock&, const RecordScheduleBlock&) = default;
};

// One step of a preset tour: a camera and one of its presets.
struct PresetTourStep {
    DWORD cameraKey = 0;
    int preset = 0;
    friend bool operator==(const PresetTourStep&, const PresetTourStep&) = default;
};

// An action of a camera event: go to a PTZ preset (action type 5) or run a
// tour of presets.
struct PresetActionEntry {
    static constexpr int kGotoPreset = 5;

    int actionType = 0;
    int preset = 0;
    QString presetName;
    int enabled = 0;
    std::vector<PresetTourStep> tour;
    friend bool operator==(const PresetActionEntry&, const PresetActionEntry&) = default;
};

// One event a recording mode may use. Positions 0..16 of a camera's list are
// its own events; later ones are events of other cameras.
class RecordEventInfo {
public:
    static constexpr int kNameWidth = 255;
    static constexpr int kContextWidth = 256;

    RecordEventInfo() = default;
    RecordEventInfo(ULONGLONG mask, QStringView name, QStringView description, QStringView context = {});

    ULONGLONG Mask() const { return mask_; }
    void SetMask(ULONGLONG mask) { mask_ = mask; }
    const QString& Name() const { return name_; }
    void SetName(QStringView name);
    const QString& Description() const { return description_; }
    void SetDescription(QStringView description);
    const QString& Context() const { return context_; }
    void SetContext(QStringView context);

    // The preset actions the event runs.
    std::vector<PresetActionEntry>& PresetActions() { return actions_; }
    const std::vector<PresetActionEntry>& PresetActions() const { return actions_; }

    friend bool operator==(const RecordEventInfo&, const RecordEventInfo&) = default;

private:
    ULONGLONG mask_ = 0;
    QString name_;
    QString description_;
    QString context_;
    std::vector<PresetActionEntry> actions_;
};

// One recording mode (the recorder calls it a legend).
class RecordModeInfo {
public:
    static constexpr int kNameWidth = 256;

    RecordModeInfo() = default;
    RecordModeInfo(int colour, ULONGLONG eventSet, ULONGLONG previousEventSet, QStringView name);

    int Colour() const { return colour_; }
    void SetColour(int colour) { colour_ = colour; }
    ULONGLONG EventSet() const { return eventSet_; }
    void SetEventSet(ULONGLONG set) { eventSet_ = set; }
    ULONGLONG PreviousEventSet() const { return previousEventSet_; }
    void SetPreviousEventSet(ULONGLONG set) { previousEventSet_ = set; }
    const QString& Name() const { return name_; }
    void SetName(QStringView name);

    friend bool operator==(const RecordModeInfo&, const RecordModeInfo&) = default;

private:
    int colour_ = 0;
    ULONGLONG eventSet_ = 0;
    ULONGLONG previousEventSet_ = 0;
    QString name_;
};

// The built-in catalogue of a camera's own events, in list order.
struct CameraEventEntry {
    const char16_t* name;
    ULONGLONG mask;
};
inline constexpr int kOwnEventCount = 17;
extern const std::array<CameraEventEntry, kOwnEventCount> kCameraEventCatalogue;

// The recorder packs the number of extra streams above a 10-bit channel count.
int StreamCountOf(int streamsNum);

namespace camerainfo_detail {

// One settings set: four streams of video values with the recorder's limits.
struct StreamSet {
    std::array<double, 4> frameRate;
    std::array<int, 4> bitrate;
    std::array<int, 4> iframe;
    int current = 0;
    std::array<int, 4> preference;
    std::array<int, 4> quality;
    std::array<int, 4> resolution;
    std::array<int, 4> algorithm;
    std::array<DWORD, 4> capResolution;
    std::array<DWORD, 4> capResolutionExt1;
    std::array<DWORD, 4> capResolutionExt2;
    std::array<DWORD, 4> capResolutionExt3;
    std::array<DWORD, 4> capFrameRateMax;
    std::array<DWORD, 4> capFrameRateMin;
    std::array<DWORD, 4> capQualityMax;
    std::array<DWORD, 4> capQualityMin;
    std::array<DWORD, 4> capBitrateMax;
    std::array<DWORD, 4> capBitrateMin;
    std::array<DWORD, 4> capIFrameMax;
    std::array<DWORD, 4> capIFrameMin;
    std::array<BYTE, 4> useRtsp;

    StreamSet() { Reset(); }
    void Reset();
    // Every stream value except the current stream.
    void CopyValues(const StreamSet& other, bool withAlgorithm);
};

// The members of the camera record, kept in a base of their own so that the
// copies take every member and only state their exceptions.
struct Fields {
    QString recorderUid_;
    QString name_;
    QString group_;
    QString address_;
    QString transportText_;
    QString login_;
    QString password_;
    QString relayName_;
    std::array<QString, 3> userInfo_;
    QString port_;
    QString channel_;
    std::array<QString, 8> alarmNames_;
    std::array<QString, 8> sensorNames_;
    int connectState_ = 0;
    int recordingStatus_ = 0;
    int ptzSpeed_ = 10;
    int ptzSpecial_ = 0;
    int onScreen_ = 1;
    int transport_ = 0;
    int addressKind_ = 0;
    int audio_ = 0;
    int backAudio_ = 1;
    int ptz_ = 0;
    int sensorCount_ = 0;
    int alarmCount_ = 0;
    int buzzer_ = 0;
    int dual_ = 0;
    int pictureType_ = 0;
    int recMode_ = 1;
    StreamSet recording_;
    RecordScheduleBlock schedule_;
    int recManual_ = 0;
    StreamSet encoder_;
    int rsPort_ = 1;
    ULONGLONG configId_ = 0;
    int analyticsChannel_ = 0;
    mutable DWORD cachedKey_ = 0;  // 0: not computed
    QString ftpFolder_;
    int bias_ = 0;
    int tsStream_ = 0;
    int tsAudio_ = 0;
    LONG tsReceiver_ = 0;
    std::array<LONG, 4> virtualEvents_{};
    std::vector<RecordModeInfo> modes_;
    std::vector<RecordEventInfo> events_;
    std::vector<std::shared_ptr<EventHandlerRecord>> handlers_;
    std::map<QString, int> access_;
    int identityChanged_ = 0;
    int modified_ = 0;
    // Shared by a record and every copy made of it (and of those copies); a
    // record made anew takes a number of its own.
    std::uint64_t lineage_ = NextLineage();

    static std::uint64_t NextLineage();
};

}  // namespace camerainfo_detail

class CCameraInfo : private camerainfo_detail::Fields {
public:
    static constexpr int kTextWidth = 255;
    static constexpr int kAddressWidth = 256;
    static constexpr int kStreams = 4;
    static constexpr int kNames = 8;  // alarm outputs and sensor inputs
    static constexpr int kVirtualEvents = 4;
    static constexpr int kMaxResolutionCode = 131;  // the setter's limit (VideoCodes.h defines 0..60)
    static constexpr double kMaxFrameRate = 60.0;
    static constexpr int kMaxBitrate = 65535;
    static constexpr int kMaxIFrame = 255;

    using HandlerList = std::vector<std::shared_ptr<EventHandlerRecord>>;
    using AccessMap = std::map<QString, int>;

    CCameraInfo();
    // Deep copy (see the header's note on copies); a null source gives a new record.
    explicit CCameraInfo(const CCameraInfo* other);
    CCameraInfo(const CCameraInfo& other);
    // A registered camera from its identity texts: the texts as given (cut to
    // their fields), the transport code from the transport text, the address
    // kind from the address's scheme (StreamAddress.h), back-channel audio on.
    CCameraInfo(QStringView group, QStringView name, QStringView address, QStringView port, QStringView channel,
                int audio, QStringView transport, QStringView login, QStringView password);
    CCameraInfo& operator=(const CCameraInfo&) = delete;
    virtual ~CCameraInfo();

    // ---- Identity texts ----------------------------------------------------
    // An empty text keeps the old name, group, address and recorder-id text.
    void SetName(QStringView name);
    void SetGroup(QStringView group);
    // These three clear the cached camera key, also when nothing is copied.
    void SetAddress(QStringView address);
    void SetPort(QStringView port);        // an empty text is stored
    void SetChannel(QStringView channel);  // an empty text is stored
    void SetRecorderUidText(QStringView text);
    // Stores a non-empty text, then the code from the stored text: exactly
    // "TCP" 0, exactly "UDP" 1, anything else 2.
    void SetTransport(QStringView transport);
    // These store every text, an empty one included.
    void SetLogin(QStringView login);
    void SetPassword(QStringView password);
    void SetRelayName(QStringView name);
    void SetUserInfo1(QStringView text);
    void SetUserInfo2(QStringView text);
    void SetUserInfo3(QStringView text);
    void SetFtpFolder(QStringView folder);
    // Entries 0..7; other indexes are ignored.
    void SetAlarmName(int index, QStringView name);
    void SetSensorName(int index, QStringView name);

    const QString& GetName() const { return name_; }
    const QString& GetGroup() const { return group_; }
    const QString& GetAddress() const { return address_; }
    const QString& GetPort() const { return port_; }
    const QString& GetChannel() const { return channel_; }
    const QString& GetRecorderUidText() const { return recorderUid_; }
    const QString& GetTransportText() const { return transportText_; }
    const QString& GetLogin() const { return login_; }
    const QString& GetPassword() const { return password_; }
    const QString& GetRelayName() const { return relayName_; }
    const QString& GetUserInfo1() const { return userInfo_[0]; }
    const QString& GetUserInfo2() const { return userInfo_[1]; }
    const QString& GetUserInfo3() const { return userInfo_[2]; }
    const QString& GetFtpFolder() const { return ftpFolder_; }
    // A null text for an index outside 0..7.
    QString GetAlarmName(int index) const;
    QString GetSensorName(int index) const;

    // ---- Flags and counts ----------------------------------------------------
    int GetConnectState() const { return connectState_; }
    void SetConnectState(int v) { connectState_ = v; }
    int GetRecordingStatus() const { return recordingStatus_; }
    void SetRecordingStatus(int v) { recordingStatus_ = v; }
    int GetPtzSpeed() const { return ptzSpeed_; }
    void SetPtzSpeed(int v) { ptzSpeed_ = v; }
    int GetPtzSpecial() const { return ptzSpecial_; }
    void SetPtzSpecial(int v) { ptzSpecial_ = v; }
    int GetOnScreen() const { return onScreen_; }
    void SetOnScreen(int v) { onScreen_ = v; }
    int GetTransport() const { return transport_; }  // 0 TCP, 1 UDP, 2 multicast
    void SetTransportCode(int v) { transport_ = v; }
    int GetAddressKind() const { return addressKind_; }  // 0 kelm, 1 RTSP, 2 ONVIF
    // Also resets both stream settings sets to unset.
    void SetAddressKind(int kind);
    int GetAudio() const { return audio_; }
    void SetAudio(int v) { audio_ = v; }
    int GetBackAudio() const { return backAudio_; }
    void SetBackAudio(int v) { backAudio_ = v; }
    int GetPtz() const { return ptz_; }
    void SetPtz(int v) { ptz_ = v; }
    int GetSensorCount() const { return sensorCount_; }
    void SetSensorCount(int v) { sensorCount_ = v; }
    int GetAlarmCount() const { return alarmCount_; }
    void SetAlarmCount(int v) { alarmCount_ = v; }
    int GetBuzzer() const { return buzzer_; }
    void SetBuzzer(int v) { buzzer_ = v; }
    int GetDualStream() const { return dual_; }
    // 0 also sets the current stream of both sets to 0.
    void SetDualStream(int value);
    int GetPictureType() const { return pictureType_; }
    void SetPictureType(int v) { pictureType_ = v; }
    int GetRecMode() const { return recMode_; }
    void SetRecMode(int v) { recMode_ = v; }
    int GetRecManual() const { return recManual_; }
    void SetRecManual(int v) { recManual_ = v; }
    int GetRsPort() const { return rsPort_; }
    void SetRsPort(int v) { rsPort_ = v; }
    int GetAnalyticsChannel() const { return analyticsChannel_; }
    void SetAnalyticsChannel(int v) { analyticsChannel_ = v; }
    // Minutes, UTC = local time + bias.
    int GetBias() const { return bias_; }
    void SetBias(int v) { bias_ = v; }
    int GetTsStream() const { return tsStream_; }
    void SetTsStream(int v) { tsStream_ = v; }
    int GetTsAudio() const { return tsAudio_; }
    void SetTsAudio(int v) { tsAudio_ = v; }
    LONG GetTsReceiver() const { return tsReceiver_; }
    void SetTsReceiver(LONG v) { tsReceiver_ = v; }
    int GetIdentityChanged() const { return identityChanged_; }
    void SetIdentityChanged(int v) { identityChanged_ = v; }
    // Set by the registration pages on a camera they add or change; the view
    // clears it when it pushes the changed cameras to the live controls.
    int GetModified() const { return modified_; }
    void SetModified(int v) { modified_ = v; }

    // 0 when (low, high) equals the stored id; else stores the id derived from
    // it and the channel and returns 1.
    int SetConfigId(DWORD low, DWORD high);
    ULONGLONG GetConfigId() const { return configId_; }
    // The id SetConfigId stores for (low, high) on a camera of that channel number.
    static ULONGLONG ConfigIdOnChannel(DWORD low, DWORD high, int channelNumber);

    // ---- Camera key and stream address (CameraKey.h, StreamAddress.h) ----------
    // The key of address, port and channel, computed on first use and cached
    // until one of them changes.
    DWORD GetUniqueId() const;
    DWORD GetCameraKey() const { return GetUniqueId(); }
    // The key as signed decimal text.
    QString GetKeyText() const;
    // The stream address the client gives for the camera; a null text when it
    // has none (see StreamAddress.h).
    QString GetStreamURL() const;

    // ---- Per-stream settings -------------------------------------------------
    int GetCurrentStream(int selector) const;
    void SetCurrentStream(int selector, int stream);

    int GetResolution(int selector, int stream) const;
    void SetResolution(int selector, int stream, int code);  // 0..131
    int GetPreference(int selector, int stream) const;
    void SetPreference(int selector, int stream, int index);  // bitrate-mode list
    int GetQuality(int selector, int stream) const;
    void SetQuality(int selector, int stream, int index);  // quality-name list
    double GetFrameRate(int selector, int stream) const;
    void SetFrameRate(int selector, int stream, double fps);  // 0..60
    int GetBitrate(int selector, int stream) const;
    void SetBitrate(int selector, int stream, int bitrate);  // 0..65535
    int GetIFrame(int selector, int stream) const;
    void SetIFrame(int selector, int stream, int interval);  // 0..255
    int GetAlgorithm(int selector, int stream) const;
    void SetAlgorithm(int selector, int stream, int algorithm);
    BYTE GetUseRtsp(int selector, int stream) const;
    void SetUseRtsp(int selector, int stream, BYTE value);

    DWORD GetCapResolution(int selector, int stream) const;
    void SetCapResolution(int selector, int stream, DWORD v);
    DWORD GetCapResolutionExt1(int selector, int stream) const;
    void SetCapResolutionExt1(int selector, int stream, DWORD v);
    DWORD GetCapResolutionExt2(int selector, int stream) const;
    void SetCapResolutionExt2(int selector, int stream, DWORD v);
    DWORD GetCapResolutionExt3(int selector, int stream) const;
    void SetCapResolutionExt3(int selector, int stream, DWORD v);
    DWORD GetCapFrameRateMin(int selector, int stream) const;
    void SetCapFrameRateMin(int selector, int stream, DWORD v);
    DWORD GetCapFrameRateMax(int selector, int stream) const;
    void SetCapFrameRateMax(int selector, int stream, DWORD v);
    DWORD GetCapQualityMin(int selector, int stream) const;
    void SetCapQualityMin(int selector, int stream, DWORD v);
    DWORD GetCapQualityMax(int selector, int stream) const;
    void SetCapQualityMax(int selector, int stream, DWORD v);
    DWORD GetCapBitrateMin(int selector, int stream) const;
    void SetCapBitrateMin(int selector, int stream, DWORD v);
    DWORD GetCapBitrateMax(int selector, int stream) const;
    void SetCapBitrateMax(int selector, int stream, DWORD v);
    DWORD GetCapIFrameMin(int selector, int stream) const;
    void SetCapIFrameMin(int selector, int stream, DWORD v);
    DWORD GetCapIFrameMax(int selector, int stream) const;
    void SetCapIFrameMax(int selector, int stream, DWORD v);

    // The resolutions the stream's capability masks allow, sorted by width,
    // height and code (VideoCodes.h).
    void GetResolutionList(int selector, int stream, std::vector<ResolutionEntry>* out) const;

    // With a record: both sets' stream values and capabilities of streams 0..3
    // (the current streams stay). With null: every value unset, every
    // capability word and flag 0.
    void CopyStreamSettings(const CCameraInfo* other);
    // 1 when stream 0 of both sets (and stream 1 too when `dual` is set) has
    // every value set, else 0.
    int HasCompleteStreamSettings() const;
    // 0 when address, port and channel equal other's (without regard to case)
    // after taking over other's FTP folder (when it has one), PTZ and
    // on-screen values, the encoder's current stream and its streams except
    // the algorithm, and other's name only when this record has none (the
    // recorder's name and recording status stand); otherwise the first
    // comparison's non-zero result, nothing changed.
    int MergeSameCamera(const CCameraInfo& other);
    // Address, port and channel equal other's, without regard to case.
    bool IsSameCamera(const CCameraInfo& other) const;

    // ---- A window's edits of a copy -------------------------------------------
    // A window works on copies of the view's records and hands back only what
    // its user changed. Copies share the lineage of the record they were made
    // from, so a window's list can be matched to the copies it was handed.
    std::uint64_t GetLineage() const { return lineage_; }
    // Whether any member a window edits differs between the two records (the
    // recorder-id text, the virtual events, the cached key, the lineage and
    // the modified flag are not compared).
    bool DiffersFrom(const CCameraInfo& other) const;
    // The same, leaving out what the recorder reports as it runs (the
    // connection and recording states): whether the camera's settings differ.
    bool SettingsDifferFrom(const CCameraInfo& other) const;
    // `given` is the copy a window was handed, `edited` that copy as the
    // window holds it now. Every member (every element of an array member)
    // that `edited` changed from `given` is a conflict when this record holds
    // it neither as `given` had it nor as `edited` sets it: changed meanwhile.
    bool EditsConflict(const CCameraInfo& given, const CCameraInfo& edited) const;
    // Takes the members that `edited` changed from `given` into this record;
    // the others stay as this record holds them. A record with any edit
    // takes the window's modified flag. True when this record changed.
    // `editsWin`: a member this record changed too takes the window's value
    // (the caller decided on the edits already).
    bool TakeEdits(const CCameraInfo& given, const CCameraInfo& edited, bool editsWin = false);

    // ---- Schedule ------------------------------------------------------------
    RecordScheduleBlock& GetRecordSchedule() { return schedule_; }
    const RecordScheduleBlock& GetRecordSchedule() const { return schedule_; }
    void SetRecordSchedule(const RecordScheduleBlock& block) { schedule_ = block; }
    // Only a block of exactly 1552 bytes replaces the schedule.
    bool SetRecordSchedule(QByteArrayView bytes);
    int GetRecordValue1() const { return schedule_.recordValue1; }
    void SetRecordValue1(int v) { schedule_.recordValue1 = v; }
    int GetRecordValue2() const { return schedule_.recordValue2; }
    void SetRecordValue2(int v) { schedule_.recordValue2 = v; }
    // 0 for 0, else the value shifted left by (channel number - 1) modulo 32.
    void SetChannelMask(int value);
    int GetChannelMask() const { return schedule_.channelMask; }

    // ---- Modes, events, handlers, access ---------------------------------------
    std::vector<RecordModeInfo>& GetRecordModes() { return modes_; }
    const std::vector<RecordModeInfo>& GetRecordModes() const { return modes_; }
    std::vector<RecordEventInfo>& GetRecordEvents() { return events_; }
    const std::vector<RecordEventInfo>& GetRecordEvents() const { return events_; }
    HandlerList& GetEventHandlers() { return handlers_; }
    const HandlerList& GetEventHandlers() const { return handlers_; }
    // Login -> access value (1 allowed).
    AccessMap& GetUserAccess() { return access_; }
    const AccessMap& GetUserAccess() const { return access_; }
    // 0 for a login without entry.
    int GetUserAccess(const QString& login) const;
    void SetUserAccess(const QString& login, int value) { access_[login] = value; }

    // ---- Virtual events and MPEG-TS ------------------------------------------
    // Events 0..3; other ids are ignored (and read as 0).
    void SetVirtualEvent(int id, LONG value);
    LONG GetVirtualEvent(int id) const;
    // The record's XML fragments (CameraXml.cpp):
    // <mpeg_ts_streaming> with ts_receiver, ts_stream and ts_audio.
    HRESULT GetMPEGTSSettingsXML(XmlNode* out) const;
    // Takes the three values only when the node has all three children.
    HRESULT SetMPEGTSSettingsXML(const XmlNode& node);
    // <virtual_event_scheduler> with one <virtual_event id="n"> per non-zero value.
    HRESULT GetVirtualEventsXML(XmlNode* out) const;
    HRESULT SetVirtualEventsXML(const XmlNode& node);

    // The channel text read as a decimal number (0 when it is not one).
    int ChannelNumber() const;

private:
    using StreamSet = camerainfo_detail::StreamSet;

    StreamSet& Set(int selector) { return selector ? recording_ : encoder_; }
    const StreamSet& Set(int selector) const { return selector ? recording_ : encoder_; }
    // The stream an accessor means, or -1 when there is none.
    int Resolve(int selector, int stream) const;
    template <class T>
    T Read(int selector, int stream, std::array<T, kStreams> StreamSet::*field, T unset) const;
    template <class T>
    void Write(int selector, int stream, std::array<T, kStreams> StreamSet::*field, T value);
    void BuildDefaultLists();
    // Calls visit(member, name) for every member a window edits, where member
    // gives that member of a record (const or not).
    template <class Visit>
    static void ForEachEditable(Visit&& visit);
};
