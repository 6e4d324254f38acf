#include "platform/Thread.h"

#include <QString>
#include <functional>

#include "platform/Log.h"

namespace platform {

unsigned ThreadNumber(std::thread::id id)
{
    return static_cast<unsigned>(std::hash<std::thread::id>{}(id) & 0xFFFFFFFFu);
}

unsigned CurrentThreadNumber()
{
    return ThreadNumber(std::this_thread::get_id());
}

QString SourceName(const char* file)
{
    // The source's name alone ("NetworkMngr"): no folder of the machine it was built on.
    QString name = QString::fromUtf8(file);
    name = name.mid(name.lastIndexOf(QChar('/')) + 1);
    const qsizetype dot = name.indexOf(QChar('.'));
    return dot > 0 ? name.left(dot) : name;
}

void LogThreadCreated(const char* name, std::thread::id child, const SourceLocation& where)
{
    qCDebug(lcThreads).noquote() << QStringLiteral("Thread id=%1 created thread %2 TID=%3 in %4:%5")
                                        .arg(CurrentThreadNumber(), 0, 16)
                                        .arg(QString::fromUtf8(name))
                                        .arg(ThreadNumber(child), 0, 16)
                                        .arg(SourceName(where.file_name()))
                                        .arg(where.line());
}

StoppableThread::~StoppableThread()
{
    Stop(kDefaultStopWaitMs);
}

bool StoppableThread::Start(std::string name, Body body, const SourceLocation& where)
{
    if (thread_.joinable())
        return false;
    name_ = std::move(name);
    // A new event for every run: a body that stopped itself may still hold the last one.
    stop_ = std::make_shared<Event>(Event::Reset::Manual);
    finished_ = std::make_shared<Event>(Event::Reset::Manual);
    // The thread holds what it uses itself, never this object. The body starts
    // once thread_ names it, so that the body may stop its own thread at once.
    auto started = std::make_shared<Event>(Event::Reset::Manual);
    thread_ = std::thread([started, stop = stop_, finished = finished_, body = std::move(body)]() mutable {
        started->Wait();
        body(*stop);
        finished->Set();
    });
    started->Set();
    LogThreadCreated(name_.c_str(), thread_.get_id(), where);
    return true;
}

bool StoppableThread::Stop(std::uint32_t waitMs)
{
    if (!thread_.joinable())
        return true;
    stop_->Set();
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Stopped by its own body, which returns after this call: it cannot
        // wait for or join itself. It runs on with its own event and ends alone.
        thread_.detach();
        finished_.reset();
        return false;
    }
    bool inTime = finished_->Wait(waitMs);
    if (!inTime)
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Thread %1 did not stop within %2 ms; waiting for it")
                   .arg(QString::fromStdString(name_))
                   .arg(waitMs);
    thread_.join();
    finished_.reset();
    return inTime;
}

bool StoppableThread::IsRunning() const
{
    return thread_.joinable() && finished_ && !finished_->IsSet();
}

}  // namespace platform
