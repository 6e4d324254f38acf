/*
 * Shows a small modal form that adds an account to the account store handed to it, or changes the
 * password and description of one already there. The opener sets the store, and for an edit the
 * account id, before the modal run, because the fields are filled from them when the run starts.
 * Confirming checks the input, builds a complete record and writes it; the form closes with
 * success only when the store takes the record. The results are then read from the members filled
 * at that moment.
 */
#include "app/CreateNewUserDlg.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/DialogControls.h"
#include "app/Placement.h"
#include "common/Language.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Prompt.h"

namespace {
constexpr QStringView kCreateNewUserDlgSection = u"CREATE_NEW_USER_DLG";
}  // namespace

// InitDialog() fills the field with this value and accept() compares against it, so both have to
// use this one constant.
const QString CCreateNewUserDlg::kPasswordPlaceholder = QString(5, QChar(u'\n'));

// Positions are dialog units, turned into pixels on creation. The edit fields end at 60 + 116 =
// 176 and so does Cancel at 126 + 50, which leaves a right margin of 7 in the width of 183, equal
// to the left one. The controls are created in the order the Tab key visits them. The English
// texts set here are replaced by InitDialog() when the dialog runs.
CCreateNewUserDlg::CCreateNewUserDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(IdName(IDD));
    setWindowTitle(QStringLiteral("Create new user"));
    setFixedSize(DluToPixels(QSize(183, 106)));

    CreateDlgItem<QLabel>(this, IDC_TXT_LOGIN, QRect(7, 9, 50, 8))->setText(QStringLiteral("Login"));
    loginEdit_ = CreateDlgItem<QLineEdit>(this, IDC_LOGIN, QRect(60, 7, 116, 12));
    loginEdit_->setMaxLength(CSecureXML::kMaxLoginLength);
    CreateDlgItem<QLabel>(this, IDC_TXT_PASSWORD, QRect(7, 27, 50, 8))->setText(QStringLiteral("Password"));
    passwordEdit_ = CreateDlgItem<QLineEdit>(this, IDC_PASSWORD, QRect(60, 25, 116, 12));
    passwordEdit_->setEchoMode(QLineEdit::Password);
    passwordEdit_->setMaxLength(CSecureXML::kMaxPasswordLength);
    CreateDlgItem<QLabel>(this, IDC_TXT_DESCRIPTION, QRect(7, 45, 50, 8))->setText(QStringLiteral("Description"));
    descriptionEdit_ = CreateDlgItem<QLineEdit>(this, IDC_DESCRIPTION, QRect(60, 43, 116, 12));
    descriptionEdit_->setMaxLength(CSecureXML::kMaxDescriptionLength);
    auto* ok = CreateDlgItem<QPushButton>(this, platform::IDOK, QRect(72, 85, 50, 14));
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    auto* cancel = CreateDlgItem<QPushButton>(this, platform::IDCANCEL, QRect(126, 85, 50, 14));
    cancel->setText(QStringLiteral("Cancel"));
    // Without auto-default, Cancel does not become the default button when it gets the focus, so
    // Enter still confirms.
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &CCreateNewUserDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CCreateNewUserDlg::reject);
}

// Only notes the wish; the account is looked up in InitDialog(), so call this before DoModal().
void CCreateNewUserDlg::SetEditMode(AccountId id)
{
    editMode_ = true;
    editId_ = id;
}

