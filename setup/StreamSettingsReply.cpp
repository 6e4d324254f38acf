/*
 * Copies encoding values from an XML reply into the recording settings of a camera list and names
 * the cameras that stay without them. TakeStreamSettingsReply finds the camera of a server element
 * and the stream that camera currently records, then hands the stream's child elements to
 * StoreStreamValue. Its flags are indexed like the list, so MissingCameraNames needs the same list
 * in the same order.
 */
#include "setup/StreamSettingsReply.h"

#include "common/XmlHelpers.h"
#include "platform/Format.h"

namespace {

// Used both to ask for the current stream and to store values, so that reading and writing address
// the same set.
constexpr int kRecordingSet = 1;

std::optional<std::int32_t> WholeNumber(const QString& text) { return platform::ParseInt32(text.trimmed()); }

// Stores one child of a stream; false when its value is below zero.
bool StoreStreamValue(CCameraInfo& camera, int stream, const QString& name, const QString& text)
{
    using Setter = void (CCameraInfo::*)(int, int, int);
    // The setters share one signature, so a table can drive them; the frame rate is handled apart
    // because it is stored as a float.
    static const std::pair<const char16_t*, Setter> kWhole[] = {
        {u"algorithm", &CCameraInfo::SetAlgorithm}, {u"preference", &CCameraInfo::SetPreference},
        {u"bitrate", &CCameraInfo::SetBitrate},     {u"quality", &CCameraInfo::SetQuality},
        {u"iframe", &CCameraInfo::SetIFrame},       {u"resolution", &CCameraInfo::SetResolution},
    };
    if (name == u"framerate") {
        const std::optional<double> rate = platform::ParseDouble(text.trimmed());
        if (!rate)
            return true;
        // The sign is tested after narrowing: -1e-60 becomes a negative zero, which is not below
        // zero, and is stored.
        const float single = static_cast<float>(*rate);
        if (single < 0)
            return false;
        camera.SetFrameRate(kRecordingSet, stream, single);
        return true;
    }
    for (const auto& [key, set] : kWhole) {
        if (name != key)
            continue;
        const std::optional<std::int32_t> value = WholeNumber(text);
        if (!value)
            return true;
        if (*value < 0)
            return false;
        (camera.*set)(kRecordingSet, stream, *value);
        return true;
    }
    return true;  // other children are not read
}

}  // namespace

std::optional<std::vector<bool>> TakeStreamSettingsReply(const QString& reply, CameraList& cameras)
{
    XmlDocument document;
    if (LoadXmlString(reply, &document) != S_OK || !document || !document.FirstChild())
        return std::nullopt;
    std::vector<bool> received(cameras.size(), false);
    std::vector<XmlNode> servers;
    SelectNodesToVector(document, u"//server", &servers);
    for (const XmlNode& server : servers) {
        const std::optional<std::int32_t> id = WholeNumber(server.Attribute(u"id").value_or(QString()));
        // The range is checked before the list is indexed; with 16 cameras the ids 0 and 17 are
        // skipped, as is an empty slot.
        if (!id || *id < 1 || static_cast<std::size_t>(*id) > cameras.size() || !cameras[*id - 1])
            continue;
        const std::size_t position = static_cast<std::size_t>(*id - 1);
        CCameraInfo& camera = *cameras[position];
        const int current = camera.GetCurrentStream(kRecordingSet);
        bool spoiled = false;
        std::vector<XmlNode> streams;
        SelectNodesToVector(server, u"./stream", &streams);
        for (const XmlNode& stream : streams) {
            const std::optional<std::int32_t> streamId = WholeNumber(stream.Attribute(u"id").value_or(QString()));
            if (!streamId || *streamId != current)
                continue;
            // A bad value does not end the loop: with bitrate 512, quality -1 and iframe 25, the
            // bitrate and iframe are stored, the quality keeps its old value and the camera is not
            // marked.
            for (const XmlNode& child : stream.ChildNodes())
                if (child.IsElement() && !StoreStreamValue(camera, current, child.Name(), child.Text()))
                    spoiled = true;
        }
        if (!spoiled)
            received[position] = true;
    }
    return received;
}

QString MissingCameraNames(const CameraList& cameras, const std::vector<bool>& received)
{
    QStringList names;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const CCameraInfo* camera = cameras[i].get();
        // An index beyond the end of the flags counts as not received, so a shorter vector is
        // never read past its end.
        if (!camera || (i < received.size() && received[i]) || camera->GetConnectState() == 0)
            continue;
        names << camera->GetName();
    }
    return names.join(QStringLiteral(", "));
}
