/*
 * Lists the accounts of the account file and lets a user with the setup right edit them. The page
 * works on its own loaded copy of the file, together with a record of the edits made to it; both
 * go to SaveEdits, which is how changes leave the page. The automatic login box saves as soon as
 * it is clicked, while the view is told only from OnApply. Most handlers start by resolving the
 * selected row to an account id through SelectedAccount.
 */
#include "app/UserMngrDlg.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <array>

#include "app/DialogControls.h"
#include "common/Language.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Prompt.h"

namespace {

constexpr QStringView kUserMngrDlgSection = u"USER_MNGR_DLG";

}  // namespace

CUserMngrDlg::CUserMngrDlg() : CUserRightsPage(IDD)
{
    QString title;
    // A result of 0 means the language text was found; any other result falls back to the English
    // caption.
    SetTitle(GetLangText(kUserMngrDlgSection, u"dlg_caption", &title, 255) == 0 ? title
                                                                                : QStringLiteral("User accounts"));
    store_.CreateDocument();
    store_.LoadFile(AccountPath());
}

// Taken down here, while this class's overrides can still be reached by virtual calls.
CUserMngrDlg::~CUserMngrDlg() { DestroyWindow(); }

// The id is not looked at. OnDelete and the Group column both go by this answer, so a change here
// alters both.
int CUserMngrDlg::GetUserLevel(AccountId) { return LevelAdministrator; }

QString CUserMngrDlg::GroupText(int level)
{
    switch (level) {
    case LevelGuest: return QStringLiteral("Guest");
    case LevelUser: return QStringLiteral("User");
    case LevelManager: return QStringLiteral("Manager");
    case LevelAdministrator: return QStringLiteral("Administrator");
    default: return QString();
    }
}

void CUserMngrDlg::OnInitDialog(QWidget& window)
{
    window.resize(DluToPixels(QSize(266, 239)));
    // The window shows the file as it is now: what an earlier run did not
    // apply is gone with that run.
    store_.CreateDocument();
    store_.LoadFile(AccountPath());
    // The record has to be emptied along with the reload, since its entries belong to the document
    // just replaced.
    edits_.Clear();

    CreateDlgItem<QLabel>(&window, IDC_TXT_USER_ACCOUNTS, QRect(7, 7, 150, 8))->setText(QStringLiteral("User accounts"));
    list_ = CreateDlgItem<QTreeWidget>(&window, IDC_LIST, QRect(7, 18, 252, 182));
    auto* add = CreateDlgItem<QPushButton>(&window, IDC_ADD, QRect(7, 205, 50, 14));
    add->setText(QStringLiteral("Add"));
    auto* edit = CreateDlgItem<QPushButton>(&window, IDC_EDIT, QRect(61, 205, 50, 14));
    edit->setText(QStringLiteral("Edit"));
    auto* remove = CreateDlgItem<QPushButton>(&window, IDC_DELETE, QRect(115, 205, 50, 14));
    remove->setText(QStringLiteral("Delete"));
    autoLogin_ = CreateDlgItem<QCheckBox>(&window, IDC_AUTO_LOGIN, QRect(7, 224, 150, 10));
    autoLogin_->setText(QStringLiteral("Automatic login"));

    SetDefaultGuiFont(&window);
    SetDlgItemLangText(&window, IDC_TXT_USER_ACCOUNTS, kUserMngrDlgSection, u"txt_user_accounts", QString());
    SetDlgItemLangText(&window, IDC_ADD, kUserMngrDlgSection, u"btn_add", QString());
    SetDlgItemLangText(&window, IDC_EDIT, kUserMngrDlgSection, u"btn_edit", QString());
    SetDlgItemLangText(&window, IDC_DELETE, kUserMngrDlgSection, u"btn_remove", QString());
    SetDlgItemLangText(&window, IDC_AUTO_LOGIN, kUserMngrDlgSection, u"check_autologin", QString());

    // Report view, one selected row shown across, centred columns sharing the
    // width: 30 %, 25 % and 45 % of the client width less a scroll arrow.
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setAllColumnsShowFocus(true);
    list_->setColumnCount(3);
    const std::array<QString, 3> titles = {
        LangText(kUserMngrDlgSection, u"grid_user_id", QStringLiteral("User ID")),
        LangText(kUserMngrDlgSection, u"grid_group", QStringLiteral("Group")),
        LangText(kUserMngrDlgSection, u"grid_description", QStringLiteral("Description"))};
    list_->setHeaderLabels({titles[0], titles[1], titles[2]});
    for (int c = 0; c < 3; ++c)
        list_->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    // Room for a vertical scroll bar is set aside first, so that its appearing does not force a
    // horizontal one. With 417 pixels inside and a 17 pixel bar, 400 are shared as 120, 100 and
    // 180. The divisions round down, so the columns never exceed the width: 333 gives 99, 83 and
    // 149, together 331.
    const int arrow = list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_);
    const int width = list_->contentsRect().width() - arrow;
    list_->setColumnWidth(0, width * 30 / 100);
    list_->setColumnWidth(1, width * 25 / 100);
    list_->setColumnWidth(2, width * 45 / 100);

    QObject::connect(list_, &QTreeWidget::itemSelectionChanged, [this] { OnSelChanged(); });
    // The clicked signal comes from the user only. OnSelChanged sets the box with setChecked,
    // which does not emit it, so merely selecting another row never saves anything.
    QObject::connect(autoLogin_, &QCheckBox::clicked, [this] { OnAutoLoginClicked(); });
    QObject::connect(add, &QPushButton::clicked, [this] { OnAddEdit(false); });
    QObject::connect(edit, &QPushButton::clicked, [this] { OnAddEdit(true); });
    QObject::connect(remove, &QPushButton::clicked, [this] { OnDelete(); });

    FillUserList();
    EnableControls();
}

