/*
 * Turns XML text into holiday entries and in-memory lists into XML elements, holding no state
 * between calls. The servers tree depends on its order of building: the recorders come first,
 * since they settle the parent id the groups carry, then the distinct group names are collected,
 * and a name's position among them gives the id that ties each camera to its group. The inputs are
 * only read; results go into the return value or the element or list passed in.
 */
#include "view/RecorderLists.h"

#include <algorithm>

#include "platform/Format.h"
#include "view/DocumentXml.h"

namespace recorderlists {
namespace {

constexpr int kFirstRecorderId = 100;
constexpr int kStorageFileId = 11;
constexpr int kFirstGroupId = 20;

std::optional<HolidayEntry> ParseDate(const QString& text)
{
    const qsizetype first = text.indexOf(u'.');
    const qsizetype last = text.lastIndexOf(u'.');
    // No dot gives first = -1; a single dot makes both positions equal. Past this check the
    // month's length, last - first - 1, cannot be negative.
    if (first < 0 || first == last)
        return std::nullopt;
    const QStringView year = QStringView(text).left(first);
    const QStringView month = QStringView(text).mid(first + 1, last - first - 1);
    const QStringView day = QStringView(text).mid(last + 1);
    HolidayEntry entry;
    if (year == u"*") {
        // -1 marks a holiday that recurs every year.
        entry.year = -1;
    } else {
        const auto y = platform::ParseInt32(year);
        if (!y)
            return std::nullopt;
        entry.year = *y;
    }
    const auto m = platform::ParseInt32(month);
    const auto d = platform::ParseInt32(day);
    if (!m || !d)
        return std::nullopt;
    entry.month = *m;
    entry.day = *d;
    return entry;
}

XmlNode AppendElement(XmlNode& parent, QStringView name, std::initializer_list<std::pair<QStringView, QString>> attributes)
{
    XmlNode element = parent.AppendElement(name);
    if (element.IsNull())
        return element;
    for (const auto& [attribute, value] : attributes)
        element.SetAttribute(attribute, value);
    return element;
}

}  // namespace

std::optional<std::vector<HolidayEntry>> ParseHolidays(const QString& text)
{
    XmlDocument doc;
    if (LoadXmlString(text, &doc) != S_OK || doc.DocumentElement().IsNull())
        return std::nullopt;
    std::vector<HolidayEntry> holidays;
    std::vector<XmlNode> days;
    // The path finds day elements at any depth, but the loop below takes only their direct date
    // children. A document with a root and no usable date gives an empty list, not nullopt.
    SelectNodesToVector(doc.DocumentElement(), u"//day", &days);
    for (const XmlNode& day : days) {
        for (const XmlNode& child : day.ChildNodes()) {
            if (child.IsElement() && child.Name() == u"date") {
                if (auto entry = ParseDate(child.Text().trimmed()))
                    holidays.push_back(*entry);
            }
        }
    }
    return holidays;
}

HRESULT BuildServersList(XmlNode& parent, const ServersListInputs& inputs)
{
    if (parent.IsNull() || !parent.IsElement())
        return E_INVALIDARG;
    XmlNode servers = parent.AppendElement(u"servers");
    if (servers.IsNull())
        return E_FAIL;

    // Stays at 100 when no recorder has the connected address, so groups still get a parent id.
    int parentId = kFirstRecorderId;
    if (inputs.recorders) {
        int index = 0;
        for (const auto& recorder : *inputs.recorders) {
            // The index advances before the null check, so an id follows the position in the list:
            // with an empty second slot, the third recorder still gets 102.
            const int id = kFirstRecorderId + index++;
            if (!recorder)
                continue;
            const int port = platform::LenientInt32(recorder->GetPort());
            const bool selected = recorder->GetAddress() == inputs.connectedAddress;
            if (selected)
                parentId = id;
            XmlNode nvrs = AppendElement(servers, u"nvrs", {{u"name", recorder->GetName()}, {u"id", QString::number(id)}});
            // The record's own port goes out as port_kelmc and the next one up as port: a record
            // with 5000 gives port 5001 and port_kelmc 5000.
            XmlNode connection = AppendElement(nvrs, u"connection",
                                               {{u"address", recorder->GetAddress()},
                                                {u"port", QString::number(port + 1)},
                                                {u"port_kelmc", QString::number(port)}});
            if (selected)
                AppendTextElement(connection, u"selected", QStringLiteral("true"));
            AppendTextElement(connection, u"login", recorder->GetLogin());
            AppendTextElement(connection, u"password", recorder->GetPassword());
        }
    }
    {
        XmlNode nvrs = AppendElement(servers, u"nvrs", {{u"name", inputs.storageFileName},
                                                        {u"id", QString::number(kStorageFileId)}});
        XmlNode connection = AppendElement(nvrs, u"connection", {{u"address", QStringLiteral("storage_file_address")}});
        AppendTextElement(connection, u"login", inputs.login);
        AppendTextElement(connection, u"password", inputs.password);
    }

    std::vector<QString> groups;
    if (inputs.cameras) {
        for (const auto& camera : *inputs.cameras)
            if (camera && std::find(groups.begin(), groups.end(), camera->GetGroup()) == groups.end())
                groups.push_back(camera->GetGroup());
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        AppendElement(servers, u"group",
                      {{u"name", groups[g]},
                       {u"id", QString::number(kFirstGroupId + static_cast<int>(g))},
                       {u"parent", QString::number(parentId)}});
    }
    // A second pass over the cameras for each group keeps a group's cameras together. It needs no
    // null check on inputs.cameras: without cameras there are no groups and the body never runs.
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (const auto& camera : *inputs.cameras) {
            if (!camera || camera->GetGroup() != groups[g])
                continue;
            // Clears the low 16 bits and keeps the rest: 0x12345 becomes 0x10000, written as
            // 65536.
            const auto configId = static_cast<qint64>(camera->GetConfigId() & ~ULONGLONG{0xFFFF});
            AppendElement(servers, u"camera",
                          {{u"name", camera->GetName()},
                           {u"id", camera->GetKeyText()},
                           {u"parmid", QString::number(configId)},
                           {u"parent", QString::number(kFirstGroupId + static_cast<int>(g))},
                           {u"ftp_folder", camera->GetFtpFolder()},
                           {u"bias", QString::number(camera->GetBias())},
                           {u"picture_type", QString::number(camera->GetPictureType())}});
        }
    }
    // The key is written as a signed number, so one above 0x7FFFFFFF comes out negative:
    // 0xFFFFFFFF is written as -1.
    for (DWORD key : inputs.removedCameraKeys)
        AppendElement(servers, u"camera-delete", {{u"id", QString::number(static_cast<LONG>(key))}});
    return S_OK;
}

void AddMonitorRect(std::vector<EdgeRect>& monitors, const EdgeRect& rect)
{
    // Inserting at the front shifts the others without reordering them, so the primary monitor may
    // arrive at any point in the sequence.
    if (rect.left == 0 && rect.top == 0)
        monitors.insert(monitors.begin(), rect);
    else
        monitors.push_back(rect);
}

void AppendBuiltInSchedules(HandlerScheduleList& schedules, const QString& fullOnName, const QString& fullOffName)
{
    schedules.emplace_back(fullOnName, HandlerSchedule::kAllHours);
    schedules.emplace_back(fullOffName, 0u);
}

}  // namespace recorderlists
