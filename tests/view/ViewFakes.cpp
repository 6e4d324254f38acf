/*
 * The fake controls' methods turn their arguments into text with Arg and pass them to their
 * class's Note, which adds one line, led by the control's name and a slot number, to the journal
 * that the controls share. Getters first fill the caller's output from public fields that a test
 * has set, so setup must come before the call under test. FakeControls wraps one fake of each kind
 * in the handles the view works with. The window doubles keep their records in their own members,
 * so the journal shows no order between them and the controls.
 */
#include "ViewFakes.h"

#include <QCoreApplication>
#include <QThread>

namespace viewtest {

// Compares leading characters, not whole fields: "live 1" also catches a line such as "live 10
// 13". End the prefix with a space, as in "live 9 ", to pick one slot. A call without arguments
// has no such space; ShowBackup adds just "search 16".
QStringList Journal::Starting(const QString& prefix) const
{
    QStringList out;
    for (const QString& line : lines_) {
        if (line.startsWith(prefix))
            out << line;
    }
    return out;
}

// Null and empty texts stay apart: null gives <null>, empty gives a pair of quotes. Quotes inside
// the text are not escaped, so compare whole lines instead of splitting them.
QString Arg(const QString& text)
{
    return text.isNull() ? QStringLiteral("<null>") : QStringLiteral("\"%1\"").arg(text);
}

QString Arg(const platform::Variant& value)
{
    return value.ToText();
}

namespace {

// Shared by the three QueryInterface overrides. One object pointer answers for IUnknown, IDispatch
// and the control's own interface; on success the caller owns one more reference and must release
// it.
template <class I>
HRESULT Query(I* self, const IID& iid, const IID& own, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The output is already null here, so a refused interface never leaves a stale pointer with
    // the caller.
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != own)
        return E_NOINTERFACE;
    self->AddRef();
    *out = self;
    return S_OK;
}

}  // namespace

// ---- Live ----------------------------------------------------------------------

HRESULT FakeLive::QueryInterface(const IID& iid, void** out)
{
    // The explicit template argument converts this to the interface pointer before Query stores it
    // as void*. Deduction would pick FakeLive and store that class's address instead.
    return Query<IRavelLiveCtl>(this, iid, IID_IRavelLiveCtl, out);
}

// Returns S_OK whatever the arguments, so overrides can return its result directly as the
// control's answer.
HRESULT FakeLive::Note(int slot, const QStringList& args)
{
    // The argument text goes in last, so a "%1" inside an XML text is not taken for a place
    // marker. SetPair(3, 4) adds "live 27 3 4" under the default name.
    journal_.Add(QStringLiteral("%1 %2%3").arg(name_).arg(slot).arg(args.isEmpty() ? QString() : QChar(' ') + args.join(QChar(' '))));
    return S_OK;
}

