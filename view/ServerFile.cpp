/*
 * Builds the server file as an XML document from the camera and recorder lists, and reads the
 * recorders back out of such a document. Building goes in a fixed order: kept server elements,
 * cameras, kept recorder elements, recorders, and then the formatting of the whole. Null list
 * entries are skipped. PTZ values and extra recorder content come from optional callbacks, so this
 * code needs neither the live control nor the view. Reading looks at nvr_server elements only and
 * appends to the caller's list.
 */
#include "view/ServerFile.h"

#include <algorithm>

#include "common/CameraInfo.h"
#include "common/CameraXml.h"
#include "platform/Format.h"

namespace {

// The element is written even when its text is empty, so a reader finds the field present and
// blank; only the text node is left out.
void AddText(XmlNode& parent, QStringView name, const QString& text)
{
    XmlNode child = parent.AppendElement(name);
    if (!text.isEmpty())
        child.AppendText(text);
}

QString Signed(std::int64_t v) { return platform::NumberText(v); }
// Widening to 64 bits keeps the value unsigned: 0xFFFFFFFF is written as 4294967295, not as -1.
QString Word(DWORD v) { return platform::NumberText(static_cast<std::int64_t>(v)); }

void AddServer(XmlNode& xmldata, const CCameraInfo& c, const PtzValueSource& ptz, const QString& recorder)
{
    XmlNode server = xmldata.AppendElement(u"server");
    AddText(server, u"name", c.GetName());
    AddText(server, u"ip", c.GetAddress());
    AddText(server, u"port", c.GetPort());
    AddText(server, u"channel", c.GetChannel());
    AddText(server, u"ftp_folder", c.GetFtpFolder());
    // Without a source the two elements are absent, which a reader can tell from a real value of
    // 0.
    if (ptz) {
        const PtzValues values = ptz(c);
        AddText(server, u"ptz_speed", Signed(values.speed));
        AddText(server, u"ptz_special", Signed(values.special));
    }
    // The index is read once, so the stream element, the stream attribute and all the settings
    // below describe the same stream.
    const int s = c.GetCurrentStream(0);
    AddText(server, u"stream", Signed(s));
    XmlNode settings = server.AppendElement(u"stream_settings");
    settings.SetAttribute(u"stream", Signed(s));
    AddText(settings, u"algorithm", Signed(c.GetAlgorithm(0, s)));
    AddText(settings, u"preference", Signed(c.GetPreference(0, s)));
    AddText(settings, u"resolution", Signed(c.GetResolution(0, s)));
    AddText(settings, u"framerate", FrameRateText(c.GetFrameRate(0, s)));
    AddText(settings, u"quality", Signed(c.GetQuality(0, s)));
    AddText(settings, u"bitrate", Signed(c.GetBitrate(0, s)));
    AddText(settings, u"iframe", Signed(c.GetIFrame(0, s)));
    AddText(settings, u"usertsp", Signed(c.GetUseRtsp(0, s)));
    AddText(settings, u"capresolution", Word(c.GetCapResolution(0, s)));
    AddText(settings, u"capframeratemin", Word(c.GetCapFrameRateMin(0, s)));
    AddText(settings, u"capframeratemax", Word(c.GetCapFrameRateMax(0, s)));
    AddText(settings, u"capqualitymin", Word(c.GetCapQualityMin(0, s)));
    AddText(settings, u"capqualitymax", Word(c.GetCapQualityMax(0, s)));
    AddText(settings, u"capbitratemin", Word(c.GetCapBitrateMin(0, s)));
    AddText(settings, u"capbitratemax", Word(c.GetCapBitrateMax(0, s)));
    AddText(settings, u"capiframemin", Word(c.GetCapIFrameMin(0, s)));
    AddText(settings, u"capiframemax", Word(c.GetCapIFrameMax(0, s)));
    AddText(settings, u"capresolutionext1", Word(c.GetCapResolutionExt1(0, s)));
    AddText(settings, u"capresolutionext2", Word(c.GetCapResolutionExt2(0, s)));
    AddText(settings, u"capresolutionext3", Word(c.GetCapResolutionExt3(0, s)));
    // Here nvr_chid names the recorder the camera belongs to, while inside nvr_server the same
    // name holds that recorder's own UID. ConfigureNVRByXML does not mix them up, as it reads only
    // the children of nvr_server.
    if (!recorder.isEmpty())
        AddText(server, u"nvr_chid", recorder);
}

void AddRecorder(XmlNode& xmldata, const CCameraInfo& r, const RecorderExtras& extras)
{
    XmlNode nvr = xmldata.AppendElement(u"nvr_server");
    AddText(nvr, u"nvr_name", r.GetName());
    AddText(nvr, u"nvr_ip", r.GetAddress());
    AddText(nvr, u"nvr_port", r.GetPort());
    AddText(nvr, u"nvr_login", r.GetLogin());
    AddText(nvr, u"nvr_password", r.GetPassword());
    AddText(nvr, u"nvr_chid", r.GetRecorderUidText());
    // The callback runs last, so what it appends follows the fixed fields.
    if (extras)
        extras(nvr, r);
}

}  // namespace

