/*
 * Backs one control with a call journal, a table of scripted results and answers, a camera list,
 * an event source and a lazily made widget. A finished operation is passed to Record(), which
 * stores it, raises version_ and lets Changed() refresh the widget; Raise() ends the same way
 * after firing an event. Journal, script, cameras and widget lines are shared between threads
 * under mutex_, and their getters return copies. mutex_ is not recursive and the widget reads back
 * through those getters, so it must be released before Changed() runs.
 */
#include "siblings/controls/StandInCore.h"

#include <QCoreApplication>
#include <QThread>
#include <sstream>

#include "platform/Format.h"
#include "siblings/controls/StandInWidget.h"

namespace standin {

namespace {

// How the widget lists a call: slot, operation and its numbers; a text shows
// as "text" (its content is never shown), a null text as "null".
QString CallLine(int slot, const char* operation, const std::vector<platform::Variant>& args, HRESULT hr)
{
    QStringList shown;
    for (const auto& a : args) {
        if (a.Type() == VT_BSTR)
            shown << QStringLiteral("text");
        else if (a.IsNull())
            shown << QStringLiteral("null");
        else if (a.IsEmpty())
            shown << QStringLiteral("out");
        else
            shown << a.ToText();
    }
    // The slot is filled in first, then both texts in a single arg() call, so a percent sign
    // inside them is not taken for a place marker. Slot 16, operation "Set" and arguments 5 and a
    // text give "slot 16 Set(5, text)".
    QString line = QStringLiteral("slot %1 %2(%3)").arg(slot).arg(QString::fromLatin1(operation), shown.join(
                                                                                                   QStringLiteral(", ")));
    // The cast to unsigned makes the code print as eight hex digits instead of a negative number:
    // E_FAIL adds " failed 0x80004005".
    if (FAILED(hr))
        line += QStringLiteral(" failed 0x%1").arg(static_cast<quint32>(hr), 8, 16, QLatin1Char('0'));
    return line;
}

QString ArgsLine(const std::vector<platform::Variant>& args)
{
    QStringList shown;
    for (const auto& a : args)
        shown << (a.Type() == VT_BSTR ? QStringLiteral("text") : a.ToText());
    return shown.join(QStringLiteral(", "));
}

}  // namespace

// identity_ is declared before point_, so it is already filled when point_ reads identity_.events.
// owner_ is held without a reference: the core is a member of that object, and a counted reference
// would keep the object alive forever.
StandInCore::StandInCore(Identity identity, IUnknown* owner, IConnectionPointContainer* container)
    : identity_(std::move(identity)),
      owner_(owner),
      point_(platform::ComPtr<platform::ConnectionPoint>::Attach(
          new platform::ConnectionPoint(identity_.events, container)))
{
}

StandInCore::~StandInCore()
{
    // Callers of FindConnectionPoint() hold their own references, so the point can outlive this
    // object.
    point_->Detach();
    if (!widget_)
        return;
    // Clears the widget's pointer to this core first, since a deferred deletion leaves the widget
    // alive after the core is gone.
    widget_->Detach();
    if (widget_->InAction()) {
        // A sink let the control go while it handled an event raised from the
        // widget's menu: the widget goes once that action is over.
        widget_->hide();
        widget_->deleteLater();
    } else {
        delete widget_.data();
    }
}

// Without an application object the answer is false, so Raise() refuses and Widget() returns null.
bool StandInCore::OnGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Takes the first two integer arguments as keys, wherever they stand: (text, 7, 2, 5) gives {7,
// 2}. An integer that ToInt32() cannot deliver is skipped, and a key not found stays kAnyKey.
std::pair<LONG, LONG> StandInCore::KeysOf(const std::vector<platform::Variant>& args)
{
    LONG keys[2] = {kAnyKey, kAnyKey};
    int found = 0;
    for (const auto& a : args) {
        if (found == 2)
            break;
        if (a.IsInteger()) {
            if (auto v = a.ToInt32())
                keys[found++] = *v;
        }
    }
    return {keys[0], keys[1]};
}

// Goes from the most specific entry to the least: for keys 5 and 2 it tries (5, 2), (5, any),
// (any, 2), then (any, any). The result points into the map, so the caller must hold mutex_ until
// it has copied the value.
template <class V>
const V* StandInCore::Lookup(const std::map<Key, V>& table, int slot, LONG key, LONG key2)
{
    const Key tries[] = {{slot, key, key2}, {slot, key, kAnyKey}, {slot, kAnyKey, key2}, {slot, kAnyKey, kAnyKey}};
    for (const Key& k : tries) {
        auto it = table.find(k);
        if (it != table.end())
            return &it->second;
    }
    return nullptr;
}

// An empty result means nothing is scripted, which differs from a scripted S_OK: Run() lets the
// latter replace what the body returned.
std::optional<HRESULT> StandInCore::ScriptedResult(int slot, LONG key, LONG key2) const
{
    std::lock_guard lock(mutex_);
    if (const HRESULT* hr = Lookup(results_, slot, key, key2))
        return *hr;
    return std::nullopt;
}

std::optional<platform::Variant> StandInCore::Answer(int slot, LONG key, LONG key2) const
{
    std::lock_guard lock(mutex_);
    if (const platform::Variant* v = Lookup(answers_, slot, key, key2))
        return *v;
    return std::nullopt;
}

void StandInCore::Record(int slot, const char* operation, std::vector<platform::Variant> args, HRESULT hr)
{
    // Must come before args is moved into the journal entry below.
    QString line = CallLine(slot, operation, args, hr);
    StandInCall call;
    call.slot = slot;
    call.operation = QString::fromLatin1(operation);
    call.args = std::move(args);
    call.result = hr;
    call.onGuiThread = OnGuiThread();
    call.thread = std::this_thread::get_id();
    {
        std::lock_guard lock(mutex_);
        journal_.push_back(std::move(call));
        // Beyond the cap the oldest call is dropped, so Calls() returns at most the latest 10000.
        if (journal_.size() > kJournalCap)
            journal_.pop_front();
        recentLines_.push_back(std::move(line));
        if (recentLines_.size() > static_cast<std::size_t>(kRecentLines))
            recentLines_.pop_front();
        ++version_;
    }
    Changed();
}

void StandInCore::Changed()
{
    if (widget_ && OnGuiThread())
        widget_->Refresh();
    // Calls made on other threads reach the widget on its timer.
}

void StandInCore::SetCameras(std::vector<CameraEntry> cameras)
{
    {
        std::lock_guard lock(mutex_);
        cameras_ = std::move(cameras);
        ++version_;
    }
    Changed();
}

std::vector<CameraEntry> StandInCore::Cameras() const
{
    std::lock_guard lock(mutex_);
    return cameras_;
}

LONG StandInCore::FirstCameraKey() const
{
    std::lock_guard lock(mutex_);
    return cameras_.empty() ? 0 : cameras_.front().key;
}

QString StandInCore::ConnectionDocument() const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("xmldata");
    // Cameras() returns a copy, so mutex_ is not held while the document is built. An empty list
    // leaves a bare xmldata root.
    for (const CameraEntry& c : Cameras()) {
        const QString id = c.address + QLatin1Char(':') + c.port + QLatin1Char(':') + c.channel;
        root.append_child("server").text().set(id.toUtf8().constData());
    }
    return XmlText(root);
}

std::vector<StandInCall> StandInCore::Calls() const
{
    std::lock_guard lock(mutex_);
    return {journal_.begin(), journal_.end()};
}

// Clears the journal alone; the lines shown in the widget and the version stay as they are.
void StandInCore::ClearCalls()
{
    std::lock_guard lock(mutex_);
    journal_.clear();
}

// Replaces an earlier entry with the same slot and keys. A call with a single integer has kAnyKey
// as its second key, so an entry naming a specific key2 does not match it.
void StandInCore::SetResult(int slot, HRESULT hr, LONG key, LONG key2)
{
    std::lock_guard lock(mutex_);
    results_[Key{slot, key, key2}] = hr;
}

void StandInCore::SetAnswer(int slot, const platform::Variant& answer, LONG key, LONG key2)
{
    std::lock_guard lock(mutex_);
    answers_[Key{slot, key, key2}] = answer;
}

void StandInCore::ClearScript()
{
    std::lock_guard lock(mutex_);
    results_.clear();
    answers_.clear();
}

platform::FireResult StandInCore::Raise(DISPID id, std::vector<platform::Variant> args)
{
    if (!OnGuiThread()) {
        platform::FireResult refused;
        refused.hr = RPC_E_WRONG_THREAD;
        return refused;
    }
    // Built now because Fire() takes over args.
    const QString argsLine = ArgsLine(args);
    // A sink may let the control go while it handles the event.
    owner_->AddRef();
    // No lock is held here, so a sink may call the control's operations, which lock mutex_ to
    // record themselves.
    platform::FireResult fired = point_->Fire(id, std::move(args));
    QString line;
    if (fired.sinks == 0)
        line = QStringLiteral("Event %1(%2): no sink").arg(id).arg(argsLine);
    else
        line = QStringLiteral("Event %1(%2) answered %3").arg(id).arg(argsLine, fired.value.ToText());
    {
        std::lock_guard lock(mutex_);
        lastAnswer_ = line;
        ++version_;
    }
    Changed();
    owner_->Release();  // this object may be gone from here on
    return fired;
}

QStringList StandInCore::CameraNames() const
{
    std::lock_guard lock(mutex_);
    QStringList names;
    for (const CameraEntry& c : cameras_)
        names << c.name;
    return names;
}

QStringList StandInCore::RecentCallLines() const
{
    std::lock_guard lock(mutex_);
    return {recentLines_.begin(), recentLines_.end()};
}

QString StandInCore::LastAnswerLine() const
{
    std::lock_guard lock(mutex_);
    return lastAnswer_;
}

unsigned StandInCore::Version() const
{
    std::lock_guard lock(mutex_);
    return version_;
}

QWidget* StandInCore::ExistingWidget() const
{
    return widget_.data();
}

HRESULT StandInCore::FindConnectionPoint(const IID& iid, IConnectionPoint** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid != identity_.events)
        return CONNECT_E_NOCONNECTION;
    // This reference belongs to the caller, who must release it.
    point_->AddRef();
    *out = point_.Get();
    return S_OK;
}

