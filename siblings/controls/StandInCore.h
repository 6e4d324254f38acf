#pragma once
// What every stand-in control shares: the journal of calls, the scripted
// results and answers, the camera names of the last list, the event source and
// the widget (name, cameras, recent calls, a menu that raises each event).
//
// A stand-in operation runs through Run(): the call is matched against the
// script, its body does the control's work (under the control's lock), and
// the call is written to the journal and to the widget's list of recent calls
// (slot, operation and its integer arguments; never a text's content).

#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include <pugixml.hpp>

#include "platform/Com.h"
#include "platform/ConnectionPoint.h"
#include "platform/Variant.h"
#include "siblings/controls/StandIn.h"

class QWidget;

namespace standin {

class StandInWidget;

// One entry of the widget's event menu.
struct EventEntry {
    QString objectName;                                  // of its action, e.g. "raise-16-3"
    QString label;                                       // e.g. "Notice 3: is the preset used?"
    DISPID id = 0;
    std::function<std::vector<platform::Variant>()> args;  // built when the entry is chosen
};

// How a stand-in describes itself.
struct Identity {
    QString name;    // "record", "live", "search"
    QString title;   // shown on its widget, e.g. "Live control (RavelLive stand-in)"
    IID events;      // its event interface
};

// One camera of the last camera list a control was given.
struct CameraEntry {
    LONG key = 0;  // camera key
    QString name;
    QString address;
    QString port;
    QString channel;
    LONG ptzSpeed = 0;
    LONG ptzSpecial = 0;
};

// Argument forms for the journal.
inline platform::Variant TextArg(const QString& text)
{
    return text.isNull() ? platform::Variant::Null() : platform::Variant(text);
}
inline platform::Variant OutArg() { return platform::Variant(); }

class StandInCore {
public:
    // owner: the control object (its references are held while an event is
    // raised); container: its connection-point container.
    StandInCore(Identity identity, IUnknown* owner, IConnectionPointContainer* container);
    ~StandInCore();
    StandInCore(const StandInCore&) = delete;
    StandInCore& operator=(const StandInCore&) = delete;

    const Identity& Id() const { return identity_; }
    void SetEventMenu(std::vector<EventEntry> entries) { menu_ = std::move(entries); }

    // Runs one operation of the control (see the top of this file).
    template <class Body>
    HRESULT Run(int slot, const char* operation, std::vector<platform::Variant> args, Body&& body)
    {
        const auto [key, key2] = KeysOf(args);
        std::optional<HRESULT> scripted = ScriptedResult(slot, key, key2);
        HRESULT hr;
        if (scripted && FAILED(*scripted)) {
            hr = *scripted;
        } else {
            {
                std::lock_guard lock(stateMutex_);
                hr = body();
            }
            if (scripted)
                hr = *scripted;
        }
        Record(slot, operation, std::move(args), hr);
        return hr;
    }

    // The scripted answer of a get, if any (most specific entry first).
    std::optional<platform::Variant> Answer(int slot, LONG key = kAnyKey, LONG key2 = kAnyKey) const;

    // The cameras of the last list.
    void SetCameras(std::vector<CameraEntry> cameras);
    std::vector<CameraEntry> Cameras() const;
    // The key of the first camera of the last list; 0 without one.
    LONG FirstCameraKey() const;
    // A camera-connection document as the controls report it: root xmldata,
    // one server element per camera of the last list, its text
    // "address:port:channel".
    QString ConnectionDocument() const;

    // IStandInControl
    QString Name() const { return identity_.name; }
    std::vector<StandInCall> Calls() const;
    void ClearCalls();
    void SetResult(int slot, HRESULT hr, LONG key, LONG key2);
    void SetAnswer(int slot, const platform::Variant& answer, LONG key, LONG key2);
    void ClearScript();
    platform::FireResult Raise(DISPID id, std::vector<platform::Variant> args);
    QStringList CameraNames() const;
    QWidget* ExistingWidget() const;

    // IConnectionPointContainer::FindConnectionPoint
    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out);
    // IControlWidget::GetWidget: made on first use, put under parent.
    QWidget* Widget(QWidget* parent);

    // What the widget shows, newest call last.
    QStringList RecentCallLines() const;
    QString LastAnswerLine() const;
    unsigned Version() const;

    static bool OnGuiThread();

    static constexpr std::size_t kJournalCap = 10000;
    static constexpr int kRecentLines = 200;

private:
    using Key = std::tuple<int, LONG, LONG>;

    static std::pair<LONG, LONG> KeysOf(const std::vector<platform::Variant>& args);
    std::optional<HRESULT> ScriptedResult(int slot, LONG key, LONG key2) const;
    void Record(int slot, const char* operation, std::vector<platform::Variant> args, HRESULT hr);
    void Changed();

    template <class V>
    static const V* Lookup(const std::map<Key, V>& table, int slot, LONG key, LONG key2);

    const Identity identity_;
    IUnknown* const owner_;
    platform::ComPtr<platform::ConnectionPoint> point_;
    std::vector<EventEntry> menu_;
    QPointer<StandInWidget> widget_;

    mutable std::mutex mutex_;  // journal, script, names, widget lines
    std::deque<StandInCall> journal_;
    std::map<Key, HRESULT> results_;
    std::map<Key, platform::Variant> answers_;
    std::vector<CameraEntry> cameras_;
    std::deque<QString> recentLines_;
    QString lastAnswer_;
    unsigned version_ = 0;

    std::recursive_mutex stateMutex_;  // the control's own state, held while a body runs
};

// XML helpers of the stand-ins (pugixml, UTF-8).
bool ParseXml(const QString& text, pugi::xml_document& doc);
QString XmlText(const pugi::xml_node& node);
QString ChildText(const pugi::xml_node& node, const char* name);
LONG ChildInt(const pugi::xml_node& node, const char* name);

}  // namespace standin
