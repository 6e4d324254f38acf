/*
 * Wraps the C functions of the ONVIF helper library: texts go in as temporary UTF-16 copies,
 * records come back in zeroed stack buffers and are decoded into QString structs, and result codes
 * pass through unchanged. Load hands out an object only when all five functions were resolved, so
 * the methods call their pointers without a check. The open profile list is state inside the
 * library, which is why ReadProfileList runs open, read and close as one locked sequence.
 */
#include "registration/Strand10Library.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Library.h"
#include "platform/Log.h"
#include "platform/Prompt.h"

namespace {

// A caller's text as the library takes it: terminated UTF-16 that lives until
// the call returns. Taken from a copy: utf16() gives a literal's text data of
// its own, which must not happen to the caller's string while another thread
// reads it (one address or login used by two searches at once).
class Utf16Of {
public:
    explicit Utf16Of(const QString& s) : text_(s) {}
    operator const char16_t*() const { return reinterpret_cast<const char16_t*>(text_.utf16()); }

private:
    QString text_;
};

// A text field of a record: up to its terminator, never past the field.
template <size_t N>
QString FieldText(const char16_t (&field)[N])
{
    size_t n = 0;
    while (n < N && field[n] != 0)
        ++n;
    return QString::fromUtf16(field, static_cast<qsizetype>(n));
}


}  // namespace

std::shared_ptr<Strand10Library> Strand10Library::Load(int* error, const QString& folder)
{
    int code = 0;
    const QString path =
        platform::LibraryPathIn(folder.isEmpty() ? platform::ProgramFolder() : folder, QLatin1String(kLibraryName));
    auto library = platform::SharedLibrary::Open(path, &code);
    std::shared_ptr<Strand10Library> result;
    if (library) {
        result.reset(new Strand10Library);
        // Kept beside the function pointers, which point into the loaded library and would dangle
        // once it is unloaded.
        result->library_ = library;
        // The chain stops at the first function that does not resolve, so later lookups cannot
        // overwrite its error code.
        const bool all = library->ResolveInto("strand_get_device_info", &result->getDeviceInfo_, &code) &&
                         library->ResolveInto("strand_getprofileslist", &result->getProfilesList_, &code) &&
                         library->ResolveInto("strand_get_profileitem", &result->getProfileItem_, &code) &&
                         library->ResolveInto("strand_profilelist_close", &result->profileListClose_, &code) &&
                         library->ResolveInto("strand_getRTSPURL", &result->getRtspUrl_, &code);
        if (!all)
            result.reset();
    }
    if (!result)
        qCWarning(lcRegistration) << "The ONVIF library" << path << "cannot be used, error" << code;
    // Written on success too, as 0, unlike SiblingLibrary::Load, which then leaves it alone.
    if (error)
        *error = result ? 0 : code;
    return result;
}

int Strand10Library::GetDeviceInfo(const QString& address, const QString& login, const QString& password,
                                   OnvifDeviceInfo* info) const
{
    StrandDeviceInfo raw;
    std::memset(&raw, 0, sizeof(raw));
    const int rc = getDeviceInfo_(Utf16Of(address), Utf16Of(login), Utf16Of(password), &raw);
    // The output is emptied before the result is checked, so after a failure the caller finds
    // empty texts and not those of an earlier camera.
    if (info) {
        *info = {};
        if (rc == STRAND_OK)
            *info = {FieldText(raw.manufacturer), FieldText(raw.model), FieldText(raw.firmware)};
    }
    return rc;
}

int Strand10Library::GetProfilesList(const QString& address, const QString& login, const QString& password,
                                     int* count) const
{
    int n = 0;
    const int rc = getProfilesList_(Utf16Of(address), Utf16Of(login), Utf16Of(password), &n);
    // The count becomes a loop bound in ReadProfileList, so it is held between 0 and
    // STRAND_MAX_PROFILES; a negative count, or any failure, gives 0.
    if (count)
        *count = rc == STRAND_OK ? std::clamp(n, 0, STRAND_MAX_PROFILES) : 0;
    return rc;
}

int Strand10Library::GetProfileItem(int index, OnvifProfileItem* item) const
{
    StrandProfileItem raw;
    std::memset(&raw, 0, sizeof(raw));
    const int rc = getProfileItem_(&raw, index);
    if (item) {
        *item = {};
        if (rc == STRAND_OK) {
            *item = {FieldText(raw.token), FieldText(raw.videoEncoder), raw.width, raw.height,
                     FieldText(raw.audioEncoder), raw.sampleRate};
        }
    }
    return rc;
}

void Strand10Library::ProfileListClose() const { profileListClose_(); }

int Strand10Library::ReadProfileList(const QString& address, const QString& login, const QString& password,
                                     std::vector<OnvifProfileItem>* items) const
{
    // Static, so that all objects of this class share it. Code that calls GetProfilesList and
    // GetProfileItem directly does not take this lock.
    static std::mutex sequence;
    std::lock_guard lock(sequence);
    items->clear();
    int count = 0;
    const int rc = GetProfilesList(address, login, password, &count);
    // Item i always lands at position i, because an item that cannot be read is added empty. With
    // a count of 3 and a failure at index 1, the vector still has three entries and the last
    // profile stays at index 2.
    for (int i = 0; rc == STRAND_OK && i < count; ++i) {
        OnvifProfileItem item;
        GetProfileItem(i, &item);
        items->push_back(std::move(item));
    }
    // Runs after a failed open as well, and has to stay under the lock so that the next sequence
    // starts with the list closed.
    ProfileListClose();
    return rc;
}

int Strand10Library::GetRtspUrl(const QString& address, const QString& login, const QString& password,
                                int transport, int multicast, const QString& profileSelector, QString* url) const
{
    // The call passes no length, so this size has to agree with the most the library writes.
    char16_t raw[STRAND_URL_CHARS];
    std::memset(raw, 0, sizeof(raw));
    const int rc = getRtspUrl_(Utf16Of(address), Utf16Of(login), Utf16Of(password), transport, multicast,
                               Utf16Of(profileSelector), raw);
    if (url)
        *url = rc == STRAND_OK ? FieldText(raw) : QString();
    return rc;
}

QString Strand10MissingText(int error)
{
    return platform::FormatText(u"%s is not found. %d", {Strand10Library::kLibraryName, error});
}

void ShowStrand10Missing(QWidget* parent, int error, const QString& caption)
{
    platform::ShowMessage(parent, Strand10MissingText(error), caption, platform::MB_OK | platform::MB_ICONWARNING);
}
