// What the recorder simulator keeps of the values a client writes: the
// matching read answers them to every client from then on, and the other
// clients are told cfg_modify. Against kelm clients on 127.0.0.1, the
// program's own network manager as the other operator's client, and the
// command-line tool.

#include "KelmTestSupport.h"
#include "SimulatorTestSupport.h"
#include "support/OtherClient.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"
#include "tools/RememberedWrites.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace kelmtest;
using namespace std::chrono_literals;
using simtest::ReadFile;
using simtest::RecorderChild;
using simtest::WriteFile;
using testsupport::WaitUntil;

namespace {

// Upper limit for waits on things that arrive from another thread or process: notifications, log
// lines and the tool's output. A check made straight after a write could come too early.
constexpr auto kStateWait = 20s;
// Compared as a whole, character by character, both with the text a client is sent and with the
// end of the recorder's notify line in the log.
const std::string kCfgModify = "<local_event><cfg_modify>1</cfg_modify></local_event>";

// Counts matches that overlap too, since the search goes on one character after each hit: "aa" is
// found twice in "aaa". Needles such as "\nremembered " begin with a line break so that a
// "not-remembered" line is not counted as well.
int Occurrences(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// A document as pugixml prints it without layout, comments or declaration,
// so that two texts compare by what they hold; `withoutClock` leaves out the
// root's date and time.
std::string Canonical(const std::string& text, bool withoutClock = false)
{
    // The default parse options already drop comments, the declaration and text made of white
    // space alone. Text with anything else in it keeps its spaces, so the two blanks inside
    // start_time count in a comparison, and so does the order of attributes.
    pugi::xml_document doc;
    // A text that does not parse comes back marked and in full, so a comparison with a real
    // document fails and shows what was received. An empty text has no root element and ends up
    // here too.
    if (!doc.load_string(text.c_str()))
        return "unparsable: " + text;
    // Only direct children of the root are removed, the first of each name. A <date> deeper down,
    // such as the one inside a holiday's <day>, stays and is compared.
    if (withoutClock) {
        pugi::xml_node root = doc.document_element();
        root.remove_child("date");
        root.remove_child("time");
    }
    std::ostringstream out;
    // Both flags are needed: without them save() adds indentation and line breaks and puts a
    // declaration in front, and the results would no longer match literals such as
    // "<log_events/>".
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// What the recorder holds before any client writes: its reply files.
const std::map<std::uint32_t, std::string> kHeldDocuments = {
    {2608, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- two cameras -->\n<srv_config>\n"
           "  <start_time>05-06-2014  13:07:09</start_time>\n"
           "  <server_list><server id=\"1\"><name>Front door</name></server>"
           "<server id=\"2\"><name>Gate</name></server></server_list>\n</srv_config>\n"},
    {2668, "<mpeg_ts_receiver_list><ts_receiver id=\"1\"><name>Control room</name><address>192.168.10.40</address>"
           "<port>5004</port></ts_receiver></mpeg_ts_receiver_list>"},
    {2665, "<virtual_events><schedule id=\"1\"/></virtual_events>"},
    {2667, "<general_schedule><schedule id=\"1\" name=\"Office hours\"/></general_schedule>"},
    {2645, "<holidays><day><date>*.01.01</date><description>New Year's Day</description></day>"
           "<day><date>*.12.25</date><description>Christmas Day</description></day></holidays>"},
    {2624, "<send_only_modified><record_value>0</record_value></send_only_modified>"},
    {2652, "<log_events>\n<server_events>0x1ff8</server_events>\n<local_events>0x1</local_events>\n"
           "<kinds><camera>1</camera><drive>1</drive></kinds>\n</log_events>"},
    {2627, "<network><port control=\"${port}\" relay=\"2323\" http=\"80\" enable_rtsp=\"1\" rtsp=\"554\"/>"
           "<dns><automatic>0</automatic><prim_dns>192.168.10.1</prim_dns><sec_dns>8.8.8.8</sec_dns></dns>"
           "<ip_address><ip_mode>0</ip_mode><local_ip>192.168.10.2</local_ip></ip_address></network>"},
    {2631, "<time_information><DST>0</DST><NTP><sync>1</sync><server>pool.ntp.org</server></NTP>"
           "<date><day>${day}</day><month>${month}</month><year>${year}</year></date>"
           "<time><hour>${hour}</hour><min>${min}</min><sec>${sec}</sec></time>"
           "<time_zone><GMT>+01:00</GMT><Region>Amsterdam</Region><zones><zone><offset>+09:00</offset>"
           "<name>Osaka</name></zone></zones></time_zone></time_information>"},
    {2642, "<storage_status><storage_state>0</storage_state><delete_old_files days=\"30\"/><disks>"
           "<disk><name>Disk 1</name><enable>1</enable><total_size>953869</total_size><free_size>412233</free_size>"
           "<used_size>541636</used_size><reserved>1024</reserved><hash_size>0</hash_size>"
           "<force_change>0</force_change><duration>2014/06/05 13:07:09 ~ 2014/07/20 18:30:00</duration>"
           "<is_recycle>1</is_recycle><last_error>0</last_error></disk>"
           "<disk><name>Disk 2</name><enable>1</enable><total_size>1907729</total_size>"
           "<free_size>1907729</free_size><used_size>0</used_size><reserved>1024</reserved>"
           "<hash_size>0</hash_size><force_change>0</force_change><duration>No Data</duration>"
           "<is_recycle>1</is_recycle><last_error>0</last_error></disk></disks></storage_status>"},
};

// The text of a reply in the message format (none: empty).
std::string MessageText(const Bytes& reply)
{
    // The text begins after a header of 20 bytes; a shorter reply carries none, and the
    // subtraction in the next step relies on this check to stay above zero.
    if (reply.size() < 20)
        return {};
    // The length word at offset 12 is limited to the bytes that really came. A reply of 30 bytes
    // that states a length of 50 gives min(50, 10) = 10, so nothing past the buffer is read.
    const std::size_t length = std::min<std::size_t>(Word(reply.data() + 12), reply.size() - 20);
    const char* text = reinterpret_cast<const char*>(reply.data() + 20);
    // Stops at the first zero byte, so a terminator counted in the stated length does not become
    // part of the string and spoil exact comparisons.
    return std::string(text, strnlen(text, length));
}

constexpr std::uint32_t kWrite = 0xFFFFFFFFu;  // the request status of a write

// A command in the message format; the reply's status word and text, or
// nothing when there was no reply.
std::optional<std::pair<std::int32_t, std::string>> SendCommand(Client& client, std::uint32_t code,
                                                                const std::string& text, std::uint32_t status)
{
    const Bytes request = Message(text, status);
    Bytes reply(0x40000, 0);
    // Goes in as the room in the buffer, 0x40000 = 262144 bytes, and is read back as the size of
    // the reply, to which the buffer is then cut. MessageText depends on that cut, because it
    // takes the vector's size for the number of bytes received.
    std::uint32_t length = static_cast<std::uint32_t>(reply.size());
    if (kelmc_command(client.inst.get(), client.peer, 0, code, request.data(),
                      static_cast<std::uint32_t>(request.size()), reply.data(), &length, 20) != 0)
        return std::nullopt;
    reply.resize(length);
    // The first word is turned into a signed number, so that a status of all ones would read as
    // -1.
    return std::make_pair(static_cast<std::int32_t>(Word(reply.data())), MessageText(reply));
}

// A read (status 0, no text): the reply's text, or "(no reply)".
std::string ReadText(Client& client, std::uint32_t code)
{
    // Does not look at the reply's status, unlike TwoClients::Read. The marker text keeps a
    // missing reply apart from one with an empty text. For the tests that connect their own
    // clients without TwoClients.
    const auto reply = SendCommand(client, code, "", 0);
    return reply ? reply->second : std::string("(no reply)");
}

int CfgModifyCount(const CommandLog& notes)
{
    int count = 0;
    // An entry counts only if both its code and its whole text match, so another local event sent
    // under the same code adds nothing. The comparison is a bool and adds 0 or 1.
    for (const CommandLog::Entry& entry : notes.Entries())
        count += entry.id == tools::RecorderSim::kLocalEventCode && MessageText(entry.payload) == kCfgModify;
    return count;
}

// One simulated recorder holding kHeldDocuments, and two kelm clients on it:
// the writer and the reader, each keeping what the recorder sends it.
class TwoClients {
    QTemporaryDir dir_;  // first: outlives the recorder and the clients

public:
    // Leaves ready_ false at the first step that fails, with the later pointers still null. A test
    // must therefore assert Ready() before it touches sim, writer or reader. The directories and
    // the log path in the caller's options are overwritten; the other options, such as cfgNotify,
    // are passed on as given.
    explicit TwoClients(tools::RecorderOptions options = {})
        : dir_(testsupport::TestRoot() + QStringLiteral("/remembered-XXXXXX"))
    {
        if (!dir_.isValid())
            return;
        replies = dir_.filePath(QStringLiteral("replies")).toStdString();
        QDir().mkpath(QString::fromStdString(replies));
        logPath = dir_.filePath(QStringLiteral("commands.log")).toStdString();
        // Written before the recorder starts, so it has its documents from the first read on.
        for (const auto& [code, text] : kHeldDocuments)
            WriteFile(ReplyPath(code), text);
        options.replyDir = replies;
        options.logPath = logPath;
        sim = std::make_unique<tools::RecorderSim>(options);
        std::string error;
        if (!sim->Start(&error))
            return;
        writer = std::make_unique<Client>(ClientParams(), &CommandLog::Callback, &writerNotes);
        // The reader connects only after the recorder lists exactly one peer. That makes the front
        // entry of Peers() certain to be the writer, and its number is what the tests look for in
        // the log.
        if (writer->Connect(sim->Port()) != 0 || !WaitUntil([&] { return sim->Peers().size() == 1; }, kStateWait))
            return;
        writerPeer = sim->Peers().front();
        reader = std::make_unique<Client>(ClientParams(), &CommandLog::Callback, &readerNotes);
        // Waits for the second peer as well, so that the reader is on the recorder's list before a
        // test's first write and can be told of it.
        ready_ = reader->Connect(sim->Port()) == 0 &&
                 WaitUntil([&] { return sim->Peers().size() == 2; }, kStateWait);
    }

    bool Ready() const { return ready_; }
    // Example: code 2645 gives "<replies>/2645.xml". It works for the code of a write too, which
    // the test with the pipe uses for 2653.
    std::string ReplyPath(std::uint32_t code) const { return replies + "/" + std::to_string(code) + ".xml"; }
    std::string Log() const { return ReadFile(logPath); }

    // A write as clients send it (status -1 and the text): the reply's status.
    std::optional<std::int32_t> Write(std::uint32_t code, const std::string& text)
    {
        // No reply gives an empty optional, which is unequal to 0. Comparing the result with 0
        // thus covers both a refusal and a missing reply.
        auto reply = SendCommand(*writer, code, text, kWrite);
        return reply ? std::optional<std::int32_t>(reply->first) : std::nullopt;
    }
    // A read (status 0, no text) by that client: the reply's text.
    std::optional<std::string> Read(Client& client, std::uint32_t code)
    {
        auto reply = SendCommand(client, code, "", 0);
        // A missing reply and a status other than 0 both give an empty optional. An empty string
        // therefore means that the recorder answered with status 0 and no text.
        if (!reply || reply->first != 0)
            return std::nullopt;
        return reply->second;
    }
    // Fills in what the recorder puts into its reply files when it answers, so that an expected
    // document may say ${port}. Only the port is set here; for the clock document the tests
    // compare without the root's date and time instead.
    std::string Expanded(const std::string& text) const
    {
        tools::ReplyValues values;
        values.port = sim->Port();
        return tools::ExpandReplyText(text, values);
    }

    std::string replies;
    std::string logPath;
    // Declared before the clients, so it is destroyed after them: members go in reverse order, and
    // the clients are gone before their recorder is.
    std::unique_ptr<tools::RecorderSim> sim;
    // Both logs stand before the clients because each client's callback holds a pointer to one of
    // them. Destroyed in reverse order, a log outlives the client that may still be adding to it.
    CommandLog writerNotes;
    CommandLog readerNotes;
    std::unique_ptr<Client> writer;
    std::unique_ptr<Client> reader;
    // The number by which the recorder's log names the writer, as in "remembered <peer> 2609 2608
    // 2668".
    int writerPeer = 0;

private:
    bool ready_ = false;
};

// One write and what the reads must answer after it. The reads may include one that has to stay as
// it was: after a servers configuration with cameras only, 2668 still has to give the held
// document.
struct WriteCase {
    const char* what;
    std::uint32_t write;
    std::string text;
    std::vector<std::pair<std::uint32_t, std::string>> reads;  // read code, its document afterwards (${port} expanded)
    bool clock = false;  // the read's date and time are the recorder's running clock
};

// The codes differ in how they combine with what is held. Holidays and schedules replace the whole
// document. The log filter replaces each top element, so writing <kinds> with <drive> alone loses
// the held <camera>. Network values merge deeper: <dns> keeps <automatic> and <sec_dns> when only
// <prim_dns> is written, while two written <local_ip> take the place of the one held. Code 2609
// feeds two reads: <start_time> stays in 2608, and <apply_mask> turns up in neither.
const WriteCase kWriteCases[] = {
    {"servers configuration with cameras and MPEG-TS destinations", 2609,
     "<srv_config><apply_mask>263</apply_mask><mpeg_ts_receiver_list><ts_receiver id=\"1\"><name>Lobby</name>"
     "<address>10.0.0.9</address><port>5010</port></ts_receiver></mpeg_ts_receiver_list>"
     "<server_list><server id=\"1\"><name>Back door</name></server></server_list></srv_config>",
     {{2608, "<srv_config><start_time>05-06-2014  13:07:09</start_time>"
             "<server_list><server id=\"1\"><name>Back door</name></server></server_list></srv_config>"},
      {2668, "<mpeg_ts_receiver_list><ts_receiver id=\"1\"><name>Lobby</name><address>10.0.0.9</address>"
             "<port>5010</port></ts_receiver></mpeg_ts_receiver_list>"}}},
    {"servers configuration with cameras only", 2609,
     "<srv_config><apply_mask>2</apply_mask><server_list/></srv_config>",
     {{2608, "<srv_config><start_time>05-06-2014  13:07:09</start_time><server_list/></srv_config>"},
      {2668, kHeldDocuments.at(2668)}}},
    {"time events", 2664, "<virtual_events><schedule id=\"2\"><camera key=\"7\"/></schedule></virtual_events>",
     {{2665, "<virtual_events><schedule id=\"2\"><camera key=\"7\"/></schedule></virtual_events>"}}},
    {"general schedules", 2666, "<general_schedule><schedule id=\"3\" name=\"Nights\"/></general_schedule>",
     {{2667, "<general_schedule><schedule id=\"3\" name=\"Nights\"/></general_schedule>"}}},
    {"holidays", 2646, "<holidays><day><date>2026.05.01</date><description>Labour Day</description></day></holidays>",
     {{2645, "<holidays><day><date>2026.05.01</date><description>Labour Day</description></day></holidays>"}}},
    {"holidays, none left", 2646, "<holidays/>", {{2645, "<holidays/>"}}},
    {"send only modified", 2617, "<send_only_modified><record_value>1</record_value></send_only_modified>",
     {{2624, "<send_only_modified><record_value>1</record_value></send_only_modified>"}}},
    {"log filter, element by element", 2653,
     "<log_events><server_events>0x10</server_events><kinds><drive>0</drive></kinds></log_events>",
     {{2652, "<log_events><server_events>0x10</server_events><local_events>0x1</local_events>"
             "<kinds><drive>0</drive></kinds></log_events>"}}},
    {"network values, nested", 2628,
     "<network><dns mode=\"fixed\"><prim_dns>10.0.0.1</prim_dns></dns>"
     "<ip_address><local_ip>192.168.10.3</local_ip><local_ip>192.168.10.4</local_ip></ip_address></network>",
     {{2627, "<network><port control=\"${port}\" relay=\"2323\" http=\"80\" enable_rtsp=\"1\" rtsp=\"554\"/>"
             "<dns mode=\"fixed\"><automatic>0</automatic><prim_dns>10.0.0.1</prim_dns><sec_dns>8.8.8.8</sec_dns>"
             "</dns><ip_address><ip_mode>0</ip_mode><local_ip>192.168.10.3</local_ip>"
             "<local_ip>192.168.10.4</local_ip></ip_address></network>"}}},
    {"network ports", 2628,
     "<network><port control=\"2300\" relay=\"2323\" http=\"8080\" rtsp=\"554\" enable_rtsp=\"0\"/></network>",
     {{2627, "<network><port control=\"2300\" relay=\"2323\" http=\"8080\" rtsp=\"554\" enable_rtsp=\"0\"/>"
             "<dns><automatic>0</automatic><prim_dns>192.168.10.1</prim_dns><sec_dns>8.8.8.8</sec_dns></dns>"
             "<ip_address><ip_mode>0</ip_mode><local_ip>192.168.10.2</local_ip></ip_address></network>"}}},
    {"time settings, the clock runs on", 2632,
     "<time_settings><time_zone><GMT>+09:00</GMT><Region>Osaka</Region></time_zone><DST>1</DST>"
     "<NTP><sync>0</sync><server>ntp.example</server></NTP><date><day>2</day><month>3</month><year>2001</year>"
     "</date><time><hour>4</hour><min>5</min><sec>6</sec></time><tz_change>1</tz_change></time_settings>",
     {{2631, "<time_information><DST>1</DST><NTP><sync>0</sync><server>ntp.example</server></NTP>"
             "<time_zone><GMT>+09:00</GMT><Region>Osaka</Region><zones><zone><offset>+09:00</offset>"
             "<name>Osaka</name></zone></zones></time_zone></time_information>"}},
     true},
    {"storage configuration", 2643,
     "<storage_tab><force_create>0</force_create><delete_old_files days=\"7\"/>"
     "<disk id=\"1\"><name>Disk 2</name><enable>0</enable><total_size>1</total_size><free_size>1</free_size>"
     "<used_size>1</used_size><reserved>2048</reserved><hash_size>512</hash_size><force_change>60</force_change>"
     "<is_recycle>0</is_recycle><duration>none</duration></disk>"
     "<disk id=\"2\"><name>Disk 9</name><enable>0</enable></disk></storage_tab>",
     {{2642, "<storage_status><storage_state>0</storage_state><delete_old_files days=\"7\"/><disks>"
             "<disk><name>Disk 1</name><enable>1</enable><total_size>953869</total_size>"
             "<free_size>412233</free_size><used_size>541636</used_size><reserved>1024</reserved>"
             "<hash_size>0</hash_size><force_change>0</force_change>"
             "<duration>2014/06/05 13:07:09 ~ 2014/07/20 18:30:00</duration><is_recycle>1</is_recycle>"
             "<last_error>0</last_error></disk>"
             "<disk><name>Disk 2</name><enable>0</enable><total_size>1907729</total_size>"
             "<free_size>1907729</free_size><used_size>0</used_size><reserved>2048</reserved>"
             "<hash_size>512</hash_size><force_change>60</force_change><duration>No Data</duration>"
             "<is_recycle>0</is_recycle><last_error>0</last_error></disk></disks></storage_status>"}}},
};

// Builds the list of reads that ends the recorder's "remembered" line, with a blank before each
// code.
std::string ReadsText(const WriteCase& c)
{
    std::string reads;
    // Read 2668 is logged only when the write carried its list, although the row checks its
    // document in either case. The first row gives " 2608 2668", the cameras-only row " 2608".
    for (const auto& [read, expected] : c.reads)
        if (read != 2668 || c.text.find("mpeg_ts_receiver_list") != std::string::npos)
            reads += " " + std::to_string(read);
    return reads;
}

}  // namespace

TEST(RememberedWrites, WhatOneClientWritesEveryClientReadsAndTheOthersAreTold)
{
    // Each row gets a recorder of its own, so nothing remembered, logged or told in one row
    // reaches the counts of the next.
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.what);
        TwoClients recorder;
        ASSERT_TRUE(recorder.Ready());
        ASSERT_EQ(recorder.Write(c.write, c.text), 0);
        // For the storage row the disks are matched by name, not by id: the written disk with id 1
        // is named "Disk 2" and changes the second held disk. Its name, switches, reserve, hash
        // size and force_change are taken over, while the sizes and the duration stay as held.
        // "Disk 9" matches no held disk and is not added.
        for (const auto& [read, expected] : c.reads) {
            SCOPED_TRACE(read);
            // The writer reads as well: it must get the recorder's document, not simply have its
            // own text confirmed.
            for (Client* client : {recorder.reader.get(), recorder.writer.get()}) {
                const std::optional<std::string> text = recorder.Read(*client, read);
                ASSERT_TRUE(text);
                // The expected text is expanded first, because the held network document names the
                // port as ${port} and the recorder answers with its real one.
                EXPECT_EQ(Canonical(*text, c.clock), Canonical(recorder.Expanded(expected), c.clock));
                if (c.clock) {
                    // the recorder's clock, not the one written
                    pugi::xml_document doc;
                    ASSERT_TRUE(doc.load_string(text->c_str()));
                    // The row writes the year 2001. Leaving date and time out of the comparison
                    // above would hide it if that value were answered, so the year is checked on
                    // its own: it must come from a clock that runs now.
                    const std::string year = doc.child("time_information").child("date").child_value("year");
                    EXPECT_NE(year, "2001");
                    EXPECT_GE(std::atoi(year.c_str()), 2024) << *text;
                }
            }
        }
        // The line break at the end closes the list of reads. Without it, " 2608" would also match
        // a line that goes on with 2668.
        EXPECT_NE(recorder.Log().find("remembered " + std::to_string(recorder.writerPeer) + " " +
                                      std::to_string(c.write) + ReadsText(c) + "\n"),
                  std::string::npos)
            << recorder.Log();
        // the reader is told, the writer is not
        EXPECT_TRUE(WaitUntil([&] { return CfgModifyCount(recorder.readerNotes) == 1; }, kStateWait));
        EXPECT_TRUE(WaitUntil([&] { return recorder.Log().find("notify 2833 1 " + kCfgModify) != std::string::npos; },
                              kStateWait));
        // Checked only after the notify line is in the log. The recorder writes that line once
        // every peer it tells has been told, so a message to the writer would not still be on its
        // way because of a tell in progress.
        EXPECT_EQ(CfgModifyCount(recorder.writerNotes), 0);
        // Stricter than the line before: the writer has received nothing at all, of whatever code.
        EXPECT_EQ(recorder.writerNotes.Size(), 0u);
    }
}

