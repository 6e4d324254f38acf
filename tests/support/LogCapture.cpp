#include "support/LogCapture.h"

#include <QLoggingCategory>
#include <mutex>
#include <utility>

namespace testsupport {

namespace {
std::mutex g_logLock;
QStringList g_lines;

void Collect(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    std::lock_guard lock(g_logLock);
    g_lines << QString::fromUtf8(context.category ? context.category : "") + QLatin1Char(' ') + text;
}
}  // namespace

LogCapture::LogCapture()
{
    {
        std::lock_guard lock(g_logLock);
        g_lines.clear();
    }
    QLoggingCategory::setFilterRules(QStringLiteral("wardwell.*=true"));
    previous_ = qInstallMessageHandler(&Collect);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous_);
    QLoggingCategory::setFilterRules(QString());
}

// The list the handler appends to is never shared with the caller: a shared
// copy would let the caller's later detach and the handler's append (which
// checks the sharing without ordering) touch the same block from two threads.
QStringList LogCapture::Lines() const
{
    std::lock_guard lock(g_logLock);
    QStringList lines;
    lines.reserve(g_lines.size());
    for (const QString& line : std::as_const(g_lines))
        lines.append(line);
    return lines;
}

bool LogCapture::Contains(const QString& needle) const
{
    std::lock_guard lock(g_logLock);
    for (const QString& line : std::as_const(g_lines))
        if (line.contains(needle))
            return true;
    return false;
}

}  // namespace testsupport