int CCreateNewUserDlg::DoModal(QWidget* owner)
{
    if (!owner)
        owner = QApplication::activeWindow();
    // The active window can be this dialog itself, which cannot be its own owner; it then runs
    // without one and is not centred.
    if (owner == this)
        owner = nullptr;
    InitDialog(owner);
    return RunModalOver(*this, owner) == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

void CCreateNewUserDlg::InitDialog(QWidget* owner)
{
    SetDefaultGuiFont(this);
    if (owner && owner->isVisible())
        move(CentredTopLeft(size(), owner->frameGeometry()));
    setWindowTitle(LangText(kCreateNewUserDlgSection, u"dlg_caption_add", QStringLiteral("Add user")));
    SetDlgItemLangText(this, IDC_TXT_LOGIN, kCreateNewUserDlgSection, u"txt_login", QString());
    SetDlgItemLangText(this, IDC_TXT_PASSWORD, kCreateNewUserDlgSection, u"txt_password", QString());
    SetDlgItemLangText(this, IDC_TXT_DESCRIPTION, kCreateNewUserDlgSection, u"txt_description", QString());
    SetDlgItemLangText(this, platform::IDOK, u"COMMON", u"ok", QString());
    SetDlgItemLangText(this, platform::IDCANCEL, u"COMMON", u"cancel", QString());

    // Results of an earlier run are cleared first, so that after a cancelled run the login reads
    // empty and the password not kept.
    record_ = AccountRecord();
    passwordKept_ = false;
    loginTyped_.clear();
    // With no store or an unknown id the run turns into an add: whatever the lookup left in
    // record_ is dropped, and IsEditMode() reports false afterwards.
    if (editMode_ && !(store_ && store_->FindAccount(editId_, {}, &record_))) {
        record_ = AccountRecord();
        editMode_ = false;
    }
    if (editMode_) {
        loginEdit_->setText(record_.login);
        loginEdit_->setReadOnly(true);
        descriptionEdit_->setText(record_.description);
        setWindowTitle(LangText(kCreateNewUserDlgSection, u"dlg_caption_edit", QStringLiteral("Edit user")));
        passwordEdit_->setText(kPasswordPlaceholder);
        passwordEdit_->setFocus();
    } else {
        loginEdit_->setFocus();
    }
}

void CCreateNewUserDlg::accept()
{
    // Without a store there is nowhere to write, so OK does nothing and the dialog stays open.
    if (!store_)
        return;
    // Editing keeps the login: the field is read-only then.
    const QString login = editMode_ ? record_.login : loginEdit_->text().left(259);
    if (login.isEmpty()) {
        Warn(u"msg_invalid_id", QStringLiteral("Invalid ID"), platform::MB_ICONWARNING);
        return;
    }
    // Starts from the loaded record, so an edit carries over the fields this form does not show,
    // such as privileges and PTZ schedule.
    AccountRecord record = record_;
    record.login = login;
    const QString typed = passwordEdit_->text().left(259);
    const bool kept = editMode_ && typed == kPasswordPlaceholder;
    // The record is written whole, so an untouched placeholder has to be swapped for the stored
    // password; otherwise the five line feeds would be saved as the password.
    if (kept) {
        QString stored;
        store_->GetPassword(editId_, &stored);
        record.password = stored;
    } else {
        record.password = typed;
    }
    record.description = descriptionEdit_->text().left(259);

    AccountId existing = 0;
    // Only an add looks for the login, since an edit would find its own account. The full rights
    // are also given only here, so an edit leaves them as they were. Both ranges include their
    // last index.
    if (!editMode_) {
        if (store_->GetAccountId(login, &existing)) {
            Warn(u"msg_exists_id", QStringLiteral("User ID already exist"), platform::MB_OK);
            return;
        }
        for (int t = kFirstPrivilege; t <= kLastPrivilege; ++t)
            record.privileges[t] = 1;
        for (int day = kFirstPtzDay; day <= kLastPtzDay; ++day)
            record.ptzSchedule[day] = kAllHours;
    }
    if (store_->AddAccount(record) != 1) {
        // Another login with the same account id holds it; or the texts cannot
        // be kept in the account file.
        AccountRecord holder;
        if (store_->FindAccount(CSecureXML::HashText(login), {}, &holder) && holder.login != login)
            Warn(u"msg_exists_id", QStringLiteral("User ID already exist"), platform::MB_OK);
        else
            Warn(u"msg_invalid_id", QStringLiteral("Invalid ID"), platform::MB_ICONWARNING);
        return;
    }
    // Set only after the store has taken the record, so the getters never show a refused write.
    record_ = record;
    loginTyped_ = login;
    passwordKept_ = kept;
    QDialog::accept();
}

void CCreateNewUserDlg::Warn(QStringView key, const QString& english, UINT icon)
{
    platform::ShowMessage(this, LangText(kCreateNewUserDlgSection, key, english),
                          LangText(kCreateNewUserDlgSection, u"msg_caption", QStringLiteral("Wardwell")), icon);
}
