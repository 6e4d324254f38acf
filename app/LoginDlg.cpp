/*
 * Asks for a user ID and password, checks them against the account file, and lets a user replace a
 * password. The first dialog loads the accounts into its own store, and the second works on that
 * same store through a pointer, so a changed password counts at once for the next OK. One dialog
 * serves both login and the confirmation of an exit; mode and preset user must be set before
 * DoModal, which fills the controls and may finish without showing a window. Changes to the
 * accounts are made in the store first and then written to the file.
 */
#include "app/LoginDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "common/Language.h"
#include "app/AccountFile.h"
#include "app/DialogControls.h"
#include "app/Placement.h"
#include "app/Skin.h"
#include "common/ui/LanguageUi.h"
#include "platform/Log.h"
#include "platform/Prompt.h"

namespace {

const QString kLoginSection = QStringLiteral("LOGIN_DLG");
const QString kLogoutSection = QStringLiteral("LOGOUT_DLG");

}  // namespace

// ---- CLoginDlg ---------------------------------------------------------------------------

CLoginDlg::CLoginDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(IdName(IDD));
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt reports moves only while a button is held, and the drawn close button
    // could not react to hovering.
    setMouseTracking(true);
    setFixedSize(DluToPixels(QSize(283, 155)));

    // The store gets a new document first, so the lookups have one to work on when no account file
    // is found.
    store_.CreateDocument();
    bool found = false;
    const QString path = AccountFilePath(&found);
    if (found)
        store_.LoadFile(path);

    auto* userLabel = CreateDlgItem<QLabel>(this, IDC_TXT_USER_ID, QRect(20, 77, 44, 11));
    userLabel->setText(QStringLiteral("User ID:"));
    userEdit_ = CreateDlgItem<QLineEdit>(this, IDC_USER_ID, QRect(73, 75, 115, 12));
    userEdit_->setMaxLength(CSecureXML::kMaxLoginLength);
    auto* passwordLabel = CreateDlgItem<QLabel>(this, IDC_TXT_PASSWORD, QRect(19, 94, 48, 11));
    passwordLabel->setText(QStringLiteral("Password:"));
    passwordEdit_ = CreateDlgItem<QLineEdit>(this, IDC_PASSWORD, QRect(73, 93, 115, 12));
    passwordEdit_->setEchoMode(QLineEdit::Password);
    passwordEdit_->setMaxLength(CSecureXML::kMaxPasswordLength);
    okButton_ = CreateDlgItem<QPushButton>(this, platform::IDOK, QRect(195, 74, 77, 15));
    okButton_->setText(QStringLiteral("OK"));
    okButton_->setDefault(true);
    changeButton_ = CreateDlgItem<QPushButton>(this, IDC_CHANGE_PASSWORD, QRect(195, 90, 77, 16));
    changeButton_->setText(QStringLiteral("Change password"));
    // An auto-default button takes over Enter while it has the focus; switching that off leaves
    // Enter to OK.
    changeButton_->setAutoDefault(false);
    autoLoginBox_ = CreateDlgItem<QCheckBox>(this, IDC_AUTO_LOGIN, QRect(71, 115, 9, 9));
    auto* autoLabel = CreateDlgItem<QLabel>(this, IDC_TXT_AUTO_LOGIN, QRect(84, 115, 91, 10));
    autoLabel->setText(QStringLiteral("Automatic login"));
    cancelButton_ = CreateDlgItem<QPushButton>(this, platform::IDCANCEL, QRect(196, 14, 77, 15));
    cancelButton_->setText(QStringLiteral("Cancel"));
    cancelButton_->setAutoDefault(false);
    // Stays hidden: Esc and the drawn close button lead to the same reject().
    cancelButton_->hide();

    connect(okButton_, &QPushButton::clicked, this, &CLoginDlg::OnOK);
    connect(cancelButton_, &QPushButton::clicked, this, &CLoginDlg::reject);
    connect(changeButton_, &QPushButton::clicked, this, &CLoginDlg::OnChangePassword);
}

