/*
 * Builds XML texts from camera and recorder lists and merges a recorder's record reply back into
 * the cameras. The builders walk a list in order, skip null entries and write through one
 * IndentedWriter, whose opened elements must be closed before Finish hands over the text.
 * ApplyRecordInfo goes the other way: it matches each server element to a camera by position and
 * key, updates that camera and returns the extended XML. BuildRecordServerList and ApplyRecordInfo
 * must agree on the 1-based id.
 */
#include "view/ControlDocuments.h"

#include "common/CameraKey.h"
#include "common/XmlHelpers.h"
#include "common/XmlTextWriter.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "view/NvrAppView.h"
#include "view/ViewUtils.h"

namespace controldocs {

namespace {

// The writer with the indentation of its nesting.
class IndentedWriter {
public:
    // The root gets no line break before it, so the text does not begin with an empty line. The
    // level rises after the start tag and Close lowers it before the end tag, which keeps the two
    // aligned.
    void Open(QStringView name)
    {
        if (w_.OpenElements() > 0)
            w_.NewLine();
        w_.StartElementClosed(name);
        w_.SetIndentLevel(w_.IndentLevel() + 1);
    }
    // A count of 0 or less ends the element here and leaves the indent level alone, so the caller
    // must not call Close for it; a positive count needs a matching Close.
    void OpenWithNum(QStringView name, int num)
    {
        w_.NewLine();
        w_.StartElement(name);
        w_.WriteAttribute(u"num", u"%d", {num});
        if (num <= 0) {
            w_.EndElement();
            return;
        }
        w_.CloseStartTag();
        w_.SetIndentLevel(w_.IndentLevel() + 1);
    }
    void OpenServer(int id, LONG key)
    {
        w_.NewLine();
        w_.StartElement(u"server");
        w_.WriteAttribute(u"id", u"%d", {id});
        w_.WriteAttribute(u"unique_id", u"%ld", {static_cast<long>(key)});
        w_.CloseStartTag();
        w_.SetIndentLevel(w_.IndentLevel() + 1);
    }
    void Close()
    {
        w_.SetIndentLevel(w_.IndentLevel() - 1);
        w_.NewLine();
        w_.EndElement();
    }
    void Text(QStringView name, const QString& text, bool escape = true)
    {
        w_.NewLine();
        w_.WriteElement(escape, name, u"%s", {text});
    }
    void Int(QStringView name, long long v)
    {
        w_.NewLine();
        w_.WriteElement(false, name, u"%ld", {v});
    }
    void UInt(QStringView name, unsigned v)
    {
        w_.NewLine();
        w_.WriteElement(false, name, u"%ld", {static_cast<long long>(v)});
    }
    void Rate(QStringView name, double v)
    {
        w_.NewLine();
        w_.WriteElement(false, name, u"%2.1f", {v});
    }
    HRESULT Finish(QString* out)
    {
        if (!out)
            return E_POINTER;
        QString text;
        const HRESULT hr = w_.GetXml(&text);
        if (SUCCEEDED(hr))
            *out = std::move(text);
        return hr;
    }

private:
    XmlTextWriter w_;
};

// count elements of the eight names (a count past the eighth gets empty names).
void WriteNames(IndentedWriter& w, QStringView list, QStringView item, int count,
                QString (CCameraInfo::*name)(int) const, const CCameraInfo& camera)
{
    w.OpenWithNum(list, count);
    // OpenWithNum has already ended the element for such a count, hence the return without Close.
    if (count <= 0)
        return;
    for (int i = 0; i < count; ++i)
        w.Text(item, i < CCameraInfo::kNames ? (camera.*name)(i) : QString());
    w.Close();
}

// A selection counts only when it has one flag per camera. With 4 cameras and 3 flags it is
// ignored and every camera is included, which also keeps the index below within bounds.
bool Included(const std::vector<int>* selection, std::size_t cameraCount, std::size_t index)
{
    if (!selection || selection->size() != cameraCount)
        return true;
    return (*selection)[index] != 0;
}

}  // namespace

HRESULT BuildLiveServers(const CameraList& cameras, long kind, const std::vector<int>* selection,
                         const LiveServerValues& values, QString* out)
{
    IndentedWriter w;
    w.Open(u"xmldata");
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const CCameraInfo* c = cameras[i].get();
        if (!c || !Included(selection, cameras.size(), i))
            continue;
        w.Open(u"server");
        // The signed cast matters: Int takes a 64-bit value, so without it a key with its top bit
        // set would be written as a large positive number. Key 0xFFFFFFFE gives -2, the form
        // ApplyRecordInfo also writes.
        w.Int(u"unique_id", static_cast<LONG>(c->GetCameraKey()));
        w.Text(u"nvrs_id", QStringLiteral("10"), false);
        w.Text(u"name", c->GetName());
        w.Text(u"group", c->GetGroup());
        w.Text(u"ip", c->GetAddress());
        w.Text(u"port", c->GetPort(), false);
        w.Text(u"channel", c->GetChannel());
        w.Text(u"login", c->GetLogin());
        w.Text(u"password", c->GetPassword());
        w.Text(u"port_control", values.portControl, false);
        w.Text(u"port_relay", values.portRelay, false);
        w.Text(u"port_http", values.portHttp, false);
        w.Text(u"ip_ss", values.relayAddress);
        w.Text(u"login_ss", values.login);
        w.Text(u"password_ss", values.password);
        if (kind & kStreamGroupBits) {
            const int s = -1;  // the encoder set's current stream
            w.Int(u"stream", c->GetCurrentStream(0));
            w.Int(u"preference", c->GetPreference(0, s));
            w.Int(u"resolution", c->GetResolution(0, s));
            w.Rate(u"framerate", c->GetFrameRate(0, s));
            w.Int(u"quality", c->GetQuality(0, s));
            w.Int(u"bitrate", c->GetBitrate(0, s));
            w.Int(u"iframe", c->GetIFrame(0, s));
            w.Int(u"usertsp", c->GetUseRtsp(0, s) & 0xFF);
            w.Int(u"capresolution", static_cast<LONG>(c->GetCapResolution(0, s)));
            w.UInt(u"capframeratemin", c->GetCapFrameRateMin(0, s));
            w.UInt(u"capframeratemax", c->GetCapFrameRateMax(0, s));
            w.UInt(u"capbitratemin", c->GetCapBitrateMin(0, s));
            w.UInt(u"capbitratemax", c->GetCapBitrateMax(0, s));
            w.UInt(u"capiframemin", c->GetCapIFrameMin(0, s));
            w.UInt(u"capiframemax", c->GetCapIFrameMax(0, s));
            w.Int(u"capresolutionext1", static_cast<LONG>(c->GetCapResolutionExt1(0, s)));
            w.Int(u"capresolutionext2", static_cast<LONG>(c->GetCapResolutionExt2(0, s)));
            w.Int(u"capresolutionext3", static_cast<LONG>(c->GetCapResolutionExt3(0, s)));
        }
        w.Int(u"ptz_speed", c->GetPtzSpeed());
        w.Int(u"ptz_special", c->GetPtzSpecial());
        w.Int(u"on_screen", c->GetOnScreen());
        w.Int(u"ptz", c->GetPtz());
        w.Int(u"back_audio", c->GetBackAudio());
        w.Int(u"rs_port", c->GetRsPort());
        if (kind & kConnectStateBit)
            w.Int(u"connect_state", c->GetConnectState());
        w.Int(u"audio", c->GetAudio());
        w.Int(u"dual", c->GetDualStream());
        w.Int(u"ts_destination", c->GetTsReceiver());
        WriteNames(w, u"alarms", u"alarm", c->GetAlarmCount(), &CCameraInfo::GetAlarmName, *c);
        w.Int(u"buzzer", c->GetBuzzer());
        WriteNames(w, u"sensors", u"sensor", c->GetSensorCount(), &CCameraInfo::GetSensorName, *c);
        w.Int(u"picture_type", c->GetPictureType());
        w.Close();
    }
    w.Close();
    return w.Finish(out);
}

