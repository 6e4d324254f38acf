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
// in its place (durably) and loaded. A file larger than its owner reads
// (maxBytes) counts as damaged. A missing file whose backup copy parses (and
// its owner can use it) comes back from that copy, as a damaged one does; a
// missing file without a backup is not an error. A backup copy that cannot
// be used where it was needed (the file damaged or missing) is kept aside in
// its own folder as "<name>.bad" first, so that a later backup never writes
// over it. A file that cannot be read (no permission) is left where it is,
// and its backup too: what it holds is not known. Widget-free.

#include <QDateTime>
#include <QString>
#include <functional>

#include "common/XmlHelpers.h"

enum class ConfigLoadOutcome {
    Loaded,      // the file parsed
    Missing,     // there is no file
    Unreadable,  // the file exists but cannot be read; left as it is
    Restored,    // the file was damaged (kept aside) or missing, and its backup copy was put in place and loaded
    Damaged,     // the file was damaged and is kept aside; no usable backup, so there is no file now
};

struct ConfigLoadResult {
    ConfigLoadOutcome outcome = ConfigLoadOutcome::Missing;
    QString path;          // the file asked for
    XmlDocument document;  // Loaded and Restored
    QString keptAs;        // Restored and Damaged: where the damaged file is now (empty: it was missing)
    QString backupKeptAs;  // the backup copy could not be used and is kept there now (empty: it was not)
    QDateTime copyTime;    // Restored: when the backup copy put in place was last written
    QString error;         // why the file was not loaded

    bool HasDocument() const
    {
        return outcome == ConfigLoadOutcome::Loaded || outcome == ConfigLoadOutcome::Restored;
    }
    // The file did not load as it was (it is not to be copied over its backup).
    bool Failed() const { return outcome != ConfigLoadOutcome::Loaded && outcome != ConfigLoadOutcome::Missing; }
    // Restored: the file was missing, not damaged.
    bool RestoredMissing() const { return outcome == ConfigLoadOutcome::Restored && keptAs.isEmpty(); }
};

// Whether a document that parses is one its owner can use (none: every one).
using ConfigDocumentCheck = std::function<bool(const XmlDocument&)>;

// Loads the file at path; backupPath (may be empty) is its backup copy.
// maxBytes: the largest file its owner reads (0: no limit of its own).
ConfigLoadResult LoadConfigFileWithRecovery(const QString& path, const QString& backupPath,
                                            const ConfigDocumentCheck& usable = {}, qint64 maxBytes = 0);

// What the operator is told of a load that kept a file aside (restored from
// its backup, or not), restored a missing file, kept an unusable backup
// aside, or could not read the file; empty for the other outcomes.
QString ConfigLoadNotice(const ConfigLoadResult& result);

// The first of "<path>.bad", "<path>.bad2", "<path>.bad3", ... that does not
// exist; empty when none up to a thousand is free.
QString FreeDamagedFileName(const QString& path);
