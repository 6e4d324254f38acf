#pragma once
// The camera list file: the XML document the camera page exports and the
// reading of such a file for an import, without widgets.
//
//   <root><export_info><program>Oriel</program></export_info>
//   <camera_list><camera id="1"><name/>...<picture_type/></camera>...</camera_list></root>
//
// The file carries passwords in clear: it is written owner-only, and its
// content never goes to a log.

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "common/CameraList.h"

class XmlDocument;

namespace camlist {

inline constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
inline constexpr int kMaxCameras = 1024;
inline constexpr int kMaxAddressLength = 255;
inline constexpr int kPictureTypes = 6;  // picture types 0..5

// The document of a camera list (null records skipped).
XmlDocument BuildDocument(const CameraList& cameras);

// One camera element as read: the text of the last child of each name.
struct FileCamera {
    std::optional<QString> name;
    std::optional<QString> connectionState;
    std::optional<QString> group;
    std::optional<QString> address;
    std::optional<QString> useBackAudio;
    std::optional<QString> usePtz;
    std::optional<QString> login;
    std::optional<QString> password;
    std::optional<QString> pictureType;
};

struct FileContent {
    std::optional<QString> program;
    std::vector<FileCamera> cameras;
};

// Reads the whole file before anything is used: UTF-8, or UTF-16 with its
// byte-order mark. None for a file that cannot be read, is larger than
// kMaxFileBytes, is not well-formed, has no `root` document element or no
// `camera_list` in it, or holds more than kMaxCameras cameras.
std::optional<FileContent> ParseContent(const QByteArray& bytes);
std::optional<FileContent> ReadFile(const QString& path);

// What one camera element gives.
enum class CameraCheck { Ok, AddressEmpty, AddressWrong };
struct ImportedCamera {
    CameraCheck check = CameraCheck::Ok;
    std::unique_ptr<CCameraInfo> camera;  // set for Ok
};
// The record of a camera element: address, port, channel, transport, kind and
// audio from its address; the name (else the address), connection state,
// group (else the file's program, else "Unknown"), back audio and PTZ (on
// unless "0"), login, password, picture type (0..5, else 0).
ImportedCamera MakeCamera(const FileCamera& element, const std::optional<QString>& program);

}  // namespace camlist