namespace {

// A write, or something that looks like one, after which the read must answer as if nothing had
// been sent. The reply's status alone does not tell: text that is not XML still gets 0, and only
// the log says that it was not remembered.
struct UntakenWrite {
    const char* what;
    // Carried out by the simulator before the command is sent; "status 2646 1" makes it answer
    // writes of 2646 with status 1.
    const char* before;  // a control line first, or nullptr
    std::uint32_t write;
    // Variable because one row sends a write's code and text with status 0, which makes it a
    // request and leaves the memory alone.
    std::uint32_t requestStatus;
    std::string text;
    std::int32_t replyStatus;
    std::uint32_t read;        // still answers its reply file
    std::string logged;        // after "not-remembered <peer> <write> ", or empty: nothing logged
};

// There are two kinds of rows. Where a reason is given, the recorder accepted the command but
// could not use the text, and says why in the log. Where it is empty, the command never counted as
// a write to remember: it was refused, was a request, or, like 2692, has a code that changes no
// read.
const UntakenWrite kUntakenWrites[] = {
    {"refused by the recorder", "status 2646 1", 2646, kWrite, "<holidays/>", 1, 2645, ""},
    {"not XML", nullptr, 2646, kWrite, "<holidays><day>", 0, 2645, "the text does not parse"},
    {"two roots", nullptr, 2664, kWrite, "<virtual_events/><virtual_events/>", 0, 2665,
     "the text has more than one root element"},
    {"another document", nullptr, 2646, kWrite, "<virtual_events/>", 0, 2645,
     "its root is virtual_events, not holidays"},
    {"an NTP synchronisation", nullptr, 2632, kWrite,
     "<time_settings><NTP><sync_now>1</sync_now><server>pool.ntp.org</server></NTP></time_settings>", 0, 2631,
     "an NTP synchronisation changes no value"},
    {"the apply mask alone", nullptr, 2609, kWrite, "<srv_config><apply_mask>512</apply_mask></srv_config>", 0,
     2608, "it carries neither a server_list nor an mpeg_ts_receiver_list"},
    {"a request, not a write", nullptr, 2646, 0, "<holidays/>", 0, 2645, ""},
    {"the PC's time", nullptr, 2692, kWrite,
     "<time_settings><date><day>1</day><month>1</month><year>2001</year></date></time_settings>", 0, 2631, ""},
};

}  // namespace

