#pragma once
// The client's side of the ONVIF helper library "Strand10.dll"
// (libStrand10.so in the program folder; platform/libraries/Strand10.h):
// loading it by absolute path, its five functions with QString texts and
// decoded records, and the message shown when it is missing.
//
// A loaded library is shared: whoever holds the pointer keeps it loaded, so a
// worker thread that is still inside a call keeps the library it calls. The
// calls block for as long as the camera takes (bounded by the library): make
// them on a worker thread, never on the GUI thread (OnvifCall.h).

#include <QString>
#include <memory>
#include <vector>

#include "platform/libraries/Strand10.h"

class QWidget;
namespace platform {
class SharedLibrary;
}

struct OnvifDeviceInfo {
    QString manufacturer;
    QString model;
    QString firmware;
};

struct OnvifProfileItem {
    QString token;
    QString videoEncoder;
    int width = 0;          // shown first: "width x height"
    int height = 0;
    QString audioEncoder;   // empty when the profile has no audio
    int sampleRate = 0;
};

class Strand10Library {
public:
    static constexpr const char* kLibraryName = "Strand10.dll";

    // Loads the library from the folder (the program folder when empty) and
    // resolves its five functions. Nothing, with the system error number in
    // *error, when the file is missing or does not load (ENOENT, ENOEXEC ...)
    // or when a function is missing (ENOSYS).
    static std::shared_ptr<Strand10Library> Load(int* error, const QString& folder = QString());

    // The library's results: 0, STRAND_NOT_AUTHORIZED, STRAND_HTTP_UNAUTHORIZED
    // or another code for an unreachable camera.
    int GetDeviceInfo(const QString& address, const QString& login, const QString& password,
                      OnvifDeviceInfo* info) const;
    // Opens the library's profile list; close it with ProfileListClose
    // whatever the result.
    int GetProfilesList(const QString& address, const QString& login, const QString& password, int* count) const;
    // An item of the open list; an empty item for an index outside it.
    int GetProfileItem(int index, OnvifProfileItem* item) const;
    void ProfileListClose() const;
    // The whole profile list at once: opens it, reads every item, closes it.
    // The library keeps one open list for the process, so these sequences
    // take turns (two at once could read each other's list).
    int ReadProfileList(const QString& address, const QString& login, const QString& password,
                        std::vector<OnvifProfileItem>* items) const;
    int GetRtspUrl(const QString& address, const QString& login, const QString& password, int transport,
                   int multicast, const QString& profileSelector, QString* url) const;

private:
    Strand10Library() = default;

    std::shared_ptr<platform::SharedLibrary> library_;
    strand_get_device_info_fn getDeviceInfo_ = nullptr;
    strand_getprofileslist_fn getProfilesList_ = nullptr;
    strand_get_profileitem_fn getProfileItem_ = nullptr;
    strand_profilelist_close_fn profileListClose_ = nullptr;
    strand_getRTSPURL_fn getRtspUrl_ = nullptr;
};

// True when a result means a refused login (1 or 10).
inline bool IsOnvifAuthFailure(int result)
{
    return result == STRAND_NOT_AUTHORIZED || result == STRAND_HTTP_UNAUTHORIZED;
}

// "Strand10.dll is not found. <error>".
QString Strand10MissingText(int error);
inline const QString kWarningCaption = QStringLiteral("Wardwell. Warning!");
// Shows the text in a box with the caption (the profile and camera dialogs
// use kWarningCaption, the preview "Oriel. Warning!").
void ShowStrand10Missing(QWidget* parent, int error, const QString& caption = kWarningCaption);
