/*
 * A test sets the public answer fields, runs the view against these doubles, then compares what
 * they recorded. The control fakes inherit their IDispatch part from FakeDispatch and hold a
 * reference to one Journal, which must outlive them; FakeControls joins them to the handles.
 * RecordingHost, RecordingEvents and RecordingStats stand for the windows and keep lists and
 * counters of their own. Nothing resets these between steps except Journal::Clear, so a test that
 * checks one step must clear or compare the rest itself.
 */
#pragma once
// Doubles for the view's tests: controls that write every call into one
// journal ("live 21 -1 202 5 0 <null>"), and recording windows around the view.

#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <vector>
#include <tuple>

#include "platform/Com.h"
#include "platform/Variant.h"
#include "platform/controls/ControlHost.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "platform/controls/RavelSearchCtl.h"
#include "view/ViewHost.h"

namespace viewtest {

// The calls of every fake control, in order.
class Journal {
public:
    void Add(const QString& line) { lines_.append(line); }
    // Returns a reference to the live list: later calls extend it and Clear empties it. Copy it to
    // compare before and after.
    const QStringList& Lines() const { return lines_; }
    void Clear() { lines_.clear(); }
    // The lines that start with the prefix.
    QStringList Starting(const QString& prefix) const;

private:
    QStringList lines_;
};

QString Arg(const QString& text);              // "<null>" for a null text, else the text in quotes
QString Arg(const platform::Variant& value);   // its text form
// Being an exact match, this takes LONG arguments ahead of the Variant overload, so they are noted
// as plain decimal numbers.
inline QString Arg(LONG v) { return QString::number(v); }

// Supplies the IDispatch methods so that each fake has only its control's own methods and
// QueryInterface to write. Calls by name or dispatch id are refused and leave no line in the
// journal.
template <class I>
class FakeDispatch : public platform::ComObject<I> {
public:
    // Reports that there is no type information. The pointer is written unchecked, so it must not
    // be null.
    HRESULT GetTypeInfoCount(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, const char16_t**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, void*, UINT*) override { return E_NOTIMPL; }
};

class FakeLive final : public FakeDispatch<IRavelLiveCtl> {
public:
    // The name leads each journal line. Give a second live control another name, or its calls mix
    // with the first one's; Starting works best when neither name begins with the other.
    FakeLive(Journal& journal, QString name = QStringLiteral("live")) : journal_(journal), name_(std::move(name)) {}
    HRESULT QueryInterface(const IID& iid, void** out) override;

    // Slot 26 answers this and received as they stand. The fake does not advance them, so a test
    // that wants traffic between two reads must change them itself.
    double transmitted = 10.0;
    double received = 20.0;
    QString ptzXml;  // slot 14's answer; null: none
    // Slot 10's answers by kind (others "<answer/>"); kinds in `failing` answer E_FAIL.
    std::map<LONG, QString> documents;
    // A kind stays failing until it is erased from the set.
    std::set<LONG> failing;
    // When set, slot 9 keeps each text as the answer of its kind, and kind 13
    // answers the last text given to slot 35.
    bool echo = false;
    // Slot 16's answers by (camera key, kind); others leave the value alone.
    std::map<std::pair<LONG, LONG>, int> cameraValues;
    // Panel states that slot 18 answers (panels without an entry: not written).
    std::map<LONG, int> panelStates;

    HRESULT SetServersXML(const QString& xml, LONG flag, LONG kind) override;
    HRESULT SetConfigXML(LONG kind, const QString& xml) override;
    HRESULT GetConfigXML(LONG kind, QString* xml) override;
    HRESULT SetProperty(LONG id, const VARIANT& value) override;
    HRESULT GetProperty(LONG id, VARIANT* value) override;
    HRESULT GetPtzXML(LONG cameraKey, LONG kind, QString* xml) override;
    HRESULT GetCameraValue(LONG cameraKey, LONG kind, VARIANT* value) override;
    HRESULT SetPanel(LONG panel, const VARIANT& value) override;
    HRESULT GetPanel(LONG panel, VARIANT* state) override;
    HRESULT SetModalState(LONG state) override;
    HRESULT SetSharedSettingsXML(const QString& xml, LONG kind) override;
    HRESULT MakeAction(LONG cameraKey, LONG action, LONG param, LONG dwell, const QString& text,
                       VARIANT* answer) override;
    HRESULT SetMonitorRect(LONG left, LONG top, LONG right, LONG bottom, LONG index) override;
    HRESULT SetViewMode(LONG mode) override;
    HRESULT GetSerialCounters(double* transmitted, double* received, LONG reserved) override;
    HRESULT SetPair(LONG a, LONG b) override;
    HRESULT TourCommand(const QString& cameraAddress, LONG a, LONG b, LONG c, LONG d, LONG e,
                        const QString& text) override;
    HRESULT SetDisplayProperty(LONG id, const VARIANT& value) override;
    HRESULT SetSettingsXML(const QString& xml, LONG kind, LONG flags) override;
    HRESULT QueryStreamSettings(LONG cameraKey, LONG stream, QString* reply) override;

private:
    HRESULT Note(int slot, const QStringList& args);
    // Held by reference, not owned. The fake can live on through a handle, so the journal must
    // last until the last handle is gone.
    Journal& journal_;
    QString name_;
};

class FakeRecord final : public FakeDispatch<IRavelRecordCtl> {
public:
    explicit FakeRecord(Journal& journal) : journal_(journal) {}
    HRESULT QueryInterface(const IID& iid, void** out) override;