TEST(RememberedWrites, AWriteTheRecorderDoesNotTakeChangesNothingAndNobodyIsTold)
{
    for (const UntakenWrite& c : kUntakenWrites) {
        SCOPED_TRACE(c.what);
        TwoClients recorder;
        ASSERT_TRUE(recorder.Ready());
        if (c.before) {
            // rfind with position 0 looks at the start of the string only, so this asks whether
            // the answer begins with "ok ".
            ASSERT_EQ(recorder.sim->Execute(c.before).rfind("ok ", 0), 0u);
        }
        // Sent directly and not through Write(), since the request status differs between the
        // rows.
        const auto reply = SendCommand(*recorder.writer, c.write, c.text, c.requestStatus);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->first, c.replyStatus);
        std::optional<std::string> text = recorder.Read(*recorder.reader, c.read);
        ASSERT_TRUE(text);
        // the read answers its reply file (the clock's date and time run on)
        if (c.read == 2631) {
            // The held text is not expanded here. Its clock placeholders stand in the root's date
            // and time, which Canonical removes from both sides.
            EXPECT_EQ(Canonical(*text, true), Canonical(kHeldDocuments.at(c.read), true));
        } else {
            // Compared byte for byte and not through Canonical: an untouched reply file is
            // answered with its layout and comments intact, which the held 2608 document has.
            EXPECT_EQ(*text, recorder.Expanded(kHeldDocuments.at(c.read)));
        }
        const std::string log = recorder.Log();
        if (c.logged.empty()) {
            // The line break in front matters: the word also ends "not-remembered", and only a
            // line that begins with it means that the write was kept.
            EXPECT_EQ(log.find("\nremembered "), std::string::npos) << log;
        } else {
            // No line break is asked for at the end, so the logged reason may go on after the
            // words given in the row.
            EXPECT_NE(log.find("not-remembered " + std::to_string(recorder.writerPeer) + " " +
                               std::to_string(c.write) + " " + c.logged),
                      std::string::npos)
                << log;
        }

        // The recorder goes on, and the cfg_modify of a write it takes is the
        // reader's first (the tells go out in order).
        ASSERT_EQ(recorder.sim->Execute("status " + std::to_string(c.write) + " 0").rfind("ok ", 0), 0u);
        // That nothing is sent cannot be waited for, so a write that is certain to be taken
        // follows. Its cfg_modify should then be the only one, and a second would belong to the
        // write under test.
        ASSERT_EQ(recorder.Write(2664, "<virtual_events/>"), 0);
        ASSERT_TRUE(WaitUntil([&] { return CfgModifyCount(recorder.readerNotes) >= 1; }, kStateWait));
        EXPECT_EQ(CfgModifyCount(recorder.readerNotes), 1);
        // the simulator logs a tell once every peer has had it: the reader may see it first
        ASSERT_TRUE(WaitUntil([&] { return Occurrences(recorder.Log(), "notify 2833 ") >= 1; }, kStateWait));
        EXPECT_EQ(Occurrences(recorder.Log(), "notify 2833 "), 1);
    }
}