HRESULT FakeLive::SetServersXML(const QString& xml, LONG flag, LONG kind) { return Note(7, {Arg(xml), Arg(flag), Arg(kind)}); }
HRESULT FakeLive::SetConfigXML(LONG kind, const QString& xml)
{
    if (echo)
        documents[kind] = xml;
    return Note(9, {Arg(kind), Arg(xml)});
}
// A kind listed in failing still gets its text written and its call noted; only the result changes
// to E_FAIL. A caller's handling of the failure is therefore tested with a filled output.
HRESULT FakeLive::GetConfigXML(LONG kind, QString* xml)
{
    const auto it = documents.find(kind);
    if (xml)
        *xml = it != documents.end() ? it->second : QStringLiteral("<answer/>");
    Note(10, {Arg(kind)});
    return failing.count(kind) ? E_FAIL : S_OK;
}
HRESULT FakeLive::SetProperty(LONG id, const VARIANT& value) { return Note(11, {Arg(id), Arg(value)}); }
HRESULT FakeLive::GetProperty(LONG id, VARIANT* value)
{
    if (value)
        *value = platform::Variant(0);
    return Note(12, {Arg(id)});
}
// With ptzXml null the output keeps what the caller put there, yet the result is still S_OK.
HRESULT FakeLive::GetPtzXML(LONG cameraKey, LONG kind, QString* xml)
{
    if (xml && !ptzXml.isNull())
        *xml = ptzXml;
    return Note(14, {Arg(cameraKey), Arg(kind)});
}
// With cameraValues holding {5, 2} -> 1, a call for camera 5 and kind 2 writes 1. Kind 3 writes
// nothing and also returns S_OK, so the result cannot tell the two apart.
HRESULT FakeLive::GetCameraValue(LONG cameraKey, LONG kind, VARIANT* value)
{
    if (const auto it = cameraValues.find({cameraKey, kind}); it != cameraValues.end() && value)
        *value = platform::Variant(it->second);
    return Note(16, {Arg(cameraKey), Arg(kind)});
}
HRESULT FakeLive::SetPanel(LONG panel, const VARIANT& value) { return Note(17, {Arg(panel), Arg(value)}); }
HRESULT FakeLive::GetPanel(LONG panel, VARIANT* state)
{
    auto it = panelStates.find(panel);
    if (state && it != panelStates.end())
        *state = platform::Variant(static_cast<std::int32_t>(it->second));
    return Note(18, {Arg(panel)});
}
HRESULT FakeLive::SetModalState(LONG state) { return Note(19, {Arg(state)}); }
HRESULT FakeLive::SetSharedSettingsXML(const QString& xml, LONG kind) { return Note(20, {Arg(xml), Arg(kind)}); }
// The answer parameter is left unwritten, and a null text is noted as <null>.
HRESULT FakeLive::MakeAction(LONG cameraKey, LONG action, LONG param, LONG dwell, const QString& text, VARIANT*)
{
    return Note(21, {Arg(cameraKey), Arg(action), Arg(param), Arg(dwell), Arg(text)});
}
HRESULT FakeLive::SetMonitorRect(LONG left, LONG top, LONG right, LONG bottom, LONG index)
{
    return Note(22, {Arg(left), Arg(top), Arg(right), Arg(bottom), Arg(index)});
}
HRESULT FakeLive::SetViewMode(LONG mode) { return Note(25, {Arg(mode)}); }
HRESULT FakeLive::GetSerialCounters(double* t, double* r, LONG reserved)
{
    if (t)
        *t = transmitted;
    if (r)
        *r = received;
    return Note(26, {Arg(reserved)});
}
HRESULT FakeLive::SetPair(LONG a, LONG b) { return Note(27, {Arg(a), Arg(b)}); }
HRESULT FakeLive::TourCommand(const QString& address, LONG a, LONG b, LONG c, LONG d, LONG e, const QString& text)
{
    return Note(29, {Arg(address), Arg(a), Arg(b), Arg(c), Arg(d), Arg(e), Arg(text)});
}
HRESULT FakeLive::SetDisplayProperty(LONG id, const VARIANT& value) { return Note(33, {Arg(id), Arg(value)}); }
// The text is filed under SettingsDocument whatever kind is passed; kind and flags only reach the
// journal. GetConfigXML then answers it for that document kind.
HRESULT FakeLive::SetSettingsXML(const QString& xml, LONG kind, LONG flags)
{
    if (echo)
        documents[LiveXmlKind::SettingsDocument] = xml;
    return Note(35, {Arg(xml), Arg(kind), Arg(flags)});
}
HRESULT FakeLive::QueryStreamSettings(LONG cameraKey, LONG stream, QString*) { return Note(36, {Arg(cameraKey), Arg(stream)}); }

// ---- Record --------------------------------------------------------------------

HRESULT FakeRecord::QueryInterface(const IID& iid, void** out)
{
    return Query<IRavelRecordCtl>(this, iid, IID_IRavelRecordCtl, out);
}

// The name is fixed here, unlike in FakeLive, so two FakeRecord objects on one journal give lines
// that cannot be told apart.
HRESULT FakeRecord::Note(int slot, const QStringList& args)
{
    journal_.Add(QStringLiteral("record %1%2").arg(slot).arg(args.isEmpty() ? QString() : QChar(' ') + args.join(QChar(' '))));
    return S_OK;
}

HRESULT FakeRecord::SetRecordStateXML(const QString& xml) { return Note(7, {Arg(xml)}); }
HRESULT FakeRecord::SetTimelineXML(const QString& xml) { return Note(8, {Arg(xml)}); }
HRESULT FakeRecord::SetServerListXML(const QString& xml, LONG flag) { return Note(9, {Arg(xml), Arg(flag)}); }
HRESULT FakeRecord::SetStorageState(const QString& state) { return Note(10, {Arg(state)}); }
HRESULT FakeRecord::SetPrivilegesXML(const VARIANT& xml) { return Note(11, {Arg(xml)}); }
HRESULT FakeRecord::SetProperty(LONG id, const VARIANT& value) { return Note(12, {Arg(id), Arg(value)}); }
// With properties holding 4 -> 7, property 4 answers 7 and property 5 answers treeHeight, 300
// unless a test changes it.
HRESULT FakeRecord::GetProperty(LONG id, VARIANT* value)
{
    if (value) {
        auto it = properties.find(id);
        *value = it != properties.end() ? it->second : treeHeight;
    }
    return Note(13, {Arg(id)});
}
HRESULT FakeRecord::SetLanguageXML(const QString& xml) { return Note(14, {Arg(xml)}); }
HRESULT FakeRecord::SetContextAnswers(const QString& first, const QString& second) { return Note(15, {Arg(first), Arg(second)}); }
HRESULT FakeRecord::SetOption(LONG id, const VARIANT& value) { return Note(16, {Arg(id), Arg(value)}); }
HRESULT FakeRecord::SetControlData(const QString& data) { return Note(17, {Arg(data)}); }

