/*
 * Decides when an event handler reacts and converts handlers and their weekly schedules to and
 * from XML elements. Matches tests the event and the enabled flag, IsScheduled tests the hour
 * through FindHandlerSchedule and AllowsHour; neither calls the other, so a handler is due only
 * when both agree. The readers fill a local object and hand it over at the end, and what the
 * writers leave out is chosen to fit the defaults the readers assume.
 */
#include "common/EventHandlerRecord.h"

#include <algorithm>

#include "platform/Format.h"
#include "platform/Log.h"

namespace {

constexpr QStringView kHandlerElement = u"event_handler";
constexpr QStringView kEventElement = u"event";
constexpr QStringView kActionElement = u"action";
constexpr QStringView kNeighborElement = u"handle_neighbor_cam";
// The spelling is part of the file form, here and in the "sheduler" attribute; correcting it would
// leave existing files unread.
constexpr QStringView kScheduleElement = u"handler_sheduler";

// Missing and empty attributes look the same in the result; code that must tell them apart asks
// the element directly.
QString AttributeText(const XmlNode& element, QStringView name)
{
    return element.Attribute(name).value_or(QString());
}

// An integer attribute read as the settings file has always been read: the
// decimal number at the start of the text ("1x" is 1, "x" is 0, leading
// blanks and a sign allowed, out of range clamped); `absent` when it is missing.
std::int32_t IntAttribute(const XmlNode& element, QStringView name, std::int32_t absent)
{
    const std::optional<QString> text = element.Attribute(name);
    if (!text)
        return absent;
    return platform::LenientInt32(*text);
}

QString ScheduleRowName(int row) { return QStringLiteral("bits%1").arg(row); }

}  // namespace

// ---- Action entry -------------------------------------------------------------

HandlerActionEntry::HandlerActionEntry(std::int32_t id, std::int32_t param, std::int32_t timeout, QString textparam,
                                       std::int32_t handle_my_cam, std::vector<NeighborCamera> neighbors)
    : id(id),
      param(param),
      timeout(timeout),
      textparam(std::move(textparam)),
      thread(std::make_shared<RunningSoundMarker>()),
      handle_my_cam(handle_my_cam),
      neighbors(std::move(neighbors))
{
}

// ---- Schedules ----------------------------------------------------------------

bool HandlerSchedule::AllowsHour(int row, int hour) const
{
    // The range test must come before the array access and the shift, as either is undefined for
    // values far enough outside.
    if (row < 0 || row >= kRows || hour < 0 || hour > 23)
        return false;
    // A row of 768 has bits 8 and 9 set: hour 9 gives 768 >> 9 = 1, allowed; hour 10 gives 0,
    // refused.
    return (bits[static_cast<std::size_t>(row)] >> hour) & 1U;
}

HRESULT HandlerSchedule::AppendXml(XmlNode parent) const
{
    XmlNode element = parent.AppendElement(kScheduleElement);
    if (!element)
        return E_INVALIDARG;
    element.SetAttribute(u"name", name);
    // Closed rows are written too, as 0, because ReadXml takes a missing row for one with every
    // hour open.
    for (int row = 0; row < kRows; ++row)
        element.SetAttribute(ScheduleRowName(row), QString::number(bits[static_cast<std::size_t>(row)]));
    return S_OK;
}

