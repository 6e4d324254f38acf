#pragma once
// A command that writes values of the recorder, built when it goes out.
//
// What waits for the recorder (the network manager's queue) holds the
// operator's edits and what builds the command, never a finished document.
// The command is built each time it is about to go out: from a read of the
// recorder's values made then, with only what the operator changed put onto
// it (common/EditMerge.h). A build may find nothing left to send (the
// recorder holds the edits already), refuse (the recorder changed what the
// operator edited), or fail to read the values it rests on: then nothing is
// sent, and the owner is told why.
//
// A command that carries no value of the recorder (a hosted control's
// request, a command the operator gives) is a FixedWrite: its text is what it
// was given. A command that carries the client's own moment (the PC's clock)
// is built as it goes and never queued: the owner sends it while the recorder
// is connected, and again when it is connected anew.

#include <QString>
#include <memory>
#include <utility>

// How a build reads the recorder's values: one request of that code on the
// session it is read on. False when it failed (the session down, an error
// status, no reply).
class IRecorderReads {
public:
    virtual bool Read(int code, QString* out) = 0;

protected:
    ~IRecorderReads() = default;
};

struct WriteBuild {
    enum class Kind {
        Send,        // `text` goes to the recorder
        Nothing,     // the recorder holds the operator's edits already
        Refused,     // the recorder changed what the operator edited: `reason`
        ReadFailed,  // the values the command rests on could not be read: `reason`
    };
    Kind kind = Kind::ReadFailed;
    QString text;
    QString reason;  // what the operator is told (never a password)

    static WriteBuild Sending(QString text) { return {Kind::Send, std::move(text), {}}; }
    static WriteBuild NothingToSend() { return {Kind::Nothing, {}, {}}; }
    static WriteBuild RefusedFor(QString reason) { return {Kind::Refused, {}, std::move(reason)}; }
    static WriteBuild Unread(QString reason) { return {Kind::ReadFailed, {}, std::move(reason)}; }
};

class RecorderWrite {
public:
    RecorderWrite(int code, QString name) : code_(code), name_(std::move(name)) {}
    virtual ~RecorderWrite() = default;
    RecorderWrite(const RecorderWrite&) = delete;
    RecorderWrite& operator=(const RecorderWrite&) = delete;

    int Code() const { return code_; }
    // The settings as the operator knows them ("Time events"), for what he is
    // told about this write. May change while it waits (Absorb).
    virtual QString Name() const { return name_; }

    // Reads what the command rests on and builds it. Called on the thread
    // that sends it, each time it is about to go out, while the control
    // session is up.
    virtual WriteBuild Build(IRecorderReads& reads) = 0;

    // A write queued later for the same recorder may take the place of one
    // waiting there (it carries that one's edits too): true when this write
    // took `older`'s edits, so that `older` leaves the queue.
    virtual bool Absorb(RecorderWrite& older)
    {
        (void)older;
        return false;
    }

    // How the write ended, told once, on the thread that ended it.
    enum class End {
        Sent,     // the recorder took it (or it held the edits already)
        Refused,  // a build refused it, or could not read what it rests on
        Dropped,  // never sent: every send failed, the sessions were dropped, the manager stopped
        Absorbed, // a later write took its edits and its place in the queue
    };
    virtual void Ended(End end) { (void)end; }

protected:
    void SetName(QString name) { name_ = std::move(name); }

private:
    const int code_;
    QString name_;
};

// A command whose text is fixed when it is made.
class FixedWrite final : public RecorderWrite {
public:
    FixedWrite(int code, QString text, QString name = {})
        : RecorderWrite(code, std::move(name)), text_(std::move(text))
    {
    }
    WriteBuild Build(IRecorderReads&) override { return WriteBuild::Sending(text_); }

private:
    const QString text_;
};
