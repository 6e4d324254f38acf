#pragma once
// The recorder simulator's canned replies and command log, for tests that run
// it in process (tools::RecorderSim with replyDir = Path() and logPath =
// LogPath()): a reply file is replaced whole, as the simulator may read it at
// any moment.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// The reply to a command code from now on ("<code>.xml" in folder), written
// whole; a failed write fails the test.
void WriteRecorderReply(const QString& folder, int code, const QString& text);
// The whole lines of a log the simulator may be writing now, oldest first: a
// last line without its end is left out (a long line reaches the file in
// parts, and a reader between them would see it cut).
QStringList WholeLogLines(const QString& logPath);
// The whole log lines of the commands of that code, oldest first (code 0: every
// command); a line the simulator is still writing is left out.
QStringList LoggedCommands(const QString& logPath, int code);
// The text each of those commands carried.
QStringList SentTexts(const QString& logPath, int code);

// A folder of its own for the replies and the log.
class ReplyFolder {
public:
    bool IsValid() const { return dir_.isValid(); }
    QString Path() const { return dir_.path(); }
    QString LogPath() const { return dir_.filePath(QStringLiteral("commands.log")); }
    void Write(int code, const QString& text) const { WriteRecorderReply(Path(), code, text); }
    QStringList Logged(int code) const { return LoggedCommands(LogPath(), code); }
    QStringList Sent(int code) const { return SentTexts(LogPath(), code); }

private:
    QTemporaryDir dir_;
};

// The recorder's clock reply (command 2631) telling that time.
QString RecorderClockReply(const QDateTime& time);

}  // namespace testsupport
