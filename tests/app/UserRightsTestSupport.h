#pragma once
// What the user-rights page tests share: a recording container, a recording
// view window, a shown host window for the pages and helpers to read the
// account file and answer menus and dialogs.

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/CreateNewUserDlg.h"
#include "common/AccountStore.h"
#include "platform/Messages.h"
#include "widgets/GridCells.h"
#include "widgets/GridCtrl.h"
#include "widgets/PropertyPage.h"

namespace apptest {

using Log = std::vector<std::string>;

// Records what pages tell their container.
class RecordingSite : public PropertyPageSite {
public:
    Log log;
    void OnPageChanged(PropertyPage&) override { log.push_back("changed"); }
    void OnPageUnchanged(PropertyPage&) override { log.push_back("unchanged"); }
    void OnUserAdded(const QString& login) override { log.push_back("added " + login.toStdString()); }
    void OnUserRemoved(const QString& login) override { log.push_back("removed " + login.toStdString()); }
    void SetPageBusy(PropertyPage&, bool busy) override { log.push_back(busy ? "busy" : "idle"); }
    Log Take()
    {
        Log out = std::move(log);
        log.clear();
        return out;
    }
};

// Records the commands the view window receives.
class RecordingView : public platform::MessageTarget {
public:
    std::vector<WPARAM> commands;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM) override
    {
        if (msg == WM_COMMAND)
            commands.push_back(wParam);
        return 0;
    }
};

inline AccountId IdOf(const QString& login) { return CSecureXML::HashText(login); }

// A page grid's cell: its centre in the viewport and on the screen.
inline QPoint CellCentre(CGridCtrl& grid, int row, int column)
{
    return grid.Grid().Geometry().CellRect(row, column, grid.Grid().GetScrollOffset()).center();
}
inline QPoint GlobalCell(CGridCtrl& grid, int row, int column)
{
    return grid.Grid().viewport()->mapToGlobal(CellCentre(grid, row, column));
}
// Starts editing the row (from its first cell) unless it is edited already.
inline void EditRow(CGridCtrl& grid, int row)
{
    if (grid.GetCurrentRow() == row && grid.Grid().IsEditing())
        return;
    QTest::mouseClick(grid.Grid().viewport(), Qt::LeftButton, {}, CellCentre(grid, row, 0));
    ASSERT_EQ(grid.GetCurrentRow(), row);
    ASSERT_TRUE(grid.Grid().IsEditing());
}
// The operator toggles a check cell.
inline void ToggleCheck(CGridCtrl& grid, int row, int column)
{
    EditRow(grid, row);
    QTest::keyClick(grid.GetColumn(column).GetCell()->GetEditor(), Qt::Key_Space);
}

class UserRightsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        WriteAccounts();
        AddAccount(QStringLiteral("viewer"), QStringLiteral("look"), {});
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        host->show();
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }
    void TearDown() override
    {
        host.reset();
        AppTest::TearDown();
    }

    // Opens the page's window in the host and shows it.
    void Open(PropertyPage& page)
    {
        QWidget* window = page.Create(site, host.get());
        ASSERT_NE(window, nullptr);
        window->move(0, 0);
        page.ShowWindow(true);
    }

    CSecureXML Saved() const
    {
        CSecureXML store;
        store.CreateDocument();
        EXPECT_TRUE(store.Load(AccountPath()));
        return store;
    }
    // Adds an account to the file as another holder would.
    void AddAccount(const QString& login, const QString& password, std::initializer_list<int> privileges)
    {
        CSecureXML store = Saved();
        AccountRecord r;
        r.login = login;
        r.password = password;
        for (int t : privileges)
            r.privileges[t] = 1;
        ASSERT_EQ(store.AddAccount(r), 1);
        ASSERT_TRUE(store.Save(AccountPath()));
    }
    // Changes a password in the file as the login dialog would.
    void ChangePasswordElsewhere(const QString& login, const QString& password)
    {
        CSecureXML store = Saved();
        AccountRecord r;
        ASSERT_EQ(store.FindAccount(0, login, &r), 1);
        r.password = password;
        ASSERT_EQ(store.AddAccount(r), 1);
        ASSERT_TRUE(store.Save(AccountPath()));
    }
    QString SavedPassword(const QString& login) const
    {
        QString password;
        EXPECT_EQ(Saved().GetPassword(IdOf(login), &password), 1) << login.toStdString();
        return password;
    }
    std::vector<QString> MessageTexts()
    {
        std::vector<QString> out;
        for (const auto& m : Prompts().Messages())
            out.push_back(m.text);
        return out;
    }
    // The add/edit dialog answered with these texts and OK; a null text
    // leaves its field as the dialog shows it. The dialog's result comes back;
    // a refused OK is then cancelled.
    void QueueUserDialog(const QString& login, const QString& password, const QString& description,
                         bool* readOnlyLogin = nullptr)
    {
        Prompts().QueueDialog([=](QDialog& d) {
            auto* loginEdit = Item<QLineEdit>(&d, CCreateNewUserDlg::IDC_LOGIN);
            if (readOnlyLogin)
                *readOnlyLogin = loginEdit->isReadOnly();
            if (!login.isNull())
                loginEdit->setText(login);
            if (!password.isNull())
                Item<QLineEdit>(&d, CCreateNewUserDlg::IDC_PASSWORD)->setText(password);
            if (!description.isNull())
                Item<QLineEdit>(&d, CCreateNewUserDlg::IDC_DESCRIPTION)->setText(description);
            Item<QPushButton>(&d, platform::IDOK)->click();
            if (d.result() != QDialog::Accepted) {
                Item<QPushButton>(&d, platform::IDCANCEL)->click();
            }
            return d.result();
        });
    }
    // Chooses the menu entry of that command id once the menu is up; records
    // the ids it offered.
    static void AnswerMenu(int id, std::vector<int>* offered = nullptr)
    {
        QTimer::singleShot(0, [id, offered] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* a : menu->actions())
                if (offered)
                    offered->push_back(a->data().toInt());
            QAction* chosen = menu->findChild<QAction*>(QString::number(id));
            if (chosen) {
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
    }

    RecordingSite site;
    RecordingView view;
    std::unique_ptr<QWidget> host;
};

}  // namespace apptest
