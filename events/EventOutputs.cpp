/*
 * Sends mail from a worker thread and plays wave files, so that callers wait for neither. SendMail
 * puts a mail into a bounded queue under lock_ and wakes Run, which sends one at a time and counts
 * the results. stop_ ends Run's wait and is also handed to the sender, so a running dialogue can
 * see it. PlayWave posts its request to the player's own thread, where Play gives each sound a
 * QSoundEffect that is deleted at its end.
 */
#include "events/EventOutputs.h"

#include <QFileInfo>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include "platform/Log.h"

// ---- Mail ------------------------------------------------------------------------------

EventMailer::EventMailer(Sender sender) : sender_(std::move(sender))
{
    if (!sender_) {
        sender_ = [](const EmailSettings& s, const QString& body, const QString& subject,
                     const std::atomic<bool>* stop) {
            SmtpOptions options;
            options.stop = stop;
            return SendSmtpMail(s, &body, &subject, options);
        };
    }
    // Started last because Run calls sender_, which must hold a callable by then.
    thread_ = std::thread([this] { Run(); });
}

EventMailer::~EventMailer()
{
    {
        // stop_ is atomic but still set under the lock: otherwise Run could test it just before
        // the change, miss the wake-up and wait on, and join() would block.
        std::lock_guard lock(lock_);
        stop_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

bool EventMailer::SendMail(const EmailSettings& settings, const QString& body, const QString& subject)
{
    {
        std::lock_guard lock(lock_);
        if (stop_ || queue_.size() >= kMaxQueued) {
            ++dropped_;
            return false;
        }
        queue_.push_back(Mail{settings, body, subject});
    }
    wake_.notify_one();
    return true;
}

void EventMailer::Run()
{
    for (;;) {
        Mail mail;
        {
            std::unique_lock lock(lock_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_)
                return;
            // Moved out so that the lock is free during the sending: up to 32 mails can wait
            // besides the one in progress.
            mail = std::move(queue_.front());
            queue_.pop_front();
        }
        if (sender_(mail.settings, mail.body, mail.subject, &stop_) == 0)
            ++sent_;
        else
            ++failed_;
    }
}

// ---- Sound ----------------------------------------------------------------------------------

EventSoundPlayer::EventSoundPlayer(QObject* parent) : QObject(parent) {}

void EventSoundPlayer::PlayWave(const QString& path, int times, std::function<void()> finished)
{
    QMetaObject::invokeMethod(
        this, [this, path, times, finished = std::move(finished)]() mutable { Play(path, times, std::move(finished)); },
        Qt::QueuedConnection);
}

void EventSoundPlayer::Play(const QString& path, int times, std::function<void()> finished)
{
    if (path.isEmpty() || times <= 0 || !QFileInfo(path).isFile()) {
        finished();
        return;
    }
    // With no output a sound effect would report "playing" for ever.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        if (!warnedNoOutput_) {
            warnedNoOutput_ = true;
            qCInfo(lcEvents) << "No audio output: event sounds are not played";
        }
        finished();
        return;
    }
    auto* effect = new QSoundEffect(this);
    effect->setSource(QUrl::fromLocalFile(path));
    effect->setLoopCount(times);
    // Both slots below hold a copy of end, so the callback is shared and emptied after its call; a
    // second end signal then does not report again.
    auto done = std::make_shared<std::function<void()>>(std::move(finished));
    auto end = [effect, done] {
        if (*done) {
            (*done)();
            *done = nullptr;
        }
        effect->deleteLater();
    };
    connect(effect, &QSoundEffect::playingChanged, this, [effect, end] {
        if (!effect->isPlaying() && effect->status() != QSoundEffect::Loading)
            end();
    });
    connect(effect, &QSoundEffect::statusChanged, this, [effect, end] {
        if (effect->status() == QSoundEffect::Error)
            end();
        else if (effect->status() == QSoundEffect::Ready && !effect->isPlaying())
            effect->play();
    });
    // A source that is ready by now may have changed status before the slot was connected, so no
    // signal would start it.
    if (effect->status() == QSoundEffect::Ready)
        effect->play();
}
