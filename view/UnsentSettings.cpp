/*
 * Builds the texts that tell the operator, and the log, which settings are still waiting for a
 * recorder, were dropped or were refused. Command codes and apply masks are first turned into
 * setting names, and hosts and ports into recorder names; the message functions then put these
 * into language texts. Lines groups a whole queue by recorder and feeds the close question, the
 * wait window and the log line. The functions keep no state of their own: each result rests on the
 * arguments, the language texts and the constant tables here.
 */
#include "view/UnsentSettings.h"

#include <QStringList>
#include <algorithm>
#include <utility>

#include "common/Language.h"
#include "link/CommandCodes.h"
#include "platform/Format.h"
#include "view/ServersConfigXml.h"
#include "view/writes/DocumentParts.h"

namespace unsent {
namespace {

constexpr QStringView kSection = u"UNSENT_SETTINGS";
// Passed to LangText for the full sentences below; the short names and labels do without it.
constexpr int kLongText = 1024;

// Ties a command code to a language key and the English text handed over with it. Several codes
// may share one key, as the view settings do, and then read the same to the operator.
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

// A command of the main menu as the operator sees it, without its mnemonic.
struct MenuEntry {
    const char16_t* key;
    const char16_t* english;
};

// Removing a character moves the next one to position i, and the loop's increment then steps over
// it. So "S&chedule setup" becomes "Schedule setup", while of "&&" the first is removed and the
// second is skipped and stays.
QString MenuText(const MenuEntry& entry)
{
    QString text = LangText(u"MAIN_MENU", entry.key, QString::fromUtf16(entry.english));
    // "&&" stands for one "&"; a lone "&" marks the mnemonic
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QChar('&'))
            text.remove(i, 1);
    return text;
}

QString Recorder(const PendingCommand& command, const RecorderCalled& recorder)
{
    if (recorder)
        return recorder(command.host, command.port);
    return command.host + QChar(':') + QString::number(command.port);
}

}  // namespace

// The first match in the table wins. A code without an entry still gets a name that holds its
// number, for example "Settings (command 1234)", so every command can be named in a message.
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
    // The setup pages whose settings the configuration carries (the camera
    // list, the MPEG-TS destinations), by their bits of the apply mask, in
    // the setup dialog's order. The other pages' bits ride in the mask, but
    // their settings go by commands of their own (storage, holidays, time
    // settings) or stay with the client: they are not what waits.
    static constexpr Page kPages[] = {
        {serversconfig::kMaskCameras, u"page_cameras", u"Cameras"},
        {serversconfig::kMaskRecording, u"page_record", u"Record"},
        {serversconfig::kMaskNetwork, u"page_network", u"Network"},
        {serversconfig::kMaskSerial, u"page_serial", u"Serial"},
    };
    // Keeps the table in step with the mask: if the server list mask gains or loses a bit that
    // these four pages do not account for, the build stops here instead of a page going unnamed.
    static_assert((serversconfig::kMaskCameras | serversconfig::kMaskRecording | serversconfig::kMaskNetwork |
                   serversconfig::kMaskSerial) == serversconfig::kMaskServerList);
    QStringList pages;
    // One shared bit is enough to name a page, and the names follow the table, not the bit values.
    // The recording and serial masks together give "NVR setup (Record, Serial)".
    for (const Page& page : kPages)
        if ((mask & page.bits) != 0)
            pages << LangText(kSection, page.key, QString::fromUtf16(page.english));
    // A mask with none of these bits, zero included, gets the plain name without brackets.
    if (pages.isEmpty())
        return LangText(kSection, u"setup", QStringLiteral("NVR setup"));
    return platform::FormatText(LangText(kSection, u"setup_pages", QStringLiteral("NVR setup (%s)")),
                                {pages.join(QStringLiteral(", "))});
}

// The name given when the command was queued comes first, because it can say more than the code
// does: the pages listed by ServersConfigName cannot be recovered from the code alone.
QString SettingsName(const PendingCommand& command)
{
    return command.name.isEmpty() ? SettingsName(command.code) : command.name;
}

QString WaitingText(int code)
{
    return WaitingText(SettingsName(code));
}

// The name goes in as a format argument, so a translated text has to keep one %s for it. The same
// holds for the two functions that follow.
QString WaitingText(const QString& name)
{
    return platform::FormatText(LangText(kSection, u"waiting",
                                         QStringLiteral("The NVR is not connected: the settings \"%s\" will be sent "
                                                        "when the NVR is connected again."),
                                         kLongText),
                                {name});
}

QString UnansweredText(const QString& name)
{
    return platform::FormatText(LangText(kSection, u"waiting_unanswered",
                                         QStringLiteral("The NVR does not answer: the settings \"%s\" have not been "
                                                        "sent yet. They wait for the NVR and are sent when it "
                                                        "answers."),
                                         kLongText),
                                {name});
}

// The two cases are worded apart because after a send the recorder may have taken the settings
// without confirming them, whereas without a connection nothing left the program.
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