    // Kept as a Variant so that a test can also answer with another type, such as a text where a
    // number is expected.
    platform::Variant treeHeight = platform::Variant(300);
    // Values that slot 13 answers by property; other properties: treeHeight.
    std::map<LONG, platform::Variant> properties;

    HRESULT SetRecordStateXML(const QString& xml) override;
    HRESULT SetTimelineXML(const QString& xml) override;
    HRESULT SetServerListXML(const QString& xml, LONG flag) override;
    HRESULT SetStorageState(const QString& state) override;
    HRESULT SetPrivilegesXML(const VARIANT& xml) override;
    HRESULT SetProperty(LONG id, const VARIANT& value) override;
    HRESULT GetProperty(LONG id, VARIANT* value) override;
    HRESULT SetLanguageXML(const QString& xml) override;
    HRESULT SetContextAnswers(const QString& first, const QString& second) override;
    HRESULT SetOption(LONG id, const VARIANT& value) override;
    HRESULT SetControlData(const QString& data) override;

private:
    HRESULT Note(int slot, const QStringList& args);
    Journal& journal_;
};

class FakeSearch final : public FakeDispatch<IRavelSearchCtl> {
public:
    explicit FakeSearch(Journal& journal) : journal_(journal) {}
    HRESULT QueryInterface(const IID& iid, void** out) override;

    // Slot 15 copies this into the caller's output on each call; move it on between calls to play
    // a backup's course.
    platform::Variant progress = platform::Variant(-1);
    // When set, slot 10 keeps the last text given and slot 9 answers it
    // (nothing while none was given).
    bool echo = false;
    // Null means that no text was kept yet. A test may also fill it directly to have settings
    // ready before the first write; echo must be set for it to be answered. Turning echo off hides
    // the text but does not drop it.
    QString held;

    HRESULT GetSettings(const VARIANT& kind, VARIANT* settings) override;
    HRESULT SetSettings(const VARIANT& kind, const VARIANT& xml) override;
    HRESULT SetProperty(LONG id, const VARIANT& value) override;
    HRESULT SetMonitorRect(LONG left, LONG top, LONG right, LONG bottom, LONG index) override;
    HRESULT GetBackupProgress(VARIANT* progress) override;
    HRESULT ShowBackup() override;

private:
    HRESULT Note(int slot, const QStringList& args);
    Journal& journal_;
};

// Fresh fakes in host handles; the raw pointers stay valid while a handle holds them.
struct FakeControls {
    explicit FakeControls(Journal& journal);
    // The raw pointers serve to set answers after the handles are built. They own nothing: the
    // constructor has given up its references, so another Release would take one that belongs to a
    // handle.
    FakeLive* live;
    FakeRecord* record;
    FakeSearch* search;
    platform::LiveControl liveHandle;
    platform::RecordControl recordHandle;
    platform::SearchControl searchHandle;
};

// A frame that records what the view asks of it.
class RecordingHost : public IViewHost {
public:
    // Holds one line per recorded call, a number or word followed by the arguments. The recorder
    // lookups, GetFramePlacement and CreateSplash add nothing here; splashes have their own fields
    // below.
    QStringList calls;
    // While unset, GetFramePlacement fails and frameShowCmd is not reported.
    std::optional<QRect> framePlacement;
    int frameShowCmd = 1;
    // SecondaryMonitorCommands hands this back unchanged, whatever the message parameters.
    LRESULT secondaryAnswer = 77;
    int splashesCreated = 0;
    QString lastSplashText;
    QRect lastSplashRect;
    // Starts as a real false flag, not a null pointer, because FakeSplash writes through it at
    // once. Replacing the pointer cuts off splashes made earlier, which keep the old flag.
    std::shared_ptr<bool> splashOpen = std::make_shared<bool>(false);