// Telling and remembering are separate: the switch stops the cfg_modify, not the memory. It can be
// set by a control line while the recorder runs or by an option before it starts.
TEST(RememberedWrites, WithCfgNotifyOffNobodyIsTold)
{
    TwoClients recorder;
    ASSERT_TRUE(recorder.Ready());
    EXPECT_EQ(recorder.sim->Execute("cfg-notify off"), "ok cfg-notify off");
    ASSERT_EQ(recorder.Write(2646, "<holidays/>"), 0);
    EXPECT_EQ(recorder.Read(*recorder.reader, 2645), "<holidays/>") << "remembered all the same";

    // told again once switched on: the reader's first cfg_modify is the second write's
    EXPECT_EQ(recorder.sim->Execute("cfg-notify on"), "ok cfg-notify on");
    // Uses another document than the first write, so that the two stay apart in the memory. A tell
    // held back while the switch was off must not be made up for now.
    ASSERT_EQ(recorder.Write(2664, "<virtual_events/>"), 0);
    ASSERT_TRUE(WaitUntil([&] { return CfgModifyCount(recorder.readerNotes) >= 1; }, kStateWait));
    EXPECT_EQ(CfgModifyCount(recorder.readerNotes), 1);
    ASSERT_TRUE(WaitUntil([&] { return Occurrences(recorder.Log(), "notify 2833 ") >= 1; }, kStateWait));
    EXPECT_EQ(Occurrences(recorder.Log(), "notify 2833 "), 1);
    // Two writes remembered against one tell logged: the switch left no gap in the memory.
    EXPECT_EQ(Occurrences(recorder.Log(), "\nremembered "), 2);

    // the option: off from the start
    tools::RecorderOptions options;
    // TwoClients overwrites only the directories and the log path, so this setting reaches the
    // recorder. The control line further down shows that the option sets just the starting state.
    options.cfgNotify = false;
    TwoClients quiet(options);
    ASSERT_TRUE(quiet.Ready());
    ASSERT_EQ(quiet.Write(2646, "<holidays/>"), 0);
    EXPECT_EQ(quiet.sim->Execute("cfg-notify on"), "ok cfg-notify on");
    ASSERT_EQ(quiet.Write(2664, "<virtual_events/>"), 0);
    ASSERT_TRUE(WaitUntil([&] { return CfgModifyCount(quiet.readerNotes) >= 1; }, kStateWait));
    EXPECT_EQ(CfgModifyCount(quiet.readerNotes), 1);
}