HRESULT HandlerSchedule::ReadXml(const XmlNode& element, HandlerSchedule* out)
{
    if (!out || !element.IsElement())
        return E_INVALIDARG;
    const QString scheduleName = AttributeText(element, u"name");
    // A nameless schedule could not be referred to by a handler; *out keeps its former value in
    // this case.
    if (scheduleName.isEmpty())
        return S_FALSE;
    // This constructor opens every hour of every row, and a row whose attribute is missing keeps
    // that.
    HandlerSchedule schedule(scheduleName);
    for (int row = 0; row < kRows; ++row) {
        const QString rowName = ScheduleRowName(row);
        if (const std::optional<QString> text = element.Attribute(rowName)) {
            const std::optional<std::uint32_t> value = platform::ParseUInt32(*text);
            if (!value) {
                // a damaged row never opens every hour: it stays closed
                qCWarning(lcCommon).noquote() << QStringLiteral("Handler schedule \"%1\": %2=\"%3\" is not a number; "
                                                                "the row is closed")
                                                     .arg(scheduleName, rowName, text->left(40));
            }
            // Bits above 23 are stored as read and written back by AppendXml, but AllowsHour never
            // tests them.
            schedule.bits[static_cast<std::size_t>(row)] = value.value_or(0);
        }
    }
    *out = std::move(schedule);
    return S_OK;
}

// The pointer refers into the caller's storage and is good only while that list is neither changed
// nor destroyed. With names differing only in case, the earlier schedule wins.
const HandlerSchedule* FindHandlerSchedule(std::span<const HandlerSchedule> schedules, QStringView name)
{
    const auto it = std::find_if(schedules.begin(), schedules.end(), [name](const HandlerSchedule& s) {
        return QStringView(s.name).compare(name, Qt::CaseInsensitive) == 0;
    });
    return it == schedules.end() ? nullptr : &*it;
}

// ---- Handler ------------------------------------------------------------------

bool EventHandlerRecord::Matches(std::uint64_t mask, int state) const
{
    if (!enabled)
        return false;
    // The incoming state is reduced to 1 or 0 (5 becomes 1, -1 becomes 0), but an entry's state is
    // compared as stored, so an entry read with state 2 never matches.
    const std::int32_t wanted = state > 0 ? 1 : 0;
    // The codes are compared whole, not bit by bit: an entry with mask 6 does not react to event
    // 2.
    return std::any_of(events.begin(), events.end(),
                       [&](const HandlerEventEntry& e) { return e.mask == mask && e.state == wanted; });
}

bool EventHandlerRecord::IsScheduled(std::span<const HandlerSchedule> schedules, int weekday, int hour,
                                     bool holiday) const
{
    // The enabled flag plays no part here; Matches is what holds back a disabled handler.
    if (!use_schedule || schedule_name.isEmpty())
        return true;
    const HandlerSchedule* schedule = FindHandlerSchedule(schedules, schedule_name);
    if (!schedule) {
        // A handler whose schedule was renamed or deleted is not restricted.
        qCDebug(lcCommon) << "event handler" << name << "names the missing schedule" << schedule_name
                          << "and runs at every hour";
        return true;
    }
    // AllowsHour would accept 7 as a row, so the upper bound keeps a weekday of 7 from reading the
    // holiday row on an ordinary day.
    const bool weekdayAllows = weekday >= 0 && weekday < HandlerSchedule::kHolidayRow &&
                               schedule->AllowsHour(weekday, hour);
    // The holiday row adds hours and does not replace the weekday's: if Monday allows 8 and the
    // holiday row 20, a holiday Monday allows both.
    return weekdayAllows || (holiday && schedule->AllowsHour(HandlerSchedule::kHolidayRow, hour));
}

