/*
 * Copies a handler record into editable rows, renders those rows as a clickable summary and writes
 * the checked ones back on OK. LoadWorkingState makes the rows parallel to the type tables, so one
 * index finds a row and its table entry. BuildSummary stores that index in each link, and FindLink
 * hands it back for a clicked range. Edits stay in the WorkingState copy until WriteBack, which
 * alone changes the record. Nothing here takes a lock, so the caller holds the one the record
 * needs.
 */
#include "events/EventhandlerEditRules.h"

#include "common/Language.h"
#include "platform/Format.h"

namespace handleredit {

namespace {

// For an On/Off action 1 reads as On; for a wave file the param is the repeat count, so a freshly
// checked row starts at one repeat and not at zero.
std::int32_t DefaultParam(const ActionTypeInfo& action)
{
    return action.editor_kind == kEditorOnOff || action.editor_kind == kEditorWaveFile ? 1 : 0;
}

// Builds a text and counts its positions as the summary box does ("\r\n" is one).
class SummaryWriter {
public:
    int Position() const { return position_; }
    void Append(const QString& text)
    {
        text_ += text;
        // "ab\r\n" has four characters and one pair, so the position moves by 3. The pair has to
        // arrive within one Append: split over two calls it would count as two positions and shift
        // every later range.
        position_ += static_cast<int>(text.size()) - static_cast<int>(text.count(QStringLiteral("\r\n")));
    }
    void Link(const QString& name, int kind, int row)
    {
        // The range comes from the position before and after the append, so a six-letter name
        // written at position 11 gives [11, 17).
        const int first = position_;
        Append(name);
        links_.push_back({first, position_, kind, row});
    }
    void Param(const QString& part)
    {
        Append(QStringLiteral("("));
        // Taken after the opening parenthesis and closed before the other one, so neither is in
        // the range: with "(" at 17, the part "On" is recorded as [18, 20).
        const int first = position_;
        Append(part);
        params_.push_back({first, position_});
        Append(QStringLiteral(")"));
    }
    // Moves the text and both lists out without resetting position_, so the writer is finished
    // after this call.
    Summary Take() { return {std::move(text_), std::move(links_), std::move(params_)}; }

private:
    QString text_;
    int position_ = 0;
    std::vector<SummaryLink> links_;
    std::vector<SummaryRange> params_;
};

}  // namespace

// If the record names the same mask or id twice, the later entry replaces the earlier one on its
// row. An entry without a row takes no part in the dialog, and OK then writes the record without
// it.
WorkingState LoadWorkingState(const EventHandlerRecord& handler, bool isSystem)
{
    WorkingState state;
    state.isSystem = isSystem;
    state.eventTable = isSystem ? SystemEventTable() : CameraEventTable();
    state.actionTable = isSystem ? ClientActionTable() : RecorderActionTable();
    state.events.resize(state.eventTable.size());
    state.actions.resize(state.actionTable.size());
    // Defaults go in before the handler's entries, so a row the handler doesn't use already holds
    // a usable param when the operator checks it.
    for (std::size_t i = 0; i < state.actionTable.size(); ++i)
        state.actions[i].param = DefaultParam(state.actionTable[i]);

    for (const HandlerEventEntry& entry : handler.events) {
        const int row = isSystem ? FindSystemEventType(entry.mask) : FindCameraEventType(entry.mask);
        if (row < 0)
            continue;
        // Assigning a whole row marks it checked and replaces its default state in one go.
        state.events[static_cast<std::size_t>(row)] = {true, entry.state};
    }
    for (const HandlerActionEntry& entry : handler.actions) {
        const int row = isSystem ? FindClientAction(entry.id) : FindRecorderAction(entry.id);
        if (row < 0)
            continue;
        state.actions[static_cast<std::size_t>(row)] = {true,           entry.param,         entry.timeout,
                                                         entry.textparam, entry.handle_my_cam, entry.neighbors};
    }
    if (!isSystem) {
        // Runs after the entries are loaded, so it raises a stored value such as 0 or -3 as well
        // as a default of 0 on a row that isn't checked.
        const int preset = FindRecorderAction(kActionGotoPreset);
        if (preset >= 0 && state.actions[static_cast<std::size_t>(preset)].param < 1)
            state.actions[static_cast<std::size_t>(preset)].param = 1;
    }
    return state;
}

bool EventHasStateEditor(const WorkingState& state, int row)
{
    // The row is tested against the table before it is used as an index, so a row outside it, such
    // as -1, just gets false.
    if (state.isSystem || row < 0 || row >= static_cast<int>(state.eventTable.size()))
        return false;
    return (state.eventTable[static_cast<std::size_t>(row)].mask & kTimeEventMasks) == 0;
}

QString FileNameOfPath(const QString& path)
{
    // lastIndexOf gives -1 for a separator that isn't there, so the larger result is the last
    // separator of either kind. In "C:\snd/a.wav" they stand at 2 and 6, and the text from 7 on is
    // "a.wav". A path that ends in a separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return cut < 0 ? path : path.mid(cut + 1);
}

std::optional<QString> ActionParamPart(const ActionTypeInfo& action, std::int32_t param, std::int32_t timeout,
                                       const QString& textparam, const HandlerTexts& texts)
{
    switch (action.editor_kind) {
    case kEditorOnOff:
        // Here any nonzero param is On, while kEditorListOnOff below tests a single bit of it.
        return param ? texts.on : texts.off;
    case kEditorList:
        // Without a value text there is nothing to show, and returning none also keeps the empty
        // parentheses out of the summary.
        if (textparam.isEmpty())
            return std::nullopt;
        return textparam;
    case kEditorListOnOff:
        if (textparam.isEmpty())
            return std::nullopt;
        return textparam + QStringLiteral(", ") + ((param & HandlerActionEntry::kOnBit) ? texts.on : texts.off);
    case kEditorWaveFile: {
        // Four cases: a file with a duration gives "a.wav, 3 times" (with "times" as the unit
        // text), a duration alone "3 times", a file alone "a.wav", and neither gives none. The
        // comma needs both halves.
        const bool duration = action.has_duration != 0;
        if (textparam.isEmpty() && !duration)
            return std::nullopt;
        QString part = FileNameOfPath(textparam);
        if (duration && !textparam.isEmpty())
            part += QStringLiteral(", ");
        if (duration)
            part += platform::FormatText(u"%d %s", {param, texts.times});
        return part;
    }
    case kEditorDwellOnly:
        // A timeout of 0 stands for no time limit and isn't printed as a number; 15 gives "15" and
        // the seconds text.
        if (timeout == 0)
            return texts.continuous;
        return platform::FormatText(u"%d %s", {timeout, texts.sec});
    default:
        return std::nullopt;
    }
}

Summary BuildSummary(const WorkingState& state, const HandlerTexts& texts)
{
    SummaryWriter out;
    // The heading moves the first link: "On events" is nine positions, the colon one and the line
    // break one, so the first name starts at 11.
    out.Append(texts.on_events + QStringLiteral(":\r\n"));
    bool any = false;
    // Both sizes bound the loop, so a state whose rows and table differ in length is never read
    // past the shorter one.
    for (std::size_t i = 0; i < state.events.size() && i < state.eventTable.size(); ++i) {
        if (!state.events[i].checked)
            continue;
        if (any)
            out.Append(QStringLiteral(", "));
        any = true;
        const EventTypeInfo& event = state.eventTable[i];
        // The name is cut before it is linked, so the recorded range covers exactly the characters
        // in the text.
        out.Link(event.name.left(kMaxRowNameLength), kLinkEvent, static_cast<int>(i));
        // The state is shown for masks that lie wholly in the lower 32 bits: 0x40 shifts to 0 and
        // gets On or Off, 0x100000000 shifts to 1 and gets neither.
        if (!state.isSystem && (event.mask >> 32) == 0)
            out.Param(state.events[i].state ? texts.on : texts.off);
    }
    if (!any)
        out.Append(texts.no_events);

    out.Append(QStringLiteral("\r\n\r\n") + texts.actions + QStringLiteral(":\r\n"));
    any = false;
    for (std::size_t i = 0; i < state.actions.size() && i < state.actionTable.size(); ++i) {
        const ActionRow& row = state.actions[i];
        if (!row.checked)
            continue;
        if (any)
            out.Append(QStringLiteral(", "));
        any = true;
        const ActionTypeInfo& action = state.actionTable[i];
        out.Link(action.name, kLinkAction, static_cast<int>(i));
        if (const auto part = ActionParamPart(action, row.param, row.timeout, row.textparam, texts))
            out.Param(*part);
    }
    if (!any)
        out.Append(texts.no_actions);
    return out.Take();
}

const SummaryLink* FindLink(const Summary& summary, int first, int last)
{
    for (const SummaryLink& link : summary.links) {
        // Both ends must match, so part of a name finds nothing. The pointer returned goes into
        // summary.links and is valid only until that summary is rebuilt or destroyed.
        if (link.first == first && link.last == last)
            return &link;
    }
    return nullptr;
}

QString Caption(bool modify, bool isSystem, const QString& cameraName)
{
    const QString format =
        LangText(u"EVENTHANDLER_EDIT_DIALOG", u"dlg_caption", QStringLiteral("%s event handler - %s"));
    const QString mode = modify ? LangText(u"EVENTHANDLER_EDIT_DIALOG", u"cap_modify", QStringLiteral("Modify"))
                                : LangText(u"EVENTHANDLER_EDIT_DIALOG", u"cap_add", QStringLiteral("Add"));
    const QString source =
        isSystem ? LangText(u"EVENTHANDLER_EDIT_DIALOG", u"cap_nvr", QStringLiteral("VMS")) : cameraName;
    // The cut comes after formatting, so it limits the whole caption, camera name included. With
    // the default texts, modifying on camera "Gate" gives "Modify event handler - Gate".
    return platform::FormatText(format, {mode, source}).left(511);
}

QString EditorTitle(bool action, const QString& rowName, const HandlerTexts& texts)
{
    return (action ? texts.action : texts.event) + QStringLiteral(" \"") + rowName.left(kMaxRowNameLength) +
           QStringLiteral("\" ") + texts.settings;
}

QString EventStateLabel(const QString& eventName, const HandlerTexts& texts)
{
    // The limit applies to the finished label, so a long event name may push the end of the
    // sentence out.
    return platform::FormatText(texts.txt_execute, {eventName}).left(kMaxStateLabelLength);
}

int ScheduleSelection(std::span<const HandlerSchedule> schedules, std::int32_t useSchedule,
                      const QString& scheduleName)
{
    if (!useSchedule || scheduleName.isEmpty())
        return -1;
    // The loop runs on after a match, which makes the last one win: among "Night", "Day" and
    // "night", the name "NIGHT" selects 2. A name that is no longer in the list leaves -1, no
    // selection.
    int found = -1;
    for (std::size_t i = 0; i < schedules.size(); ++i) {
        if (schedules[i].name.compare(scheduleName, Qt::CaseInsensitive) == 0)
            found = static_cast<int>(i);
    }
    return found;
}

void WriteBack(const WorkingState& state, const DialogValues& values, EventHandlerRecord* handler)
{
    if (!handler)
        return;
    // Everything is built aside first, so the record changes in one step.
    std::vector<HandlerEventEntry> events;
    for (std::size_t i = 0; i < state.events.size() && i < state.eventTable.size(); ++i) {
        // The name is taken from the table and not from the old record, so OK also refreshes a
        // name stored in another language.
        if (state.events[i].checked)
            events.emplace_back(state.eventTable[i].mask, state.events[i].state, state.eventTable[i].name);
    }
    std::vector<HandlerActionEntry> actions;
    for (std::size_t i = 0; i < state.actions.size() && i < state.actionTable.size(); ++i) {
        const ActionRow& row = state.actions[i];
        if (row.checked)
            actions.emplace_back(state.actionTable[i].id, row.param, row.timeout, row.textparam, row.handle_my_cam,
                                 row.neighbors);
    }
    // The lists are replaced whole, so an entry whose row was unchecked disappears here.
    handler->events = std::move(events);
    handler->actions = std::move(actions);
    handler->name = values.name.left(kMaxNameLength);
    // Both are needed: a checked box with nothing selected in the list is stored as no schedule.
    // In that case schedule_name isn't touched and keeps the name it had.
    if (values.scheduleChecked && values.chosenSchedule) {
        handler->use_schedule = 1;
        handler->schedule_name = *values.chosenSchedule;
    } else {
        handler->use_schedule = 0;
    }
}

}  // namespace handleredit
