/*
 * Writes the camera list as an XML document and turns such a file back into camera records. On
 * import, ReadFile loads the bytes, ParseContent collects the raw texts of each camera element,
 * and MakeCamera checks one element and fills in defaults. The two stages fail differently:
 * ParseContent gives up the whole file, while MakeCamera turns down a single camera and leaves the
 * others to the caller. An optional without a value means that the element was absent, which is
 * kept apart from an empty one until MakeCamera decides.
 */
#include "registration/CameraListFile.h"

#include "common/CameraInfo.h"
#include "common/StreamAddress.h"
#include "common/XmlHelpers.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"

namespace camlist {

namespace {

const QString kProgram = QStringLiteral("Oriel");

// Empty text still produces the element, just without a text node, so each exported camera has the
// same set of children.
void AppendText(XmlNode& parent, QStringView name, const QString& text)
{
    XmlNode element = parent.AppendElement(name);
    if (!text.isEmpty())
        element.AppendText(text);
}

}  // namespace

XmlDocument BuildDocument(const CameraList& cameras)
{
    XmlDocument document = XmlDocument::Create();
    XmlNode root = document.AsNode().AppendElement(u"root");
    XmlNode info = root.AppendElement(u"export_info");
    AppendText(info, u"program", kProgram);
    XmlNode list = root.AppendElement(u"camera_list");
    int id = 0;
    for (const auto& camera : cameras) {
        if (!camera)
            continue;
        XmlNode element = list.AppendElement(u"camera");
        // Counts written cameras, not list positions: with a null record between two others, the
        // ids are 1 and 2.
        element.SetAttribute(u"id", QString::number(++id));
        AppendText(element, u"name", camera->GetName());
        AppendText(element, u"connection_state", camera->GetConnectState() ? QStringLiteral("1") : QStringLiteral("0"));
        AppendText(element, u"group", camera->GetGroup());
        // The stream address carries port, channel, transport and audio as well, which is why they
        // have no elements of their own; MakeCamera gets them back by parsing it.
        AppendText(element, u"address", camera->GetStreamURL());
        AppendText(element, u"use_back_audio", camera->GetBackAudio() ? QStringLiteral("1") : QStringLiteral("0"));
        AppendText(element, u"use_ptz", camera->GetPtz() ? QStringLiteral("1") : QStringLiteral("0"));
        AppendText(element, u"login", camera->GetLogin());
        AppendText(element, u"password", camera->GetPassword());
        AppendText(element, u"picture_type", platform::FormatText(u"%d", {camera->GetPictureType()}));
    }
    return document;
}

std::optional<FileContent> ParseContent(const QByteArray& bytes)
{
    // ReadFile already passes this limit to the file read; the check here covers callers that hand
    // over bytes directly.
    if (bytes.size() > kMaxFileBytes)
        return std::nullopt;
    const std::optional<platform::DecodedText> text = platform::DecodeTextExactly(bytes, false);
    if (!text)
        return std::nullopt;
    XmlDocument document = XmlDocument::Create();
    if (document.LoadXml(text->text) != S_OK)
        return std::nullopt;
    const XmlNode root = document.DocumentElement();
    if (!root || root.Name() != u"root")
        return std::nullopt;
    FileContent content;
    for (XmlNode child = root.FirstChild(); child; child = child.NextSibling()) {
        if (child.IsElement() && child.Name() == u"export_info") {
            // The first program element wins, even an empty one, and only the first export_info is
            // looked at. Camera fields work the other way round: there the last one wins.
            for (XmlNode item = child.FirstChild(); item; item = item.NextSibling())
                if (item.IsElement() && item.Name() == u"program" && !content.program)
                    content.program = item.Text();
            break;
        }
    }
    XmlNode list;
    // A second pass from the start of the root, so the two sections may come in either order. Only
    // the first camera_list is used.
    for (XmlNode child = root.FirstChild(); child; child = child.NextSibling())
        if (child.IsElement() && child.Name() == u"camera_list") {
            list = child;
            break;
        }
    if (!list)
        return std::nullopt;
    for (XmlNode element = list.FirstChild(); element; element = element.NextSibling()) {
        if (!element.IsElement() || element.Name() != u"camera")
            continue;
        // Tested before the camera is added, so 1024 cameras pass and one more refuses the whole
        // file instead of importing a part of it.
        if (static_cast<int>(content.cameras.size()) >= kMaxCameras)
            return std::nullopt;
        FileCamera camera;
        for (XmlNode field = element.FirstChild(); field; field = field.NextSibling()) {
            if (!field.IsElement())
                continue;
            const QString name = field.Name();
            // Picks the member that the element's name stands for. An unknown name gives null and
            // is skipped, so extra elements do not make the file fail.
            std::optional<QString>* slot = name == u"name"               ? &camera.name
                                           : name == u"connection_state" ? &camera.connectionState
                                           : name == u"group"            ? &camera.group
                                           : name == u"address"          ? &camera.address
                                           : name == u"use_back_audio"   ? &camera.useBackAudio
                                           : name == u"use_ptz"          ? &camera.usePtz
                                           : name == u"login"            ? &camera.login
                                           : name == u"password"         ? &camera.password
                                           : name == u"picture_type"     ? &camera.pictureType
                                                                         : nullptr;
            if (slot)
                *slot = field.Text();
        }
        content.cameras.push_back(std::move(camera));
    }
    return content;
}

std::optional<FileContent> ReadFile(const QString& path)
{
    const std::optional<QByteArray> bytes = platform::ReadWholeFile(path, kMaxFileBytes);
    if (!bytes)
        return std::nullopt;
    return ParseContent(*bytes);
}

ImportedCamera MakeCamera(const FileCamera& element, const std::optional<QString>& program)
{
    ImportedCamera result;
    // A missing address and an empty one are treated alike. On each early return the camera
    // pointer stays null, so callers must look at check first.
    if (!element.address || element.address->isEmpty()) {
        result.check = CameraCheck::AddressEmpty;
        return result;
    }
    if (element.address->size() > kMaxAddressLength) {
        result.check = CameraCheck::AddressWrong;
        return result;
    }
    auto camera = std::make_unique<CCameraInfo>();
    ParseStreamAddress(*element.address, camera.get());
    // The parser's outcome is judged by what it left in the record: an address lacking any of
    // these four parts is refused.
    if (camera->GetAddress().isEmpty() || camera->GetPort().isEmpty() || camera->GetChannel().isEmpty() ||
        camera->GetTransportText().isEmpty()) {
        result.check = CameraCheck::AddressWrong;
        return result;
    }
    camera->SetName(element.name && !element.name->isEmpty() ? *element.name : camera->GetAddress());
    // Connecting needs exactly "1", so a missing or odd value leaves the camera off. Back audio
    // and PTZ below lean the other way: only "0" turns them off.
    camera->SetConnectState(element.connectionState && *element.connectionState == u"1" ? 1 : 0);
    if (element.group && !element.group->isEmpty())
        camera->SetGroup(*element.group);
    else if (program && !program->isEmpty())
        camera->SetGroup(*program);
    else
        camera->SetGroup(u"Unknown");
    camera->SetBackAudio(element.useBackAudio && *element.useBackAudio == u"0" ? 0 : 1);
    camera->SetPtz(element.usePtz && *element.usePtz == u"0" ? 0 : 1);
    camera->SetLogin(element.login.value_or(QString()));
    camera->SetPassword(element.password.value_or(QString()));
    int picture = 0;
    // The range is checked before the number is used as a picture index: "5" is kept, while "6",
    // "-1" or text that is no number leaves 0.
    if (element.pictureType)
        if (const auto number = platform::ParseInt32(*element.pictureType); number && *number >= 0 &&
                                                                              *number < kPictureTypes)
            picture = *number;
    camera->SetPictureType(picture);
    // The record is handed over only once it is complete; check still holds its initial Ok, so Ok
    // and a set pointer go together.
    result.camera = std::move(camera);
    return result;
}

}  // namespace camlist