CLoginDlg::~CLoginDlg()
{
    // The password stays in memory no longer than the dialog.
    password_.fill(QChar(0));
    if (passwordEdit_)
        passwordEdit_->clear();
}

// Presets the user by account ID. An unknown ID leaves the preset unset, so InitDialog can still
// offer the default account.
void CLoginDlg::SetUserById(AccountId id)
{
    QString login;
    if (store_.GetLogin(id, &login)) {
        // Longer logins are cut: of 300 characters the first 254 are kept.
        userId_ = login.left(254);
        userPreset_ = true;
    }
}

void CLoginDlg::SetExitMode() { exitMode_ = true; }

// Returns IDOK without showing the dialog when InitDialog has logged in automatically; the caller
// then reads the account through GetCredentials just as after a typed login.
int CLoginDlg::DoModal(QWidget* owner)
{
    if (!owner)
        owner = QApplication::activeWindow();
    // The active window can be this dialog itself, which cannot be its own owner.
    if (owner == this)
        owner = nullptr;
    if (InitDialog(owner))
        return platform::IDOK;
    return RunModalOver(*this, owner);
}

// Fills the controls for the chosen mode and returns true when the default account logs in by
// itself, in which case DoModal runs no event loop.
bool CLoginDlg::InitDialog(QWidget* owner)
{
    bool autoLogin = false;
    AccountId defaultId = 0;
    AccountRecord defaultAccount;
    // A default ID that no longer matches an account counts as no default.
    const bool hasDefault = store_.GetDefault(&defaultId) && store_.FindAccount(defaultId, {}, &defaultAccount);
    // The default account is offered at login. The exit confirmation is for the
    // operator who is logged in, whose ID its caller presets.
    if (hasDefault && !(exitMode_ && userPreset_)) {
        userId_ = defaultAccount.login;
        // Exit mode skips the automatic login, so leaving the program asks for the password even
        // if the account has auto_login set.
        if (defaultAccount.auto_login && !exitMode_) {
            password_ = defaultAccount.password;
            autoLogin = true;
        }
    }
    userEdit_->setText(userId_);
    // OnOK compares against this to see whether another user logged in and the default has to
    // move.
    userIdShown_ = userId_;
    CenterInRect(owner);
    LoadSkin();
    LoadTexts();
    if (exitMode_) {
        userEdit_->setReadOnly(true);
        changeButton_->hide();
        AccountId shown = 0;
        int flag = 0;
        // Shows the stored flag, so that OnOK finds a difference, and saves, only when the
        // operator has changed the box.
        autoLoginBox_->setChecked(store_.GetAccountId(userId_, &shown) && store_.GetAutoLogin(shown, &flag) && flag);
        passwordEdit_->setFocus();
    } else {
        // At login the box starts clear whatever the account has stored. An account whose flag is
        // 1 therefore loses it on OK unless the box is ticked.
        autoLoginBox_->setChecked(false);
        (userId_.isEmpty() ? userEdit_ : passwordEdit_)->setFocus();
    }
    // No event loop will call done(), so the result is set here to agree with what DoModal
    // returns.
    if (autoLogin)
        setResult(platform::IDOK);
    return autoLogin;
}

// An explicit placement rectangle wins and is used as it is. Otherwise the dialog is centred on
// the owner, or on the primary work area when the owner is null, hidden or minimized, and only
// this second path is subject to clamp_.
void CLoginDlg::CenterInRect(QWidget* owner)
{
    QRect r(QPoint(0, 0), size());
    if (placement_.width() > 0 && placement_.height() > 0) {
        r.moveTopLeft(CentredTopLeft(size(), placement_));
    } else {
        const QRect area = PrimaryWorkArea();
        const bool ownerShown = owner && owner->isVisible() && !owner->isMinimized();
        r.moveTopLeft(CentredTopLeft(size(), ownerShown ? owner->frameGeometry() : area));
        if (clamp_)
            r = KeepInside(r, area);
    }
    move(r.topLeft());
    windowRect_ = r;
}

