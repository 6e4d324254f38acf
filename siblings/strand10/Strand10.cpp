// libStrand10.so: the ONVIF helper library. Its five exported functions are
// the only symbols it shows; see platform/libraries/Strand10.h.

#include <QString>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Format.h"
#include "platform/libraries/Strand10.h"
#include "siblings/strand10/OnvifSession.h"

#define STRAND_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr qsizetype kMaxArgument = 4096;  // characters of an address, login or password

// The profile list between strand_getprofileslist and strand_profilelist_close.
// Only the list is guarded; network calls run without any lock.
std::mutex g_listLock;
std::vector<strand::MediaProfile> g_list;

// A caller's text, read up to its terminator or kMaxArgument characters;
// nothing when longer.
std::optional<QString> Argument(const char16_t* text)
{
    if (!text)
        return QString();
    qsizetype n = 0;
    while (n <= kMaxArgument && text[n] != 0)
        ++n;
    if (n > kMaxArgument)
        return std::nullopt;
    return QString(reinterpret_cast<const QChar*>(text), n);
}

// Copies a text into a field of `width` characters: at most width - 1 and a
// terminator, never ending in the first half of a surrogate pair.
void CopyText(const QString& text, char16_t* field, qsizetype width)
{
    qsizetype n = std::min(text.size(), width - 1);
    if (n > 0 && n < text.size() && text[n - 1].isHighSurrogate())
        --n;
    std::memcpy(field, text.utf16(), static_cast<size_t>(n) * sizeof(char16_t));
    std::memset(field + n, 0, static_cast<size_t>(width - n) * sizeof(char16_t));
}

struct Session {
    std::unique_ptr<strand::OnvifSession> session;
    int rc = STRAND_OK;
};

// Opens a session and reads the device's clock.
Session Begin(const char16_t* address, const char16_t* login, const char16_t* password)
{
    Session s;
    const auto a = Argument(address);
    const auto l = Argument(login);
    const auto p = Argument(password);
    if (!a || !l || !p || a->isEmpty()) {
        s.rc = STRAND_E_ARGUMENT;
        return s;
    }
    s.rc = strand::OpenSession(*a, *l, *p, &s.session);
    if (s.rc == STRAND_OK)
        s.rc = s.session->SyncClock();
    return s;
}

// The device's profiles at its media service.
void ReadProfiles(Session& s, std::vector<strand::MediaProfile>* profiles)
{
    if (s.rc == STRAND_OK)
        s.rc = s.session->FindMediaService();
    if (s.rc == STRAND_OK)
        s.rc = s.session->GetProfiles(profiles);
}

}  // namespace

STRAND_EXPORT int strand_get_device_info(const char16_t* address, const char16_t* login, const char16_t* password,
                                         StrandDeviceInfo* info)
{
    if (!info)
        return STRAND_E_ARGUMENT;
    std::memset(info, 0, sizeof(*info));
    Session s = Begin(address, login, password);
    strand::DeviceInformation device;
    if (s.rc == STRAND_OK)
        s.rc = s.session->GetDeviceInformation(&device);
    if (s.rc != STRAND_OK)
        return s.rc;
    CopyText(device.manufacturer, info->manufacturer, STRAND_TEXT_INFO);
    CopyText(device.model, info->model, STRAND_TEXT_INFO);
    CopyText(device.firmware, info->firmware, STRAND_TEXT_INFO);
    return STRAND_OK;
}

STRAND_EXPORT int strand_getprofileslist(const char16_t* address, const char16_t* login, const char16_t* password,
                                         int* count)
{
    if (!count)
        return STRAND_E_ARGUMENT;
    *count = 0;
    Session s = Begin(address, login, password);
    std::vector<strand::MediaProfile> profiles;
    ReadProfiles(s, &profiles);
    std::lock_guard lock(g_listLock);
    g_list = std::move(profiles);
    if (s.rc != STRAND_OK)
        g_list.clear();
    *count = static_cast<int>(g_list.size());
    return s.rc;
}

STRAND_EXPORT int strand_get_profileitem(StrandProfileItem* item, int index)
{
    if (!item)
        return STRAND_E_ARGUMENT;
    std::memset(item, 0, sizeof(*item));
    std::lock_guard lock(g_listLock);
    if (index < 0 || static_cast<size_t>(index) >= g_list.size())
        return STRAND_E_NO_PROFILE;
    const strand::MediaProfile& p = g_list[static_cast<size_t>(index)];
    CopyText(p.token, item->token, STRAND_TEXT_PROFILE);
    CopyText(p.videoEncoding, item->videoEncoder, STRAND_TEXT_PROFILE);
    item->width = p.width;
    item->height = p.height;
    CopyText(p.audioEncoding, item->audioEncoder, STRAND_TEXT_PROFILE);
    item->sampleRate = p.sampleRate;
    return STRAND_OK;
}

STRAND_EXPORT void strand_profilelist_close(void)
{
    std::vector<strand::MediaProfile> old;
    std::lock_guard lock(g_listLock);
    old.swap(g_list);
}

STRAND_EXPORT int strand_getRTSPURL(const char16_t* address, const char16_t* login, const char16_t* password,
                                    int transport, int multicast, const char16_t* profile,
                                    char16_t url[STRAND_URL_CHARS])
{
    if (!url)
        return STRAND_E_ARGUMENT;
    std::memset(url, 0, STRAND_URL_CHARS * sizeof(char16_t));
    const auto selector = Argument(profile);
    if (!selector)
        return STRAND_E_ARGUMENT;
    // "0", "0;1", "1+a": the first index; anything that is not a number is 0.
    QStringView first = *selector;
    for (qsizetype i = 0; i < first.size(); ++i) {
        if (first[i] == u';' || first[i] == u'+') {
            first = first.first(i);
            break;
        }
    }
    const int index = platform::ParseInt32(first.trimmed()).value_or(0);

    Session s = Begin(address, login, password);
    std::vector<strand::MediaProfile> profiles;
    ReadProfiles(s, &profiles);
    if (s.rc != STRAND_OK)
        return s.rc;
    if (index < 0 || static_cast<size_t>(index) >= profiles.size())
        return STRAND_E_NO_PROFILE;
    QString uri;
    s.rc = s.session->GetStreamUri(profiles[static_cast<size_t>(index)].token, transport, multicast, &uri);
    if (s.rc != STRAND_OK)
        return s.rc;
    if (uri.size() >= STRAND_URL_CHARS)
        return STRAND_E_TOO_LONG;  // a cut address would name another stream
    CopyText(uri, url, STRAND_URL_CHARS);
    return STRAND_OK;
}
