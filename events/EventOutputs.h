#pragma once
// The mail and the sound of event handlers, as the view reaches them
// (IEventMail, IEventSound).
//
// EventMailer sends on one thread of its own from a bounded queue: a burst of
// events never starts more than one SMTP dialogue at a time, and a mail that
// does not fit the queue is dropped (SendMail answers false). Its destructor
// ends the dialogue in progress promptly and joins the thread; mails still
// queued then are dropped.
//
// EventSoundPlayer plays wave files on the GUI thread; without an audio
// output it reports so once and finishes at once.

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "view/ViewHost.h"

class EventMailer : public IEventMail {
public:
    using Sender = std::function<int(const EmailSettings&, const QString& body, const QString& subject,
                                     const std::atomic<bool>* stop)>;
    static constexpr std::size_t kMaxQueued = 32;

    // sender: the SMTP sender (tests hand in another).
    explicit EventMailer(Sender sender = {});
    ~EventMailer() override;
    EventMailer(const EventMailer&) = delete;
    EventMailer& operator=(const EventMailer&) = delete;

    bool SendMail(const EmailSettings& settings, const QString& body, const QString& subject) override;

    std::uint64_t Sent() const { return sent_.load(); }
    std::uint64_t Failed() const { return failed_.load(); }
    std::uint64_t Dropped() const { return dropped_.load(); }

private:
    struct Mail {
        EmailSettings settings;
        QString body;
        QString subject;
    };
    void Run();

    Sender sender_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Mail> queue_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<std::uint64_t> failed_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::thread thread_;
};

class EventSoundPlayer : public QObject, public IEventSound {
    Q_OBJECT
public:
    explicit EventSoundPlayer(QObject* parent = nullptr);
    void PlayWave(const QString& path, int times, std::function<void()> finished) override;

private:
    void Play(const QString& path, int times, std::function<void()> finished);
    bool warnedNoOutput_ = false;
};
