#pragma once
// Settings applied by the operator that the network manager's queue holds and
// the recorder has not taken yet: what the operator is told of them (widget-
// free). One rule for every queued command: an apply while the control session
// is down keeps the command queued and tells the operator that it waits for
// the recorder; a command dropped unsent is named with its recorder; the
// close names what is still unsent and lets the operator wait for the recorder
// or close anyway; a close asked by a termination signal lists them in the log.
//
// Texts never hold the commands' texts (they can carry passwords): only what
// the settings are, their codes and the recorder.

#include <QString>
#include <functional>
#include <vector>

#include "link/NetworkMngr.h"

namespace unsent {

// The recorder as the operator knows it: its name in the registration and its
// address ("Office (10.0.0.2:2220)"), or the address alone.
using RecorderCalled = std::function<QString(const QString& host, int port)>;

// What the settings of a queued command are ("Time events", "Schedules",
// "Camera settings", ...), a language text.
QString SettingsName(int code);

// The name of a servers configuration (2609) by the setup pages whose
// settings it carries (the bits of its apply mask that carry the camera list
// or the MPEG-TS destinations): "NVR setup (Cameras, Network)". The mask's
// other pages (storage, general, system, ...) send theirs on their own and
// are not named.
QString ServersConfigName(int mask);

// What the settings of a pending command are: the name it was queued with,
// else SettingsName of its code.
QString SettingsName(const PendingCommand& command);

// Told at an apply whose command waits for the recorder.
QString WaitingText(int code);
QString WaitingText(const QString& name);
// Told at an apply whose command waits for a recorder that is connected but
// does not answer.
QString UnansweredText(const QString& name);

// Why a write the apply waited for did not go through: the recorder was not
// connected, so nothing was sent, or it was sent and the recorder did not
// confirm it (no answer, an error).
QString NotSentNowText(const QString& name, bool sent);

// Told when a queued command is dropped unsent.
QString DroppedText(const PendingCommand& dropped, const RecorderCalled& recorder);

// Where the operator edits the settings of a command that can be refused at
// its send, by the main menu's commands ("Events > Time event setup");
// empty for another.
QString EditedAt(int code);

// Told when a queued write is not sent because its build refused it or could
// not read what it rests on (`reason`, what the build said). When the window
// that applied them has closed by then (not `windowOpen`), the reason's advice
// to close and open it again (writedocs::ReopenAdvice) gives way to where
// they are edited again ("Open Events > Time event setup to edit them as they
// are now.").
QString RefusedText(const PendingCommand& refused, const QString& reason, const RecorderCalled& recorder,
                    bool windowOpen);

// The unsent settings by recorder, one line each, every name once, in the
// order queued: "Office (10.0.0.2:2220): Time events, Schedules". With codes:
// "Time events (2664)".
QStringList Lines(const std::vector<PendingCommand>& pending, const RecorderCalled& recorder, bool withCodes = false);

// The close's question: Yes waits for the recorder, No closes at once, Cancel
// keeps the program open. `refused`: the last wait ended on the recorder's
// refusal.
QString CloseQuestion(const std::vector<PendingCommand>& pending, const RecorderCalled& recorder, bool refused);

// The text of the wait window.
QString WaitText(const std::vector<PendingCommand>& pending, const RecorderCalled& recorder);

// The log's line for what a close left unsent (empty when nothing).
QString CloseLogLine(const std::vector<PendingCommand>& unsent, const RecorderCalled& recorder);

}  // namespace unsent
