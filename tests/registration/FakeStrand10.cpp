// A stand-in for the ONVIF helper library in dialog tests: device information
// from the address alone, and a record of what it was asked.
//   - an address holding "unreachable" fails with 2;
//   - one holding "slow" answers after 800 ms;
//   - any other needs the login "admin" and the password "pw" (else 1).

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::mutex g_lock;
int g_calls = 0;
std::u16string g_lastLogin;
std::u16string g_lastPassword;

std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

void Put(char16_t* field, const std::u16string& text)
{
    const std::size_t n = std::min<std::size_t>(text.size(), 99);
    text.copy(field, n);
    field[n] = 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int strand_get_device_info(const char16_t* address,
                                                                             const char16_t* login,
                                                                             const char16_t* password, void* info)
{
    const std::u16string where = Text(address);
    {
        std::lock_guard l(g_lock);
        ++g_calls;
        g_lastLogin = Text(login);
        g_lastPassword = Text(password);
    }
    if (where.find(u"slow") != std::u16string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    if (where.find(u"unreachable") != std::u16string::npos)
        return 2;
    if (Text(login) != u"admin" || Text(password) != u"pw")
        return 1;
    auto* texts = static_cast<char16_t*>(info);
    Put(texts, u"Maker");
    Put(texts + 100, u"Model at " + where);
    Put(texts + 200, u"FW-1.0");
    return 0;
}

extern "C" __attribute__((visibility("default"))) int fake_strand_calls(char16_t* lastLogin, char16_t* lastPassword)
{
    std::lock_guard l(g_lock);
    Put(lastLogin, g_lastLogin);
    Put(lastPassword, g_lastPassword);
    return g_calls;
}