void CUserMngrDlg::OnDestroyWindow()
{
    // The lambdas capture this page and were connected without a context object, so Qt does not
    // drop them when the page goes. Cutting them here keeps a late signal, such as a selection
    // change while the list is torn down, from calling into it. The pointers become null if the
    // widgets are already gone.
    if (list_)
        list_->disconnect();
    if (autoLogin_)
        autoLogin_->disconnect();
}

void CUserMngrDlg::FillUserList()
{
    if (!list_)
        return;
    list_->clear();
    for (AccountId id : store_.GetAccountIds(CSecureXML::kMaxAccounts)) {
        QString login;
        QString description;
        store_.GetLogin(id, &login);
        store_.GetDescription(id, &description);
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, login.left(254));
        item->setText(1, GroupText(GetUserLevel(id)));
        item->setText(2, description.left(254));
        // The id is stored for whoever reads the list; SelectedAccount itself goes by the login
        // text in column 0.
        item->setData(0, Qt::UserRole, QVariant::fromValue<quint32>(id));
        for (int c = 0; c < 3; ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
    }
    // Rebuilding drops the earlier selection, so the box is brought in line with the new list
    // here.
    OnSelChanged();
}

bool CUserMngrDlg::SelectedAccount(QString* login, AccountId* id) const
{
    // A list that does not exist counts as having no selection, which lets callers ask without a
    // window.
    const QList<QTreeWidgetItem*> selected = list_ ? list_->selectedItems() : QList<QTreeWidgetItem*>();
    if (selected.isEmpty())
        return false;
    *login = selected.front()->text(0);
    return store_.GetAccountId(*login, id) == 1;
}

void CUserMngrDlg::OnSelChanged()
{
    if (!autoLogin_)
        return;
    QString login;
    AccountId id = 0;
    int flag = 0;
    // The conditions run left to right: the flag is read only for an account that was found. No
    // selection, an unknown login or a failed read all leave the box cleared.
    autoLogin_->setChecked(SelectedAccount(&login, &id) && store_.GetAutoLogin(id, &flag) && flag);
}

void CUserMngrDlg::OnAutoLoginClicked()
{
    QString login;
    AccountId id = 0;
    if (!autoLogin_ || !CanChange() || !SelectedAccount(&login, &id)) {
        // The click has already flipped the box by the time this runs, so a refused click must put
        // the stored state back.
        OnSelChanged();
        return;
    }
    const int flag = autoLogin_->isChecked() ? 1 : 0;
    // Writing every account keeps at most one flag set. With accounts 1, 2 and 3 and account 2
    // selected, ticking stores 0, 1, 0 and clearing stores 0, 0, 0.
    for (AccountId other : store_.GetAccountIds(CSecureXML::kMaxAccounts))
        store_.SetAutoLogin(other, other == id ? flag : 0);
    // The selected account becomes the default, also when the box was cleared.
    store_.SetDefault(id);
    edits_.AutoLoginChosen(id, flag);
    SaveEdits(store_, edits_);
    // The save above does not inform the view, so the page is still marked as modified to have
    // OnApply send the command.
    SetModified(true);
}

void CUserMngrDlg::OnAddEdit(bool edit)
{
    if (!CanChange())
        return;
    QString login;
    AccountId id = 0;
    // Editing needs a row that resolves to an account; adding goes ahead without any selection.
    if (edit && !SelectedAccount(&login, &id))
        return;
    // An empty optional asks for a new account, a filled one names the account to edit. The list
    // is rebuilt afterwards however the dialog ended.
    RunUserDialog(store_, edits_, edit ? std::optional<AccountId>(id) : std::nullopt);
    FillUserList();
}

void CUserMngrDlg::OnDelete()
{
    QString login;
    AccountId id = 0;
    if (!CanChange() || !list_ || list_->selectedItems().isEmpty())
        return;
    // Since GetUserLevel gives the same level for each id, a selected row whose login resolves to
    // an account ends in this message and stays in the list.
    if (SelectedAccount(&login, &id) && GetUserLevel(id) == LevelAdministrator) {
        platform::ShowMessage(
            Window(), LangText(kUserMngrDlgSection, u"msg_cannot_remove_admin", QStringLiteral("Cannot remove Admin")),
            LangText(kUserMngrDlgSection, u"msg_caption", QStringLiteral("Wardwell")), platform::MB_OK);
        return;
    }
    SaveEdits(store_, edits_);
    FillUserList();
}

bool CUserMngrDlg::OnApply()
{
    if (CanChange()) {
        // The file is written before the view is told, so the command is never sent after a failed
        // save. Either failure returns with the page still modified; without the setup right both
        // steps are skipped and the apply succeeds.
        if (!SaveEdits(store_, edits_))
            return false;
        if (!SendToView(ID_APPLY_USER_ACCOUNTS))
            return false;
    }
    SetModified(false);
    return true;
}
