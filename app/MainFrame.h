#pragma once
// CMainFrame: the one top-level window of the client. It holds the menu, the
// accelerators and the painted toolbar (every command a QAction whose object
// name and data are the command id), the central view as its central widget,
// the four hosted controls, the recorder list and the frame worker.
//
// The login runs before the frame is made (Run); Create then builds the rest
// in order once the window is shown. The commands, view modes and rights are
// CFrameCommands; the view's operations are reached through CFrameViewLink.

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/ControlLoader.h"
#include "app/FrameCommands.h"
#include "app/FrameViewLink.h"
#include "app/FrameWorker.h"
#include "app/NvrList.h"
#include "common/AccountStore.h"
#include "link/NetworkMngr.h"
#include "view/ViewHost.h"

class CNvrAppView;
class CSetupDlg;
class QMenu;
class QTimer;
class QToolBar;

class CMainFrame : public QMainWindow, public IViewHost, public IFrameWindow {
public:
    static constexpr int kMinWidth = 1024;
    static constexpr int kMinHeight = 768;
    static constexpr int kToolbarId = 0xE800;
    static constexpr int kMoveSizeSettleMs = 300;

    // The operator as the login gave them.
    struct LoginInfo {
        QString login;
        QString password;
        AccountId account = 0;
        FunctionalPrivilegeMap rights;
    };
    struct Options {
        QString moduleFolder;                       // the controls' libraries; empty: the program folder
        QString programFolder;                      // the sibling programs; empty: the program folder
        NetworkMngrOptions manager = NetworkMngrOptions::Client();
        CFrameWorker::Timing worker = CFrameWorker::DefaultTiming();
        int currentRecorderDelayMs = 3000;          // before the current recorder goes to the live control
        // Starts a program by path with its arguments; default QProcess::startDetached.
        std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
    };

    CMainFrame();
    explicit CMainFrame(Options options);
    ~CMainFrame() override;

    // The creation after the login (steps 3 to 28). False when the program
    // must end with exit code 0: a control that could not be created (its
    // message shown) or no network manager.
    bool Create(const LoginInfo& login);
    bool IsCreated() const { return created_; }

    CNvrAppView* View() const { return view_; }
    CFrameCommands& Commands() { return *commands_; }
    CNvrList& Nvrs() { return nvrs_; }
    CControlLoader* Controls() const { return loader_.get(); }
    CFrameWorker* Worker() const { return worker_.get(); }
    CFrameViewLink& Link() { return *link_; }
    QAction* Action(int id) const;
    QToolBar* ToolBar() const;
    QMenu* SecondaryMonitorMenu() const { return secondaryMenu_; }
    std::optional<std::uint64_t> CurrentRecorder() const { return currentUid_; }

    // The recorder list XML ("nvrslist").
    QString BuildNvrsListXML() const { return nvrs_.BuildNvrsListXML(); }
    // WM_APP+8: wParam 0 collects the live controls' video-memory values.
    void OnCollectVideoMemory(WPARAM wParam);
    // The menu, toolbar and title texts from the language.
    void ApplyLanguage();
    // Arrow keys in live mode go to the live control (not to the focused widget).
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The destroy steps (also from the close); idempotent.
    void Destroy();
    // The close asked for from outside the program (a termination signal):
    // the dialogs open over the frame are cancelled, then the frame closes as
    // after a confirmed close (exit code 1) without the exit login. A frame
    // still being made closes once it is made. A message the close shows (the
    // files it could not save) closes by itself after a while, and at once on
    // a further signal.
    void CloseOnTermination();

    // ---- IViewHost ------------------------------------------------------------------
    void RefreshBarChecks() override;
    void ApplyUserRights() override;
    void EventLogReady() override;
    void LayoutPanels(int viewWidth) override;
    LRESULT SecondaryMonitorCommands(WPARAM wParam, LPARAM lParam) override;
    void SetViewMode(int mode, bool force) override;
    void OnControlPanelState(int code, int value) override;
    void ToggleSecondLive(int monitor) override;
    std::optional<ViewRecorder> FindNvrByUid(std::uint64_t uid) const override;
    std::optional<ViewRecorder> GetNvrByIndex(int code) const override;
    bool GetFramePlacement(QRect* normal, int* showCmd) const override;
    std::unique_ptr<IViewSplash> CreateSplash(const QString& text, QWidget* owner, const QRect& rect) override;
    int RunExitLogin(AccountId presetUser, int clamp, QRect* dialogRect) override;

    // ---- IFrameWindow ------------------------------------------------------------------
    void ShowToolbar(bool shown) override;
    void UpdateLayout() override;
    void ShowModePlaceholder(int mode, bool shown) override;
    void RedrawModePlaceholder(int mode) override;
    void PostClose() override;
    void ShowAbout() override;
    void StartSiblingProgram(const QString& fileName) override;
    void RedrawLogoArea(int viewWidth) override;
    platform::LiveControl CreateSecondaryLive() override;
    void RebuildRecorderList() override;
    void CollectVideoMemory() override { OnCollectVideoMemory(0); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class PaintedToolBar;

    void BuildMenus();
    void BuildToolbar();
    QAction* MakeAction(int id, const QString& text);
    void ShowCommandStates();
    void SendRecorderList();
    void StartWithCurrentRecorder();
    // "address:port" of the current recorder to the live and record controls.
    void SendCurrentRecorder(const CNvrs& nvr);
    int ReadSavedViewMode() const;
    void ConfirmClose();
    void CloseConfirmed();

    Options options_;
    CNvrAppView* view_ = nullptr;
    CSetupDlg* setup_ = nullptr;  // owned by the view
    std::unique_ptr<CFrameViewLink> link_;
    std::unique_ptr<CFrameCommands> commands_;
    std::unique_ptr<CControlLoader> loader_;
    std::unique_ptr<CFrameWorker> worker_;
    CNvrList nvrs_;
    std::map<int, QAction*> actions_;
    std::map<int, QMenu*> popups_;  // by position 0..5
    QMenu* secondaryMenu_ = nullptr;
    PaintedToolBar* toolbar_ = nullptr;
    QTimer* moveSizeTimer_ = nullptr;
    std::optional<std::uint64_t> currentUid_;
    QString monitorWord_ = QStringLiteral("Monitor");
    bool exclusive_ = false;
    bool created_ = false;
    bool destroyed_ = false;
    bool closing_ = false;
    int terminationPasses_ = 0;
};
