#pragma once
// Loading one of the client's own files (the client settings files, the
// server file, the presets file, the search settings file, the account file)
// so that a damaged file never costs the user's saved data.
//
// A file that exists but does not parse (cut short by a crash of another
// program, filled with zeros by a full disk, edited by hand, empty), or that
// its owner cannot use, and whatever stands at the path that is not a regular
// file (a FIFO, a folder, a link to a device: never opened to wait on), is
// never overwritten: it is renamed aside to "<name>.bad" ("<name>.bad2", ...
// when that name is taken; an existing file is never replaced), and when the
// backup copy of the file parses (and its owner can use it), that copy is put
// in its place (durably) and loaded. A missing file is not an error; a file
// that cannot be read (no permission) is left where it is, and its backup too:
// what it holds is not known. Widget-free.

#include <QDateTime>
#include <QString>
#include <functional>

#include "common/XmlHelpers.h"

enum class ConfigLoadOutcome {
    Loaded,      // the file parsed
    Missing,     // there is no file
    Unreadable,  // the file exists but cannot be read; left as it is
    Restored,    // the file was damaged, is kept aside, and its backup copy was put in place and loaded
    Damaged,     // the file was damaged and is kept aside; no usable backup, so there is no file now
};

struct ConfigLoadResult {
    ConfigLoadOutcome outcome = ConfigLoadOutcome::Missing;
    QString path;          // the file asked for
    XmlDocument document;  // Loaded and Restored
    QString keptAs;        // Restored and Damaged: where the damaged file is now
    QDateTime copyTime;    // Restored: when the backup copy put in place was last written
    QString error;         // why the file was not loaded

    bool HasDocument() const
    {
        return outcome == ConfigLoadOutcome::Loaded || outcome == ConfigLoadOutcome::Restored;
    }
    // The file did not load as it was (it is not to be copied over its backup).
    bool Failed() const { return outcome != ConfigLoadOutcome::Loaded && outcome != ConfigLoadOutcome::Missing; }
};

// Whether a document that parses is one its owner can use (none: every one).
using ConfigDocumentCheck = std::function<bool(const XmlDocument&)>;

// Loads the file at path; backupPath (may be empty) is its backup copy.
ConfigLoadResult LoadConfigFileWithRecovery(const QString& path, const QString& backupPath,
                                            const ConfigDocumentCheck& usable = {});

// What the operator is told of a load that kept a file aside (restored from
// its backup, or not) or could not read it; empty for the other outcomes.
QString ConfigLoadNotice(const ConfigLoadResult& result);

// The first of "<path>.bad", "<path>.bad2", "<path>.bad3", ... that does not
// exist; empty when none up to a thousand is free.
QString FreeDamagedFileName(const QString& path);
