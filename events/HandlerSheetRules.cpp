/*
 * Turns event handlers into the texts and rows of the handler pages, and holds the rules for
 * copying handlers, naming them and editing a schedule's hours. The functions keep no state: they
 * take handler, camera or schedule lists and return strings or plain structures. Cameras and the
 * client's own handlers are described through different event and action tables, so callers must
 * say which kind they have. ScheduleGrid is the exception with state: it is loaded from a
 * schedule's hour bits, changed through MarkBand during a drag and EndBand at its end, and written
 * back with Store.
 */
#include "events/HandlerSheetRules.h"

#include "events/EventhandlerEditRules.h"

#include <algorithm>
#include <set>

#include "common/Language.h"
#include "platform/Format.h"

namespace handlersheet {

namespace {

const QString kSeparator = QStringLiteral(", ");
const QString kLineBreak = QStringLiteral("\r\n");

// Merges the events of all handlers into one bit set, so an event used by several handlers counts
// once. Empty list entries are skipped.
std::uint64_t EventMaskOf(const EventHandlerList& handlers)
{
    std::uint64_t mask = 0;
    for (const auto& handler : handlers) {
        if (!handler)
            continue;
        for (const HandlerEventEntry& event : handler->events)
            mask |= event.mask;
    }
    return mask;
}

QString CameraEventName(std::uint64_t mask) { return CameraEventRow(FindCameraEventType(mask)).name; }

// The text after the last path separator, or the whole text.
QString OnOff(bool on, const HandlerTexts& texts) { return on ? texts.on : texts.off; }

// Positions in a rich-text box count "\r\n" as one.
int RichLength(const QString& text) { return static_cast<int>(text.size() - text.count(kLineBreak)); }

// Names within a handler are joined by commas and handlers by semicolons: A and B in the first and
// C in the second give "A, B; C". A handler without names adds nothing, so no stray separator
// appears.
template <class Names>
QString JoinPerHandler(const EventHandlerList& handlers, Names names)
{
    QStringList perHandler;
    for (const auto& handler : handlers) {
        if (!handler)
            continue;
        const QStringList list = names(*handler);
        if (!list.isEmpty())
            perHandler << list.join(kSeparator);
    }
    return perHandler.join(QStringLiteral("; "));
}

}  // namespace

QString NoPrivilegeText(const QString& login)
{
    const QString format = LangText(u"SETUP_DIALOG", u"msg_priv_handler_error",
                                    QStringLiteral("User %s: No privilege for event handler"));
    // The limit applies after the login is filled in, so a long login can cut the end of the
    // message.
    return platform::FormatText(format, {login}).left(254);
}

// ---- The source list ---------------------------------------------------------------------

QString TimeEventLabel(const QString& format)
{
    // Every "%d" is removed, not just the first, and the space left at the end is trimmed: "Timer
    // %d" becomes "Timer".
    QString label = format;
    label.remove(QStringLiteral("%d"));
    return label.trimmed();
}

// Words come in a fixed order, whatever the order of the handlers, and once each: two handlers on
// motion give the word once. A group such as the sensors adds its word when at least one of its
// bits is set.
QString CameraEventsText(const EventHandlerList& handlers, const HandlerTexts& texts, const QString& timeEventLabel)
{
    const std::uint64_t mask = EventMaskOf(handlers);
    QStringList words;
    if (mask & kSensorEventMasks)
        words << texts.sensor;
    if (mask & kAlarmEventMasks)
        words << texts.alarm;
    for (std::uint64_t single : {std::uint64_t{kEventVideoLoss}, std::uint64_t{kEventAudio},
                                 std::uint64_t{kEventMotion}, std::uint64_t{kEventSerial},
                                 std::uint64_t{kEventBuzzer}}) {
        if (mask & single)
            words << CameraEventName(single);
    }
    if (mask & kTimeEventMasks)
        words << timeEventLabel;
    return words.join(kSeparator).toLower();
}

QString CameraActionsText(const EventHandlerList& handlers)
{
    std::set<std::int32_t> used;
    for (const auto& handler : handlers) {
        if (!handler)
            continue;
        for (const HandlerActionEntry& action : handler->actions)
            used.insert(action.id);
    }
    QStringList names;
    // Walking the ids upwards sorts the names and drops repeats: actions 5, 2 and 5 give the names
    // of 2 and 5. Ids without a table row are left out.
    for (int id = 0; id <= GetMaxActionId(); ++id) {
        if (!used.count(id))
            continue;
        const int row = FindRecorderAction(id);
        if (row >= 0)
            names << RecorderActionRow(row).name;
    }
    return names.join(kSeparator);
}

// Unlike the camera texts, this keeps each handler apart, so an event used by two handlers is
// named twice, in the order the handlers hold it.
QString SystemEventsText(const EventHandlerList& handlers)
{
    return JoinPerHandler(handlers, [](const EventHandlerRecord& handler) {
        QStringList names;
        for (const HandlerEventEntry& event : handler.events)
            names << SystemEventRow(FindSystemEventType(event.mask)).name;
        return names;
    });
}

QString SystemActionsText(const EventHandlerList& handlers)
{
    return JoinPerHandler(handlers, [](const EventHandlerRecord& handler) {
        QStringList names;
        for (const HandlerActionEntry& action : handler.actions)
            names << ClientActionRow(FindClientAction(action.id)).name;
        return names;
    });
}

// One row per camera and then the client's own row, which is there even without handlers. Empty
// camera entries get no row, so a row number can be smaller than the camera's index in the list.
std::vector<SourceRow> BuildSourceRows(const CameraList& cameras, const EventHandlerList& system,
                                       const HandlerTexts& texts, const QString& timeEventLabel)
{
    std::vector<SourceRow> rows;
    rows.reserve(cameras.size() + 1);
    for (const auto& camera : cameras) {
        if (!camera)
            continue;
        const EventHandlerList& handlers = camera->GetEventHandlers();
        rows.push_back({camera->GetGroup(), camera->GetName(), CameraEventsText(handlers, texts, timeEventLabel),
                        CameraActionsText(handlers)});
    }
    rows.push_back({QStringLiteral("System"), QStringLiteral("VMS"), SystemEventsText(system),
                    SystemActionsText(system)});
    return rows;
}

// ---- A handler's description -------------------------------------------------------------

QString ActionParameterText(const ActionTypeInfo& row, const HandlerActionEntry& action, const HandlerTexts& texts)
{
    // An action without a parameter gives an empty string, not empty brackets, so the caller can
    // append the result without testing it.
    const std::optional<QString> part =
        handleredit::ActionParamPart(row, action.param, action.timeout, action.textparam, texts);
    return part ? QChar(u'(') + *part + QChar(u')') : QString();
}

Description DescribeHandler(const EventHandlerRecord& handler, bool cameraSource, const HandlerTexts& texts)
{
    Description d;
    auto heading = [&d](const QString& title) {
        // Recorded before the title is added, so the position is where the title begins; the extra
        // 1 covers the colon. If the first title is "Events", it is stored as (0, 7). With the one
        // line "\tMotion" after it, the next heading starts at 17, although the string then holds
        // 20 characters, because its three line breaks count as one each.
        d.headings.emplace_back(RichLength(d.text), static_cast<int>(title.size()) + 1);
        d.text += title + QChar(u':') + kLineBreak;
    };
    heading(texts.on_events);
    QStringList lines;
    for (const HandlerEventEntry& event : handler.events) {
        QString line = QChar(u'\t') + event.name;
        // The on or off state is shown for camera events only.
        if (cameraSource)
            line += QChar(u'(') + OnOff(event.state != 0, texts) + QChar(u')');
        lines << line;
    }
    d.text += lines.isEmpty() ? QChar(u'\t') + texts.no_events : lines.join(kLineBreak);

    d.text += kLineBreak + kLineBreak;
    heading(texts.actions);
    lines.clear();
    for (const HandlerActionEntry& action : handler.actions) {
        // Cameras and the client number their actions in separate tables, so the id alone does not
        // identify an action.
        const ActionTypeInfo row = cameraSource ? RecorderActionRow(FindRecorderAction(action.id))
                                                : ClientActionRow(FindClientAction(action.id));
        lines << QChar(u'\t') + row.name + ActionParameterText(row, action, texts);
    }
    d.text += lines.isEmpty() ? QChar(u'\t') + texts.no_actions : lines.join(kLineBreak);

    if (handler.use_schedule) {
        d.text += kLineBreak + kLineBreak;
        heading(texts.schedule);
        d.text += QChar(u'\t') + handler.schedule_name;
    }
    return d;
}

// ---- New handlers and copies -------------------------------------------------------------

QString DefaultHandlerName(const EventHandlerList& handlers)
{
    auto taken = [&handlers](const QString& name) {
        return std::any_of(handlers.begin(), handlers.end(),
                           [&name](const auto& h) { return h && h->name == name; });
    };
    // Starts after the number of entries, empty ones included, and counts past names in use: with
    // three handlers, one of them called "Handler 4", the result is "Handler 5". The list is
    // finite, so a free number is always found.
    for (std::size_t n = handlers.size() + 1;; ++n) {
        const QString name = QStringLiteral("Handler ") + QString::number(n);
        if (!taken(name))
            return name;
    }
}

// Uses fixed English words. Events outside these five kinds add nothing, so the result can be
// empty even for a handler that has events.
QString CopyDescription(const EventHandlerRecord& handler)
{
    std::uint64_t mask = 0;
    for (const HandlerEventEntry& event : handler.events)
        mask |= event.mask;
    QStringList words;
    if (mask & kSensorEventMasks)
        words << QStringLiteral("sensor");
    if (mask & kAlarmEventMasks)
        words << QStringLiteral("alarm");
    if (mask & kEventVideoLoss)
        words << QStringLiteral("video loss");
    if (mask & kEventMotion)
        words << QStringLiteral("motion");
    if (mask & kEventSerial)
        words << QStringLiteral("serial");
    return words.join(kSeparator);
}

std::vector<CopyTreeItem> BuildCopyTree(const CameraList& cameras, const CCameraInfo* target)
{
    std::vector<CopyTreeItem> items;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const CCameraInfo* camera = cameras[i].get();
        if (!camera || camera == target || camera->GetEventHandlers().empty())
            continue;
        // The index counts in the full camera list, including the entries skipped here, so that a
        // choice in the tree leads back to the right camera.
        const int index = static_cast<int>(i);
        if (camera->GetGroup().isEmpty()) {
            items.push_back({camera->GetName(), index, {}});
            continue;
        }
        // The first top-level item with that text; groups share it with
        // ungrouped cameras of the same name as the window's tree would.
        auto group = std::find_if(items.begin(), items.end(),
                                  [camera](const CopyTreeItem& item) { return item.text == camera->GetGroup(); });
        if (group == items.end()) {
            items.push_back({camera->GetGroup(), -1, {}});
            // push_back may have moved the items in memory, so the iterator has to be taken anew.
            group = items.end() - 1;
        }
        // A top-level item made for an ungrouped camera keeps its own index when it gets children;
        // -1 marks items that are only a group.
        group->children.emplace_back(camera->GetName(), index);
    }
    return items;
}