    void RefreshBarChecks() override { calls << QStringLiteral("32906"); }
    void ApplyUserRights() override { calls << QStringLiteral("32912"); }
    void EventLogReady() override { calls << QStringLiteral("32933"); }
    void LayoutPanels(int width) override { calls << QStringLiteral("32949 %1").arg(width); }
    // Parameters 3 and 4 are recorded as "WM_APP+7 3 4".
    LRESULT SecondaryMonitorCommands(WPARAM w, LPARAM l) override
    {
        calls << QStringLiteral("WM_APP+7 %1 %2").arg(w).arg(l);
        return secondaryAnswer;
    }
    // The flag is written as 1 or 0, so SetViewMode(2, true) records "mode 2 1".
    void SetViewMode(int mode, bool force) override { calls << QStringLiteral("mode %1 %2").arg(mode).arg(force); }
    void OnControlPanelState(int code, int value) override
    {
        calls << QStringLiteral("panel %1 %2").arg(code).arg(value);
    }
    void ToggleSecondLive(int monitor) override { calls << QStringLiteral("toggle %1").arg(monitor); }
    // The registered recorders the lookups answer from.
    std::vector<ViewRecorder> recorders;
    // Returns a copy of the first match, so with duplicate uids the later entries are never found
    // by this lookup.
    std::optional<ViewRecorder> FindNvrByUid(std::uint64_t uid) const override
    {
        for (const ViewRecorder& recorder : recorders) {
            if (recorder.uid == uid)
                return recorder;
        }
        return std::nullopt;
    }
    // Codes from 100 up count through the list: 100 is the first recorder, 101 the second. Any
    // lower code, negative ones included, means the first.
    std::optional<ViewRecorder> GetNvrByIndex(int code) const override
    {
        // The test on 100 also keeps the difference from going negative, which as an unsigned
        // index would become huge.
        const std::size_t index = code >= 100 ? static_cast<std::size_t>(code - 100) : 0;
        // Covers an empty list as well as a code past the end: with two recorders, 102 gives index
        // 2 and no result.
        if (index >= recorders.size())
            return std::nullopt;
        return recorders[index];
    }
    bool GetFramePlacement(QRect* normal, int* showCmd) const override;
    std::unique_ptr<IViewSplash> CreateSplash(const QString& text, QWidget* owner, const QRect& rect) override;
    // The exit login's answer and the dialog's rectangle it reports.
    int exitAnswer = 2;
    QRect exitDialogRect;
    // Shows no dialog and answers at once. The rectangle is optional for the caller, and is
    // reported whatever exitAnswer is.
    int RunExitLogin(AccountId account, int clamp, QRect* dialogRect) override
    {
        calls << QStringLiteral("exit-login %1 %2").arg(account).arg(clamp);
        if (dialogRect)
            *dialogRect = exitDialogRect;
        return exitAnswer;
    }
};

// Splits its records by kind: events go to lines, window steps to calls, filters and durations to
// their own lists. The order between an event and a window step is therefore not kept.
class RecordingEvents : public IEventsWindow {
public:
    struct Line {
        QString source;
        QString text;
        std::uint64_t serverId;
        std::uint64_t mask;
        std::uint32_t time;
        bool onGuiThread;
    };
    // True from the start, so the window counts as already made. Set it to false to test the path
    // that creates it; Create turns it true again.
    bool exists = true;
    std::vector<Line> lines;
    // Only stored for comparison; it is neither owned nor dereferenced here.
    CNetworkMngr* manager = nullptr;
    int managerChanges = 0;

    int created = 0;
    QStringList calls;  // "create", "search-tab", "show"
    bool Exists() const override { return exists; }
    // Succeeds each time and counts each call, even when the window already exists, so created
    // shows a needless second creation.
    bool Create(QWidget*) override
    {
        ++created;
        calls << QStringLiteral("create");
        exists = true;
        return true;
    }
    void ShowSearchTab() override { calls << QStringLiteral("search-tab"); }
    void Show() override { calls << QStringLiteral("show"); }
    void AddEvent(const QString& source, const QString& text, std::uint64_t serverId, std::uint64_t mask,
                  std::uint32_t time) override;
    // Counts calls, not differences: passing the same pointer again, or null, still raises
    // managerChanges.
    void SetNetworkManager(CNetworkMngr* m) override
    {
        manager = m;
        ++managerChanges;
    }
    // Runs in step with filterReplies: entry i of both comes from the same SetLogFilter call.
    // Clear them together, or the indexes no longer match.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> filters;
    QStringList filterReplies;
    void SetLogFilter(std::uint64_t serverEvents, std::uint64_t localEvents, const QString& reply) override
    {
        filters.emplace_back(serverEvents, localEvents);
        filterReplies << reply;
    }
    QStringList logDurations;
    void SetLogDuration(const QString& text) override { logDurations << text; }
};

// CloseAll and Refresh are only counted, while the keyed calls keep their arguments in order. A
// camera shown twice appears twice in shown, and CloseAll does not empty that list.
class RecordingStats : public IStatsWindows {
public:
    int closeAll = 0;
    int refresh = 0;
    void CloseAll() override { ++closeAll; }
    void Refresh() override { ++refresh; }
    std::vector<LONG> shown;
    void ShowStatsWindow(LONG cameraKey) override { shown.push_back(cameraKey); }
    // The new key comes before the old one: RekeyWindow(1, 8, 5) is kept as (1, 8, 5), with 8
    // replacing 5.
    std::vector<std::tuple<int, LONG, LONG>> rekeyed;
    void RekeyWindow(int action, LONG newKey, LONG oldKey) override { rekeyed.emplace_back(action, newKey, oldKey); }
};

}  // namespace viewtest
