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

void LogThreadCreated(const char* name, std::thread::id child, const std::source_location& where)
{
    qCDebug(lcPlatform).noquote() << QStringLiteral("Thread id=%1 created thread %2 TID=%3 in %4:%5")
                                         .arg(CurrentThreadNumber(), 0, 16)
                                         .arg(QString::fromUtf8(name))
                                         .arg(ThreadNumber(child), 0, 16)
                                         .arg(QString::fromUtf8(where.file_name()))
                                         .arg(where.line());
}

StoppableThread::~StoppableThread()
{
    Stop(kDefaultStopWaitMs);
}

bool StoppableThread::Start(std::string name, Body body, const std::source_location& where)
{
    if (thread_.joinable())
        return false;
    name_ = std::move(name);
    stop_.ResetEvent();
    finished_ = std::make_shared<Event>(Event::Reset::Manual);
    auto finished = finished_;
    thread_ = std::thread([this, finished, body = std::move(body)]() mutable {
        body(stop_);
        finished->Set();
    });
    LogThreadCreated(name_.c_str(), thread_.get_id(), where);
    return true;
}

bool StoppableThread::Stop(std::uint32_t waitMs)
{
    if (!thread_.joinable())
        return true;
    stop_.Set();
    bool inTime = finished_->Wait(waitMs);
    if (!inTime)
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Thread %1 did not stop within %2 ms; waiting for it")
                   .arg(QString::fromStdString(name_))
                   .arg(waitMs);
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Stopping from the thread itself: it cannot join itself.
        thread_.detach();
    } else {
        thread_.join();
    }
    finished_.reset();
    return inTime;
}

bool StoppableThread::IsRunning() const
{
    return thread_.joinable() && finished_ && !finished_->IsSet();
}

}  // namespace platform
