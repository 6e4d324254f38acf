#include "app/AccountFile.h"

#include <QDir>
#include <QFileInfo>

#include "common/AccountStore.h"
#include "common/ConfigFiles.h"
#include "common/Language.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Prompt.h"

AccountFileOpening OpenAccountFile(const QString& path)
{
    AccountFileOpening opening;
    if (path.isEmpty())
        return opening;
    QString backup;
    BuildConfigFilePath(&backup, ConfigUsers, nullptr, true);
    // A missing file comes back from a backup that holds a valid administrator.
    opening.load = LoadConfigFileWithRecovery(path, backup, &CSecureXML::HoldsValidAdministrator);
    switch (opening.load.outcome) {
    case ConfigLoadOutcome::Loaded:
        opening.usable = QFileInfo(path).isFile();
        // The file holds a valid administrator: a backup that differs from
        // it missed a save (the program ended between the file's save and
        // its backup's) and follows it now.
        if (opening.usable && CompareFiles(path, backup) != 0) {
            qCInfo(lcApp).noquote() << "The account file's backup" << backup << "differs from the file: refreshed";
            FollowSaveWithBackup(ConfigUsers, path, &CSecureXML::HoldsValidAdministrator);
        }
        break;
    case ConfigLoadOutcome::Restored:
        // (A backup that could not be put in place leaves no file.)
        opening.usable = QFileInfo(path).isFile();
        break;
    case ConfigLoadOutcome::Missing:
    case ConfigLoadOutcome::Damaged:
        opening.madeAnew = opening.usable = CreateDefaultAccountStore(path);
        break;
    case ConfigLoadOutcome::Unreadable:
        break;
    }
    if (!opening.usable)
        qCWarning(lcApp).noquote() << "There is no usable account file at" << path << ": no login can succeed";
    return opening;
}

QString AccountFileNotice(const AccountFileOpening& opening)
{
    const ConfigLoadResult& load = opening.load;
    switch (load.outcome) {
    case ConfigLoadOutcome::Unreadable:
        return platform::FormatText(
            LangText(u"LOGIN_DLG", u"msg_account_file_unreadable",
                     QStringLiteral("The account file %s cannot be read (%s). It is left as it is; no login can "
                                    "succeed until it can be read.")),
            {QDir::toNativeSeparators(load.path), load.error});
    case ConfigLoadOutcome::Missing:
        // A backup that could not be used was kept aside; a new file holds the administrator.
        if (!opening.madeAnew || load.backupKeptAs.isEmpty())
            break;
        return platform::FormatText(
            LangText(u"LOGIN_DLG", u"msg_account_file_missing_made",
                     QStringLiteral("The account file was missing and its backup copy could not be used. A new "
                                    "one holds only the administrator account with its default password; other "
                                    "accounts must be added again.\n\nThe backup copy was kept as:\n%s")),
            {QDir::toNativeSeparators(load.backupKeptAs)});
    case ConfigLoadOutcome::Damaged:
        if (opening.madeAnew)
            return platform::FormatText(
                LangText(u"LOGIN_DLG", u"msg_account_file_replaced",
                         QStringLiteral("The account file could not be used. It was replaced by a new one that "
                                        "holds only the administrator account with its default password; other "
                                        "accounts must be added again.\n\nThe old file was kept as:\n%s")),
                {QDir::toNativeSeparators(load.keptAs)});
        return ConfigLoadNotice(load);
    case ConfigLoadOutcome::Restored:
        return ConfigLoadNotice(load);
    case ConfigLoadOutcome::Loaded:
        break;
    }
    return {};
}

bool SaveAccountFile(CSecureXML& store, const QString& path)
{
    if (!store.Save(path))
        return false;
    // The backup follows what the program saved: a damaged file later comes
    // back as it was saved last, not as it was when the backup was made.
    FollowSaveWithBackup(ConfigUsers, path, &CSecureXML::HoldsValidAdministrator);
    return true;
}

void TellAccountFileOpening(const AccountFileOpening& opening)
{
    const QString notice = AccountFileNotice(opening);
    if (!notice.isEmpty())
        platform::ShowMessage(nullptr, notice, LangText(u"LOGIN_DLG", u"msg_caption", QStringLiteral("Wardwell")),
                              platform::MB_OK | platform::MB_ICONWARNING);
}