// Each chosen handler is copied into a new record, so later edits of the copy leave the source
// alone. Indices out of range and empty entries are skipped, an index listed twice is copied
// twice, and the result counts what was really added.
int CopyHandlers(const EventHandlerList& source, const std::vector<int>& chosen, EventHandlerList* target)
{
    if (!target)
        return 0;
    int copied = 0;
    for (int index : chosen) {
        if (index < 0 || index >= static_cast<int>(source.size()) || !source[static_cast<std::size_t>(index)])
            continue;
        target->push_back(std::make_shared<EventHandlerRecord>(*source[static_cast<std::size_t>(index)]));
        ++copied;
    }
    return copied;
}

// ---- Handler schedules -------------------------------------------------------------------

QString NewScheduleName(const HandlerScheduleList& schedules)
{
    // With only the two built-in schedules the first candidate is "Schedule 1"; with five
    // schedules it is "Schedule 4". The cast comes before the subtraction, so an empty list cannot
    // wrap round to a huge number.
    for (long long n = static_cast<long long>(schedules.size()) - 1;; ++n) {
        const QString name = platform::FormatText(u"Schedule %d", {n});
        if (!FindHandlerSchedule(schedules, name))
            return name;
    }
}

// The schedule at index is left out of the comparison, so it may keep its own name. Outer spaces
// are dropped first, so " Night " is refused when another schedule is called "Night"; case does
// count.
std::optional<QString> AcceptedScheduleName(const HandlerScheduleList& schedules, int index, const QString& typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    for (std::size_t i = 0; i < schedules.size(); ++i) {
        if (static_cast<int>(i) != index && schedules[i].name == name)
            return std::nullopt;
    }
    return name;
}