QString FrameRateText(double rate) { return platform::NumberText(rate, 1); }

XmlDocument BuildServerFileDocument(const CameraList& cameras, const CameraList& recorders,
                                    const PtzValueSource& ptz, const std::vector<XmlNode>& keptServers,
                                    const std::vector<XmlNode>& keptRecorders, const QString& camerasRecorder,
                                    const RecorderExtras& recorderExtras)
{
    XmlDocument document = XmlDocument::Create();
    XmlNode xmldata = document.AsNode().AppendElement(u"xmldata");
    for (XmlNode kept : keptServers)
        xmldata.AppendChild(kept);
    for (const auto& camera : cameras) {
        if (camera)
            AddServer(xmldata, *camera, ptz, camerasRecorder);
    }
    for (XmlNode kept : keptRecorders)
        xmldata.AppendChild(kept);
    for (const auto& recorder : recorders) {
        if (recorder)
            AddRecorder(xmldata, *recorder, recorderExtras);
    }
    // Formatting comes after the last append, so that it covers the kept elements as well as the
    // new ones.
    PrettyPrintXml(document);
    return document;
}

QString ServerIdentityText(const CCameraInfo& camera)
{
    // The line break keeps the parts apart: without it, port 80 with channel 12 and port 801 with
    // channel 2 would give the same text. Name and login play no part in the identity.
    return camera.GetAddress().toCaseFolded() + QChar(u'\n') + camera.GetPort().toCaseFolded() + QChar(u'\n') +
           camera.GetChannel().toCaseFolded();
}

// Records already in the list stay, and nothing is checked for duplicates, so reading the same
// document twice adds each recorder twice.
int ConfigureNVRByXML(const XmlNode& document, CameraList& recorders)
{
    if (!document)
        return 1;
    std::vector<XmlNode> elements;
    if (FAILED(SelectNodesToVector(document, u"//nvr_server", &elements)))
        return 1;
    for (const XmlNode& element : elements) {
        auto record = std::make_unique<CCameraInfo>();
        for (const XmlNode& child : element.ChildNodes()) {
            if (!child.IsElement())
                continue;
            // The name is lowered before the comparisons, so the names compared with it must be
            // written in lower case.
            const QString name = child.Name().toLower();
            const QString text = child.Text();
            if (name == u"nvr_name")
                record->SetName(text);
            else if (name == u"nvr_ip")
                record->SetAddress(text);
            else if (name == u"nvr_port")
                record->SetPort(text);
            else if (name == u"nvr_login")
                record->SetLogin(text);
            else if (name == u"nvr_password")
                record->SetPassword(text);
            else if (name == u"nvr_chid")
                record->SetRecorderUidText(text);
        }
        // An element with none of the known children still adds a record, with its fields as
        // constructed.
        recorders.push_back(std::move(record));
    }
    return 0;
}