HRESULT BuildRecordServerList(const CameraList& cameras, const QString& login, QString* out)
{
    IndentedWriter w;
    w.Open(u"server_list");
    int id = 0;
    for (const auto& camera : cameras) {
        // Counted before the null check, so a gap still uses up a number: with the second entry
        // null, the third camera gets id 3. ApplyRecordInfo relies on this when it looks up
        // cameras[id - 1].
        ++id;
        const CCameraInfo* c = camera.get();
        if (!c)
            continue;
        w.OpenServer(id, static_cast<LONG>(c->GetCameraKey()));
        w.Text(u"name", c->GetName());
        w.Text(u"group", c->GetGroup());
        w.Text(u"address", c->GetAddress());
        w.Text(u"port", c->GetPort());
        w.Text(u"chnl", c->GetChannel());
        w.Text(u"login", c->GetLogin());
        w.Text(u"password", c->GetPassword());
        WriteNames(w, u"alarms", u"alarm", c->GetAlarmCount(), &CCameraInfo::GetAlarmName, *c);
        WriteNames(w, u"sensors", u"sensor", c->GetSensorCount(), &CCameraInfo::GetSensorName, *c);
        w.Int(u"buzzer", c->GetBuzzer());
        w.Int(u"picture_type", c->GetPictureType());
        // The login admin, matched with case, gets 1 without asking the camera; other logins get
        // what the camera reports for them.
        const int privileges = login == u"admin" ? 1 : c->GetUserAccess(login);
        w.Int(u"privileges", privileges);
        w.Close();
    }
    w.Close();
    return w.Finish(out);
}

