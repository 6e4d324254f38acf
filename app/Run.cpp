#include "app/Run.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <exception>
#include <optional>

#include "app/AboutDlg.h"
#include "app/ViewHostParts.h"
#include "common/AccountStore.h"
#include "events/CriticalEventPopups.h"
#include "events/EventOutputs.h"
#include "common/Language.h"
#include "app/LoginDlg.h"
#include "app/Placement.h"
#include "app/Skin.h"
#include "common/ConfigFiles.h"
#include "common/Language.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/NamedMutex.h"
#include "platform/Prompt.h"
#include "view/NvrAppView.h"

namespace {

constexpr int kAboutCommand = 57664;

// The main window until the main frame takes its place: the title of the
// program, the About command, and the central view with its status bar (no
// controls are hosted yet). Closing it stops the view and ends the message
// loop with exit code 1.
class StartupFrame : public QMainWindow, public IViewHost {
public:
    StartupFrame()
    {
        setObjectName(QStringLiteral("MainFrame"));
        setWindowTitle(QStringLiteral("Oriel"));
        QMenu* help = menuBar()->addMenu(LangText(u"MAIN_MENU", u"menu_help", QStringLiteral("&Help")));
        QAction* about = help->addAction(LangText(u"MAIN_MENU", u"menu_help_about", QStringLiteral("&About")));
        about->setObjectName(QString::number(kAboutCommand));
        about->setData(kAboutCommand);
        connect(about, &QAction::triggered, this, [this] {
            CAboutDlg dlg;
            dlg.DoModal(this);
        });
        view_ = new CNvrAppView(this);
        ViewWindows windows;
        windows.host = this;
        windows.popups = std::make_unique<CriticalEventPopups>(this);
        windows.mail = std::make_unique<EventMailer>();
        windows.sound = std::make_unique<EventSoundPlayer>();
        view_->SetWindows(std::move(windows));
        setCentralWidget(view_);
    }

    // The view's start: its dialog, its network manager and the operator.
    // False when the view made no network manager.
    bool StartView(const QString& login, const QString& password, AccountId account)
    {
        view_->Create(this);
        if (!view_->CreateNetworkManager())
            return false;
        view_->SetCurrentAccount(account);
        view_->SetCurrentUser(login, password);
        return true;
    }

    // Without controls nothing reports that the client is ready: the splash
    // closes once the window is shown.
    void ViewShown() { view_->CloseSplash(); }

    // IViewHost: this window has no bars, menus of commands, recorder list or
    // secondary monitors yet.
    void RefreshBarChecks() override {}
    void ApplyUserRights() override {}
    void EventLogReady() override {}
    void LayoutPanels(int) override {}
    LRESULT SecondaryMonitorCommands(WPARAM, LPARAM) override { return E_NOTIMPL; }
    void SetViewMode(int, bool) override {}
    void OnControlPanelState(int, int) override {}
    void ToggleSecondLive(int) override {}
    std::optional<ViewRecorder> FindNvrByUid(std::uint64_t) const override { return std::nullopt; }
    std::optional<ViewRecorder> GetNvrByIndex(int) const override { return std::nullopt; }
    bool GetFramePlacement(QRect* normal, int* showCmd) const override
    {
        if (normal)
            *normal = normalGeometry();
        if (showCmd)
            *showCmd = isMaximized() ? SW_SHOWMAXIMIZED : isMinimized() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
        return true;
    }
    std::unique_ptr<IViewSplash> CreateSplash(const QString& text, QWidget* owner, const QRect& rect) override
    {
        return CreateViewSplash(text, owner, rect);
    }
    int RunExitLogin(AccountId presetUser, int clamp, QRect* dialogRect) override
    {
        return ::RunExitLogin(presetUser, clamp, dialogRect);
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QMainWindow::closeEvent(event);
        if (!event->isAccepted() || closing_)
            return;
        closing_ = true;
        // From the message loop: a close that arrives while the view starts
        // (the splash window lets events through) waits until it has started.
        QTimer::singleShot(0, this, [this] {
            view_->StopWorkers();
            view_->DestroyWindow();
            QCoreApplication::exit(1);
        });
    }

private:
    CNvrAppView* view_ = nullptr;
    bool closing_ = false;
};

struct LanguageScope {
    LanguageScope() { CreateLanguage(); }
    ~LanguageScope() { DestroyLanguage(); }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;
};

QSize PrimaryScreenSize()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(kDefaultFrameWidth, kDefaultFrameHeight);
}

