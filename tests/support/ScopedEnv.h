#pragma once
// Sets or clears an environment variable for a scope and restores it afterwards.

#include <QByteArray>
#include <QtGlobal>

namespace testsupport {

class ScopedEnv {
public:
    explicit ScopedEnv(const char* name) : name_(name), had_(qEnvironmentVariableIsSet(name)), value_(qgetenv(name)) {}
    ScopedEnv(const char* name, const QByteArray& value) : ScopedEnv(name) { qputenv(name, value); }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, value_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray value_;
};

}  // namespace testsupport