// Takes the pictures from skin files or from the built-in resources. The background decides the
// source: if login.bmp loads, the button files are tried too and the button sits at
// kFileButtonPos; if not, everything comes from resources and the button sits at
// kResourceButtonPos.
void CLoginDlg::LoadSkin()
{
    struct ButtonSource {
        const char* file;
        int resource;
    };
    // normal, hover, pressed
    static constexpr std::array<ButtonSource, 3> kButtons = {{{"login_btn_close_on.bmp", skin::kCloseButtonNormal},
                                                              {"login_btn_close.bmp", skin::kCloseButtonHover},
                                                              {"login_btn_close_down.bmp", skin::kCloseButtonPressed}}};
    QImage background = skin::LoadSkinFile(QStringLiteral("login.bmp"));
    skinFromFile_ = !background.isNull();
    QPoint buttonPos = kFileButtonPos;
    std::array<QImage, 3> buttons;
    // Each button state falls back on its own. With login.bmp present but login_btn_close.bmp
    // absent, only the hover picture comes from the resources, still drawn at the file position.
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        if (skinFromFile_)
            buttons[i] = skin::LoadSkinFile(QString::fromLatin1(kButtons[i].file));
        if (buttons[i].isNull())
            buttons[i] = skin::LoadBitmapResource(kButtons[i].resource);
    }
    if (!skinFromFile_) {
        background = skin::LoadBitmapResource(skin::kLoginBackground);
        buttonPos = kResourceButtonPos;
    }
    // Returning before any member image is set leaves background_ null, which paintEvent takes as
    // the sign to draw a plain window.
    if (background.isNull() || std::any_of(buttons.begin(), buttons.end(), [](const QImage& i) { return i.isNull(); }))
        return;
    background_ = skin::KeyOutColour(background);
    for (std::size_t i = 0; i < buttons.size(); ++i)
        buttonImages_[i] = skin::KeyOutColour(buttons[i]);
    // The window takes the size of the background, and the hover picture's size sets the area in
    // which the close button reacts and is repainted.
    setFixedSize(background_.size());
    tracker_.SetRect(QRect(buttonPos, buttonImages_[CloseButtonTracker::Hover].size()));
}

void CLoginDlg::LoadTexts()
{
    // The two modes share the same controls; the section and some keys differ, so the IDOK button
    // reads btn_exit or btn_login.
    const QString& section = exitMode_ ? kLogoutSection : kLoginSection;
    setWindowTitle(LangText(section, u"dlg_caption",
                            exitMode_ ? QStringLiteral("Exit Wardwell") : QStringLiteral("Login Wardwell")));
    SetDlgItemLangText(this, IDC_TXT_USER_ID, section, u"txt_user_id", {});
    SetDlgItemLangText(this, IDC_TXT_PASSWORD, section, u"txt_password", {});
    SetDlgItemLangText(this, platform::IDOK, section, exitMode_ ? u"btn_exit" : u"btn_login", {});
    if (!exitMode_)
        SetDlgItemLangText(this, IDC_CHANGE_PASSWORD, section, u"btn_chngpass", {});
    SetDlgItemLangText(this, IDC_TXT_AUTO_LOGIN, section, u"check_auto_login", {});
    SetDlgItemLangText(this, platform::IDCANCEL, section, exitMode_ ? u"btn_cancel" : u"btn_close", {});
    // Has to come after the texts are set, since it works on what the labels then hold.
    FitLabelsToText(this);
}

// Uses the login section in both modes, so an exit confirmation shows the same warnings as a
// login.
void CLoginDlg::Warn(QStringView key, const QString& english)
{
    platform::ShowMessage(this, LangText(kLoginSection, key, english),
                          LangText(kLoginSection, u"msg_caption", QStringLiteral("Wardwell")),
                          platform::MB_OK | platform::MB_ICONWARNING);
}