HRESULT BuildMonitorRecorders(const CameraList& recorders, QString* out)
{
    IndentedWriter w;
    w.Open(u"xmldata");
    for (const auto& recorder : recorders) {
        if (!recorder)
            continue;
        w.Open(u"nvr");
        w.Text(u"name", recorder->GetName());
        w.Text(u"ip", recorder->GetAddress());
        w.Text(u"port", recorder->GetPort(), false);
        w.Text(u"login", recorder->GetLogin());
        w.Text(u"password", recorder->GetPassword());
        w.Text(u"nvr_chid", recorder->GetRecorderUidText());
        w.Close();
    }
    w.Close();
    return w.Finish(out);
}

namespace {

// A missing child gives `absent`; a child that is present but not a number gives 0.
int ChildInt(const XmlNode& node, QStringView name, int absent)
{
    const XmlNode child = FirstChildElement(node, name);
    if (!child)
        return absent;
    return platform::ParseInt32(child.Text().trimmed()).value_or(0);
}

void AppendTextChild(XmlNode& node, QStringView name, const QString& text)
{
    XmlNode child = node.AppendElement(name);
    child.SetText(text);
}

// Sets *field to value; true when it changed.
template <class Get, class Set>
bool Take(CCameraInfo& c, Get get, Set set, int value)
{
    // An equal value is not set again, so the result marks real differences only.
    if ((c.*get)() == value)
        return false;
    (c.*set)(value);
    return true;
}

}  // namespace