// The arguments are matched by position: name, recorder, then the code as %d. A translation must
// keep that order and those types.
QString DroppedText(const PendingCommand& dropped, const RecorderCalled& recorder)
{
    return platform::FormatText(LangText(kSection, u"dropped",
                                         QStringLiteral("Failed settings. The settings \"%s\" were not sent to the "
                                                        "NVR %s. (%d)"),
                                         kLongText),
                                {SettingsName(dropped), Recorder(dropped, recorder), dropped.code});
}

// Joins the popup's and the item's menu texts without their mnemonics, so the general schedule
// command gives "Events > Schedule setup". Codes outside the table return an empty string, which
// RefusedText takes as having no place to point to.
QString EditedAt(int code)
{
    struct Place {
        std::uint32_t code;
        MenuEntry popup;
        MenuEntry item;
    };
    // the menu commands that open the windows whose settings these commands write
    static constexpr MenuEntry kSetup{u"menu_setup", u"&Setup"};
    static constexpr MenuEntry kEvents{u"menu_events", u"&Events"};
    static constexpr Place kPlaces[] = {
        {kelm::kCmdSetServersConfig, kSetup, {u"menu_setup_nvr_mng", u"NVR remote &setup"}},
        {kelm::kCmdSetVirtualEventSchedule, kEvents, {u"menu_events_virtual", u"&Time event setup"}},
        {kelm::kCmdSetGeneralSchedule, kEvents, {u"menu_events_schedule", u"S&chedule setup"}},
        {kelm::kCmdSetLogFilter, kEvents, {u"menu_events_log", u"Event &Log"}},
    };
    for (const Place& place : kPlaces)
        if (static_cast<int>(place.code) == code)
            return MenuText(place.popup) + QStringLiteral(" > ") + MenuText(place.item);
    return {};
}

QString RefusedText(const PendingCommand& refused, const QString& reason, const RecorderCalled& recorder,
                    bool windowOpen)
{
    // Told once the window that applied them has closed: not to close it,
    // but where they are edited again.
    QString why = reason;
    const QString closeWindow = writedocs::ReopenAdvice();
    // The advice is cut only where it ends the reason, which is why it must be the very text that
    // ReopenAdvice returns; trimming then removes the blank lines left before it. With the window
    // still open the reason stays whole.
    if (!windowOpen && why.endsWith(closeWindow))
        why = why.chopped(closeWindow.size()).trimmed();
    if (const QString place = EditedAt(refused.code); !windowOpen && !place.isEmpty()) {
        const QString editAgain = platform::FormatText(
            LangText(kSection, u"edit_again", QStringLiteral("Open %s to edit them as they are now."), kLongText),
            {place});
        // A reason that held nothing but the advice is empty by now, so the new sentence stands
        // alone instead of following two line breaks.
        why = why.isEmpty() ? editAgain : why + QStringLiteral("\n\n") + editAgain;
    }
    return platform::FormatText(LangText(kSection, u"refused_at_send",
                                         QStringLiteral("Failed settings. The settings \"%s\" were not sent to the "
                                                        "NVR %s. (%d)\n\n%s"),
                                         kLongText),
                                {SettingsName(refused), Recorder(refused, recorder), refused.code, why});
}

// A vector searched from the front keeps the recorders in the order they first appear, which a
// sorted map would lose. Commands A, B, A for two recorders give two lines, A's first with both of
// its names.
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
        // The check comes after the code was added, so it compares what is shown. View settings of
        // kinds 0 and 1 appear once without codes, but as two entries with them, since their codes
        // differ.
        if (!it->second.contains(name))
            it->second << name;
    }
    QStringList lines;
    for (const auto& [who, names] : byRecorder)
        lines << who + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    return lines;
}

// The list goes in one recorder to a line. The question's wording explains what Yes, No and Cancel
// do, so a change to how the caller treats the buttons has to be made in this text and its
// translations as well.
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
    // The refusal is put on a line before the same question, so the operator sees why the last
    // wait ended before choosing again.
    return LangText(kSection, u"refused", QStringLiteral("The NVR refused the login.")) + QChar('\n') + question;
}

// Uses the same lines as CloseQuestion, so the wait window names the settings just as the question
// did.
QString WaitText(const std::vector<PendingCommand>& pending, const RecorderCalled& recorder)
{
    return platform::FormatText(
        LangText(kSection, u"wait",
                 QStringLiteral("Waiting for the NVR to take the settings not sent yet:\n%s"), kLongText),
        {Lines(pending, recorder).join(QChar('\n'))});
}

// The codes are included here, unlike in the operator's texts built from Lines. Recorders are
// parted by semicolons because commas already part the names within one recorder, and the whole
// stays on a single log line.
QString CloseLogLine(const std::vector<PendingCommand>& unsent, const RecorderCalled& recorder)
{
    if (unsent.empty())
        return {};
    return QStringLiteral("Not sent to the recorder at the close: ") +
           Lines(unsent, recorder, true).join(QStringLiteral("; "));
}

}  // namespace unsent