// A reply file that changes after the write (a test or an operator edited
// it) is what the read answers; without a file the memory alone answers
// until one comes.
TEST(RememberedWrites, AReplyFileChangedAfterTheWriteWins)
{
    TwoClients recorder;
    ASSERT_TRUE(recorder.Ready());
    ASSERT_EQ(recorder.Write(2646, "<holidays/>"), 0);
    EXPECT_EQ(recorder.Read(*recorder.reader, 2645), "<holidays/>");
    const std::string edited = "<holidays><day><date>*.07.14</date><description>Edited</description></day></holidays>";
    // The recorder is not told of the edit. It finds out at the next read, drops what it
    // remembered for 2645 and logs that it forgot it.
    WriteFile(recorder.ReplyPath(2645), edited);
    EXPECT_EQ(recorder.Read(*recorder.reader, 2645), edited);
    EXPECT_NE(recorder.Log().find("forgot 2645 (its reply file changed)\n"), std::string::npos) << recorder.Log();
    // Putting the first text back must not revive the remembered <holidays/>, although the file
    // again holds what it did when the write came.
    WriteFile(recorder.ReplyPath(2645), kHeldDocuments.at(2645));
    EXPECT_EQ(recorder.Read(*recorder.reader, 2645), kHeldDocuments.at(2645)) << "the memory is gone";

    // a merge onto no file at all, then a file that comes
    ASSERT_TRUE(QFile::remove(QString::fromStdString(recorder.ReplyPath(2652))));
    // With no document to merge into, the result is just what was written. The elements of the
    // removed file, <local_events> and <kinds>, do not come back.
    ASSERT_EQ(recorder.Write(2653, "<log_events><server_events>0x2</server_events></log_events>"), 0);
    // A missing reply becomes an empty text here, which Canonical marks as unparsable, so the
    // comparison fails instead of using an empty optional.
    EXPECT_EQ(Canonical(recorder.Read(*recorder.reader, 2652).value_or("")),
              "<log_events><server_events>0x2</server_events></log_events>");
    // A file that appears where there was none at the time of the write counts as a change as
    // well, and replaces the memory.
    WriteFile(recorder.ReplyPath(2652), "<log_events/>");
    EXPECT_EQ(recorder.Read(*recorder.reader, 2652), "<log_events/>");

    // a file that goes
    ASSERT_EQ(recorder.Write(2666, "<general_schedule/>"), 0);
    // Removing the file is also a change. The remembered document goes with it, and the read
    // answers status 0 with an empty text; the string compared with, and not an empty optional,
    // makes sure of that.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(recorder.ReplyPath(2667))));
    EXPECT_EQ(recorder.Read(*recorder.reader, 2667), "");
}

