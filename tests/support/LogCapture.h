#pragma once
// Collects the diagnostic output (every "wardwell.*" category switched on)
// while it exists, from every thread.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Each line as "<category> <text>".
    QStringList Lines() const;
    bool Contains(const QString& needle) const;

private:
    QtMessageHandler previous_;
};

}  // namespace testsupport
