/*
 * Stands in for the recorders and the event receiver around a monitor core, so that tests can
 * steer and observe it. A fake link answers requests with a preset reply, or holds or fails them,
 * until a test opens its gate, drops its sessions or stops it; the factory keeps the links it
 * hands out so tests can find them. Real link managers run against a group of simulators whose log
 * is searched for requests. Mutexes guard the replies, link lists and recorded events, as threads
 * may share them.
 */
#include "MonitorTestSupport.h"

#include "EventSink.h"

#include <QThread>
#include <chrono>
#include <thread>

#include "common/XmlEscape.h"
#include "link/NetworkMngr.h"
#include "support/RecorderReplies.h"
#include "support/TestEnv.h"

namespace monitortest {

QString ListXml(const std::vector<Nvr>& nvrs)
{
    QString xml = QStringLiteral("<xmldata>");
    for (const Nvr& n : nvrs) {
        // Values are escaped so that an ampersand or angle bracket in a test value survives
        // parsing. The single arg call fills all six places at once, so a value containing %1 is
        // not substituted again.
        xml += QStringLiteral("<nvr><name>%1</name><ip>%2</ip><port>%3</port><login>%4</login>"
                              "<password>%5</password><nvr_chid>%6</nvr_chid></nvr>")
                   .arg(XmlEscape(n.name), XmlEscape(n.ip), XmlEscape(n.port), XmlEscape(n.login),
                        XmlEscape(n.password), XmlEscape(n.chid));
    }
    xml += QStringLiteral("</xmldata>");
    return xml;
}

FakeLink::FakeLink(QString address, int port, QString login, QString password)
    : created_{std::move(address), port, std::move(login), std::move(password)}
{
}

void FakeLink::SetConnectParams(const QString& address, int port, const QString& login, const QString& password)
{
    std::lock_guard lock(lock_);
    last_ = Params{address, port, login, password};
    ++paramCalls_;
}

HRESULT FakeLink::GetData2(int code, QString* out)
{
    lastCode.store(code);
    // Cleared before requestStarted is set: a test that waits for the start and then drops the
    // sessions cannot have its signal wiped, while a drop from before this request does not end
    // it.
    sessionsDropped.ResetEvent();
    requests.fetch_add(1);
    requestStarted.Set();
    if (gated.load())
        platform::WaitForAny({&gate, &shutDown}, 60000);
    // Takes precedence over silent. The wait ends early when shutDown is set, but the request
    // fails either way.
    if (const int ms = failAfterMs.load(); ms > 0) {
        shutDown.Wait(static_cast<std::uint32_t>(ms));
        out->clear();
        return E_FAIL;
    }
    if (silent.load()) {
        // a recorder that never answers: the request ends with the sessions
        platform::WaitForAny({&shutDown, &sessionsDropped}, 60000);
        out->clear();
        return E_FAIL;
    }
    // Locked only after the waits, so SetReply is not blocked by a held request, and a reply set
    // while the gate is closed is the one returned.
    std::lock_guard lock(lock_);
    *out = result_ == S_OK ? reply_ : QString();
    return result_;
}

void FakeLink::DropSessions()
{
    // the sessions log in anew later; the test decides when
    drops.fetch_add(1);
    // Lowered before the event is set, so whoever the event wakes already finds the link down.
    up.store(false);
    sessionsDropped.Set();
}

void FakeLink::RequestStop()
{
    stopRequests.fetch_add(1);
    shutDown.Set();
}

void FakeLink::Shutdown()
{
    // The hook runs first and the count rises only after the delay, so shutdowns counts finished
    // ones. Unless RequestStop came earlier, a waiting request is released only at the end.
    if (onShutdown)
        onShutdown();
    if (int delay = shutdownDelayMs.load(); delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    shutdowns.fetch_add(1);
    shutDown.Set();
}

void FakeLink::SetReply(const QString& text, HRESULT result)
{
    std::lock_guard lock(lock_);
    reply_ = text;
    result_ = result;
}

FakeLink::Params FakeLink::LastParams() const
{
    std::lock_guard lock(lock_);
    return last_;
}

int FakeLink::ParamCalls() const
{
    std::lock_guard lock(lock_);
    return paramCalls_;
}

MonitorLinkFactory FakeFactory::Factory()
{
    // The returned function captures this, so the factory object must outlive every use of it.
    return [this](const QString& address, int port, const QString& login, const QString& password) {
        auto link = std::make_shared<FakeLink>(address, port, login, password);
        std::lock_guard lock(lock_);
        made_.push_back(link);
        return std::shared_ptr<MonitorLink>(link);
    };
}

std::vector<std::shared_ptr<FakeLink>> FakeFactory::Made() const
{
    std::lock_guard lock(lock_);
    return made_;
}

std::shared_ptr<FakeLink> FakeFactory::Find(const QString& ip, int port) const
{
    std::lock_guard lock(lock_);
    // Searched from the newest, so when a recorder was linked more than once the latest link is
    // found; null if there is none.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        const FakeLink::Params p = (*it)->Created();
        if (p.address == ip && p.port == port)
            return *it;
    }
    return nullptr;
}

Simulators::Simulators(int count, const char* replies)
    : logs_(testsupport::TestRoot() + QStringLiteral("/sims-XXXXXX"))
{
    tools::RecorderOptions options;
    options.replyDir = std::string(REPLIES_DIR "/") + replies;
    options.logPath = logs_.filePath(QStringLiteral("log.txt")).toStdString();
    group_ = std::make_unique<tools::RecorderGroup>(options, count);
    // A failed start does not stop the construction; the outcome is kept for the test to check.
    started_ = group_->Start(&error_);
}

int Simulators::Logged(const QString& text, const QString& also) const
{
    int count = 0;
    for (const QString& line : testsupport::WholeLogLines(logs_.filePath(QStringLiteral("log.txt"))))
        if (line.contains(text) && line.contains(also))
            ++count;
    return count;
}

MonitorTiming FastTiming()
{
    MonitorTiming t;
    t.firstWaitMs = 20;
    t.pauseMs = 5;
    // An hour, so that the timer does not fire during a test.
    t.timerMs = 3600 * 1000;  // the test calls Tick()
    t.stopWaitMs = 2000;
    t.slowRequestMs = 200;
    t.giveUpRequestMs = 400;
    return t;
}

MonitorLinkFactory TimedStopLinkFactory(int reconnectPeriodMs)
{
    return NetworkMonitorLinkFactory(reconnectPeriodMs, [](NetworkMngrOptions& options) {
        options.connectWaitMs = kTimedStopConnectWaitMs;
    });
}

bool WaitCycles(const MonitorCore& core, int cycles)
{
    // The target is relative to the count at the call, so cycles finished earlier do not help.
    // False means 30 seconds passed first.
    const int target = core.CyclesDone() + cycles;
    return testsupport::WaitUntil([&] { return core.CyclesDone() >= target; }, std::chrono::seconds(30));
}

}  // namespace monitortest