// Whoever sees a write's line in the log and then reads gets the write. Here
// the write's own reply file is a pipe, so that the recorder is held while it
// builds the reply: the line may not show while a read still answers the old
// document.
TEST(RememberedWrites, WhoeverSawAWritesLineReadsTheWrite)
{
    TwoClients recorder;
    ASSERT_TRUE(recorder.Ready());
    // This is the reply file of the write 2653, not of the read 2652. No such file is among the
    // held documents, so the name is free; mkfifo fails on a name that exists.
    const std::string pipe = recorder.ReplyPath(2653);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string line = "command " + std::to_string(recorder.writerPeer) + " 2653 ";
    // Set by the thread and read here only after the join, so it needs no lock.
    std::optional<std::int32_t> status;
    // The write does not return until the pipe is closed, so it runs on a thread of its own. That
    // thread uses the writer client and this one only the reader, so that no client is used from
    // both.
    std::thread writer(
        [&] { status = recorder.Write(2653, "<log_events><server_events>0x10</server_events></log_events>"); });
    // The open waits for the recorder to open the reply file.
    const int fd = open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    // From here to the close the recorder is stuck inside the reply to the write. Whatever the log
    // holds now is what an observer could see in the middle of it.
    const bool shownWhileHeld = recorder.Log().find(line) != std::string::npos;
    // The read is made only if the line is already there. Without the line nothing has been
    // promised yet, and both orders pass: line still absent, or line present and the new value
    // readable.
    const std::optional<std::string> readThen =
        shownWhileHeld ? recorder.Read(*recorder.reader, 2652) : std::optional<std::string>();
    // Closing the only writing end gives the recorder the end of the file. It has to come before
    // the join, which would otherwise wait for a write that cannot finish.
    if (fd >= 0)
        close(fd);  // an empty reply
    // Joined before any ASSERT can leave the function: destroying a thread that is still joinable
    // ends the whole program.
    writer.join();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(unlink(pipe.c_str()), 0);
    if (shownWhileHeld) {
        EXPECT_NE(readThen.value_or("").find("0x10"), std::string::npos)
            << "the line showed while a read answered: " << readThen.value_or("(no reply)");
    }
    EXPECT_EQ(status, 0);
    // With the write complete, both halves are due whatever was seen while it was held: the line
    // in the log and the new value in the read.
    EXPECT_NE(recorder.Log().find(line), std::string::npos) << recorder.Log();
    EXPECT_NE(recorder.Read(*recorder.reader, 2652).value_or("").find("0x10"), std::string::npos);
}

// Each write goes onto what the recorder holds then: the remembered document
// of an earlier write, not the reply file.
TEST(RememberedWrites, WritesGoOntoWhatEarlierWritesLeft)
{
    TwoClients recorder;
    ASSERT_TRUE(recorder.Ready());
    ASSERT_EQ(recorder.Write(2628, "<network><dns><prim_dns>10.0.0.1</prim_dns></dns></network>"), 0);
    ASSERT_EQ(recorder.Write(2628, "<network><dns><sec_dns>10.0.0.2</sec_dns></dns></network>"), 0);
    const std::optional<std::string> text = recorder.Read(*recorder.reader, 2627);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("<prim_dns>10.0.0.1</prim_dns>"), std::string::npos) << *text;
    EXPECT_NE(text->find("<sec_dns>10.0.0.2</sec_dns>"), std::string::npos) << *text;
    // The reply file says ${port}. After two merges the attribute must still come out as the
    // recorder's real port and not as the bare placeholder.
    EXPECT_NE(text->find("control=\"" + std::to_string(recorder.sim->Port()) + "\""), std::string::npos)
        << "its own port, as the reply file names it: " << *text;
    // Each of the two writes is told by itself; they are not drawn together into one cfg_modify.
    ASSERT_TRUE(WaitUntil([&] { return CfgModifyCount(recorder.readerNotes) == 2; }, kStateWait));
}

TEST(RememberedWrites, ForgetDropsEverythingRemembered)
{
    TwoClients recorder;
    ASSERT_TRUE(recorder.Ready());
    ASSERT_EQ(recorder.Write(2646, "<holidays/>"), 0);
    ASSERT_EQ(recorder.Write(2609,
                             "<srv_config><apply_mask>263</apply_mask><mpeg_ts_receiver_list/><server_list/>"
                             "</srv_config>"),
              0);
    EXPECT_EQ(Canonical(recorder.Read(*recorder.reader, 2668).value_or("")), Canonical("<mpeg_ts_receiver_list/>"));
    // The count is of remembered reads, not of writes: 2646 left one document (2645) and 2609 left
    // two (2608 and 2668), which makes 3 from two writes.
    EXPECT_EQ(recorder.sim->Execute("forget"), "ok forget 3");
    // The reply files answer again, byte for byte. None of these three holds a placeholder, so the
    // held texts can be compared without expanding them.
    for (std::uint32_t read : {2645u, 2608u, 2668u})
        EXPECT_EQ(recorder.Read(*recorder.reader, read), kHeldDocuments.at(read)) << read;
    EXPECT_EQ(recorder.sim->Execute("forget"), "ok forget 0");
    // The line takes no argument; anything after the word is answered with an error.
    EXPECT_EQ(recorder.sim->Execute("forget all").rfind("error ", 0), 0u);
}