// Checks the entry, then stores a changed default user or automatic login. A refused entry keeps
// the dialog open, although userId_ and password_ already hold the refused text; callers should
// read them only after IDOK.
void CLoginDlg::OnOK()
{
    userId_ = userEdit_->text();
    password_ = passwordEdit_->text();

    AccountId id = 0;
    // An unknown ID and a wrong password give the same message, so the user is not told which one
    // failed.
    if (!store_.GetAccountId(userId_, &id) || !store_.VerifyPassword(password_, id)) {
        // A wrong ID or password changes nothing: not the default, not the automatic login.
        qCInfo(lcApp) << "A login was refused";
        Warn(u"msg_wrong_login_pass", QStringLiteral("The ID/Password is not correct. Please try again."));
        return;
    }
    // Collects whether either step altered the store, so the file is written at most once and not
    // at all when nothing changed. In exit mode the ID is read-only, so the default user stays as
    // it is.
    bool changed = false;
    // compared with the ID shown when the dialog opened, not with an earlier
    // refused attempt, which changed nothing
    if (userId_ != userIdShown_)
        changed |= store_.SetDefault(id) != 0;
    int flag = 0;
    const int wanted = autoLoginBox_->isChecked() ? 1 : 0;
    // For example, a stored 1 with the box cleared gives wanted 0 and is written; a stored 0 with
    // the box clear is left alone.
    if (store_.GetAutoLogin(id, &flag) && flag != wanted)
        changed |= store_.SetAutoLogin(id, wanted) != 0;
    // A failed save only warns: the credentials were right, so the login still ends with IDOK.
    if (changed && !SaveAccountFile(store_, AccountFilePath()))
        Warn(u"msg_save_failed", QStringLiteral("The account file could not be written."));
    done(platform::IDOK);
}

// The old password is taken from this dialog's own field and verified before the second dialog
// opens. Unlike OnOK, each failure has its own message.
void CLoginDlg::OnChangePassword()
{
    const QString password = passwordEdit_->text();
    const QString login = userEdit_->text();
    if (login.isEmpty()) {
        Warn(u"msg_enter_userid", QStringLiteral("Please enter user ID"));
        return;
    }
    AccountId id = 0;
    if (!store_.GetAccountId(login, &id)) {
        Warn(u"msg_wrong_user", QStringLiteral("User ID not found"));
        return;
    }
    if (!store_.VerifyPassword(password, id)) {
        Warn(u"msg_wrong_pass", QStringLiteral("The Password is not correct"));
        return;
    }
    CLoginChangePassDlg dlg;
    dlg.SetLogin(login);
    // The second dialog changes this store directly. The password field here keeps the old text,
    // so the new password has to be typed before OK accepts it.
    dlg.SetStore(&store_);
    dlg.DoModal(this);
}

int CLoginDlg::GetAccountId(AccountId* id) const { return store_.GetAccountId(userId_, id); }

// Either pointer may be null when only the other value is wanted. After an automatic login these
// are the stored login and password of the default account.
void CLoginDlg::GetCredentials(QString* login, QString* password) const
{
    if (login)
        *login = userId_;
    if (password)
        *password = password_;
}

int CLoginDlg::GetFunctionalPrivileges(AccountId id, FunctionalPrivilegeMap* map) const
{
    return store_.GetFunctionalPrivileges(id, map);
}

// QDialog::reject() would end with Rejected, which is 0; callers of DoModal expect IDCANCEL.
void CLoginDlg::reject() { done(platform::IDCANCEL); }

void CLoginDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Source mode replaces the window's pixels including their alpha, so transparent parts of the
    // background stay transparent on screen instead of blending with what was there.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (background_.isNull()) {
        p.fillRect(rect(), palette().window());
        return;
    }
    p.drawImage(0, 0, background_);
    // The button is blended instead, so its transparent pixels let the background show through.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QImage& button = buttonImages_[static_cast<std::size_t>(tracker_.GetState())];
    p.drawImage(tracker_.Rect().topLeft(), button);
}

void CLoginDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // buttons() lists all the buttons held down, so the press counts as plain only if the left one
    // is alone and no modifier key is pressed.
    const bool plain = event->buttons() == Qt::LeftButton && event->modifiers() == Qt::NoModifier;
    const CloseButtonTracker::Result r = tracker_.Press(event->position().toPoint(), plain);
    if (r.redraw)
        update(tracker_.Rect());
    if (r.startDrag) {
        dragging_ = true;
        lastCursor_ = event->globalPosition().toPoint();
        // With the mouse grabbed, moves and the release arrive here even when the cursor leaves
        // the window during a fast drag.
        grabMouse();
    }
}

void CLoginDlg::mouseMoveEvent(QMouseEvent* event)
{
    const CloseButtonTracker::Result r = tracker_.Move(event->position().toPoint());
    if (r.redraw)
        update(tracker_.Rect());
    if (r.dragMove && dragging_) {
        // Global coordinates are needed because local ones shift with the window. A cursor going
        // from (400, 300) to (410, 295) moves the window by (10, -5), and the new point becomes
        // the base of the next step.
        const QPoint now = event->globalPosition().toPoint();
        move(pos() + (now - lastCursor_));
        lastCursor_ = now;
    }
}

void CLoginDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mouseReleaseEvent(event);
        return;
    }
    const CloseButtonTracker::Result r = tracker_.Release();
    // The grab must end before the dialog closes, and dragging_ keeps releaseMouse() paired with
    // the grab made on press.
    if (dragging_ && (r.stopDrag || r.close)) {
        dragging_ = false;
        releaseMouse();
    }
    // Queued, so the dialog closes only after this mouse handler has returned.
    if (r.close)
        QMetaObject::invokeMethod(this, &CLoginDlg::reject, Qt::QueuedConnection);
}

// ---- CLoginChangePassDlg -----------------------------------------------------------------

CLoginChangePassDlg::CLoginChangePassDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(IdName(IDD));
    setWindowTitle(QStringLiteral("Change password"));
    setFixedSize(DluToPixels(QSize(228, 87)));

    auto* group = CreateDlgItem<QGroupBox>(this, IDC_GROUP, QRect(7, 4, 214, 58));
    group->setTitle(QStringLiteral("Login"));
    auto* oldLabel = CreateDlgItem<QLabel>(this, IDC_TXT_OLD, QRect(14, 18, 92, 8));
    oldLabel->setText(QStringLiteral("Old password:"));
    // CLoginDlg::OnChangePassword has already verified the old password, so its label and field
    // stay hidden and OnOK does not read them.
    oldLabel->hide();
    auto* oldEdit = CreateDlgItem<QLineEdit>(this, IDC_OLD, QRect(108, 16, 106, 12));
    oldEdit->setEchoMode(QLineEdit::Password);
    oldEdit->hide();
    auto* newLabel = CreateDlgItem<QLabel>(this, IDC_TXT_NEW, QRect(14, 20, 92, 8));
    newLabel->setText(QStringLiteral("New password:"));
    newEdit_ = CreateDlgItem<QLineEdit>(this, IDC_NEW, QRect(108, 18, 106, 12));
    newEdit_->setEchoMode(QLineEdit::Password);
    newEdit_->setMaxLength(CSecureXML::kMaxPasswordLength);
    auto* confirmLabel = CreateDlgItem<QLabel>(this, IDC_TXT_CONFIRM, QRect(14, 40, 92, 8));
    confirmLabel->setText(QStringLiteral("Confirm new password:"));
    confirmEdit_ = CreateDlgItem<QLineEdit>(this, IDC_CONFIRM, QRect(108, 38, 106, 12));
    confirmEdit_->setEchoMode(QLineEdit::Password);
    confirmEdit_->setMaxLength(CSecureXML::kMaxPasswordLength);
    auto* ok = CreateDlgItem<QPushButton>(this, platform::IDOK, QRect(116, 68, 50, 14));
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    auto* cancel = CreateDlgItem<QPushButton>(this, platform::IDCANCEL, QRect(171, 68, 50, 14));
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);

    connect(ok, &QPushButton::clicked, this, &CLoginChangePassDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CLoginChangePassDlg::reject);
}