// Cameras and *out stay untouched when the text does not parse. The flags in *out are raised here
// but not lowered, and `missing` is set only when there is something to list, so a caller that
// reuses a RecordInfo must clear it first.
HRESULT ApplyRecordInfo(const QString& reply, CameraList& cameras, RecordInfo* out)
{
    if (!out)
        return E_POINTER;
    XmlDocument doc = XmlDocument::Create();
    HRESULT hr = doc.LoadXml(reply);
    // Compared with S_OK and not tested with SUCCEEDED, because S_FALSE is a success code too and
    // would pass.
    if (hr != S_OK || !doc.FirstChild())
        return E_FAIL;

    std::vector<XmlNode> servers;
    SelectNodesToVector(doc, u"//server", &servers);
    QString missing;
    for (XmlNode& server : servers) {
        const QString address = server.Attribute(u"address").value_or(QString());
        const QString port = server.Attribute(u"port").value_or(QString());
        const QString channel = server.Attribute(u"channel").value_or(QString());
        const DWORD key = ComputeCameraKey(address, port, channel);
        const std::optional<std::int32_t> id = platform::ParseInt32(server.Attribute(u"id").value_or(QString()));
        // Ids start at 1: with 4 cameras, 1 to 4 are accepted. The test for values below 1 must
        // come before the cast, which would turn a negative id into a huge size.
        if (!id || *id < 1 || static_cast<std::size_t>(*id) > cameras.size())
            continue;
        CCameraInfo* c = cameras[static_cast<std::size_t>(*id - 1)].get();
        // Position alone is not enough: if the list has changed since the ids were assigned, the
        // id may point at another camera. Such a server stays in the returned XML without the
        // added elements.
        if (!c || c->GetCameraKey() != key)
            continue;

        AppendTextChild(server, u"unique_id", QString::number(static_cast<LONG>(key)));
        c->SetRecManual(ChildInt(server, u"rec_manual", 0));
        if (XmlNode mode = FirstChildElement(server, u"rec_mode")) {
            // The mode is a 64-bit hex number, passed on as low half, then high half: 100000004
            // gives low 4 and high 1. Text that does not parse counts as 0.
            const ULONGLONG modeId = platform::ParseUInt64(mode.Text().trimmed(), 16).value_or(0);
            const int index = CNvrAppView::FindCameraEntryIndex(c, static_cast<DWORD>(modeId),
                                                                 static_cast<DWORD>(modeId >> 32));
            if (index >= 0)
                mode.SetText(c->GetRecordModes()[static_cast<std::size_t>(index)].Name());
            // On for a nonzero mode whose bit 2 is clear: 3 gives 1, while 0, 4 and 6 give 0.
            const bool eventRecord = modeId != 0 && (modeId & 4) == 0;
            AppendTextChild(server, u"event_record_on", eventRecord ? QStringLiteral("1") : QStringLiteral("0"));
        }
        const int status = ChildInt(server, u"status", 0);
        // Status 2 and above counts as recording. For 0 and 1 the rest of the element is skipped,
        // so the camera keeps its earlier counts.
        c->SetRecordingStatus(status > 1 ? 1 : 0);
        if (status <= 1)
            continue;
        if (Take(*c, &CCameraInfo::GetBias, &CCameraInfo::SetBias, ChildInt(server, u"bias", 0))) {
            out->biasChanged = true;
            out->changed = true;
        }
        // Take stands on the right of |=, so it runs even when `changed` is already true; a
        // short-circuiting || would skip the update. Note the crossing names: alarmchnls feeds the
        // sensor count, relaychnls the alarm count.
        out->changed |= Take(*c, &CCameraInfo::GetSensorCount, &CCameraInfo::SetSensorCount,
                             ChildInt(server, u"alarmchnls", 0));
        out->changed |= Take(*c, &CCameraInfo::GetAlarmCount, &CCameraInfo::SetAlarmCount,
                             ChildInt(server, u"relaychnls", 0));
        out->changed |= Take(*c, &CCameraInfo::GetDualStream, &CCameraInfo::SetDualStream,
                             StreamCountOf(ChildInt(server, u"streams_num", 0)));
        out->changed |= Take(*c, &CCameraInfo::GetBuzzer, &CCameraInfo::SetBuzzer, ChildInt(server, u"buzzer", 0));
        // Lists the cameras whose stream settings are incomplete, except those whose address
        // begins with rtsp. The opening tag is added with the first entry, so an empty `missing`
        // means that none was found.
        if (!c->HasCompleteStreamSettings() && !c->GetAddress().startsWith(u"rtsp")) {
            if (missing.isEmpty())
                missing = QStringLiteral("<server_list>\n");
            QString entry;
            // An onvif address stands alone; other cameras are named as address:port:channel. Both
            // are escaped here because this list is joined as plain text, not written through
            // IndentedWriter.
            if (c->GetAddress().startsWith(u"onvif"))
                entry = XmlEscape(c->GetAddress());
            else
                entry = XmlEscape(QStringLiteral("%1:%2:%3").arg(c->GetAddress(), c->GetPort(), c->GetChannel()));
            missing += QStringLiteral("<server>%1</server>\n").arg(entry);
        }
    }
    out->xml = doc.Xml();
    if (!missing.isEmpty()) {
        missing += QStringLiteral("</server_list>");
        out->missing = missing;
        out->changed = true;
    }
    return S_OK;
}

}  // namespace controldocs
