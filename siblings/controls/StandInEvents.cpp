/*
 * Builds the event entries from which a control's widget makes its menu. Each entry carries a
 * function instead of finished arguments, so values such as the camera key are read when the entry
 * is chosen. Functions that capture a core do so by reference, so that core must still exist when
 * they run.
 */
#include "siblings/controls/StandInEvents.h"

#include "platform/controls/ControlEvents.h"

using platform::Variant;

namespace standin {

// The returned function keeps its own copy of the numbers and builds a new vector on each call,
// since Raise() consumes the one it gets. An entry can therefore be chosen repeatedly.
std::function<std::vector<Variant>()> IntArgs(std::vector<LONG> values)
{
    return [values = std::move(values)] { return std::vector<Variant>(values.begin(), values.end()); };
}

EventEntry Entry(DISPID id, const QString& sub, const QString& label, std::function<std::vector<Variant>()> args)
{
    QString name = QStringLiteral("raise-%1").arg(id);
    if (!sub.isEmpty())
        name += QLatin1Char('-') + sub;
    return EventEntry{name, label, id, std::move(args)};
}

std::vector<EventEntry> ConnectionEntries(DISPID id, std::initializer_list<LONG> types)
{
    std::vector<EventEntry> out;
    for (LONG type : types) {
        QString label;
        switch (type) {
        case ConnectionRequest::CloseSplashFirst: label = QStringLiteral("Connection: splash may close"); break;
        case ConnectionRequest::Disconnect: label = QStringLiteral("Connection: disconnect"); break;
        case ConnectionRequest::ConnectByIndex: label = QStringLiteral("Connection: first recorder"); break;
        // A type without a label of its own still gets a working entry: 7 shows as "Connection
        // request 7" and sends (7, 0, 0, 0).
        default: label = QStringLiteral("Connection request %1").arg(type); break;
        }
        out.push_back(Entry(id, QString::number(type), label, IntArgs({type, 0, 0, 0})));
    }
    return out;
}

std::vector<EventEntry> SettingsEntries(const StandInCore& core, DISPID id)
{
    // Both kinds send the same document, built from the camera list at the moment of choice; just
    // the kind number tells them apart.
    auto report = [&core](LONG kind) {
        return [&core, kind] { return std::vector<Variant>{core.ConnectionDocument(), kind}; };
    };
    return {Entry(id, QStringLiteral("1"), QStringLiteral("Cameras connected (settings kind 1)"), report(1)),
            Entry(id, QStringLiteral("0"), QStringLiteral("Cameras disconnected (settings kind 0)"), report(0))};
}

std::vector<EventEntry> NoticeEntries(const StandInCore& core, DISPID id)
{
    static const std::pair<LONG, const char*> kNotices[] = {
        {ControlNotice::DisplayFailure, "Notice 1: display failure"},
        {ControlNotice::SavePresets, "Notice 2: save the presets"},
        {ControlNotice::IsPresetUsed, "Notice 3: is preset 1 used?"},
        {ControlNotice::PresetDeleted, "Notice 4: preset 1 deleted"},
        {ControlNotice::ReapplyAudioSetup, "Notice 19: audio set-up again"},
    };
    std::vector<EventEntry> out;
    for (const auto& [code, label] : kNotices) {
        // The code is captured through an initializer because C++17 does not let a lambda capture
        // a structured binding directly. With no cameras the key sent is 0.
        out.push_back(Entry(id, QString::number(code), QString::fromLatin1(label), [&core, code = code] {
            return std::vector<Variant>{code, core.FirstCameraKey(), 1};
        }));
    }
    return out;
}

// Keeps the order of the lists and of their entries. Entries are copied, as elements of an
// initializer_list are const and cannot be moved from.
std::vector<EventEntry> Join(std::initializer_list<std::vector<EventEntry>> lists)
{
    std::vector<EventEntry> out;
    for (const auto& list : lists)
        out.insert(out.end(), list.begin(), list.end());
    return out;
}

}  // namespace standin
