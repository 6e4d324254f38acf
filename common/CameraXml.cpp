/*
 * Turns the server elements of an XML document into camera records and merges them into a list
 * that already exists, and moves two groups of a record's own settings to and from small XML
 * fragments. For a list, the elements are selected, put in order by recorder, read one by one into
 * a fresh record, and each fresh record is offered to the list's entries through MergeSameCamera.
 * Child elements are dispatched by lower-case name through two constant tables of setters, so a
 * name without an entry has no effect. The fragment methods report through HRESULT and let no
 * exception out.
 */
#include "common/CameraXml.h"

#include <exception>
#include <functional>
#include <limits>
#include <map>

#include "common/VideoCodes.h"
#include "platform/Format.h"
#include "platform/Log.h"

namespace {

int Decimal(const QString& text) { return platform::LenientInt32(text); }

// Capability words travel as unsigned decimal ("%u") and are read as the C
// runtime reads an unsigned long: all 32 bits are kept, a negative number is
// taken modulo 2^32, and a number beyond 32 bits either way is the largest word
// (never wrapped to a small one).
DWORD Word(const QString& text)
{
    // A signed 64-bit value, so that both comparisons and the negation below are signed; with the
    // unsigned DWORD type -kMax would wrap to 1 and nearly every number would count as too large.
    constexpr std::int64_t kMax = std::numeric_limits<DWORD>::max();
    const std::int64_t value = platform::LenientInt64(text);
    if (value > kMax || value < -kMax)
        return static_cast<DWORD>(kMax);
    // The conversion is the modulo step: -1 becomes 4294967295 and -4294967295 becomes 1.
    // 4294967296, which would become 0 here, has already been answered above with the largest
    // word.
    return static_cast<DWORD>(value);
}

using StreamReader = std::function<void(CCameraInfo&, int stream, const QString& text)>;

// The children of a stream_settings element, each through the record's setter
// for the encoder set, so that values out of range are ignored.
const std::map<QString, StreamReader>& StreamReaders()
{
    // Keys must be in lower case, because the element's name is lowered before the lookup. The
    // capability words go through Word to keep all 32 bits, the other numbers through Decimal or
    // FrameRateFromText. usertsp keeps only the low byte, so 257 reaches the setter as 1.
    static const std::map<QString, StreamReader> readers{
        {"algorithm", [](CCameraInfo& c, int s, const QString& t) { c.SetAlgorithm(0, s, Decimal(t)); }},
        {"preference", [](CCameraInfo& c, int s, const QString& t) { c.SetPreference(0, s, Decimal(t)); }},
        {"resolution", [](CCameraInfo& c, int s, const QString& t) { c.SetResolution(0, s, Decimal(t)); }},
        {"quality", [](CCameraInfo& c, int s, const QString& t) { c.SetQuality(0, s, Decimal(t)); }},
        {"framerate", [](CCameraInfo& c, int s, const QString& t) { c.SetFrameRate(0, s, FrameRateFromText(t)); }},
        {"bitrate", [](CCameraInfo& c, int s, const QString& t) { c.SetBitrate(0, s, Decimal(t)); }},
        {"iframe", [](CCameraInfo& c, int s, const QString& t) { c.SetIFrame(0, s, Decimal(t)); }},
        {"usertsp",
         [](CCameraInfo& c, int s, const QString& t) { c.SetUseRtsp(0, s, static_cast<BYTE>(Decimal(t) & 0xFF)); }},
        {"capresolution", [](CCameraInfo& c, int s, const QString& t) { c.SetCapResolution(0, s, Word(t)); }},
        {"capresolutionext1", [](CCameraInfo& c, int s, const QString& t) { c.SetCapResolutionExt1(0, s, Word(t)); }},
        {"capresolutionext2", [](CCameraInfo& c, int s, const QString& t) { c.SetCapResolutionExt2(0, s, Word(t)); }},
        {"capresolutionext3", [](CCameraInfo& c, int s, const QString& t) { c.SetCapResolutionExt3(0, s, Word(t)); }},
        {"capframeratemin", [](CCameraInfo& c, int s, const QString& t) { c.SetCapFrameRateMin(0, s, Word(t)); }},
        {"capframeratemax", [](CCameraInfo& c, int s, const QString& t) { c.SetCapFrameRateMax(0, s, Word(t)); }},
        {"capqualitymin", [](CCameraInfo& c, int s, const QString& t) { c.SetCapQualityMin(0, s, Word(t)); }},
        {"capqualitymax", [](CCameraInfo& c, int s, const QString& t) { c.SetCapQualityMax(0, s, Word(t)); }},
        {"capbitratemin", [](CCameraInfo& c, int s, const QString& t) { c.SetCapBitrateMin(0, s, Word(t)); }},
        {"capbitratemax", [](CCameraInfo& c, int s, const QString& t) { c.SetCapBitrateMax(0, s, Word(t)); }},
        {"capiframemin", [](CCameraInfo& c, int s, const QString& t) { c.SetCapIFrameMin(0, s, Word(t)); }},
        {"capiframemax", [](CCameraInfo& c, int s, const QString& t) { c.SetCapIFrameMax(0, s, Word(t)); }},
    };
    return readers;
}

// The direct child elements in document order. Text, comments and other nodes between them are
// left out, and deeper levels are not visited.
std::vector<XmlNode> ChildElements(const XmlNode& node)
{
    std::vector<XmlNode> elements;
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        if (child.IsElement())
            elements.push_back(child);
    }
    return elements;
}

