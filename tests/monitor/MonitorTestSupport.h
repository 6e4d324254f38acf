#pragma once
// Helpers of the monitor tests: a recorder list builder, a connection-manager
// double with its factory, and fast timings.

#include <QPoint>
#include <QString>
#include <QTest>
#include <QWidget>
#include <QTemporaryDir>
#include <string>
#include <string_view>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "monitor/MonitorCore.h"
#include "monitor/MonitorLink.h"
#include "platform/Event.h"
#include "tools/RecorderSim.h"

namespace monitortest {

struct Nvr {
    QString name;
    QString ip = QStringLiteral("127.0.0.1");
    QString port = QStringLiteral("2220");
    QString login = QStringLiteral("admin");
    QString password = QStringLiteral("pw");
    QString chid = QStringLiteral("1");
};

// An xmldata document with one nvr element per recorder (values escaped).
QString ListXml(const std::vector<Nvr>& nvrs);

// A manager double: its state is set by the test; a "silent" one keeps every
// request waiting until its sessions are dropped or it is shut down (as the
// real manager's request ends with its sessions).
class FakeLink : public MonitorLink {
public:
    FakeLink(QString address, int port, QString login, QString password);

    bool IsControlSessionUp() const override { return up.load(); }
    int LoginStatus() const override { return status.load(); }
    void SetConnectParams(const QString& address, int port, const QString& login, const QString& password) override;
    HRESULT GetData2(int code, QString* out) override;
    void DropSessions() override;
    void RequestStop() override;
    void Shutdown() override;

    void SetReply(const QString& text, HRESULT result = S_OK);
    struct Params {
        QString address;
        int port = 0;
        QString login;
        QString password;
    };
    Params Created() const { return created_; }
    Params LastParams() const;
    int ParamCalls() const;

    std::atomic<bool> up{false};
    std::atomic<int> status{0};
    std::atomic<bool> silent{false};
    // A gated request waits for `gate` (or the shutdown) before it answers.
    std::atomic<bool> gated{false};
    platform::Event gate{platform::Event::Reset::Manual};
    std::atomic<int> requests{0};
    std::atomic<int> lastCode{0};
    std::atomic<int> shutdowns{0};
    std::atomic<int> stopRequests{0};
    // Called at the start of every Shutdown (set before the manager is in use).
    std::function<void()> onShutdown;
    std::atomic<int> drops{0};
    // A request that waits this long and then fails (0: none).
    std::atomic<int> failAfterMs{0};
    std::atomic<int> shutdownDelayMs{0};  // a slow shutdown
    platform::Event shutDown{platform::Event::Reset::Manual};
    platform::Event requestStarted{platform::Event::Reset::Manual};
    platform::Event sessionsDropped{platform::Event::Reset::Manual};  // since the request began

private:
    const Params created_;
    mutable std::mutex lock_;
    QString reply_;
    HRESULT result_ = S_OK;
    Params last_;
    int paramCalls_ = 0;
};

class FakeFactory {
public:
    MonitorLinkFactory Factory();
    // Every manager made, in order.
    std::vector<std::shared_ptr<FakeLink>> Made() const;
    // The last manager made for that address and port (null when none).
    std::shared_ptr<FakeLink> Find(const QString& ip, int port) const;

private:
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<FakeLink>> made_;
};

// Recorder simulators on consecutive ports of 127.0.0.1, answering the
// storage status from one of the canned reply folders (tools/replies/<replies>),
// with their log in a folder of the test.
class Simulators {
public:
    Simulators(int count, const char* replies);
    bool Started() const { return started_; }
    const std::string& Error() const { return error_; }
    tools::RecorderGroup& Group() { return *group_; }
    int Port(int index) { return group_->At(index).Port(); }
    std::string Execute(std::string_view line) { return group_->Execute(line); }
    // The lines of their log that hold both texts.
    int Logged(const QString& text, const QString& also) const;

private:
    QTemporaryDir logs_;
    std::unique_ptr<tools::RecorderGroup> group_;
    std::string error_;
    bool started_ = false;
};

// Quick cycles; the grid timer left to the test (Tick()).
MonitorTiming FastTiming();

// The real managers for a test that times a stop, their threads at the
// priority the program gives them, with connects that may take
// kTimedStopConnectWaitMs, so that one the stop waited out shows plainly
// however long a busy machine takes to end a hundred managers' threads.
constexpr int kTimedStopConnectWaitMs = 120000;
MonitorLinkFactory TimedStopLinkFactory(int reconnectPeriodMs);

// Waits until the core's monitor thread has finished `cycles` more cycles.
bool WaitCycles(const MonitorCore& core, int cycles);

// A double-click as the user makes it: a click, then the double-click.
inline void DoubleClick(QWidget* widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    QTest::mouseClick(widget, button, modifiers, pos);
    QTest::mouseDClick(widget, button, modifiers, pos);
}

}  // namespace monitortest
