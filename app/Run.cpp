#include "app/Run.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <exception>
#include <optional>

#include "app/AccountFile.h"
#include "app/MainFrame.h"
#include "common/AccountStore.h"
#include "app/LoginDlg.h"
#include "app/Placement.h"
#include "app/Skin.h"
#include "common/ConfigFiles.h"
#include "common/Language.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/NamedMutex.h"
#include "platform/Prompt.h"
#include "platform/TerminationSignals.h"
#include "widgets/ModalRun.h"
#include "widgets/WheelGuard.h"

namespace {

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
    } else if (settingsFound && QFileInfo(settingsPath).size() <= kMaxClientSettingsBytes) {
        // (A file past the limit is not read: the start keeps it aside.)
        language->SetLanguageByXMLConfig(settingsPath);
    }
}

int Run(const QStringList& arguments, int showCmd)
{
    Q_UNUSED(arguments);  // no argument has an effect ("--oem" and its words included)
    const auto started = std::chrono::system_clock::now();
    QApplication::setWindowIcon(skin::ProgramIcon());
    // Before the first window: a value control takes the wheel only once focused.
    const WheelGuard wheelGuard;

    // The language comes first, so that a second copy's message is in it.
    LanguageScope language;
    SelectStartupLanguage();

    // From here on a termination signal cancels the login (exit code 0) or
    // closes the main window as a confirmed close would (exit code 1).
    bool terminated = false;
    QPointer<CMainFrame> framePointer;
    platform::TerminationSignals termination([&](int) {
        terminated = true;
        if (framePointer)
            framePointer->CloseOnTermination();
        else
            RejectModalDialogs();
    });

    // Held until the process ends; a copy that dies leaves it free.
    platform::NamedMutex instance(kSingleInstanceName);
    if (!instance.TryAcquire()) {
        platform::ShowMessage(
            nullptr, LangText(u"COMMON", u"msg_app_already_running", QStringLiteral("Application is already running")),
            LangText(u"COMMON", u"msg_error_caption", QStringLiteral("Ravel Manager error")),
            platform::MB_OK | platform::MB_ICONWARNING);
        return 0;
    }
    // Temporary copies that a kill during a save left behind (one may hold a
    // password); the lock makes them no other running copy's.
    for (const std::optional<QString>& folder : {platform::DataFolder(), platform::BackupFolder()}) {
        if (folder)
            platform::RemoveStaleTemporaryCopies(*folder, started);
    }

    // Without an account file nobody could log in: a missing one becomes the
    // administrator alone; a damaged one is kept aside and its backup put in
    // place (or, without a usable backup, the administrator alone); one that
    // cannot be read is left as it is. The operator is told before the login,
    // or their own password would fail without a reason.
    TellAccountFileOpening(OpenAccountFile(AccountFilePath()));
    if (terminated)  // while the notice was shown: nothing waits for a login
        return 0;

    // The client settings are read as the view reads them, before the
    // window's place and the language are taken from them: a damaged file is
    // kept aside and its backup put in place (the view tells of a file it
    // cannot read, as it reads it).
    QString settingsPath;
    BuildConfigFilePath(&settingsPath, ConfigLocal);
    {
        QString backupPath;
        BuildConfigFilePath(&backupPath, ConfigLocal, nullptr, true);
        const ConfigLoadResult settings =
            LoadConfigFileWithRecovery(settingsPath, backupPath, {}, ConfigFileByteLimit(ConfigLocal));
        if (settings.outcome != ConfigLoadOutcome::Unreadable) {
            if (const QString notice = ConfigLoadNotice(settings); !notice.isEmpty())
                platform::ShowMessage(nullptr, notice, LangText(u"MAIN_WINDOW", u"title-128", QStringLiteral("Wardwell")),
                                      platform::MB_OK | platform::MB_ICONWARNING);
        }
        if (settings.outcome == ConfigLoadOutcome::Restored)
            SelectStartupLanguage();
        if (terminated)
            return 0;
    }
    EdgeRect rect = DefaultFrameRect(PrimaryScreenSize());
    try {
        rect = FramePlacement(settingsPath, PrimaryScreenSize(), &showCmd);
    } catch (const std::exception& e) {
        qCWarning(lcApp) << "Exception in Run:" << e.what();
    }

    CMainFrame::LoginInfo operatorInfo;
    {
        CLoginDlg login;
        if (std::optional<EdgeRect> loginRect = ReadLoginPlacement(settingsPath))
            login.SetPlacementRect(loginRect->ToQRect());
        if (login.DoModal(nullptr) != platform::IDOK || terminated)
            return 0;
        login.GetCredentials(&operatorInfo.login, &operatorInfo.password);
        login.GetAccountId(&operatorInfo.account);
        login.GetFunctionalPrivileges(operatorInfo.account, &operatorInfo.rights);
    }

    // The window is shown first; the controls, the network manager and the
    // rest are made while it shows. A control that cannot be made (its
    // message shown) or no network manager ends the program with 0.
    CMainFrame frame;
    framePointer = &frame;
    // The rectangle is the client area's; the frame around it, title bar
    // first, opens on the work area. The native window is made first, so
    // that a platform that knows its frame margins reports them; a window
    // manager that frames the window only once it is mapped has it fitted
    // again with the frame it reports (FitFrameWhenFramed, by the frame).
    frame.winId();
    frame.setGeometry(FitFrame(rect.ToQRect(), FrameMarginsOf(frame), frame.minimumSize(), PrimaryWorkArea()));
    ShowWithCommand(frame, showCmd);
    if (!frame.Create(operatorInfo))
        return 0;
    if (terminated)  // while it was made: it closes from the message loop
        QTimer::singleShot(0, &frame, [&frame] { frame.CloseOnTermination(); });

    const bool quitOnLastWindow = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const int code = QApplication::exec();
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindow);
    return code;
}
