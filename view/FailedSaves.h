#pragma once
// The saves of the client's own files that the operator is told of when they
// fail (widget-free): while a report is open, every file that could not be
// written is noted with the system's reason, and so is every backup copy
// that could not be written; the report ends in one message that lists them
// all, the files and the backup copies each under a heading of its own.

#include <QString>
#include <vector>

struct FailedSave {
    QString path;   // the file, as the program names it
    QString cause;  // the system's reason ("Permission denied", "No space left on device", ...)
    bool backup = false;  // a backup copy (the file itself was saved, or left as it was)
};

class FailedSaves {
public:
    // Starts a report (nothing noted yet); outside a report nothing is noted.
    void Open();
    bool IsOpen() const { return open_; }
    // A file that could not be written; a file noted again keeps one entry,
    // with its last cause.
    void Note(const QString& path, const QString& cause);
    // A backup copy that could not be written, the same way.
    void NoteBackup(const QString& path, const QString& cause);
    // Ends the report: the files noted, in the order they first failed.
    std::vector<FailedSave> Close();

private:
    void Add(const QString& path, const QString& cause, bool backup);
    bool open_ = false;
    std::vector<FailedSave> failed_;
};

// The list of a message: one line per file, "<path>: <cause>", the path with
// the system's separators (an empty cause reads "not written").
QString FailedSavesList(const std::vector<FailedSave>& failed);

// The message's text: the files not saved under `filesHeading`, then the
// backup copies not written under `backupsHeading` (each heading holds one
// %s, the list; a part with nothing to list is left out). Empty when nothing
// failed.
QString FailedSavesText(const std::vector<FailedSave>& failed, const QString& filesHeading,
                        const QString& backupsHeading);
