/*
 * Hands the simulator its replies and reads back what it logged. The log readers build on each
 * other: whole lines, then the command lines of one code, then the text those carry. Nothing is
 * kept between calls, so each one reads the log afresh and may see more lines than the last.
 */
#include "support/RecorderReplies.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSaveFile>

namespace testsupport {

void WriteRecorderReply(const QString& folder, int code, const QString& text)
{
    QSaveFile file(folder + QStringLiteral("/%1.xml").arg(code));
    // Until commit() renames the finished temporary file into place, a reader still finds the
    // former reply.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        ADD_FAILURE() << "cannot write the reply to " << code;
}

QStringList WholeLogLines(const QString& logPath)
{
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> read = file.readAll().split('\n');
    read.removeLast();  // after the last end of line: empty, or a line still being written
    QStringList lines;
    for (const QByteArray& line : read)
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    return lines;
}

QStringList LoggedCommands(const QString& logPath, int code)
{
    QStringList lines;
    // The code is the third field, as section() counts from 0: "command x 2631" matches 2631.
    for (const QString& text : WholeLogLines(logPath))
        if (text.startsWith(u"command ") && (code == 0 || text.section(u' ', 2, 2) == QString::number(code)))
            lines << text;
    return lines;
}

QStringList SentTexts(const QString& logPath, int code)
{
    QStringList texts;
    for (const QString& line : LoggedCommands(logPath, code)) {
        // The first mark counts, so a later " text=" stays part of the text. The 6 below is the
        // mark's length with its leading space.
        const qsizetype at = line.indexOf(QStringLiteral(" text="));
        if (at > 0)
            texts << line.mid(at + 6);
    }
    return texts;
}

QString RecorderClockReply(const QDateTime& t)
{
    return QStringLiteral("<time_info><date><day>%1</day><month>%2</month><year>%3</year></date><time><hour>%4</hour>"
                          "<min>%5</min><sec>%6</sec></time></time_info>")
        .arg(t.date().day())
        .arg(t.date().month())
        .arg(t.date().year())
        .arg(t.time().hour())
        .arg(t.time().minute())
        .arg(t.time().second());
}

}  // namespace testsupport