void ShowWithCommand(QWidget& window, int showCmd)
{
    switch (ShowStateOf(showCmd)) {
    case ShowState::Maximized: window.showMaximized(); break;
    case ShowState::Minimized: window.showMinimized(); break;
    case ShowState::Normal: window.showNormal(); break;
    }
}

}  // namespace

void SelectStartupLanguage()
{
    CLanguage* language = GetLanguage();
    if (!language)
        return;
    QString settingsPath;
    QString languagePath;
    const bool settingsFound = BuildConfigFilePath(&settingsPath, ConfigLocal) == 0;
    const bool languageFound = BuildConfigFilePath(&languagePath, ConfigLanguage) == 0;
    if (languageFound) {
        QString word;
        if (ReadLanguageFileName(&word, languagePath))
            language->SetLanguageByFileName(word);
    } else if (settingsFound) {
        language->SetLanguageByXMLConfig(settingsPath);
    }
}

int Run(const QStringList& arguments, int showCmd)
{
    Q_UNUSED(arguments);  // no argument has an effect ("--oem" and its words included)
    QApplication::setWindowIcon(skin::ProgramIcon());

    // The language comes first, so that a second copy's message is in it.
    LanguageScope language;
    SelectStartupLanguage();

    // Held until the process ends; a copy that dies leaves it free.
    platform::NamedMutex instance(kSingleInstanceName);
    if (!instance.TryAcquire()) {
        platform::ShowMessage(
            nullptr, LangText(u"COMMON", u"msg_app_already_running", QStringLiteral("Application is already running")),
            LangText(u"COMMON", u"msg_error_caption", QStringLiteral("Ravel Manager error")),
            platform::MB_OK | platform::MB_ICONWARNING);
        return 0;
    }

    // Without an account file nobody could log in: a missing one becomes the
    // administrator alone, a damaged one is kept aside and replaced. The
    // operator is told before the login, or their own password would fail
    // without a reason.
    const QString accountPath = AccountFilePath();
    QString setAside;
    if (accountPath.isEmpty() || !EnsureAccountStore(accountPath, &setAside))
        qCWarning(lcApp) << "There is no usable account file: no login can succeed";
    if (!setAside.isEmpty()) {
        const QString format = LangText(
            u"LOGIN_DLG", u"msg_account_file_replaced",
            QStringLiteral("The account file could not be used. It was replaced by a new one that holds only the "
                           "administrator account with its default password; other accounts must be added again.\n\n"
                           "The old file was kept as:\n%s"));
        platform::ShowMessage(nullptr, platform::FormatText(format, {QDir::toNativeSeparators(setAside)}),
                              LangText(u"LOGIN_DLG", u"msg_caption", QStringLiteral("Wardwell")),
                              platform::MB_OK | platform::MB_ICONWARNING);
    }

    EdgeRect rect = DefaultFrameRect(PrimaryScreenSize());
    QString settingsPath;
    BuildConfigFilePath(&settingsPath, ConfigLocal);
    try {
        rect = FramePlacement(settingsPath, PrimaryScreenSize(), &showCmd);
    } catch (const std::exception& e) {
        qCWarning(lcApp) << "Exception in Run:" << e.what();
    }

    QString user;
    QString password;
    AccountId account = 0;
    {
        CLoginDlg login;
        if (std::optional<EdgeRect> loginRect = ReadLoginPlacement(settingsPath))
            login.SetPlacementRect(loginRect->ToQRect());
        if (login.DoModal(nullptr) != platform::IDOK)
            return 0;
        login.GetCredentials(&user, &password);
        login.GetAccountId(&account);
    }

    StartupFrame frame;
    frame.setGeometry(rect.ToQRect());
    ShowWithCommand(frame, showCmd);
    if (!frame.StartView(user, password, account))
        return 0;
    frame.ViewShown();

    const bool quitOnLastWindow = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const int code = QApplication::exec();
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindow);
    return code;
}