void ReadStreamSettings(const XmlNode& element, CCameraInfo& record)
{
    const std::optional<QString> attribute = element.Attribute(u"stream");
    const int stream = attribute ? Decimal(*attribute) : 0;
    // An index outside the streams drops the whole element, so none of its children reaches a
    // setter.
    if (stream < 0 || stream >= CCameraInfo::kStreams)
        return;
    const auto& readers = StreamReaders();
    for (const XmlNode& child : ChildElements(element)) {
        // The text is fetched only after the name is found. A child that occurs twice runs its
        // setter twice, in document order.
        auto it = readers.find(child.Name().toLower());
        if (it != readers.end())
            it->second(record, stream, child.Text());
    }
}

using ServerReader = std::function<void(CCameraInfo&, const QString& text)>;

// The children of a server element that fill a record. A child's text is read
// only for these names: the text of an element is all the text below it, and
// reading it for every child of nested elements would cost the square of
// their depth.
const std::map<QString, ServerReader>& ServerReaders()
{
    // Keys are in lower case for the same reason as in StreamReaders. stream_settings has no entry
    // because ReadServer takes it out before the lookup.
    static const std::map<QString, ServerReader> readers{
        {"name", [](CCameraInfo& c, const QString& t) { c.SetName(t); }},
        {"ip", [](CCameraInfo& c, const QString& t) { c.SetAddress(t); }},
        {"port", [](CCameraInfo& c, const QString& t) { c.SetPort(t); }},
        {"channel", [](CCameraInfo& c, const QString& t) { c.SetChannel(t); }},
        {"ptz_speed", [](CCameraInfo& c, const QString& t) { c.SetPtzSpeed(Decimal(t)); }},
        {"ptz_special", [](CCameraInfo& c, const QString& t) { c.SetPtzSpecial(Decimal(t)); }},
        {"on_screen", [](CCameraInfo& c, const QString& t) { c.SetOnScreen(Decimal(t)); }},
        {"ftp_folder", [](CCameraInfo& c, const QString& t) { c.SetFtpFolder(t); }},
        {"stream",
         [](CCameraInfo& c, const QString& t) {
             // The range is tested here, so a number outside it leaves the record's current stream
             // as it was.
             const int stream = Decimal(t);
             if (stream >= 0 && stream < CCameraInfo::kStreams)
                 c.SetCurrentStream(0, stream);
         }},
    };
    return readers;
}

void ReadServer(const XmlNode& server, CCameraInfo& record)
{
    const auto& readers = ServerReaders();
    for (const XmlNode& child : ChildElements(server)) {
        const QString name = child.Name().toLower();
        // This child holds elements of its own rather than one value, so it goes to its own
        // reader. It may occur several times, once for each stream it describes.
        if (name == u"stream_settings") {
            ReadStreamSettings(child, record);
            continue;
        }
        auto it = readers.find(name);
        if (it != readers.end())
            it->second(record, child.Text());
    }
}

}  // namespace

CCameraInfo ReadServerElement(const XmlNode& server)
{
    // A new record for each element, so nothing read from one server can carry over into the next.
    CCameraInfo record;
    ReadServer(server, record);
    return record;
}

QString ServerElementRecorder(const XmlNode& server)
{
    QString recorder;
    for (const XmlNode& child : ChildElements(server)) {
        // The walk does not stop at the first match, so with several such children the last one
        // counts. Trimming makes a child of nothing but white space the same as no child.
        if (child.Name().compare(u"nvr_chid", Qt::CaseInsensitive) == 0)
            recorder = child.Text().trimmed();
    }
    return recorder;
}

