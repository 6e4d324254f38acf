#include "view/UnsentSettings.h"

#include <QStringList>
#include <algorithm>
#include <utility>

#include "common/Language.h"
#include "link/CommandCodes.h"
#include "platform/Format.h"

namespace unsent {
namespace {

constexpr QStringView kSection = u"UNSENT_SETTINGS";
constexpr int kLongText = 1024;

struct NamedCode {
    std::uint32_t code;
    const char16_t* key;
    const char16_t* english;
};

// Every command that writes the recorder's values, by what its settings are.
constexpr NamedCode kNames[] = {
    {kelm::kCmdSetServersConfig, u"camera_settings", u"Camera settings"},
    {kelm::kCmdSetVirtualEventSchedule, u"time_events", u"Time events"},
    {kelm::kCmdSetGeneralSchedule, u"schedules", u"Schedules"},
    {kelm::kCmdSetLogFilter, u"log_filter", u"Event log filter"},
    {kelm::kCmdSetNetworkSettings, u"network_settings", u"Network settings"},
    {kelm::kCmdSetTimeSettings, u"time_settings", u"Time settings"},
    {kelm::kCmdSetStorageConfig, u"storage_settings", u"Storage settings"},
    {kelm::kCmdSetRecordValues, u"send_only_modified", u"Send modified settings only"},
    {kelm::kCmdSetRecorderTimeFromPc, u"time_from_pc", u"NVR time from the PC"},
    {kelm::kCmdTimeCommand, u"time_sync", u"NVR time synchronisation"},
    {kelm::kCmdControlSettingsKind0, u"view_settings", u"Video view settings"},
    {kelm::kCmdControlSettingsKind1, u"view_settings", u"Video view settings"},
    {kelm::kCmdControlSettingsKind2, u"view_settings", u"Video view settings"},
    {kelm::kCmdControlSettingsKind3, u"view_settings", u"Video view settings"},
    {kelm::kCmdControlSettingsKind4, u"view_settings", u"Video view settings"},
    {kelm::kCmdControlSettingsKind8, u"view_settings", u"Video view settings"},
};

QString Recorder(const PendingCommand& command, const RecorderCalled& recorder)
{
    if (recorder)
        return recorder(command.host, command.port);
    return command.host + QChar(':') + QString::number(command.port);
}

}  // namespace

QString SettingsName(int code)
{
    for (const NamedCode& named : kNames)
        if (static_cast<int>(named.code) == code)
            return LangText(kSection, named.key, QString::fromUtf16(named.english));
    return platform::FormatText(LangText(kSection, u"other_settings", QStringLiteral("Settings (command %d)")),
                                {code});
}

QString ServersConfigName(int mask)
{
    struct Page {
        int bits;
        const char16_t* key;
        const char16_t* english;
    };
    // the setup pages by their bits of the apply mask, in the setup dialog's order
    static constexpr Page kPages[] = {
        {0x1, u"page_cameras", u"Cameras"},         {0x8, u"page_video_encoding", u"Video encoding"},
        {0x2, u"page_record", u"Record"},           {0x10, u"page_storage", u"Storage"},
        {0x20, u"page_automatic", u"Automatic control"}, {0x40, u"page_display", u"Display options"},
        {0x80, u"page_audio", u"Audio"},            {0x100, u"page_network", u"Network"},
        {0x4, u"page_serial", u"Serial"},           {0x200, u"page_general", u"General"},
        {0x400, u"page_system", u"System"},
    };
    QStringList pages;
    for (const Page& page : kPages)
        if ((mask & page.bits) != 0)
            pages << LangText(kSection, page.key, QString::fromUtf16(page.english));
    if (pages.isEmpty())
        return LangText(kSection, u"setup", QStringLiteral("NVR setup"));
    return platform::FormatText(LangText(kSection, u"setup_pages", QStringLiteral("NVR setup (%s)")),
                                {pages.join(QStringLiteral(", "))});
}

QString SettingsName(const PendingCommand& command)
{
    return command.name.isEmpty() ? SettingsName(command.code) : command.name;
}

QString WaitingText(int code)
{
    return WaitingText(SettingsName(code));
}

QString WaitingText(const QString& name)
{
    return platform::FormatText(LangText(kSection, u"waiting",
                                         QStringLiteral("The NVR is not connected: the settings \"%s\" will be sent "
                                                        "when the NVR is connected again."),
                                         kLongText),
                                {name});
}

QString NotSentNowText(const QString& name, bool sent)
{
    if (sent)
        return platform::FormatText(LangText(kSection, u"not_confirmed",
                                             QStringLiteral("The NVR did not confirm the settings \"%s\" (it did not "
                                                            "answer, or answered with an error). Your changes are "
                                                            "kept: try again once the NVR answers."),
                                             kLongText),
                                    {name});
    return platform::FormatText(LangText(kSection, u"not_connected",
                                         QStringLiteral("The NVR is not connected: the settings \"%s\" were not "
                                                        "sent. Your changes are kept: try again once the NVR is "
                                                        "connected."),
                                         kLongText),
                                {name});
}

QString DroppedText(const PendingCommand& dropped, const RecorderCalled& recorder)
{
    return platform::FormatText(LangText(kSection, u"dropped",
                                         QStringLiteral("Failed settings. The settings \"%s\" were not sent to the "
                                                        "NVR %s. (%d)"),
                                         kLongText),
                                {SettingsName(dropped), Recorder(dropped, recorder), dropped.code});
}

QString RefusedText(const PendingCommand& refused, const QString& reason, const RecorderCalled& recorder)
{
    return platform::FormatText(LangText(kSection, u"refused_at_send",
                                         QStringLiteral("Failed settings. The settings \"%s\" were not sent to the "
                                                        "NVR %s. (%d)\n\n%s"),
                                         kLongText),
                                {SettingsName(refused), Recorder(refused, recorder), refused.code, reason});
}

QStringList Lines(const std::vector<PendingCommand>& pending, const RecorderCalled& recorder, bool withCodes)
{
    // by recorder, in the order first queued
    std::vector<std::pair<QString, QStringList>> byRecorder;
    for (const PendingCommand& command : pending) {
        const QString who = Recorder(command, recorder);
        auto it = std::find_if(byRecorder.begin(), byRecorder.end(), [&](const auto& r) { return r.first == who; });
        if (it == byRecorder.end())
            it = byRecorder.insert(byRecorder.end(), {who, {}});
        QString name = SettingsName(command);
        if (withCodes)
            name += QStringLiteral(" (%1)").arg(command.code);
        if (!it->second.contains(name))
            it->second << name;
    }
    QStringList lines;
    for (const auto& [who, names] : byRecorder)
        lines << who + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    return lines;
}

QString CloseQuestion(const std::vector<PendingCommand>& pending, const RecorderCalled& recorder, bool refused)
{
    const QString question = platform::FormatText(
        LangText(kSection, u"close_question",
                 QStringLiteral("These settings have not been sent to the NVR yet:\n%s\n\nWait for the NVR to take "
                                "them before the program closes?\nYes: wait for the NVR; the program closes once they "
                                "are sent.\nNo: close now; they are not sent.\nCancel: keep the program open."),
                 kLongText),
        {Lines(pending, recorder).join(QChar('\n'))});
    if (!refused)
        return question;
    return LangText(kSection, u"refused", QStringLiteral("The NVR refused the login.")) + QChar('\n') + question;
}

QString WaitText(const std::vector<PendingCommand>& pending, const RecorderCalled& recorder)
{
    return platform::FormatText(
        LangText(kSection, u"wait",
                 QStringLiteral("Waiting for the NVR to take the settings not sent yet:\n%s"), kLongText),
        {Lines(pending, recorder).join(QChar('\n'))});
}

QString CloseLogLine(const std::vector<PendingCommand>& unsent, const RecorderCalled& recorder)
{
    if (unsent.empty())
        return {};
    return QStringLiteral("Not sent to the recorder at the close: ") +
           Lines(unsent, recorder, true).join(QStringLiteral("; "));
}

}  // namespace unsent
