#pragma once
// The other operator's client: a second client of the recorder simulator on
// 127.0.0.1, logged in with the program's own network manager (client
// options), that writes and reads as the client does and keeps the local
// events (2833) the recorder tells it, such as cfg_modify after another
// client's write. Notifications arrive as the test's event loop runs (the
// waits below run it). Suites that include this link netmgr.

#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "link/CommandCodes.h"
#include "link/NetworkMngr.h"
#include "platform/Messages.h"
#include "platform/WinTypes.h"
#include "support/TestEnv.h"

namespace testsupport {

class OtherClient {
public:
    static constexpr int kTimeoutS = 30;
    // The login ID it logs in with unless told another: one the program under
    // test never uses, so that the recorder's log tells its sessions apart.
    static QString DefaultLogin() { return QStringLiteral("other-operator"); }

    explicit OtherClient(int port, const QString& login = DefaultLogin(),
                         const QString& password = QStringLiteral("other-operator"))
        : manager_(std::make_unique<CNetworkMngr>(&window_, nullptr, Options()))
    {
        loggedIn_ = manager_->ConnectTo(QStringLiteral("127.0.0.1"), port, login, password) > 0;
    }
    ~OtherClient()
    {
        manager_.reset();
        // what the manager posted and nobody handled yet: handled, so that its texts are freed
        QCoreApplication::sendPostedEvents(&window_);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    // Both sessions logged in.
    bool LoggedIn() const { return loggedIn_; }

    // A write as the client sends it at once: true when the recorder answered
    // it with status 0.
    bool Write(int code, const QString& text) { return manager_->SetCmd(code, text, true, kTimeoutS) == S_OK; }

    // A read on the session the client reads that code on; nothing when it failed.
    std::optional<QString> Read(int code)
    {
        QString text;
        const kelm::CommandInfo* info = kelm::FindCommand(static_cast<std::uint32_t>(code));
        const HRESULT hr = info && info->session == kelm::Session::Second ? manager_->GetData2(code, &text)
                                                                          : manager_->GetData(code, &text, kTimeoutS);
        if (hr != S_OK)
            return std::nullopt;
        return text;
    }

    // The texts of the local events received so far, oldest first.
    std::vector<QString> LocalEvents() const { return window_.LocalEvents(); }
    int CfgModifyCount() const
    {
        int count = 0;
        for (const QString& text : window_.LocalEvents())
            count += text.contains(QStringLiteral("<cfg_modify>")) ? 1 : 0;
        return count;
    }
    // Runs the event loop until at least `count` cfg_modify events came, at most `timeout`.
    bool WaitForCfgModify(int count, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        return WaitUntil([&] { return CfgModifyCount() >= count; }, timeout);
    }

    CNetworkMngr& Manager() { return *manager_; }

private:
    // Keeps the local events' texts and frees every other notification's.
    class Window : public platform::MessageTarget {
    public:
        LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM) override
        {
            if (msg < WM_NVR_SERVER_EVENT || msg > WM_NVR_SYSTEM_EVENT)
                return 0;
            std::unique_ptr<QString> text = TakeNotificationText(wParam);
            if (msg == WM_NVR_LOCAL_EVENT && text) {
                std::lock_guard lock(lock_);
                localEvents_.push_back(*text);
            }
            return 0;
        }
        std::vector<QString> LocalEvents() const
        {
            std::lock_guard lock(lock_);
            return localEvents_;
        }

    private:
        mutable std::mutex lock_;
        std::vector<QString> localEvents_;
    };

    // The client's options, without its settings file and local service.
    static NetworkMngrOptions Options()
    {
        NetworkMngrOptions options = NetworkMngrOptions::Client();
        options.readClientSettings = false;
        options.localService.clear();
        return options;
    }

    Window window_;  // first: outlives the manager that posts to it
    std::unique_ptr<CNetworkMngr> manager_;
    bool loggedIn_ = false;
};

}  // namespace testsupport
