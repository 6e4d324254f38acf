#include "view/writes/LogFilter.h"

#include <cstdint>

#include "link/CommandCodes.h"
#include "view/LogEventFilter.h"
#include "view/writes/DocumentParts.h"

namespace writedocs {

WriteDocument LogFilter(std::vector<EventTypeInfo> cameraRows, QString localEventsName)
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetLogEvents);
    document.fields = [](const QString& text) { return LogEventFilterFields(text); };
    document.write = [](const QString&, const editmerge::Fields& merged) { return LogEventFilterDocument(merged); };
    document.entryName = [rows = std::move(cameraRows), local = std::move(localEventsName)](
                             const QString& entry, const editmerge::Fields&) {
        if (entry == kLocalEventsEntry)
            return local;
        if (const std::optional<int> bit = ServerEventBit(entry))
            for (const EventTypeInfo& row : rows)
                if (row.mask == std::uint64_t{1} << *bit)
                    return row.name;
        return QString();
    };
    document.changedText = ChangedText(u"log_filter_changed_meanwhile", QStringLiteral("event types"));
    return document;
}

}  // namespace writedocs
