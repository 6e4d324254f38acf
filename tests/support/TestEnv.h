#pragma once
// What every test process shares: a private temporary folder that stands for
// HOME and ALLUSERSPROFILE, and helpers to wait and to switch locales.

#include <QString>
#include <chrono>
#include <clocale>
#include <functional>
#include <string>

namespace testsupport {

// The process's private folder (created before the application object).
QString TestRoot();

// Sets HOME, ALLUSERSPROFILE, XDG_* (XDG_CONFIG_DIRS too) and TMPDIR to
// folders below a new private temporary folder, and selects the offscreen
// platform unless one is set.
void PrepareEnvironment();

// Processes events until pred() is true or the time-out passes; returns pred().
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Switches the C library locale (and Qt's default locale) for a scope.
// Available() is false when the locale is not installed.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name);
    ~ScopedLocale();
    bool Available() const { return ok_; }

private:
    std::string previous_;
    bool ok_ = false;
};

}  // namespace testsupport
