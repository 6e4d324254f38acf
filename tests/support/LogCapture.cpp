#include "support/LogCapture.h"

#include <QLoggingCategory>
#include <mutex>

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

QStringList LogCapture::Lines() const
{
    std::lock_guard lock(g_logLock);
    return g_lines;
}

bool LogCapture::Contains(const QString& needle) const
{
    for (const QString& line : Lines())
        if (line.contains(needle))
            return true;
    return false;
}

}  // namespace testsupport
