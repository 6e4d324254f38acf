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
    opening.load = LoadConfigFileWithRecovery(path, backup, &CSecureXML::HoldsValidAdministrator);
    switch (opening.load.outcome) {
    case ConfigLoadOutcome::Loaded:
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
    case ConfigLoadOutcome::Missing:
        break;
    }
    return {};
}

void TellAccountFileOpening(const AccountFileOpening& opening)
{
    const QString notice = AccountFileNotice(opening);
    if (!notice.isEmpty())
        platform::ShowMessage(nullptr, notice, LangText(u"LOGIN_DLG", u"msg_caption", QStringLiteral("Wardwell")),
                              platform::MB_OK | platform::MB_ICONWARNING);
}
