#include "siblings/lumo/LumoState.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

namespace lumostandin {

namespace {

// False as well when no application object exists yet or it is already gone.
bool OnGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

// thread_ is the last member declared, so the mutex, the queue and point_ exist before EventLoop
// starts to use them.
LumoState::LumoState(IConnectionPointContainer* container)
    : point_(platform::ComPtr<platform::ConnectionPoint>::Attach(
          new platform::ConnectionPoint(DIID__ILumoLiveControlEvents, container))),
      thread_([this] { EventLoop(); })
{
}

LumoState::~LumoState()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joining before Detach keeps point_ usable for an event that is still being fired; entries
    // left in due_ are dropped. The destructor must not run on the event thread, which cannot join
    // itself.
    thread_.join();
    point_->Detach();
}

void LumoState::RecordLocked(int slot, const char* operation, std::vector<platform::Variant> args, HRESULT hr)
{
    LumoCall call;
    call.slot = slot;
    call.operation = QString::fromLatin1(operation);
    call.args = std::move(args);
    call.result = hr;
    // Recording happens on the caller's thread, so this flag and the thread id describe who made
    // the call.
    call.onGuiThread = OnGuiThread();
    call.thread = std::this_thread::get_id();
    journal_.push_back(std::move(call));
    while (journal_.size() > kJournalCap)
        journal_.pop_front();
}

LONG LumoState::OpenChannelLocked(const QString& address)
{
    // Ids count up from 0x100 and are not reused after a close, so a late event cannot be mistaken
    // for one of a newer channel.
    const LONG id = nextId_++;
    lastId_ = id;
    channels_[id].address = address;
    LumoConnectOutcome outcome;
    // Scripted outcomes are used up in order, one for each open; with none left, the
    // default-constructed outcome decides.
    if (!outcomes_.empty()) {
        outcome = outcomes_.front();
        outcomes_.pop_front();
    }
    const auto at = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectDelayMs);
    switch (outcome.kind) {
    case LumoConnectOutcome::Kind::Up:
        ScheduleLocked({at, id, LumoChannelState::Up, LumoReason::None, true});
        break;
    case LumoConnectOutcome::Kind::Close:
        ScheduleLocked({at, id, LumoChannelState::Closed, outcome.reason, false});
        break;
    // Nothing is scheduled: the channel stays in the map but does not come up and raises no event.
    case LumoConnectOutcome::Kind::Silent: break;
    }
    return id;
}

bool LumoState::CloseChannelLocked(LONG id)
{
    if (!channels_.erase(id))
        return false;
    // A connect still under way never comes up now.
    std::erase_if(due_, [id](const Due& d) { return d.id == id && d.opens; });
    ScheduleLocked({std::chrono::steady_clock::now(), id, LumoChannelState::Closed, LumoReason::None, false});
    return true;
}

bool LumoState::HoldChannelLocked(LONG id, bool hold)
{
    auto it = channels_.find(id);
    if (it == channels_.end())
        return false;
    it->second.held = hold;
    return true;
}

void LumoState::ScheduleLocked(Due due)
{
    due_.push_back(due);
    // The stable sort keeps entries with equal times in the order they were scheduled.
    std::stable_sort(due_.begin(), due_.end(), [](const Due& a, const Due& b) { return a.at < b.at; });
    wake_.notify_all();
}

void LumoState::EventLoop()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (due_.empty()) {
            // After either wait the loop starts again from the top, since the wake may be
            // spurious, a stop, or a new entry that is due earlier.
            wake_.wait(lock);
            continue;
        }
        const auto at = due_.front().at;
        if (std::chrono::steady_clock::now() < at) {
            wake_.wait_until(lock, at);
            continue;
        }
        const Due due = due_.front();
        due_.erase(due_.begin());
        // An opening entry whose channel is gone is dropped without an event. A closing entry
        // fires regardless, because CloseChannelLocked has already erased its channel.
        if (due.opens) {
            auto it = channels_.find(due.id);
            if (it == channels_.end())
                continue;
            it->second.up = true;
        } else if (auto it = channels_.find(due.id); it != channels_.end()) {
            // The camera closed the channel: it shows nothing, and stays
            // the host's until the host disconnects it.
            it->second.up = false;
        }
        // A sink may call back into the control, and its operations take this non-recursive mutex;
        // firing with it held would deadlock.
        lock.unlock();
        point_->Fire(DISPID_LUMO_CHANNEL_NOTIFY,
                     {platform::Variant(due.id), platform::Variant(due.newState), platform::Variant(due.reason)});
        lock.lock();
    }
}

LumoState::Picture LumoState::Snapshot() const
{
    std::lock_guard lock(mutex_);
    Picture picture;
    picture.origin = origin_;
    // The map is ordered by id, so the lowest id that is up wins.
    for (const auto& [id, channel] : channels_) {
        if (channel.up) {
            picture.up = true;
            picture.held = channel.held;
            picture.address = channel.address;
            picture.frames = channel.frames;
            break;
        }
    }
    return picture;
}

void LumoState::Tick()
{
    std::lock_guard lock(mutex_);
    for (auto& [id, channel] : channels_) {
        if (channel.up && !channel.held)
            ++channel.frames;
    }
}

std::vector<LumoCall> LumoState::Calls() const
{
    std::lock_guard lock(mutex_);
    return {journal_.begin(), journal_.end()};
}

void LumoState::ClearCalls()
{
    std::lock_guard lock(mutex_);
    journal_.clear();
}

void LumoState::SetResult(int slot, HRESULT hr)
{
    std::lock_guard lock(mutex_);
    // S_OK removes the script, so the body's own result counts again. Another success code, such
    // as S_FALSE, stays and replaces that result in Run.
    if (hr == S_OK)
        results_.erase(slot);
    else
        results_[slot] = hr;
}

void LumoState::ScriptConnect(const LumoConnectOutcome& outcome)
{
    std::lock_guard lock(mutex_);
    outcomes_.push_back(outcome);
}

// Fires at once on the caller's thread, past the queue and without changing a channel.
platform::FireResult LumoState::Raise(DISPID id, std::vector<platform::Variant> args)
{
    return point_->Fire(id, std::move(args));
}

int LumoState::OpenChannels() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(channels_.size());
}

LONG LumoState::LastChannel() const
{
    std::lock_guard lock(mutex_);
    return lastId_;
}

int LumoState::FramesShown(LONG id) const
{
    std::lock_guard lock(mutex_);
    auto it = channels_.find(id);
    // A closed channel has left the map, so its count reads 0 too.
    return it == channels_.end() ? 0 : it->second.frames;
}

int LumoState::SinkCount() const { return static_cast<int>(point_->SinkCount()); }

HRESULT LumoState::FindConnectionPoint(const IID& iid, IConnectionPoint** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid != DIID__ILumoLiveControlEvents)
        return CONNECT_E_NOCONNECTION;
    *out = point_.Get();
    point_->AddRef();
    return S_OK;
}

}  // namespace lumostandin
