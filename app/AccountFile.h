#pragma once
// The account file as the start (before the login) and the user-rights pages
// open it: read as the client's other files are (view/ConfigFileRecovery.h).
// A file that does not parse or holds no valid administrator, and what stands
// there that is not a file, is kept aside as "<name>.bad" and its backup copy
// put in place when that copy holds a valid administrator; without one, a new
// file holds the administrator alone with the default password. A missing
// file comes back from a backup copy that holds a valid administrator (a
// backup that does not is kept aside, and a new file made). A file that
// cannot be read is left as it is, and no new one takes its place: nobody
// logs in until it can be read.
//
// Every save the program makes of the account file goes through
// SaveAccountFile, whose backup follows it at once (the new file made in
// place of a missing or damaged one does not: it holds only defaults). A
// file that opens with a valid administrator and differs from its backup
// (the program ended between a save and its backup's) has its backup
// refreshed as it opens.

#include <QString>

#include "view/ConfigFileRecovery.h"

struct AccountFileOpening {
    ConfigLoadResult load;
    bool madeAnew = false;  // the default store was written in place of what was there
    bool usable = false;    // a file with a valid administrator is at the path now
};

AccountFileOpening OpenAccountFile(const QString& path);

// What the operator is told of the opening; empty when there is nothing to tell.
QString AccountFileNotice(const AccountFileOpening& opening);
// The notice, when there is one, in a message box.
void TellAccountFileOpening(const AccountFileOpening& opening);

class CSecureXML;
// Saves the store to the path; when that is the account file, its backup
// follows at once (a backup that cannot be written is noted for the close's
// report, common/ConfigFiles.h). False when the file was not written.
bool SaveAccountFile(CSecureXML& store, const QString& path);