// A widget deleted by its parent resets widget_, and the next call makes a new one. The menu
// entries are read during construction, so a later SetEventMenu() does not change an existing
// widget. An unchanged parent is left alone because setParent() hides the widget.
QWidget* StandInCore::Widget(QWidget* parent)
{
    if (!OnGuiThread())
        return nullptr;
    if (!widget_)
        widget_ = new StandInWidget(*this, menu_, parent);
    else if (widget_->parentWidget() != parent)
        widget_->setParent(parent);
    return widget_.data();
}

// False for empty text, a parse error or a document without a root element. load_buffer() copies
// its input, so doc stays valid after utf8 is destroyed.
bool ParseXml(const QString& text, pugi::xml_document& doc)
{
    if (text.isEmpty())
        return false;
    const QByteArray utf8 = text.toUtf8();
    return static_cast<bool>(doc.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size()),
                                             pugi::parse_default, pugi::encoding_utf8)) &&
           doc.document_element();
}

// Raw format adds no indentation or line breaks, and printing an element writes no XML
// declaration.
QString XmlText(const pugi::xml_node& node)
{
    std::ostringstream out;
    node.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}

// A missing child gives the same empty text as an empty one; ChildInt() passes that on to
// LenientInt32().
QString ChildText(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.child_value(name));
}

LONG ChildInt(const pugi::xml_node& node, const char* name)
{
    return platform::LenientInt32(ChildText(node, name));
}

}  // namespace standin