HRESULT EventHandlerRecord::AppendXml(XmlNode parent, QStringView serverId) const
{
    XmlNode handler = parent.AppendElement(kHandlerElement);
    if (!handler)
        return E_INVALIDARG;
    handler.SetAttribute(u"server_id", serverId.toString());
    handler.SetAttribute(u"name", name);
    // ReadXml switches the schedule on whenever it finds a name here, so writing the name of an
    // unused schedule would restrict the handler after a reload. The name of an unused schedule is
    // therefore not kept in the file.
    if (use_schedule)
        handler.SetAttribute(u"sheduler", schedule_name);
    handler.SetAttribute(u"enabled", QString::number(enabled));

    // Entries are written in list order and ReadXml appends them as it meets them, so the order
    // within events and within actions survives a round trip.
    for (const HandlerEventEntry& e : events) {
        XmlNode event = handler.AppendElement(kEventElement);
        event.SetAttribute(u"name", e.name);
        event.SetAttribute(u"type", QString::number(e.mask));
        event.SetAttribute(u"param", QString::number(e.state));
    }
    for (const HandlerActionEntry& a : actions) {
        XmlNode action = handler.AppendElement(kActionElement);
        action.SetAttribute(u"type", QString::number(a.id));
        action.SetAttribute(u"param", QString::number(a.param));
        action.SetAttribute(u"timeout", QString::number(a.timeout));
        action.SetAttribute(u"textparam", a.textparam);
        action.SetAttribute(u"handle_my_cam", QString::number(a.handle_my_cam));
        for (const NeighborCamera& n : a.neighbors) {
            XmlNode neighbor = action.AppendElement(kNeighborElement);
            neighbor.SetAttribute(u"cam_id", QString::number(n.cam_id));
            neighbor.SetAttribute(u"param", QString::number(n.param));
        }
    }
    return S_OK;
}

HRESULT EventHandlerRecord::ReadXml(const XmlNode& element, std::shared_ptr<EventHandlerRecord>* out,
                                    QString* serverId)
{
    if (!out || !serverId || !element.IsElement())
        return E_INVALIDARG;
    // Cleared before the content checks, so a caller reusing the pointer does not mistake the
    // previous handler for this one when the element is skipped. The server_id text is set even
    // then.
    out->reset();
    *serverId = AttributeText(element, u"server_id");
    const QString handlerName = AttributeText(element, u"name");
    if (serverId->isEmpty() || handlerName.isEmpty())
        return S_FALSE;

    auto handler = std::make_shared<EventHandlerRecord>(handlerName);
    const QString scheduleName = AttributeText(element, u"sheduler");
    if (!scheduleName.isEmpty()) {
        handler->schedule_name = scheduleName;
        handler->use_schedule = 1;
    }
    // A missing attribute gives a disabled handler, although a newly constructed record is
    // enabled.
    handler->enabled = IntAttribute(element, u"enabled", 0);

    // Children are told apart by element name, so events and actions may be mixed in any order,
    // and unknown elements are passed over.
    for (XmlNode child = element.FirstChild(); child; child = child.NextSibling()) {
        if (!child.IsElement())
            continue;
        const QString kind = child.Name();
        if (kind == kEventElement) {
            const std::optional<std::uint64_t> mask =
                platform::ParseUInt64(AttributeText(child, u"type"));
            // An unusable event is dropped alone; the handler is still read, even if no event
            // remains.
            if (!mask || *mask == 0)
                continue;
            handler->events.emplace_back(*mask, IntAttribute(child, u"param", 0), AttributeText(child, u"name"));
        } else if (kind == kActionElement) {
            std::vector<NeighborCamera> neighbors;
            for (XmlNode n = child.FirstChild(); n; n = n.NextSibling()) {
                if (!n.IsElement() || n.Name() != kNeighborElement)
                    continue;
                const std::optional<QString> camId = n.Attribute(u"cam_id");
                // Parsed strictly, unlike the other numbers: the lenient reading would turn "x"
                // into 0 and direct the action to camera key 0.
                const std::optional<std::int32_t> key = camId ? platform::ParseInt32(*camId) : std::nullopt;
                if (!key)
                    continue;
                neighbors.push_back({*key, IntAttribute(n, u"param", -1)});
            }
            // A missing handle_my_cam reads as 0, while the constructor's own default is 1. The
            // constructor also makes a fresh sound marker, so an action just read has no sound
            // playing.
            handler->actions.emplace_back(IntAttribute(child, u"type", 0), IntAttribute(child, u"param", 0),
                                          IntAttribute(child, u"timeout", 0), AttributeText(child, u"textparam"),
                                          IntAttribute(child, u"handle_my_cam", 0), std::move(neighbors));
        }
    }
    *out = std::move(handler);
    return S_OK;
}