// Hour h of a row is bit h of that row's number: 0x300 turns on hours 8 and 9. Only the values
// change; the cell rectangles stay.
void ScheduleGrid::Load(const HandlerSchedule& schedule)
{
    for (int h = 0; h < kHours; ++h)
        for (int d = 0; d < kRows; ++d)
            At(h, d).value = (schedule.bits[static_cast<std::size_t>(d)] >> h) & 1u;
}

// Rebuilds each row's number from nothing, so bits above the last hour end up as 0. Cell values
// must be 0 or 1, as they are shifted straight into place: hours 0 and 23 give 0x800001.
void ScheduleGrid::Store(HandlerSchedule* schedule) const
{
    if (!schedule)
        return;
    for (int d = 0; d < kRows; ++d) {
        std::uint32_t mask = 0;
        for (int h = 0; h < kHours; ++h)
            mask |= static_cast<std::uint32_t>(Value(h, d)) << h;
        schedule->bits[static_cast<std::size_t>(d)] = mask;
    }
}

// Leaves the rectangles alone: the grid widget sets them once, when it is built, and painting
// still needs them.
void ScheduleGrid::Clear()
{
    for (Cell& cell : cells_) {
        cell.value = 0;
        cell.touched = false;
    }
}

// Judges every cell afresh on each call, so cells are released again when the band shrinks. The
// overlap must be at least 4 pixels both ways: with cells at x 1 to 16 and 19 to 34, a band from
// 10 to 21 takes only the first, and one reaching 22 takes both.
void ScheduleGrid::MarkBand(const QRect& band)
{
    for (Cell& cell : cells_) {
        const QRect common = cell.rect.intersected(band);
        cell.touched = common.width() > 3 && common.height() > 3;
    }
}

void ScheduleGrid::EndBand(QPoint release, int value)
{
    const int v = value ? 1 : 0;
    for (Cell& cell : cells_) {
        const QRect& r = cell.rect;
        // The comparisons are strict, so the outermost pixels of a cell do not count. This test is
        // what makes a click, or a drag too short to mark a cell, set the cell under the pointer.
        const bool under = release.x() > r.left() && release.x() < r.right() && release.y() > r.top() &&
                           release.y() < r.bottom();
        if (cell.touched || under)
            cell.value = v;
        cell.touched = false;
    }
}

// A drag up or to the left gives corners in reverse order; normalizing them makes the later
// intersection with the cells work in every direction.
QRect ScheduleGrid::Band(QPoint from, QPoint to) { return QRect(from, to).normalized(); }

}  // namespace handlersheet