// ---- Event sink -------------------------------------------------------------------------

namespace monitortest {

HRESULT EventSink::QueryInterface(const IID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Only the two base interfaces are answered; a caller asking for any other id gets
    // E_NOINTERFACE and a null pointer.
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT EventSink::GetTypeInfoCount(UINT* count)
{
    *count = 0;
    return S_OK;
}

HRESULT EventSink::GetTypeInfo(UINT, LCID, void** info)
{
    *info = nullptr;
    return E_NOTIMPL;
}

HRESULT EventSink::GetIDsOfNames(const IID&, const char16_t**, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT EventSink::Invoke(DISPID id, const IID&, LCID, WORD, DISPPARAMS* params, VARIANT*, void*, UINT*)
{
    Call call;
    call.id = id;
    // The arguments are copied because the caller's array need not outlast the call. They keep the
    // order of rgvarg, where the last argument comes first.
    if (params)
        call.args.assign(params->rgvarg, params->rgvarg + params->cArgs);
    {
        // The lock ends before onEvent runs, so the callback may call Calls() without deadlock and
        // finds this event already recorded.
        std::lock_guard lock(lock_);
        calls_.push_back(std::move(call));
    }
    if (onEvent)
        onEvent();
    return S_OK;
}

std::vector<EventSink::Call> EventSink::Calls() const
{
    std::lock_guard lock(lock_);
    return calls_;
}

}  // namespace monitortest