// Both recorders read the same reply files and are given the same options, so a difference in
// their answers can only come from what each one remembers.
TEST(RememberedWrites, EachRecorderOfAGroupHasItsOwnMemory)
{
    QTemporaryDir dir(testsupport::TestRoot() + QStringLiteral("/remembered-group-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const std::string replies = dir.path().toStdString();
    WriteFile(replies + "/2645.xml", kHeldDocuments.at(2645));
    tools::RecorderOptions options;
    options.replyDir = replies;
    options.logPath = replies + "/log.txt";
    tools::RecorderGroup group(options, 2);
    std::string error;
    ASSERT_TRUE(group.Start(&error)) << error;

    Client first;
    Client second;
    ASSERT_EQ(first.Connect(group.At(0).Port()), 0);
    ASSERT_EQ(second.Connect(group.At(1).Port()), 0);
    // Asserts only that a reply came, not that its status is 0; that the write was taken shows in
    // the read that follows.
    ASSERT_TRUE(SendCommand(first, 2646, "<holidays/>", kWrite));
    EXPECT_EQ(ReadText(first, 2645), "<holidays/>");
    EXPECT_EQ(ReadText(second, 2645), kHeldDocuments.at(2645));
    // A line without an address goes to every recorder, and the answers come joined by " | " in
    // the order of the group. Only the first has a document to forget.
    EXPECT_EQ(group.Execute("forget"), "ok forget 1 | ok forget 0");
    // "at" numbers the recorders from 1, while At() counts from 0: "at 2" is the recorder that
    // At(1) returns. Only its answer comes back.
    EXPECT_EQ(group.Execute("at 2 cfg-notify off"), "ok cfg-notify off");
}

// The other operator's client: two clients of the program's own network
// manager on one recorder, one writing, the other reading and told.
TEST(RememberedWrites, TwoOperatorsSeeEachOthersWrites)
{
    QTemporaryDir dir(testsupport::TestRoot() + QStringLiteral("/remembered-operators-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const std::string replies = dir.path().toStdString();
    for (const auto& [code, text] : kHeldDocuments)
        WriteFile(replies + "/" + std::to_string(code) + ".xml", text);
    tools::RecorderOptions options;
    options.replyDir = replies;
    options.logPath = replies + "/log.txt";
    tools::RecorderSim sim(options);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;

    testsupport::OtherClient first(sim.Port());
    testsupport::OtherClient second(sim.Port());
    ASSERT_TRUE(first.LoggedIn());
    ASSERT_TRUE(second.LoggedIn());

    // Storage settings through the control session, read back through the
    // second session as the client reads the storage status.
    ASSERT_TRUE(first.Write(2643,
                            QStringLiteral("<storage_tab><force_create>0</force_create><delete_old_files days=\"0\"/>"
                                           "<disk id=\"1\"><name>Disk 1</name><enable>0</enable>"
                                           "<is_recycle>0</is_recycle></disk></storage_tab>")));
    const std::optional<QString> storage = second.Read(2642);
    ASSERT_TRUE(storage);
    // Brought into the form without layout, so that the pieces searched for below may run across
    // several elements.
    const std::string held = Canonical(storage->toStdString());
    EXPECT_NE(held.find("<delete_old_files days=\"0\"/>"), std::string::npos) << held;
    EXPECT_NE(held.find("<name>Disk 1</name><enable>0</enable>"), std::string::npos) << held;
    // Runs from the end of Disk 1 into the start of Disk 2, which ties the 0 to Disk 1. It also
    // shows that <last_error>, which the write did not carry, was kept.
    EXPECT_NE(held.find("<is_recycle>0</is_recycle><last_error>0</last_error></disk><disk><name>Disk 2</name>"),
              std::string::npos)
        << held;
    ASSERT_TRUE(second.WaitForCfgModify(1));
    // The notify line stands in the log once every peer has had the tell. Only then does a count
    // of 0 at the writer say something.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(options.logPath).find("notify 2833 ") != std::string::npos; },
                          kStateWait));
    EXPECT_EQ(first.CfgModifyCount(), 0) << "the writer is not told";
    // Compares the whole list, so one cfg_modify and no other local event has reached the second
    // client.
    EXPECT_EQ(second.LocalEvents(), std::vector<QString>{QString::fromStdString(kCfgModify)});

    // The other way round; a write the recorder refuses is not remembered.
    ASSERT_TRUE(second.Write(2646, QStringLiteral("<holidays/>")));
    EXPECT_EQ(first.Read(2645), QStringLiteral("<holidays/>"));
    ASSERT_TRUE(first.WaitForCfgModify(1));
    EXPECT_EQ(sim.Execute("status 2646 1"), "ok status 2646 1");
    // The refused text is that of the reply file, which differs from the <holidays/> remembered
    // before. The read below would show it if the refusal had replaced or dropped the memory.
    EXPECT_FALSE(first.Write(2646, QString::fromStdString(kHeldDocuments.at(2645))));
    EXPECT_EQ(second.Read(2645), QStringLiteral("<holidays/>"));
}

namespace {

// Input and result of ApplyWrite alone, with no recorder or client, for combinations that would be
// awkward to set up through reply files.
struct MergeCase {
    const char* what;
    std::uint32_t write;
    std::string text;
    std::map<std::uint32_t, std::string> held;      // what the reads answer now
    // Has to be empty when the write is refused: the test also derives from this whether a refusal
    // text is expected.
    std::map<std::uint32_t, std::string> expected;  // the documents given (none: refused)
};

// Several written elements of one name take the place of the held one where it stood, between
// <first/> and <last/>. For equal disk names the order decides: the first written "D" gives its 5
// to the first held "D", the second its 7 to the second, and "E" in between does not disturb the
// count. An element the held disk lacks is added at its end. With no held document the disks are
// left out and only <delete_old_files> arrives. ${day} stays as it is, so a merged clock document
// keeps running.
const MergeCase kMergeCases[] = {
    {"the write's attributes on a nested element", 2628, "<network><dns a=\"1\"><x>2</x></dns></network>",
     {{2627, "<network><dns b=\"0\"><x>1</x><y>1</y></dns></network>"}},
     {{2627, "<network><dns a=\"1\"><x>2</x><y>1</y></dns></network>"}}},
    {"an element without children is replaced whole", 2628, "<network><dns/></network>",
     {{2627, "<network><dns><x>1</x></dns><z/></network>"}},
     {{2627, "<network><dns/><z/></network>"}}},
    {"several of a name are replaced, not merged", 2628,
     "<network><zone><n>a</n></zone><zone><n>b</n></zone></network>",
     {{2627, "<network><first/><zone><n>x</n><m/></zone><last/></network>"}},
     {{2627, "<network><first/><zone><n>a</n></zone><zone><n>b</n></zone><last/></network>"}}},
    {"a read with another root keeps it", 2632, "<time_settings><DST>1</DST><date><day>1</day></date></time_settings>",
     {{2631, "<time_info><DST>0</DST><date><day>${day}</day></date></time_info>"}},
     {{2631, "<time_info><DST>1</DST><date><day>${day}</day></date></time_info>"}}},
    {"no read document: an empty one", 2643,
     "<storage_tab><delete_old_files days=\"3\"/><disk><name>D</name><enable>0</enable></disk></storage_tab>",
     {},
     {{2642, "<storage_status><delete_old_files days=\"3\"/></storage_status>"}}},
    {"a read that does not parse stays as it is", 2653,
     "<log_events><local_events>0x3</local_events></log_events>", {{2652, "<log_events"}}, {}},
    {"the read's root for a clock write", 2632,
     "<time_information><DST>1</DST><date><day>1</day></date></time_information>",
     {{2631, "<time_information><DST>0</DST><date><day>${day}</day></date></time_information>"}},
     {{2631, "<time_information><DST>1</DST><date><day>${day}</day></date></time_information>"}}},
    {"a disk by its name and its place among those of its name", 2643,
     "<storage_tab><disk><name>D</name><reserved>5</reserved></disk><disk><name>E</name><enable>0</enable></disk>"
     "<disk><name>D</name><reserved>7</reserved></disk></storage_tab>",
     {{2642, "<storage_status><disks><disk><name>D</name></disk><disk><name>D</name><reserved>1</reserved></disk>"
             "<disk><name>E</name><reserved>1</reserved></disk></disks></storage_status>"}},
     {{2642, "<storage_status><disks><disk><name>D</name><reserved>5</reserved></disk><disk><name>D</name>"
             "<reserved>7</reserved></disk><disk><name>E</name><reserved>1</reserved><enable>0</enable></disk>"
             "</disks></storage_status>"}}},
    {"the first disk of a name alone", 2643,
     "<storage_tab><disk><name>D</name><enable>0</enable></disk></storage_tab>",
     {{2642, "<storage_status><disks><disk><name>D</name><enable>1</enable></disk><disk><name>D</name>"
             "<enable>1</enable></disk></disks></storage_status>"}},
     {{2642, "<storage_status><disks><disk><name>D</name><enable>0</enable></disk><disk><name>D</name>"
             "<enable>1</enable></disk></disks></storage_status>"}}},
    {"a whole document stays as written", 2617,
     "<send_only_modified> <record_value>1</record_value> </send_only_modified>",
     {},
     {{2624, "<send_only_modified> <record_value>1</record_value> </send_only_modified>"}}},
    {"a code that changes no read", 2688, "<time_settings/>", {}, {}},
    {"an empty text", 2664, "", {}, {}},
};

}  // namespace

TEST(RememberedWrites, HowAWriteChangesTheRead)
{
    for (const MergeCase& c : kMergeCases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> asked;
        // Plays the part of the recorder's current documents. A read the row does not list gives
        // nothing, which is different from an empty document: the write then starts from an empty
        // root or, for a whole document, needs none.
        const tools::WriteEffect effect = tools::ApplyWrite(c.write, c.text, [&](std::uint32_t read) {
            asked.push_back(read);
            auto it = c.held.find(read);
            return it == c.held.end() ? std::nullopt : std::optional<std::string>(it->second);
        });
        std::map<std::uint32_t, std::string> given;
        // The text of 2617 is compared as it stands, because its row checks that a whole document
        // keeps the blanks as written, and Canonical would remove them.
        for (const tools::ReadDocument& document : effect.documents)
            given[document.read] = c.write == 2617 ? document.text : Canonical(document.text);
        std::map<std::uint32_t, std::string> expected;
        for (const auto& [read, text] : c.expected)
            expected[read] = c.write == 2617 ? text : Canonical(text);
        EXPECT_EQ(given, expected);
        // A refusal text and a result exclude each other, and one of the two is due in each row.
        // An unknown code such as 2688 and an empty text are refusals too.
        EXPECT_EQ(effect.refusal.empty(), !c.expected.empty()) << effect.refusal;
        // Judged by the code alone: a write that is refused for its text, such as the empty 2664,
        // still has a code that changes a read.
        EXPECT_EQ(tools::ChangesARead(c.write), c.write != 2688);
    }
}

// The same behaviour through the program itself: the switch on the command line, the control lines
// on its standard input and its answers in the output.
TEST(RememberedWrites, TheToolTakesTheSwitchAndTheControlLines)
{
    QTemporaryDir dir(testsupport::TestRoot() + QStringLiteral("/remembered-tool-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    WriteFile(folder + "/2645.xml", kHeldDocuments.at(2645));
    RecorderChild tool;
    // Port 0 lets the system choose a free port, so the real one has to be read from the line the
    // tool prints.
    ASSERT_TRUE(tool.Start({"--port", "0", "--replies", folder, "--log", folder + "/log.txt", "--no-cfg-notify"}));
    ASSERT_TRUE(tool.ReadUntil("listening 127.0.0.1 ", kStateWait)) << tool.output;
    // Waits for the end of the line too, so that sscanf does not find a port number of which only
    // the first digits have come.
    ASSERT_TRUE(tool.ReadUntil("\n", kStateWait));
    int port = 0;
    ASSERT_EQ(std::sscanf(tool.output.c_str() + tool.output.find("listening"), "listening 127.0.0.1 %d", &port), 1);

    // Declared before the clients, as in TwoClients, since their callbacks write into these logs
    // until the clients are destroyed.
    CommandLog writerNotes;
    CommandLog readerNotes;
    Client writer(ClientParams(), &CommandLog::Callback, &writerNotes);
    Client reader(ClientParams(), &CommandLog::Callback, &readerNotes);
    ASSERT_EQ(writer.Connect(port), 0);
    ASSERT_EQ(reader.Connect(port), 0);
    ASSERT_TRUE(SendCommand(writer, 2646, "<holidays/>", kWrite));
    EXPECT_EQ(ReadText(reader, 2645), "<holidays/>");

    // Up to here the tool ran with --no-cfg-notify, and the first write was remembered without a
    // tell. The answer is awaited before the next write, so that the switch is certain to be on by
    // then.
    ASSERT_TRUE(tool.Write("cfg-notify on\n"));
    ASSERT_TRUE(tool.ReadUntil("ok cfg-notify on\n", kStateWait)) << tool.output;
    ASSERT_TRUE(SendCommand(writer, 2664, "<virtual_events/>", kWrite));
    ASSERT_TRUE(WaitUntil([&] { return CfgModifyCount(readerNotes) >= 1; }, kStateWait));
    EXPECT_EQ(CfgModifyCount(readerNotes), 1) << "not told of the write while it was off";
    EXPECT_EQ(writerNotes.Size(), 0u);

    ASSERT_TRUE(tool.Write("forget\n"));
    // Two documents, 2645 and 2665, one from each write.
    ASSERT_TRUE(tool.ReadUntil("ok forget 2\n", kStateWait)) << tool.output;
    EXPECT_EQ(ReadText(reader, 2645), kHeldDocuments.at(2645));
    ASSERT_TRUE(tool.Write("quit\n"));
    // The log is read only after the tool has ended with code 0, so no line can still be added
    // between the two counts.
    EXPECT_EQ(tool.Wait(kStateWait), 0);
    const std::string log = ReadFile(folder + "/log.txt");
    EXPECT_EQ(Occurrences(log, "\nremembered "), 2) << log;
    // One tell for two remembered writes: the line belongs to the second, made after the switch
    // was turned on.
    EXPECT_EQ(Occurrences(log, "notify 2833 1 " + kCfgModify + "\n"), 1) << log;
}