int ConfigureCamerasByXML(const XmlNode& document, CameraList& list, std::recursive_mutex* lock,
                          const QString* recorder, const RecorderTags* tags)
{
    try {
        std::vector<XmlNode> all;
        // Both cases end before the list is touched. Any result but S_OK counts as a failed
        // selection.
        if (document.IsNull() || SelectNodesToVector(document, u"//server", &all) != S_OK)
            return 1;
        std::vector<XmlNode> servers;
        if (!recorder) {
            servers = std::move(all);
        } else {
            std::vector<XmlNode> own;
            // Splits the elements in two groups, each in document order. For recorder 7 and
            // elements A (7), B (no tag), C (9) and D (7), B goes to servers, A and D go to own,
            // and C is dropped.
            for (const XmlNode& server : all) {
                const QString tag = ServerElementRecorder(server);
                // With tags the element's text is first translated to its owner, and an empty
                // owner puts it in the group applied first. Without tags the text is compared with
                // the recorder as it stands.
                const QString owner = tags ? tags->Owner(tag) : tag;
                if (owner.isEmpty())
                    servers.push_back(server);
                else if (owner == *recorder)
                    own.push_back(server);
            }
            // The recorder's own elements must come last: merges are applied in this order, so in
            // the example above the final order is B, A, D and a value from D replaces one from B
            // for the same camera.
            servers.insert(servers.end(), own.begin(), own.end());
        }
        for (const XmlNode& server : servers) {
            // Read before the lock is taken, so the XML work does not keep other users of the list
            // waiting.
            const CCameraInfo fresh = ReadServerElement(server);
            // Owns nothing until the line below gives it a lock, and releases at the end of each
            // pass. Other threads may change the list between two elements, which is why the walk
            // over it starts afresh each time.
            std::unique_lock<std::recursive_mutex> guard;
            if (lock)
                guard = std::unique_lock(*lock);
            // There is no early exit: every record that is the same camera gets the values,
            // duplicates included. Empty entries are skipped.
            for (auto& record : list) {
                if (record)
                    record->MergeSameCamera(fresh);
            }
        }
        return 0;
    } catch (const std::exception& e) {
        qCWarning(lcCommon) << "Exception in ConfigureCamerasByXML:" << e.what();
    } catch (...) {
        qCWarning(lcCommon) << "Exception in ConfigureCamerasByXML";
    }
    return 1;
}

// ---- The record's own fragments ---------------------------------------------------

HRESULT CCameraInfo::GetMPEGTSSettingsXML(XmlNode* out) const
{
    try {
        return CreateNodeFromFormat(out,
                                    u"<mpeg_ts_streaming><ts_receiver>%ld</ts_receiver><ts_stream>%d</ts_stream>"
                                    u"<ts_audio>%d</ts_audio></mpeg_ts_streaming>",
                                    {tsReceiver_, tsStream_, tsAudio_});
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CCameraInfo::SetMPEGTSSettingsXML(const XmlNode& node)
{
    // The answer when an exception comes before the selection has given a result.
    HRESULT hr = E_FAIL;
    try {
        std::map<QString, QString> values;
        hr = SelectNodeTextsToMap(node, u"ts_receiver|ts_stream|ts_audio", &values);
        if (FAILED(hr))
            return hr;
        // All three texts must be there before the first member is assigned, so a fragment that
        // lacks one changes none of them. The selection's own result is returned in that case.
        for (const char* name : {"ts_receiver", "ts_stream", "ts_audio"}) {
            if (!values.count(QString::fromLatin1(name)))
                return hr;
        }
        tsReceiver_ = Decimal(values[QStringLiteral("ts_receiver")]);
        tsStream_ = Decimal(values[QStringLiteral("ts_stream")]);
        tsAudio_ = Decimal(values[QStringLiteral("ts_audio")]);
    } catch (...) {
    }
    return hr;
}

HRESULT CCameraInfo::GetVirtualEventsXML(XmlNode* out) const
{
    try {
        if (!out)
            return E_POINTER;
        const HRESULT hr = CreateNodeFromXmlText(u"<virtual_event_scheduler />", out);
        // A success code other than S_OK is turned into E_FAIL, so the caller never takes a root
        // that was not made for a finished one.
        if (hr != S_OK)
            return FAILED(hr) ? hr : E_FAIL;
        for (int id = 0; id < kVirtualEvents; ++id) {
            // Zero entries are not written; a record whose events are all zero gives the bare root
            // element. A value of 30 at index 2 gives one child with id 2 and text 30.
            const LONG value = virtualEvents_[static_cast<size_t>(id)];
            if (value == 0)
                continue;
            XmlNode event = out->AppendElement(u"virtual_event");
            // A failure here may leave *out with part of the events, so the node is complete only
            // when the method returns S_OK.
            if (event.IsNull() || FAILED(event.SetAttribute(u"id", QString::number(id))) ||
                FAILED(event.SetText(QString::number(value))))
                return E_FAIL;
        }
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CCameraInfo::SetVirtualEventsXML(const XmlNode& node)
{
    HRESULT hr = E_FAIL;
    try {
        std::map<QString, QString> events;
        hr = ReadAttributeMap(node, u"virtual_event", u"id", &events);
        if (FAILED(hr))
            return hr;
        // Sets just the events the fragment lists; the others keep their values. An entry with an
        // empty id or empty text is passed over rather than read as a number.
        for (const auto& [id, value] : events) {
            if (!id.isEmpty() && !value.isEmpty())
                SetVirtualEvent(Decimal(id), Decimal(value));
        }
    } catch (...) {
    }
    return hr;
}