// ---- Search --------------------------------------------------------------------

HRESULT FakeSearch::QueryInterface(const IID& iid, void** out)
{
    return Query<IRavelSearchCtl>(this, iid, IID_IRavelSearchCtl, out);
}

HRESULT FakeSearch::Note(int slot, const QStringList& args)
{
    journal_.Add(QStringLiteral("search %1%2").arg(slot).arg(args.isEmpty() ? QString() : QChar(' ') + args.join(QChar(' '))));
    return S_OK;
}

// One held text answers every kind; the kind is only noted. While echo is off or held is null, the
// output stays as the caller left it.
HRESULT FakeSearch::GetSettings(const VARIANT& kind, VARIANT* settings)
{
    if (echo && settings && !held.isNull())
        *settings = platform::Variant(held);
    return Note(9, {Arg(kind)});
}
HRESULT FakeSearch::SetSettings(const VARIANT& kind, const VARIANT& xml)
{
    // A value of another type leaves the earlier text in place. The line noted below carries only
    // the kind, so a test that needs the text must read held.
    if (echo && xml.Type() == VT_BSTR)
        held = xml.TextValue();
    return Note(10, {Arg(kind)});
}
HRESULT FakeSearch::SetProperty(LONG id, const VARIANT& value) { return Note(12, {Arg(id), Arg(value)}); }
HRESULT FakeSearch::SetMonitorRect(LONG left, LONG top, LONG right, LONG bottom, LONG index)
{
    return Note(13, {Arg(left), Arg(top), Arg(right), Arg(bottom), Arg(index)});
}
HRESULT FakeSearch::GetBackupProgress(VARIANT* out)
{
    if (out)
        *out = progress;
    return Note(15, {});
}
HRESULT FakeSearch::ShowBackup() { return Note(16, {}); }

// ---- Handles ---------------------------------------------------------------------

FakeControls::FakeControls(Journal& journal)
    : live(new FakeLive(journal)), record(new FakeRecord(journal)), search(new FakeSearch(journal))
{
    // The handles must be built before the releases below. Releasing first would give up the
    // reference that came with new while no handle yet kept the object alive.
    liveHandle = platform::LiveControl(live, nullptr, "live");
    recordHandle = platform::RecordControl(record, nullptr, "record");
    searchHandle = platform::SearchControl(search, nullptr, "search");
    // The handles hold their own references.
    live->Release();
    record->Release();
    search->Release();
}

// ---- Windows -------------------------------------------------------------------

namespace {

// Its only state is a flag shared with RecordingHost::splashOpen, so a test can see the splash
// close, or close it by clearing the flag. Destroying the splash without Close leaves the flag
// true.
class FakeSplash : public IViewSplash {
public:
    // The body must go through open_, because the parameter has been moved from and is null by
    // then.
    explicit FakeSplash(std::shared_ptr<bool> open) : open_(std::move(open)) { *open_ = true; }
    bool IsOpen() const override { return *open_; }
    void Close() override { *open_ = false; }
    void Raise() override {}

private:
    std::shared_ptr<bool> open_;
};

}  // namespace

// Without a placement it returns false and leaves both outputs untouched. With one, both pointers
// are written unchecked and must not be null.
bool RecordingHost::GetFramePlacement(QRect* normal, int* showCmd) const
{
    if (!framePlacement)
        return false;
    *normal = *framePlacement;
    *showCmd = frameShowCmd;
    return true;
}

// The last text and rectangle overwrite earlier ones, while the count tells how many splashes were
// made. They all share one flag: a new splash sets it again, and closing one makes the others
// report closed.
std::unique_ptr<IViewSplash> RecordingHost::CreateSplash(const QString& text, QWidget*, const QRect& rect)
{
    ++splashesCreated;
    lastSplashText = text;
    lastSplashRect = rect;
    return std::make_unique<FakeSplash>(splashOpen);
}

// The thread is compared during the call, as it could not be told afterwards. qApp is
// dereferenced, so an application object must exist.
void RecordingEvents::AddEvent(const QString& source, const QString& text, std::uint64_t serverId, std::uint64_t mask,
                               std::uint32_t time)
{
    lines.push_back({source, text, serverId, mask, time, QThread::currentThread() == qApp->thread()});
}

}  // namespace viewtest