// SetLogin and SetStore must come first: the group title shows the login, and OnOK ends with
// IDCANCEL if there is no store.
int CLoginChangePassDlg::DoModal(QWidget* owner)
{
    if (!owner)
        owner = QApplication::activeWindow();
    InitDialog();
    const QRect around = owner && owner->isVisible() ? owner->frameGeometry() : PrimaryWorkArea();
    move(CentredTopLeft(size(), around));
    return RunModalOver(*this, owner);
}

void CLoginChangePassDlg::InitDialog()
{
    const QString section = QStringLiteral("CHNG_PASS_DLG");
    setWindowTitle(LangText(section, u"dlg_caption", QStringLiteral("Change password")));
    if (auto* group = findChild<QGroupBox*>(IdName(IDC_GROUP)))
        group->setTitle(LangText(section, u"txt_user_id", QStringLiteral("Login:")) + QChar(' ') + login_);
    SetDlgItemLangText(this, IDC_TXT_NEW, section, u"txt_new_pass", {});
    SetDlgItemLangText(this, IDC_TXT_CONFIRM, section, u"txt_confirm", {});
    SetDlgItemLangText(this, platform::IDOK, section, u"btn_ok", {});
    SetDlgItemLangText(this, platform::IDCANCEL, section, u"btn_cancel", {});
    FitLabelsToText(this);
    newEdit_->setFocus();
}

void CLoginChangePassDlg::reject() { done(platform::IDCANCEL); }

// Replaces the password in the shared store and then in the file. A mismatch or a password the
// store refuses keeps the dialog open for another try; a missing account or a failed save closes
// it with IDCANCEL.
void CLoginChangePassDlg::OnOK()
{
    const QString userSection = QStringLiteral("USER_MNGR_DLG");
    const QString userCaption = LangText(userSection, u"msg_caption", QStringLiteral("Wardwell"));
    const QString loginCaption = LangText(u"LOGIN_DLG", u"msg_caption", QStringLiteral("Wardwell"));
    constexpr UINT kWarning = platform::MB_OK | platform::MB_ICONWARNING;

    AccountRecord record;
    // The account is looked up by login here, with 0 passed as the ID.
    if (!store_ || !store_->FindAccount(0, login_, &record)) {
        platform::ShowMessage(this, LangText(u"LOGIN_DLG", u"msg_wrong_user", QStringLiteral("User ID not found")),
                              loginCaption, kWarning);
        done(platform::IDCANCEL);
        return;
    }
    const QString password = newEdit_->text();
    // Two empty fields also match, which leaves it to AddAccount to accept or refuse an empty
    // password.
    if (password != confirmEdit_->text()) {
        platform::ShowMessage(
            this, LangText(userSection, u"msg_conf_pass", QStringLiteral("Failed to confirm new password")),
            userCaption, kWarning);
        return;
    }
    // The record just read goes back with only its password altered, so the account's other
    // settings are carried over.
    record.password = password;
    if (!store_->AddAccount(record)) {
        platform::ShowMessage(this,
                              LangText(u"CHNG_PASS_DLG", u"msg_bad_pass",
                                       QStringLiteral("This password cannot be kept. Please choose another one.")),
                              userCaption, kWarning);
        return;
    }
    const QString path = AccountFilePath();
    if (!SaveAccountFile(*store_, path)) {
        // The file keeps the old password; so does the store.
        store_->Load(path);
        platform::ShowMessage(this,
                              LangText(u"LOGIN_DLG", u"msg_save_failed",
                                       QStringLiteral("The account file could not be written.")),
                              loginCaption, kWarning);
        done(platform::IDCANCEL);
        return;
    }
    // Reached only after the save succeeded, so IDOK means the file holds the new password too.
    done(platform::IDOK);
}
