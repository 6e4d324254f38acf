// NVR remote setup and the serial page tried from outside, as one operator
// applying again and again in one window and as two operators, against
// recorders whose replies differ from the shipped ones (an optional element
// left out, an unknown one added, entries of one name, entries reordered,
// values the client would not give itself). After each apply the document the
// recorder received is compared with the one it held: they may differ only in
// what the operator edited.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <pugixml.hpp>

#include "FlowSupport.h"
#include "SetupHuntFixture.h"
#include "app/FrameCommands.h"
#include "link/NetworkMngr.h"
#include "registration/AddCameraDlg.h"
#include "registration/AddCameraRules.h"
#include "registration/CameraRegistration.h"
#include "setup/ConfigMPEGTS.h"
#include "setup/DrivesListView.h"
#include "setup/EditRecModes.h"
#include "setup/NetworkSetup.h"
#include "setup/RecordGridRules.h"
#include "setup/RecorgSetup.h"
#include "setup/SerialSetup.h"
#include "setup/SetupDlg.h"
#include "setup/StorageSetup.h"
#include "setup/SystemSetup.h"
#include "support/OtherClient.h"
#include "support/TestEnv.h"
#include "view/NvrAppView.h"
#include "view/SetupPageMask.h"
#include "view/SetupPages.h"

namespace flows {
namespace setuphunt {
namespace {

using testsupport::OtherClient;
using testsupport::WaitUntil;


// ---- Documents ----------------------------------------------------------------------------------------

// A document parsed from a text (an empty one when it does not parse).
class Document {
public:
    // load_buffer parses its own copy of the bytes, so the local QByteArray may go when the
    // constructor ends. The nodes that Root() and At() hand out are handles into doc_, good for as
    // long as this object lives. A temporary Document therefore serves inside one expression, but
    // not as the source of a range-for over its nodes.
    explicit Document(const QString& text)
    {
        const QByteArray bytes = text.toUtf8();
        parsed_ = doc_.load_buffer(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    // A path that is missing gives a null node as well, so this is what tells a text that did not
    // parse from one that lacks the element asked for.
    bool Parsed() const { return static_cast<bool>(parsed_); }
    // document_element goes past anything ahead of the root, such as a declaration. Where there is
    // no element the node is null; a null pugixml node has no children and an empty name and
    // value, so the helpers below can be handed one without a check.
    pugi::xml_node Root() const { return doc_.document_element(); }
    // The first element at that path below the root ("a/b").
    pugi::xml_node At(const char* path) const { return path && *path ? Root().first_element_by_path(path) : Root(); }

private:
    pugi::xml_document doc_;
    pugi::xml_parse_result parsed_;
};

// The text an element holds itself (its character data, trimmed).
QString OwnText(const pugi::xml_node& node)
{
    // Plain text and CDATA count alike, so a name written either way reads the same. The text of
    // child elements stays out: for <a>x<b>y</b></a> the result is "x". A null node gives an empty
    // text, so an absent element and an empty one look equal here; code that must tell them apart
    // tests the node itself.
    QString text;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += QString::fromUtf8(child.value());
    return text.trimmed();
}

// The places where element b differs from element a: "path/@attr" for an
// attribute, "path/text()" for its own text, "path/name[k]" for a child that
// only one of them has (children are matched by name and place among those of
// their name) and "path/(order)" when the same children stand in another order.
void Differences(const pugi::xml_node& a, const pugi::xml_node& b, const QString& path, QStringList* out)
{
    // The recursion below passes matched pairs, so this case serves the outermost call, where one
    // document may lack the element compared. The path is reported when both are missing too, so
    // two absent elements do not pass for equal ones.
    if (!a || !b) {
        *out << path;
        return;
    }
    // Attributes are compared as text and by name: "1" against "01" is a difference, another order
    // of the same attributes is not. This loop finds the changed and the dropped ones, the next
    // one those that b added.
    for (pugi::xml_attribute attr : a.attributes()) {
        const pugi::xml_attribute other = b.attribute(attr.name());
        if (!other || QString::fromUtf8(other.value()) != QString::fromUtf8(attr.value()))
            *out << path + QStringLiteral("/@") + QString::fromUtf8(attr.name());
    }
    for (pugi::xml_attribute attr : b.attributes())
        if (!a.attribute(attr.name()))
            *out << path + QStringLiteral("/@") + QString::fromUtf8(attr.name());
    // OwnText leaves out what child elements hold, so a changed value is reported once, at the
    // element that holds it, and not again at each element around it.
    if (OwnText(a) != OwnText(b))
        *out << path + QStringLiteral("/text()");
    // Gives each child element the key the paths are made of. The children name, port, name become
    // "name[1]", "port[1]", "name[2]": a new entry of the map starts at 0 and is raised before it
    // is used, so places count from 1. Nodes that are no elements are passed over, since OwnText
    // has dealt with the text.
    auto keyed = [](const pugi::xml_node& node) {
        std::vector<std::pair<QString, pugi::xml_node>> children;
        QMap<QString, int> seen;
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element)
                continue;
            const QString name = QString::fromUtf8(child.name());
            children.emplace_back(QStringLiteral("%1[%2]").arg(name).arg(++seen[name]), child);
        }
        return children;
    };
    const auto as = keyed(a);
    const auto bs = keyed(b);
    QStringList orderA, orderB;
    for (const auto& [key, child] : as) {
        // Keys are unique among the children of one element, so at most one child of b fits. The
        // node stays null when there is none, which is how a dropped child is known.
        pugi::xml_node match;
        for (const auto& [otherKey, otherChild] : bs)
            if (otherKey == key)
                match = otherChild;
        // A child that b lacks is reported as one path without going into it, so a removed entry
        // with several values makes one line and not one for each value.
        if (!match) {
            *out << path + QLatin1Char('/') + key;
            continue;
        }
        // Children found on both sides alone enter the order lists, so an added or dropped child
        // does not show up a second time as a changed order.
        orderA << key;
        Differences(child, match, path + QLatin1Char('/') + key, out);
    }
    // The second pass looks for what b alone has. These paths come after the differences inside
    // the shared children, which matters to tests that compare the whole list with an expected
    // one, as the order of the entries counts there.
    for (const auto& [key, child] : bs) {
        bool found = false;
        for (const auto& [otherKey, otherChild] : as)
            found = found || otherKey == key;
        if (!found)
            *out << path + QLatin1Char('/') + key;
        else
            orderB << key;
    }
    // Entries of one name are numbered by place, so their relative order is the same on both sides
    // by construction. Two <server> elements that changed places show as differing contents of
    // server[1] and server[2]; "(order)" is reported for children of different names, such as
    // name, port against port, name.
    if (orderA != orderB)
        *out << path + QStringLiteral("/(order)");
}

// Starts the path with the name of the top element. The names of the two top elements are not
// compared with each other, so a list that is the root of one document can be held against the
// same list nested in another. Two null nodes give a list with one empty path, so a test for an
// empty list fails instead of passing on two missing elements.
QStringList Differences(const pugi::xml_node& a, const pugi::xml_node& b)
{
    QStringList out;
    Differences(a, b, QString::fromUtf8(a ? a.name() : b.name()), &out);
    return out;
}

// Puts a word in place of an empty list, so that a failure message shows that no difference was
// found rather than a blank.
std::string Joined(const QStringList& texts) { return texts.isEmpty() ? "none" : texts.join(u", ").toStdString(); }

// The place ("server[k]") of the server of that name among a list's servers (0: none).
int ServerPlace(const pugi::xml_node& list, const QString& name)
{
    // Counts from 1 to fit the keys of Differences, so the result can go straight into an expected
    // path: the Lobby is server[2] in the shipped list and server[3] once the Yard stands ahead of
    // it. With a repeated name the first one counts. A result of 0 leads to the path "server[0]",
    // which Differences does not produce, so a missing camera makes the comparison fail.
    int k = 0;
    for (pugi::xml_node server : list.children("server")) {
        ++k;
        if (OwnText(server.child("name")) == name)
            return k;
    }
    return 0;
}

// The names of the servers of a list, in order.
QStringList ServerNames(const pugi::xml_node& list)
{
    // A server without a name adds an empty text, so the list keeps one entry for each server and
    // its places stay those of the document.
    QStringList names;
    for (pugi::xml_node server : list.children("server"))
        names << OwnText(server.child("name"));
    return names;
}

// ---- Replies ------------------------------------------------------------------------------------------

// One way the recorder's reply differs from the shipped one.
struct Variant {
    // Becomes the last part of the test's name. GoogleTest takes letters, digits and underscores
    // there and wants the names of one instantiation to differ, so a new entry needs a plain name
    // of its own.
    const char* name;
    // The function gets the whole reply text and changes it in place. A null one makes an empty
    // std::function, which must not be called; the tests check for it before they pass it to
    // EditReply.
    std::function<void(QString&)> edit;  // null: as shipped
};

// Removes the element that starts with `open` at or after `after`, through its end tag `close`.
void RemoveElement(QString& text, const QString& after, const QString& open, const QString& close)
{
    // The search starts at the anchor `after` and has no end limit: with "<name>Lobby</name>" it
    // takes the first match behind that name. The element must therefore follow the name and be
    // present in that camera, or a match in the next camera would be taken. An empty anchor
    // searches from the beginning.
    const qsizetype start = after.isEmpty() ? 0 : text.indexOf(after);
    ASSERT_GE(start, 0) << after.toStdString();
    const qsizetype from = text.indexOf(open, start);
    // A pattern that is not found fails the test; otherwise the reply would stay as shipped and
    // the variant would pass without trying its case. The ASSERT leaves this function alone, and
    // the caller goes on with its next step.
    ASSERT_GE(from, 0) << open.toStdString();
    // An empty `close` stands for an element written as a single tag, such as
    // <virtual_event_scheduler/>, where `open` is already the whole of it.
    if (close.isEmpty()) {
        text.remove(from, open.size());
        return;
    }
    // `open` and `close` need not belong to one element. Given <capresolutionext1> and
    // </capresolutionext3>, the removal runs from the start of the first tag to the end of the
    // last one and takes what lies between them along.
    const qsizetype to = text.indexOf(close, from);
    ASSERT_GE(to, 0) << close.toStdString();
    text.remove(from, to + close.size() - from);
}

// The base of the fixtures used here, the parameterised ones included. Its helpers press the
// window's own controls, and its checks read the recorder's side, so a test judges what was sent
// and held and not what the window shows.
class RemoteSetupHunt : public SetupHuntFlow {
protected:
    // The program connected, NVR remote setup open for `operate`; then cancelled.
    void InRemoteSetup(const std::function<void(Program&, CSetupDlg&)>& operate)
    {
        InSetup(cmd::kNvrRemoteSetup, operate);
    }
    // The command decides which setup opens. NVR remote setup and Manager setup both come up as a
    // CSetupDlg, so the serial page tests use the same path with cmd::kManagerSetup.
    void InSetup(int command, const std::function<void(Program&, CSetupDlg&)>& operate)
    {
        InWindow<CSetupDlg>(command, operate);
    }

    // ---- The camera page
    QTreeWidget* CameraList(CSetupDlg& setup) { return SetupCameraList(setup); }
    QAbstractButton* CameraButton(CSetupDlg& setup, int id) { return SetupCameraButton(setup, id); }
    int RowOf(QTreeWidget* cameras, const QString& name)
    {
        // Column 0 holds the camera's name, and the first match wins, which matters where a reply
        // repeats a name. Without a match the result is -1; topLevelItem gives null for that, so a
        // caller checks the row before it uses the item.
        for (int i = 0; i < cameras->topLevelItemCount(); ++i)
            if (cameras->topLevelItem(i)->text(0) == name)
                return i;
        return -1;
    }
    void ExpectCameraDialog(const std::function<void(CAddCamera&)>& fill)
    {
        // The handler keeps its own copy of `fill`, because it runs after this function has
        // returned. AddCamera passes a lambda, which becomes a temporary std::function that is
        // gone by the end of its call statement; a reference to it would dangle by the time the
        // dialog opens.
        Operator().Expect<CAddCamera>(QStringLiteral("camera dialog"),
                                      std::function<int(CAddCamera&)>([fill](CAddCamera& dialog) {
                                          Show(&dialog);
                                          fill(dialog);
                                          Click(Child<QAbstractButton>(&dialog, AddCameraId::Ok));
                                          return dialog.result();
                                      }));
    }
    // In the camera page the operator modifies the camera of that row.
    void ModifyCamera(CSetupDlg& setup, QTreeWidget* cameras, int row, const std::function<void(CAddCamera&)>& fill)
    {
        // Clearing first makes sure that no row selected in an earlier step is still part of the
        // selection when the button acts on it.
        cameras->clearSelection();
        cameras->setCurrentItem(cameras->topLevelItem(row));
        // The expectation has to stand before the click. The button opens a modal dialog, and
        // Click comes back after that dialog has been filled in and closed.
        ExpectCameraDialog(fill);
        Click(CameraButton(setup, CCameraRegistration::IDC_MODIFY));
        // Taken back after use, so that a dialog that did not open leaves no handler behind to
        // answer a later camera dialog with the wrong values.
        Operator().Withdraw(QStringLiteral("camera dialog"));
    }
    void AddCamera(CSetupDlg& setup, const QString& name, const QString& address)
    {
        // The lambda holds `name` and `address` by reference. That works because the dialog runs
        // inside the Click below, while both parameters still exist.
        ExpectCameraDialog([&](CAddCamera& dialog) {
            Type(Child<QLineEdit>(&dialog, AddCameraId::Name), name);
            Type(Child<QLineEdit>(&dialog, AddCameraId::Address), address);
        });
        Click(CameraButton(setup, CCameraRegistration::IDC_ADD));
        Operator().Withdraw(QStringLiteral("camera dialog"));
    }

    // The servers configuration the program sent last and the list the
    // recorder held before it: their differences.
    QStringList ServerListChanges(const QString& heldBefore)
    {
        // `heldBefore` has to be read with Held(2608) ahead of the apply, as afterwards the
        // recorder holds the new list. The newest 2609 write counts, so a caller waits for its own
        // write first. If that write carries no server list, the result is the single path
        // "server_list", which matches neither an expected value path nor an empty list.
        const Document held(heldBefore);
        const Document sent(UnescapedPayload(Recorder().LastPayload(2609)));
        // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. The message is cut to 300 characters, since a servers configuration is long.
        EXPECT_TRUE(held.Parsed() && sent.Parsed()) << Recorder().LastPayload(2609).left(300).toStdString();
        return Differences(held.At("server_list"), sent.At("server_list"));
    }
};

// ---- Cameras ------------------------------------------------------------------------------------------

// Lobby's elements as the shipped reply has them, to be left out.
void LeaveOutOfLobby(QString& text, const QString& open, const QString& close)
{
    RemoveElement(text, QStringLiteral("<name>Lobby</name>"), open, close);
}

const std::vector<Variant>& ServerVariants()
{
    // A local static, built on the first call, so the entries are ready whenever GoogleTest asks
    // for their number and names. AQualityChangedTwiceLeavesTheRecordersOtherValues takes
    // OutOfRange by its position, 8: an entry put in ahead of it moves it, and that index has to
    // move with it.
    static const std::vector<Variant> variants{
        {"AsShipped", nullptr},
        {"UnknownElements",
         [](QString& text) {
             // QString::replace changes all occurrences, so each camera with one of these elements
             // gets the unknown one beside it, the edited Lobby as well as the others. A client
             // that rebuilds a camera from the values it knows would drop them, and the test would
             // see a path such as "server_list/server[1]/firmware[1]".
             text.replace(QStringLiteral("<rs_port>"), QStringLiteral("<firmware>2.1</firmware><rs_port>"));
             text.replace(QStringLiteral("<usertsp>"), QStringLiteral("<bitrate_mode>vbr</bitrate_mode><usertsp>"));
             text.replace(QStringLiteral("parmid=\"0\""), QStringLiteral("parmid=\"0\" zone=\"north\""));
         }},
        {"OptionalElementsLeftOut",
         [](QString& text) {
             // These are taken from the very camera the test edits, so the client has to write a
             // changed camera without filling in what the recorder left out. A default put in for
             // the port, for example, would show as "server_list/server[2]/rs_port[1]".
             LeaveOutOfLobby(text, QStringLiteral("<users>"), QStringLiteral("</users>"));
             LeaveOutOfLobby(text, QStringLiteral("<mpeg_ts_streaming>"), QStringLiteral("</mpeg_ts_streaming>"));
             LeaveOutOfLobby(text, QStringLiteral("<virtual_event_scheduler/>"), QString());
             LeaveOutOfLobby(text, QStringLiteral("<picture_type>"), QStringLiteral("</picture_type>"));
             LeaveOutOfLobby(text, QStringLiteral("<rs_port>"), QStringLiteral("</rs_port>"));
             LeaveOutOfLobby(text, QStringLiteral("<use_backward_audio>"), QStringLiteral("</use_backward_audio>"));
             LeaveOutOfLobby(text, QStringLiteral("<ptz>"), QStringLiteral("</ptz>"));
             LeaveOutOfLobby(text, QStringLiteral("<user_info2>"), QStringLiteral("</user_info2>"));
             LeaveOutOfLobby(text, QStringLiteral("<legend_list>"), QStringLiteral("</legend_list>"));
             LeaveOutOfLobby(text, QStringLiteral("<capresolutionext1>"), QStringLiteral("</capresolutionext3>"));
         }},
        {"AdminNotAmongTheUsers",
         [](QString& text) {
             // The Yard's users hold "operator" in place of "admin". The test edits the Lobby, so
             // the Yard has to go back with that user alone; an "admin" put back would be a
             // difference in another camera.
             ReplaceIn(text, QStringLiteral("<name>Yard</name>"), QStringLiteral("<users><user name=\"admin\"/></users>"),
                       QStringLiteral("<users><user name=\"operator\"/></users>"));
         }},
        {"CapitalRtsp",
         [](QString& text) {
             // A URL scheme means the same in capitals, but Differences compares text with case.
             // The address has to go back as spelled, not in a lower-case form.
             ReplaceIn(text, QString(), QStringLiteral("rtsp://192.168.10.30:554/stream1"),
                       QStringLiteral("RTSP://192.168.10.30:554/stream1"));
         }},
        {"UnknownRelay",
         [](QString& text) {
             ReplaceIn(text, QString(), QStringLiteral("<ss_name>Relay 1</ss_name>"),
                       QStringLiteral("<ss_name>Relay 9</ss_name>"));
             ReplaceIn(text, QString(), QStringLiteral("192.168.10.5:2323"), QStringLiteral("192.168.10.9:2323"));
         }},
        {"OwnIds",
         [](QString& text) {
             // The ids 1 to 4 become 11 to 14. The closing quote in the pattern keeps a changed id
             // from being changed again: <server id="11" no longer matches <server id="1". A
             // client that numbers the cameras by itself would show as differences at "@id".
             for (int id = 1; id <= 4; ++id)
                 text.replace(QStringLiteral("<server id=\"%1\"").arg(id), QStringLiteral("<server id=\"%1\"").arg(id + 10));
             text.replace(QStringLiteral("bias=\"0\""), QStringLiteral("bias=\"3\""));
             text.replace(QStringLiteral("parmid=\"0\""), QStringLiteral("parmid=\"77\""));
         }},
        {"NamesRepeat",
         [](QString& text) {
             // Gives two cameras the name "Yard". The Lobby's name stays unique, so the test still
             // finds its row and place, while a client that looks cameras up by name would mix up
             // the other two.
             ReplaceIn(text, QString(), QStringLiteral("<name>Loading bay</name>"), QStringLiteral("<name>Yard</name>"));
         }},
        {"OutOfRange",
         [](QString& text) {
             // Each of three cameras gets one value of its own: quality 9 for the Yard, bitrate
             // 9000 for the Front door, iframe 300 for the Lobby. A client that pulls values into
             // its own ranges while it reads or writes would change them, which shows for instance
             // as "server_list/server[3]/rec_cfg[1]/quality[1]/text()".
             ReplaceIn(text, QStringLiteral("<name>Yard</name>"), QStringLiteral("<quality>3</quality>"),
                       QStringLiteral("<quality>9</quality>"));
             ReplaceIn(text, QStringLiteral("<name>Front door</name>"), QStringLiteral("<bitrate>4096</bitrate>"),
                       QStringLiteral("<bitrate>9000</bitrate>"));
             ReplaceIn(text, QStringLiteral("<name>Lobby</name>"), QStringLiteral("<iframe>25</iframe>"),
                       QStringLiteral("<iframe>300</iframe>"));
         }},
        {"FramerateText",
         [](QString& text) {
             // The numbers stay equal and their text does not: 12.5 becomes 12.50, and 15.0
             // becomes 15. Reading a rate as a number and printing it again would give another
             // text, and Differences compares text.
             ReplaceIn(text, QStringLiteral("<name>Lobby</name>"), QStringLiteral("<framerate>12.5</framerate>"),
                       QStringLiteral("<framerate>12.50</framerate>"));
             ReplaceIn(text, QStringLiteral("<name>Yard</name>"), QStringLiteral("<framerate>15.0</framerate>"),
                       QStringLiteral("<framerate>15</framerate>"));
         }},
        {"EventsOfOneMask",
         [](QString& text) {
             // Adds an event with the id 0x1000 and its own name, "Motion 2", at the end of the
             // list. A client that keeps events by id would lose one of two entries with the same
             // id.
             ReplaceIn(text, QString(), QStringLiteral("</event_list>"),
                       QStringLiteral("<event><id>0x1000</id><name>Motion 2</name><context>192.168.10.21:2220:1"
                                      "</context><description>Second zone</description></event></event_list>"));
         }},
        {"LegendsReordered",
         [](QString& text) {
             // Moves the Yard's "Off" entry from its place to the end of the list while its id
             // stays 0. Place and id then disagree, so a client that sorts by id or takes the
             // place for the id would send other contents at these places.
             ReplaceIn(text, QStringLiteral("<name>Yard</name>"),
                       QStringLiteral("<legend id=\"0\"><events_mask>0x0</events_mask><name>Off</name><color>0</color></legend>"),
                       QString());
             ReplaceIn(text, QStringLiteral("<name>Yard</name>"), QStringLiteral("</legend_list>"),
                       QStringLiteral("<legend id=\"0\"><events_mask>0x0</events_mask><name>Off</name><color>0</color>"
                                      "</legend></legend_list>"));
         }},
        {"ServersReordered",
         [](QString& text) {
             // Cuts out the whole element of the camera with id 3 and puts it ahead of the one
             // with id 2. The 9 is the length of "</server>", so the end tag goes with it. The
             // Lobby then stands third, which is why the test works its place out from the
             // document instead of assuming 2.
             const qsizetype from = text.indexOf(QStringLiteral("<server id=\"3\""));
             const qsizetype to = text.indexOf(QStringLiteral("</server>"), from) + 9;
             const QString yard = text.mid(from, to - from);
             text.remove(from, to - from);
             text.insert(text.indexOf(QStringLiteral("<server id=\"2\"")), yard);
         }},
    };
    return variants;
}

// The parameter is an index into ServerVariants() and not the entry itself, so one more entry in
// that list makes one more test with no other change.
class CameraVariants : public RemoteSetupHunt, public ::testing::WithParamInterface<std::size_t> {};

// The Lobby's third user text changed in the Modify camera dialog and
// applied, then changed again and applied: each servers configuration is the
// recorder's list with that one text changed; nothing is refused.
TEST_P(CameraVariants, AUserTextChangedTwiceSendsTheRecordersListWithThatTextAlone)
{
    // The reply is changed before the program runs, so the first list the client reads is already
    // the varied one.
    const Variant& variant = ServerVariants()[GetParam()];
    if (variant.edit)
        EditReply(2608, variant.edit);
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        QTreeWidget* cameras = CameraList(setup);
        ASSERT_NE(cameras, nullptr);
        // The number of messages so far. NeverRefused and Told get it to look at what came after
        // this point. It is taken once ahead of the loop, so the second round still covers the
        // first.
        const std::size_t told = Operator().Messages().size();
        for (const char* text : {"Back office", "Front office"}) {
            SCOPED_TRACE(text);
            // Read anew in each round: after the first apply the recorder holds "Back office", and
            // the second write has to differ from that list and not from the one at the start.
            const QString before = Held(2608);
            // The row belongs to the window's list and the place to the recorder's document. Both
            // are looked up by name, as a variant may put the cameras in another order.
            const int lobby = RowOf(cameras, QStringLiteral("Lobby"));
            ASSERT_GE(lobby, 0);
            ModifyCamera(setup, cameras, lobby, [&](CAddCamera& dialog) {
                Type(Child<QLineEdit>(&dialog, AddCameraId::UserInfo3), QString::fromUtf8(text));
            });
            ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
            EXPECT_TRUE(NeverRefused(told));
            const int place = ServerPlace(Document(before).At("server_list"), QStringLiteral("Lobby"));
            const QStringList changes = ServerListChanges(before);
            // The whole list of differences has to equal this one path. That covers two things at
            // once: the text did change, and no other camera, attribute, element or order changed
            // with it. For the shipped reply the path reads
            // "server_list/server[2]/user_info3[1]/text()".
            EXPECT_EQ(changes, QStringList{QStringLiteral("server_list/server[%1]/user_info3[1]/text()").arg(place)})
                << Joined(changes);
        }
    });
}

// Range leaves out its end, so the indices run from 0 to size() - 1. The generator below names
// each test after its variant, so a failure reads as the case and not as a number.
INSTANTIATE_TEST_SUITE_P(Replies, CameraVariants, ::testing::Range<std::size_t>(0, ServerVariants().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(ServerVariants()[info.param].name);
                         });

// A camera added and applied, renamed twice (each applied), then deleted and
// applied: every apply goes, none is refused, and in the end the recorder
// holds its list as it was.
TEST_F(RemoteSetupHunt, ACameraAddedRenamedTwiceAndDeletedInOneSession)
{
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        // Kept for the end of the session: after the add, the two renames and the delete, the
        // recorder's list is compared with this text and not with the state one step before.
        const QString original = Held(2608);
        QTreeWidget* cameras = CameraList(setup);
        ASSERT_NE(cameras, nullptr);
        const std::size_t told = Operator().Messages().size();
        AddCamera(setup, QStringLiteral("Gate"), QStringLiteral("10.0.0.77"));
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
        // The new camera has to come last, behind the four the recorder had. Row 4 in the window
        // and server[5] in the document, used below, rest on that.
        EXPECT_EQ(ServerNames(Document(Held(2608)).At("server_list")), kCameraNames + QStringList{QStringLiteral("Gate")});
        for (const char* name : {"Gate 2", "Gate 3"}) {
            SCOPED_TRACE(name);
            // Each rename is compared with the list as the previous apply left it. The one
            // permitted difference is the name, so the address typed when the camera was added has
            // to survive both.
            const QString before = Held(2608);
            ModifyCamera(setup, cameras, 4, [&](CAddCamera& dialog) {
                Type(Child<QLineEdit>(&dialog, AddCameraId::Name), QString::fromUtf8(name));
            });
            ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
            EXPECT_TRUE(NeverRefused(told));
            const QStringList changes = ServerListChanges(before);
            EXPECT_EQ(changes, QStringList{QStringLiteral("server_list/server[5]/name[1]/text()")}) << Joined(changes);
        }
        cameras->clearSelection();
        cameras->setCurrentItem(cameras->topLevelItem(4));
        // The answer is given ahead of the click, because the question comes up while the Delete
        // button is being handled and Click waits for it.
        Operator().AnswerMessage(QStringLiteral("really want to remove"), platform::IDYES);
        Click(CameraButton(setup, CCameraRegistration::IDC_DELETE));
        ASSERT_EQ(cameras->topLevelItemCount(), 4);
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
        EXPECT_TRUE(NeverRefused(told));
        // Compares what the recorder held at the start with what it holds now. An empty result
        // means that the three edits left no trace in the other cameras either, such as new ids or
        // another order.
        const QStringList changes =
            Differences(Document(original).At("server_list"), Document(Held(2608)).At("server_list"));
        EXPECT_TRUE(changes.isEmpty()) << Joined(changes);
    });
}

// The Loading bay moved up and applied, then up again and applied: the
// recorder holds the operator's order each time, nothing else changes, and
// nothing is refused.
TEST_F(RemoteSetupHunt, ACameraMovedUpTwiceInOneSession)
{
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        QTreeWidget* cameras = CameraList(setup);
        ASSERT_NE(cameras, nullptr);
        const std::size_t told = Operator().Messages().size();
        // The expected names after each of the two moves. The Loading bay starts in row 3 and goes
        // to row 2 and then to row 1, trading places with the Yard and then with the Lobby.
        const QStringList orders[] = {
            {QStringLiteral("Front door"), QStringLiteral("Lobby"), QStringLiteral("Loading bay"), QStringLiteral("Yard")},
            {QStringLiteral("Front door"), QStringLiteral("Loading bay"), QStringLiteral("Lobby"), QStringLiteral("Yard")}};
        for (const QStringList& order : orders) {
            cameras->clearSelection();
            // Looked up again in each round, because the previous move changed the row.
            const int row = RowOf(cameras, QStringLiteral("Loading bay"));
            cameras->topLevelItem(row)->setSelected(true);
            cameras->setCurrentItem(cameras->topLevelItem(row));
            Click(CameraButton(setup, CCameraRegistration::IDC_UP));
            ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
            EXPECT_TRUE(NeverRefused(told));
            // Names alone are compared here. Differences matches cameras by place, so a move would
            // be reported as changed contents of two servers instead of as a move.
            EXPECT_EQ(ServerNames(Document(Held(2608)).At("server_list")), order);
        }
    });
}

// ---- Recording ----------------------------------------------------------------------------------------

CRecorgSetup* ShowRecordingPage(CSetupDlg& setup)
{
    // The group button has to come first, as the tabs belong to the group it opens. Tab 1 is the
    // recording page and tab 0 the storage page, see ShowStorage. The cast gives null if the page
    // is not there or is of another type, so callers check the result.
    Click(Child<QToolButton>(&setup, kRecordGroupButton));
    ShowTab(setup, 1);
    return dynamic_cast<CRecorgSetup*>(setup.Pages().recordSetup.get());
}

void EditRecordCell(CRecorgSetup& page, int row, int column, const platform::Variant& value)
{
    // ASSERT is possible here because the function returns nothing. After a failure it returns to
    // the test, which goes on to its apply.
    ASSERT_TRUE(page.Grid()->Grid().SetCurrentRow(row));
    page.Grid()->SetValue(row, column, value);
    // SetValue puts the value into the cell; the page hears of an edit through its listener. The
    // column is set and OnModified is called by hand, so that the page treats the value as one the
    // operator entered.
    static_cast<CGridCtrl::CListener&>(page).m_column = column;
    static_cast<CGridCtrl::CListener&>(page).OnModified(CRecorgSetup::IDC_GRID, column, value);
}

// The Yard's quality changed twice with the recorder's values out of the
// camera's ranges elsewhere: each servers configuration changes that quality
// alone.
TEST_F(RemoteSetupHunt, AQualityChangedTwiceLeavesTheRecordersOtherValues)
{
    // Position 8 in ServerVariants() is OutOfRange, and it has to stay the right index when
    // entries are added there.
    EditReply(2608, ServerVariants()[8].edit);  // OutOfRange
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        CRecorgSetup* page = ShowRecordingPage(setup);
        ASSERT_NE(page, nullptr);
        const std::size_t told = Operator().Messages().size();
        for (int quality : {2, 4}) {
            SCOPED_TRACE(quality);
            const QString before = Held(2608);
            // The edited row is the Front door, server[1], whose own bitrate is 9000 in this
            // reply. The changed camera has to go back with that bitrate, and the other cameras
            // with their quality of 9 and iframe of 300; the expected path allows for the quality
            // alone.
            EditRecordCell(*page, kFrontDoorRow, recgrid::kQuality, platform::Variant(quality));
            ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
            EXPECT_TRUE(NeverRefused(told));
            const QStringList changes = ServerListChanges(before);
            EXPECT_EQ(changes, QStringList{QStringLiteral("server_list/server[1]/rec_cfg[1]/quality[1]/text()")})
                << Joined(changes);
        }
    });
}

// In "Edit recording modes" the operator adds a mode to the Front door (its
// door contact and its motion) and applies; renames it and applies; deletes
// it and applies. Each apply goes; the recorder's events stay as it holds
// them; in the end its legends are as they were.
TEST_F(RemoteSetupHunt, ARecordingModeAddedRenamedAndDeleted)
{
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        const QString original = Held(2608);
        CRecorgSetup* page = ShowRecordingPage(setup);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->Grid()->Grid().SetCurrentRow(kFrontDoorRow));
        const std::size_t told = Operator().Messages().size();
        // Opens the dialog, lets `work` operate it and closes it with OK. The handler may hold
        // `work` by reference, because the dialog runs inside the Click below and `work` lives
        // until this lambda returns.
        auto inModes = [&](const std::function<void(CEditRecModes&)>& work) {
            Operator().Expect<CEditRecModes>(QStringLiteral("modes"),
                                             std::function<int(CEditRecModes&)>([&](CEditRecModes& dialog) {
                                                 Show(&dialog);
                                                 work(dialog);
                                                 Click(Child<QAbstractButton>(&dialog, platform::IDOK));
                                                 return dialog.result();
                                             }));
            Click(Child<QAbstractButton>(page->Page().Window(), CRecorgSetup::IDC_EDIT_REC_MODES));
            Operator().Withdraw(QStringLiteral("modes"));
        };
        // Finds a mode by its text, so that a step does not depend on where the page lists it. The
        // return in the loop skips the FAIL at the end; coming out of the loop means that no such
        // mode is there. The row is made both current and selected.
        auto selectMode = [](CEditRecModes& dialog, const QString& name) {
            auto* modes = Child<QListWidget>(&dialog, CEditRecModes::IDC_MODE_LIST);
            ASSERT_NE(modes, nullptr);
            for (int i = 0; i < modes->count(); ++i)
                if (modes->item(i)->text() == name) {
                    modes->setCurrentRow(i);
                    modes->item(i)->setSelected(true);
                    return;
                }
            FAIL() << "no mode " << name.toStdString();
        };
        // Added.
        QString before = Held(2608);
        inModes([&](CEditRecModes& dialog) {
            auto* events = Child<QTreeWidget>(&dialog, CEditRecModes::IDC_EVENT_LIST);
            ASSERT_NE(events, nullptr);
            int checked = 0;
            // Sets all rows and not just the two wanted ones, so the new mode does not depend on
            // what was ticked when the dialog opened. The count of 2 makes sure that both events
            // are there, because a missing one would quietly make another mode.
            for (int i = 0; i < events->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = events->topLevelItem(i);
                const bool wanted = item->text(0) == QStringLiteral("Door contact") || item->text(0) == QStringLiteral("Motion");
                item->setCheckState(0, wanted ? Qt::Checked : Qt::Unchecked);
                checked += wanted ? 1 : 0;
            }
            EXPECT_EQ(checked, 2);
            Type(Child<QLineEdit>(&dialog, CEditRecModes::IDC_MODE_NAME), QStringLiteral("Door or motion"));
            Click(Child<QAbstractButton>(&dialog, CEditRecModes::IDC_ADD));
        });
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
        EXPECT_TRUE(NeverRefused(told));
        // The Front door has four legends: "Off", "Continuous", "Sensor(Any)" and "Motion". The
        // new one is legend[5], and Differences reports a new child as one path without its
        // contents. An event list that came back changed would add a second path and fail this.
        QStringList changes = ServerListChanges(before);
        EXPECT_TRUE(changes.size() == 1 && changes[0] == QStringLiteral("server_list/server[1]/rec_cfg[1]/legend_list[1]/legend[5]"))
            << Joined(changes);
        // Renamed.
        before = Held(2608);
        // The baseline was read again just above, so the rename is held against the list that
        // already has the new mode. A client that deletes the mode and adds another would show
        // more than the name, for instance a changed id.
        inModes([&](CEditRecModes& dialog) {
            selectMode(dialog, QStringLiteral("Door or motion"));
            Type(Child<QLineEdit>(&dialog, CEditRecModes::IDC_MODE_NAME), QStringLiteral("Door and motion"));
            Click(Child<QAbstractButton>(&dialog, CEditRecModes::IDC_MODIFY));
        });
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
        EXPECT_TRUE(NeverRefused(told));
        changes = ServerListChanges(before);
        EXPECT_EQ(changes, QStringList{QStringLiteral("server_list/server[1]/rec_cfg[1]/legend_list[1]/legend[5]/name[1]/text()")})
            << Joined(changes);
        // Deleted.
        inModes([&](CEditRecModes& dialog) {
            selectMode(dialog, QStringLiteral("Door and motion"));
            Click(Child<QAbstractButton>(&dialog, CEditRecModes::IDC_DELETE));
        });
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
        EXPECT_TRUE(NeverRefused(told));
        changes = Differences(Document(original).At("server_list"), Document(Held(2608)).At("server_list"));
        // After the delete, differences are let through where the path contains "shedul", and
        // nowhere else. A legend left behind, or one whose place or id changed, fails this.
        for (const QString& change : changes)
            EXPECT_TRUE(change.contains(QStringLiteral("shedul"))) << Joined(changes);
    });
}

// "Send modified settings only" turned on and applied, then off and applied.
TEST_F(RemoteSetupHunt, SendModifiedOnlyTurnedOnAndOffInOneSession)
{
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        CRecorgSetup* page = ShowRecordingPage(setup);
        ASSERT_NE(page, nullptr);
        auto* option = Child<QCheckBox>(page->Page().Window(), CRecorgSetup::IDC_SEND_MODIFIED_ONLY);
        ASSERT_NE(option, nullptr);
        const std::size_t told = Operator().Messages().size();
        for (int round = 0; round < 2; ++round) {
            // Taken ahead of the click, so it is the state the click leads to. Two rounds turn the
            // option over and back, whatever it was at the start, and the value held has to be 1
            // and 0 in the matching order.
            const bool wanted = !option->isChecked();
            Click(option);
            ASSERT_TRUE(ApplyAndSettle(setup, program, 2617)) << Told(told);
            EXPECT_TRUE(NeverRefused(told));
            EXPECT_EQ(Held(2624), QStringLiteral("<send_only_modified><record_value>%1</record_value></send_only_modified>")
                                      .arg(wanted ? 1 : 0));
        }
        // The servers configuration that tells the recorder the record page
        // applied carries its list as it holds it.
        if (Recorder().Count(2609) > 0) {
            const Document sent(UnescapedPayload(Recorder().LastPayload(2609)));
            const QStringList changes = Differences(Document(Held(2608)).At("server_list"), sent.At("server_list"));
            EXPECT_TRUE(changes.isEmpty()) << Joined(changes);
        }
    });
}

// ---- Storage ------------------------------------------------------------------------------------------

struct StoragePage {
    // The members stay null until ShowStorage has found the controls, and a test asserts the ones
    // it uses. The widgets belong to the page's window, so the struct is good while that window is
    // open.
    QWidget* window = nullptr;
    CDrivesListView* drives = nullptr;
    QLineEdit* days = nullptr;
    QCheckBox* deleteOld = nullptr;
};

StoragePage ShowStorage(CSetupDlg& setup, int disks)
{
    Click(Child<QToolButton>(&setup, kRecordGroupButton));
    ShowTab(setup, 0);
    StoragePage page;
    // This function returns a value, so it records failures with EXPECT and leaves early by itself
    // when there is no window. The caller then gets null members to check.
    page.window = setup.Pages().storage->Page().Window();
    EXPECT_NE(page.window, nullptr);
    if (!page.window)
        return page;
    page.drives = Child<CDrivesListView>(page.window, CDrivesListView::kId);
    page.days = Child<QLineEdit>(page.window, CStorageSetup::kDays);
    page.deleteOld = Child<QCheckBox>(page.window, CStorageSetup::kDeleteOld);
    EXPECT_TRUE(page.drives && page.days && page.deleteOld);
    if (page.drives) {
        // The disks come with the recorder's status, which may arrive after the page is shown.
        // Without the wait a test could edit a list that is still empty or is about to be filled.
        EXPECT_TRUE(WaitUntil([&] { return page.drives->count() == disks; }, kStateWait)) << page.drives->count();
    }
    return page;
}

// The disks of a storage write against the disks of the status the recorder
// held: every value the write carries that the status has too, disk by disk in
// order, differs only where `edited` says ("disk[k]/enable").
QStringList DiskChanges(const QString& heldStatus, const QString& sentText)
{
    // The two documents are built differently: in the status the disks stand in a <disks> element,
    // in the write directly below the root.
    const Document held(heldStatus);
    const Document sent(sentText);
    QStringList out;
    std::vector<pugi::xml_node> heldDisks, sentDisks;
    for (pugi::xml_node disk : held.At("disks").children("disk"))
        heldDisks.push_back(disk);
    for (pugi::xml_node disk : sent.Root().children("disk"))
        sentDisks.push_back(disk);
    // A disk too many or too few is reported on its own, and the loop below then keeps to the
    // shorter list. A write that does not parse has no disks and gives "disk count 2 -> 0" for a
    // recorder with two.
    if (heldDisks.size() != sentDisks.size())
        out << QStringLiteral("disk count %1 -> %2").arg(heldDisks.size()).arg(sentDisks.size());
    // Disks are paired by place and not by name, as two of them may share a name. The loop goes
    // over the values the write carries, so a status value the write leaves out is no difference,
    // while a value the status does not know is reported as "(not held)".
    for (std::size_t i = 0; i < std::min(heldDisks.size(), sentDisks.size()); ++i)
        for (pugi::xml_node value : sentDisks[i].children()) {
            if (value.type() != pugi::node_element)
                continue;
            const pugi::xml_node was = heldDisks[i].child(value.name());
            if (!was)
                out << QStringLiteral("disk[%1]/%2 (not held)").arg(i + 1).arg(QString::fromUtf8(value.name()));
            else if (OwnText(was) != OwnText(value))
                out << QStringLiteral("disk[%1]/%2").arg(i + 1).arg(QString::fromUtf8(value.name()));
        }
    return out;
}

const std::vector<Variant>& StorageVariants()
{
    // The entries change values or elements in the disk status. DiskChanges looks at the values a
    // write carries, so an element like <model> matters when the client sends it with another
    // value, and leaving it out is no failure.
    static const std::vector<Variant> variants{
        {"AsShipped", nullptr},
        {"OwnValues",
         [](QString& text) {
             // Disk 2 gets is_recycle 0, Disk 1 a hash size of 512 and a force_change of 600,
             // spread over both disks. A client that writes defaults for values it does not show
             // would put the old figures back.
             ReplaceIn(text, QStringLiteral("<name>Disk 2</name>"), QStringLiteral("<is_recycle>1</is_recycle>"),
                       QStringLiteral("<is_recycle>0</is_recycle>"));
             ReplaceIn(text, QStringLiteral("<name>Disk 1</name>"), QStringLiteral("<hash_size>0</hash_size>"),
                       QStringLiteral("<hash_size>512</hash_size>"));
             ReplaceIn(text, QStringLiteral("<name>Disk 1</name>"), QStringLiteral("<force_change>0</force_change>"),
                       QStringLiteral("<force_change>600</force_change>"));
         }},
        {"LongName",
         [](QString& text) {
             ReplaceIn(text, QString(), QStringLiteral("<name>Disk 2</name>"), QStringLiteral("<name>External USB</name>"));
         }},
        {"UnknownElement",
         [](QString& text) {
             text.replace(QStringLiteral("<last_error>"), QStringLiteral("<model>WD40</model><last_error>"));
         }},
        {"SmallReserve",
         [](QString& text) {
             ReplaceIn(text, QStringLiteral("<name>Disk 2</name>"), QStringLiteral("<reserved>1024</reserved>"),
                       QStringLiteral("<reserved>100</reserved>"));
         }},
    };
    return variants;
}

class StorageVariantFlows : public RemoteSetupHunt, public ::testing::WithParamInterface<std::size_t> {};

// The days set to 45 and applied, then to 46 and applied: each storage write
// carries the recorder's disks as it holds them.
TEST_P(StorageVariantFlows, TheDaysSetTwiceLeaveTheRecordersDisks)
{
    const Variant& variant = StorageVariants()[GetParam()];
    // The storage status goes by the number 2642 and the write by 2643. This edit must be in place
    // before the setup opens, as the page fills its list from that status.
    if (variant.edit)
        EditReply(2642, variant.edit);
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        StoragePage page = ShowStorage(setup, 2);
        ASSERT_NE(page.days, nullptr);
        const std::size_t told = Operator().Messages().size();
        for (const char* days : {"45", "46"}) {
            SCOPED_TRACE(days);
            // The baseline moves with each round. The second write, with 46 days, is held against
            // the status as it stands after the first.
            const QString before = Held(2642);
            Type(page.days, QString::fromUtf8(days));
            ASSERT_TRUE(ApplyAndSettle(setup, program, 2643)) << Told(told);
            EXPECT_TRUE(NeverRefused(told));
            const QString sent = UnescapedPayload(Recorder().LastPayload(2643));
            // The new number of days is looked for in the write, because DiskChanges compares the
            // disks and would not notice an edit that was not sent at all.
            EXPECT_TRUE(sent.contains(QStringLiteral("days=\"%1\"").arg(QString::fromUtf8(days)))) << sent.toStdString();
            const QStringList changes = DiskChanges(before, sent);
            EXPECT_TRUE(changes.isEmpty()) << Joined(changes) << "\n" << sent.toStdString();
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Replies, StorageVariantFlows, ::testing::Range<std::size_t>(0, StorageVariants().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(StorageVariants()[info.param].name);
                         });

// Two disks named "Disk 1": the second unticked and applied, ticked again
// and applied, then the first unticked and applied. Each time the recorder
// holds exactly the disks the operator ticked.
TEST_F(RemoteSetupHunt, TwoDisksOfOneNameAreTickedEachOnItsOwn)
{
    // Gives the second disk the name of the first, so the name no longer tells them apart and the
    // page has to keep to the place or the id.
    EditReply(2642, [](QString& text) {
        ReplaceIn(text, QString(), QStringLiteral("<name>Disk 2</name>"), QStringLiteral("<name>Disk 1</name>"));
    });
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        StoragePage page = ShowStorage(setup, 2);
        ASSERT_NE(page.drives, nullptr);
        const std::size_t told = Operator().Messages().size();
        // Each step names a row, its new tick and the enables expected afterwards, one digit for
        // each disk in the recorder's order. Starting from 11, unticking row 1 gives 10, ticking
        // it gives 11, and unticking row 0 gives 01. A mix-up of the two disks would give 01 at
        // the first step.
        const struct {
            int row;
            Qt::CheckState state;
            QString held;  // the enables the recorder holds afterwards
        } steps[] = {{1, Qt::Unchecked, QStringLiteral("10")},
                     {1, Qt::Checked, QStringLiteral("11")},
                     {0, Qt::Unchecked, QStringLiteral("01")}};
        for (const auto& step : steps) {
            SCOPED_TRACE(step.held.toStdString());
            const QString before = Held(2642);
            page.drives->item(step.row)->setCheckState(step.state);
            ASSERT_TRUE(ApplyAndSettle(setup, program, 2643)) << Told(told);
            EXPECT_TRUE(NeverRefused(told));
            QString enables;
            const Document held(Held(2642));  // outlives the loop over its nodes
            for (pugi::xml_node disk : held.At("disks").children("disk"))
                enables += OwnText(disk.child("enable"));
            EXPECT_EQ(enables, step.held) << UnescapedPayload(Recorder().LastPayload(2643)).toStdString();
            const QStringList changes = DiskChanges(before, UnescapedPayload(Recorder().LastPayload(2643)));
            // The change has to be the enable of the disk ticked: rows count from 0 and paths from
            // 1, so row 1 is "disk[2]/enable". The digits above show what the recorder made of the
            // write, and this shows what was sent.
            EXPECT_EQ(changes, QStringList{QStringLiteral("disk[%1]/enable").arg(step.row + 1)}) << Joined(changes);
        }
    });
}

// ---- Network ------------------------------------------------------------------------------------------

const std::vector<Variant>& NetworkVariants()
{
    // Each entry leaves something out, adds something or spells a value in another way. The test
    // edits the HTTP port alone, so whatever the entry did has to come back in the write as it
    // stands.
    static const std::vector<Variant> variants{
        {"AsShipped", nullptr},
        {"NoRtspAttributes",
         [](QString& text) {
             // The pattern begins with the space ahead of the attribute, so that the tag is well
             // formed after the removal.
             ReplaceIn(text, QString(), QStringLiteral(" enable_rtsp=\"1\" rtsp=\"554\""), QString());
         }},
        {"NoDns", [](QString& text) { RemoveElement(text, QString(), QStringLiteral("<dns>"), QStringLiteral("</dns>")); }},
        {"NoAddress",
         [](QString& text) {
             RemoveElement(text, QString(), QStringLiteral("<ip_address>"), QStringLiteral("</ip_address>"));
         }},
        {"RtspPortZero",
         [](QString& text) {
             // Zero is a value here and not a missing one. A client that takes 0 for "not set" and
             // writes 554 instead would show as a difference at "@rtsp".
             ReplaceIn(text, QString(), QStringLiteral("enable_rtsp=\"1\" rtsp=\"554\""),
                       QStringLiteral("enable_rtsp=\"0\" rtsp=\"0\""));
         }},
        {"UnknownValues",
         [](QString& text) {
             // Puts an unknown element below the root, an unknown attribute on the port element
             // and an unknown entry among the DNS addresses, so that a loss shows at each of the
             // three levels.
             ReplaceIn(text, QString(), QStringLiteral("</network>"), QStringLiteral("<upnp>1</upnp></network>"));
             ReplaceIn(text, QString(), QStringLiteral("rtsp=\"554\""), QStringLiteral("rtsp=\"554\" https=\"443\""));
             ReplaceIn(text, QString(), QStringLiteral("</dns>"), QStringLiteral("<ter_dns>1.1.1.1</ter_dns></dns>"));
         }},
        {"AutomaticAddresses",
         [](QString& text) {
             ReplaceIn(text, QString(), QStringLiteral("<automatic>0</automatic>"), QStringLiteral("<automatic>1</automatic>"));
             ReplaceIn(text, QString(), QStringLiteral("<ip_mode>0</ip_mode>"), QStringLiteral("<ip_mode>1</ip_mode>"));
         }},
        {"AddressSpelling",
         [](QString& text) {
             ReplaceIn(text, QString(), QStringLiteral("<local_sub>255.255.255.0</local_sub>"),
                       QStringLiteral("<local_sub>255.255.255.000</local_sub>"));
         }},
        {"RtspSpelling",
         [](QString& text) {
             // "true" in place of "1": read as a flag and written as a number it would come back
             // as "1", and that would be a second difference beside the port.
             ReplaceIn(text, QString(), QStringLiteral("enable_rtsp=\"1\""), QStringLiteral("enable_rtsp=\"true\""));
         }},
    };
    return variants;
}

class NetworkVariantFlows : public RemoteSetupHunt, public ::testing::WithParamInterface<std::size_t> {};

// The HTTP port set to 8080 and applied (the operator confirms that the
// connection will be lost), then to 8081 and applied once the program is
// back: each network write is the recorder's document with that port alone
// changed; nothing is refused.
TEST_P(NetworkVariantFlows, TheHttpPortSetTwiceSendsTheRecordersValuesWithItAlone)
{
    const Variant& variant = NetworkVariants()[GetParam()];
    if (variant.edit)
        EditReply(2627, variant.edit);
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        Click(Child<QToolButton>(&setup, kNetworkGroupButton));
        QWidget* network = setup.Pages().network->Page().Window();
        ASSERT_NE(network, nullptr);
        auto* http = Child<QLineEdit>(network, CNetworkSetup::kPortHttp);
        ASSERT_NE(http, nullptr);
        // The field is filled from the recorder's reply. Typing before that arrives could be
        // overwritten by it, so the test waits for the shipped port, 80.
        ASSERT_TRUE(WaitUntil([&] { return http->text() == QStringLiteral("80"); }, kStateWait)) << http->text().toStdString();
        const std::size_t told = Operator().Messages().size();
        for (const char* port : {"8080", "8081"}) {
            SCOPED_TRACE(port);
            // Once the first apply has settled, this holds port 8080, and the second write has to
            // go from 8080 to 8081. Another value the client changed by itself in the first round
            // would have failed that round already.
            const QString before = Held(2627);
            Type(http, QString::fromUtf8(port));
            ASSERT_TRUE(ApplyAndSettle(setup, program, 2628)) << Told(told);
            EXPECT_TRUE(NeverRefused(told));
            const QString sent = UnescapedPayload(Recorder().LastPayload(2628));
            // Here the compared list is the root of both documents, so the path starts with
            // "network". The port is an attribute of the first <port> element, hence "@http" and
            // not "text()".
            const QStringList changes = Differences(Document(before).Root(), Document(sent).Root());
            EXPECT_EQ(changes, QStringList{QStringLiteral("network/port[1]/@http")})
                << Joined(changes) << "\nheld: " << before.toStdString() << "\nsent: " << sent.toStdString();
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Replies, NetworkVariantFlows, ::testing::Range<std::size_t>(0, NetworkVariants().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(NetworkVariants()[info.param].name);
                         });

// ---- MPEG-TS destinations ---------------------------------------------------------------------------

const std::vector<Variant>& DestinationVariants()
{
    static const std::vector<Variant> variants{
        {"AsShipped", nullptr},
        {"NoPort",
         [](QString& text) {
             // Adds a third entry without a <port>. It has to go back without one, since a port of
             // 0 or a default would show as "ts_receiver[3]/port[1]".
             ReplaceIn(text, QString(), QStringLiteral("</mpeg_ts_receiver_list>"),
                       QStringLiteral("<ts_receiver id=\"3\"><name>Spare</name><address>10.1.1.1</address></ts_receiver>"
                                      "</mpeg_ts_receiver_list>"));
         }},
        {"UnknownValues",
         [](QString& text) {
             // The unknown element and the unknown attribute are on the entry being renamed or on
             // its neighbour, so both kept and edited entries have to carry along what the client
             // does not know.
             ReplaceIn(text, QString(), QStringLiteral("<port>5006</port>"),
                       QStringLiteral("<port>5006</port><protocol>udp</protocol>"));
             ReplaceIn(text, QString(), QStringLiteral("<ts_receiver id=\"2\""),
                       QStringLiteral("<ts_receiver id=\"2\" ttl=\"8\""));
         }},
        {"SameAddressAndPort",
         [](QString& text) {
             ReplaceIn(text, QString(), QStringLiteral("</mpeg_ts_receiver_list>"),
                       QStringLiteral("<ts_receiver id=\"3\"><name>Backup wall</name><address>239.1.1.1</address>"
                                      "<port>5006</port></ts_receiver></mpeg_ts_receiver_list>"));
         }},
        {"Reordered",
         [](QString& text) {
             // Puts the entry with id 2 ahead of the one with id 1. The 14 is the length of
             // "</ts_receiver>", so the end tag is moved too. "Control room" then stands second,
             // and the expected path names ts_receiver[2].
             const qsizetype from = text.indexOf(QStringLiteral("<ts_receiver id=\"2\""));
             const qsizetype to = text.indexOf(QStringLiteral("</ts_receiver>"), from) + 14;
             const QString second = text.mid(from, to - from);
             text.remove(from, to - from);
             text.insert(text.indexOf(QStringLiteral("<ts_receiver id=\"1\"")), second);
         }},
        {"Markup",
         [](QString& text) {
             // The name reads Wall & desk "B" once parsed. The comparison works on parsed text, so
             // either spelling of the quotes is accepted in the write, but an ampersand escaped
             // twice or not at all is not.
             ReplaceIn(text, QString(), QStringLiteral("<name>Video wall</name>"),
                       QStringLiteral("<name>Wall &amp; desk \"B\"</name>"));
         }},
    };
    return variants;
}

class DestinationVariantFlows : public RemoteSetupHunt, public ::testing::WithParamInterface<std::size_t> {};

// "Control room" renamed and applied, then renamed again and applied: each
// destination list that goes is the recorder's with that name alone changed.
TEST_P(DestinationVariantFlows, ADestinationRenamedTwiceSendsTheRecordersListWithThatNameAlone)
{
    const Variant& variant = DestinationVariants()[GetParam()];
    if (variant.edit)
        EditReply(2668, variant.edit);
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        QAbstractButton* configure = ShowStreaming(setup);
        ASSERT_NE(configure, nullptr);
        const std::size_t told = Operator().Messages().size();
        // Follows the name as it changes: the second rename has to look for "Desk", as "Control
        // room" is no longer in the list by then.
        QString name = QStringLiteral("Control room");
        for (const char* next : {"Desk", "Desk 2"}) {
            SCOPED_TRACE(next);
            const QString before = Held(2668);
            const QString servers = Held(2608);
            RenameDestination(Operator(), configure, name, QString::fromUtf8(next));
            name = QString::fromUtf8(next);
            ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
            EXPECT_TRUE(NeverRefused(told));
            const Document held(before);
            const Document sent(UnescapedPayload(Recorder().LastPayload(2609)));
            int place = 0, k = 0;
            // "Control room" is the entry with id 1. Its place is counted in the list the recorder
            // held, because the Reordered variant moves it from 1 to 2. If no entry had that id,
            // the place would stay 0 and the expected path would match nothing.
            for (pugi::xml_node receiver : held.Root().children("ts_receiver")) {
                ++k;
                if (QString::fromUtf8(receiver.attribute("id").value()) == QStringLiteral("1"))
                    place = k;
            }
            // The list is the root of the reply but one part of the servers configuration in the
            // write. Differences takes the name of the first one for the path, so both forms can
            // be compared.
            const QStringList changes = Differences(held.Root(), sent.At("mpeg_ts_receiver_list"));
            EXPECT_EQ(changes, QStringList{QStringLiteral("mpeg_ts_receiver_list/ts_receiver[%1]/name[1]/text()").arg(place)})
                << Joined(changes) << "\nheld: " << before.toStdString()
                << "\nsent: " << Recorder().LastPayload(2609).left(600).toStdString();
            // The destination list travels in the same command as the cameras. The write may leave
            // the cameras out; if it has them, they must be those the recorder held before the
            // rename.
            if (sent.At("server_list")) {
                const QStringList cameraChanges = Differences(Document(servers).At("server_list"), sent.At("server_list"));
                EXPECT_TRUE(cameraChanges.isEmpty()) << Joined(cameraChanges);
            }
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Replies, DestinationVariantFlows,
                         ::testing::Range<std::size_t>(0, DestinationVariants().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(DestinationVariants()[info.param].name);
                         });

// Two cameras name destination 7, which the list does not hold (the Front
// door and the Yard); the operator renames "Control room" in the streaming
// dialog and applies. No camera's destination changes.
TEST_F(RemoteSetupHunt, CamerasOnADestinationTheListLacksKeepIt)
{
    // The Front door names destination 7 in place of 0, and the Yard gets a whole streaming
    // element with 7. The destination list has no entry with that id, so a client that falls back
    // to a known destination would change both cameras.
    EditReply(2608, [](QString& text) {
        ReplaceIn(text, QStringLiteral("<name>Front door</name>"), QStringLiteral("<ts_receiver>0</ts_receiver>"),
                  QStringLiteral("<ts_receiver>7</ts_receiver>"));
        ReplaceIn(text, QStringLiteral("<name>Yard</name>"), QStringLiteral("<picture_type>0</picture_type>"),
                  QStringLiteral("<picture_type>0</picture_type><mpeg_ts_streaming><ts_receiver>7</ts_receiver>"
                                 "<ts_stream>0</ts_stream><ts_audio>0</ts_audio></mpeg_ts_streaming>"));
    });
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        QAbstractButton* configure = ShowStreaming(setup);
        ASSERT_NE(configure, nullptr);
        const std::size_t told = Operator().Messages().size();
        const QString servers = Held(2608);
        RenameDestination(Operator(), configure, QStringLiteral("Control room"), QStringLiteral("Desk"));
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
        const Document sent(UnescapedPayload(Recorder().LastPayload(2609)));
        if (sent.At("server_list")) {
            const QStringList changes = Differences(Document(servers).At("server_list"), sent.At("server_list"));
            EXPECT_TRUE(changes.isEmpty()) << Joined(changes);
        }
        // Looks at what the recorder holds in the end as well, which also covers a write that went
        // out ahead of the last one.
        const QStringList held = Differences(Document(servers).At("server_list"), Document(Held(2608)).At("server_list"));
        EXPECT_TRUE(held.isEmpty()) << Joined(held);
    });
}

// A destination added and applied, modified and applied, deleted and applied.
TEST_F(RemoteSetupHunt, ADestinationAddedModifiedAndDeletedInOneSession)
{
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        QAbstractButton* configure = ShowStreaming(setup);
        ASSERT_NE(configure, nullptr);
        const QString original = Held(2668);
        const std::size_t told = Operator().Messages().size();
        // Added.
        Operator().Expect<CEditMPEGTSReceiverDlg>(QStringLiteral("destination"), [&](CEditMPEGTSReceiverDlg& dialog) {
            Show(&dialog);
            Type(Child<QLineEdit>(&dialog, CEditMPEGTSReceiverDlg::kAddress), QStringLiteral("10.2.2.2"));
            Type(Child<QLineEdit>(&dialog, CEditMPEGTSReceiverDlg::kPort), QStringLiteral("6000"));
            Type(Child<QLineEdit>(&dialog, CEditMPEGTSReceiverDlg::kName), QStringLiteral("Lab"));
            Click(Child<QAbstractButton>(&dialog, platform::IDOK));
            return dialog.result();
        });
        Operator().Expect<CConfigMPEGTS>(QStringLiteral("streaming"), [&](CConfigMPEGTS& dialog) {
            Show(&dialog);
            Click(Child<QAbstractButton>(&dialog, CConfigMPEGTS::kAdd));
            // The shipped list has two destinations, so the new one makes three. The check comes
            // after the inner dialog has closed, as Click returns then.
            EXPECT_EQ(dialog.DestinationList()->topLevelItemCount(), 3);
            Click(Child<QAbstractButton>(&dialog, platform::IDOK));
            return dialog.result();
        });
        Click(configure);
        Operator().Withdraw(QStringLiteral("destination"));
        Operator().Withdraw(QStringLiteral("streaming"));
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
        EXPECT_TRUE(NeverRefused(told));
        QStringList changes = Differences(Document(original).Root(), Document(Held(2668)).Root());
        // The new entry is reported as a whole, by one path. It has to come third, and the two
        // that were there must not be touched.
        EXPECT_EQ(changes, QStringList{QStringLiteral("mpeg_ts_receiver_list/ts_receiver[3]")}) << Joined(changes);
        // Modified.
        RenameDestination(Operator(), configure, QStringLiteral("Lab"), QStringLiteral("Lab 2"));
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
        EXPECT_TRUE(NeverRefused(told));
        EXPECT_TRUE(Held(2668).contains(QStringLiteral("<name>Lab 2</name>"))) << Held(2668).toStdString();
        // Deleted.
        Operator().Expect<CConfigMPEGTS>(QStringLiteral("streaming"), [&](CConfigMPEGTS& dialog) {
            Show(&dialog);
            QTreeWidget* list = dialog.DestinationList();
            // Column 1 holds the destination's name. If the name is missing, the loop leaves the
            // selection as it was, and the checks on the count and on the final list have to catch
            // that.
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                if (list->topLevelItem(i)->text(1) == QStringLiteral("Lab 2"))
                    list->setCurrentItem(list->topLevelItem(i));
            Click(Child<QAbstractButton>(&dialog, CConfigMPEGTS::kDelete));
            EXPECT_EQ(list->topLevelItemCount(), 2);
            Click(Child<QAbstractButton>(&dialog, platform::IDOK));
            return dialog.result();
        });
        Click(configure);
        Operator().Withdraw(QStringLiteral("streaming"));
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
        EXPECT_TRUE(NeverRefused(told));
        // Back at the start: after adding, renaming and deleting "Lab", the list has to equal the
        // one read before the first step, ids and order included.
        changes = Differences(Document(original).Root(), Document(Held(2668)).Root());
        EXPECT_TRUE(changes.isEmpty()) << Joined(changes);
    });
}

// ---- System -------------------------------------------------------------------------------------------

// The operator chooses the zone of that item in the time zone list.
void ChooseZone(QComboBox* zones, int index)
{
    // QComboBox emits activated when a user picks an item, not when setCurrentIndex is called. The
    // signal is therefore emitted by hand, so that the page takes this for the operator's choice.
    zones->setCurrentIndex(index);
    emit zones->activated(index);
}

const std::vector<Variant>& TimeVariants()
{
    // Each entry changes how the recorder states its zone, daylight saving or synchronisation.
    // Some of them change what the test has to expect, which it works out from the document held
    // and not from the variant's name.
    static const std::vector<Variant> variants{
        {"AsShipped", nullptr},
        {"ShortOffsets",
         [](QString& text) {
             // Both replacements reach all occurrences in the reply. An offset written with one
             // digit must still be understood, and where it is kept it has to keep that spelling.
             text.replace(QStringLiteral("+01:00"), QStringLiteral("+1:00"));
             text.replace(QStringLiteral("-05:00"), QStringLiteral("-5:00"));
         }},
        {"RegionNotListed",
         [](QString& text) {
             // Offset and region are replaced together, so the recorder names a zone that does not
             // match the one it was shipped with. The page must still take the operator's choice
             // of another zone.
             ReplaceIn(text, QString(), QStringLiteral("<GMT>+01:00</GMT>"), QStringLiteral("<GMT>+00:00</GMT>"));
             ReplaceIn(text, QString(), QStringLiteral("<Region>Amsterdam, Berlin, Rome, Stockholm, Vienna</Region>"),
                       QStringLiteral("<Region>Reykjavik</Region>"));
         }},
        {"NoDst", [](QString& text) { ReplaceIn(text, QString(), QStringLiteral("<DST>0</DST>"), QString()); }},
        {"DstOn", [](QString& text) { ReplaceIn(text, QString(), QStringLiteral("<DST>0</DST>"), QStringLiteral("<DST>1</DST>")); }},
        {"NoSync",
         [](QString& text) { ReplaceIn(text, QString(), QStringLiteral("<sync>1</sync>"), QString()); }},
        {"NoNtp", [](QString& text) { RemoveElement(text, QString(), QStringLiteral("<NTP>"), QStringLiteral("</NTP>")); }},
        {"NoZone",
         [](QString& text) {
             // Both values go while the element around them may stay. The write then adds the two,
             // and TimeChanges calls them "added" instead of changed.
             ReplaceIn(text, QString(), QStringLiteral("<GMT>+01:00</GMT>"), QString());
             ReplaceIn(text, QString(), QStringLiteral("<Region>Amsterdam, Berlin, Rome, Stockholm, Vienna</Region>"),
                       QString());
         }},
        {"UnknownValue",
         [](QString& text) {
             ReplaceIn(text, QString(), QStringLiteral("</NTP>"), QStringLiteral("<interval>3600</interval></NTP>"));
         }},
    };
    return variants;
}

CSystemSetup* ShowSystem(CSetupDlg& setup)
{
    Click(Child<QToolButton>(&setup, kSystemGroupButton));
    auto* page = dynamic_cast<CSystemSetup*>(setup.Pages().system.get());
    EXPECT_NE(page, nullptr);
    if (page) {
        // The page first has to learn the recorder's version and finish its reads. An edit made
        // earlier could be overwritten by the values still on their way.
        EXPECT_TRUE(WaitUntil([&] { return page->IsVersionKnown() && !page->IsBusy(); }, kStateWait));
    }
    return page;
}

// The time values of a time-settings write against the time information the
// recorder held: the values both may carry, without the clock and the zones.
QStringList TimeChanges(const QString& held, const QString& sent)
{
    Document a(held);
    Document b(sent);
    QStringList out;
    // The order of these paths is the order of the result, and the test builds its expected list
    // in the same one: DST ahead of GMT, GMT ahead of Region.
    for (const char* path : {"DST", "NTP", "time_zone/GMT", "time_zone/Region"}) {
        const pugi::xml_node x = a.At(path);
        const pugi::xml_node y = b.At(path);
        // Absent on both sides is no difference. Absent on one side gives "DST left out" or "DST
        // added", so a value the client made up is told from one it changed.
        if (!x && !y)
            continue;
        if (!x || !y) {
            out << QStringLiteral("%1 %2").arg(QString::fromUtf8(path), x ? QStringLiteral("left out") : QStringLiteral("added"));
            continue;
        }
        QStringList inner;
        // The form of Differences that takes a path is used, so that an entry reads
        // "time_zone/GMT/text()" and not just "GMT/text()".
        Differences(x, y, QString::fromUtf8(path), &inner);
        out << inner;
    }
    // The clock runs on between the read and the write, so differing dates and times are not
    // reported. They count in one case: the write carries one that the recorder's information did
    // not have.
    for (const char* path : {"date", "time"})
        if (!a.At(path) && b.At(path))
            out << QStringLiteral("%1 added").arg(QString::fromUtf8(path));
    return out;
}

class TimeVariantFlows : public RemoteSetupHunt, public ::testing::WithParamInterface<std::size_t> {};

// The operator chooses "Osaka, Sapporo, Tokyo" and applies, then types an
// NTP server (where the recorder synchronises with one) and applies: each
// time settings write carries the recorder's zone, daylight saving and
// synchronisation as it holds them, with the operator's edit alone changed.
TEST_P(TimeVariantFlows, TheZoneAndTheNtpServerSetInTurnSendTheRecordersTimeValuesWithThemAlone)
{
    const Variant& variant = TimeVariants()[GetParam()];
    if (variant.edit)
        EditReply(2631, variant.edit);
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        CSystemSetup* page = ShowSystem(setup);
        ASSERT_NE(page, nullptr);
        auto* server = Child<QLineEdit>(page->Page().Window(), CSystemSetup::kNtpServer);
        auto* zones = Child<QComboBox>(page->Page().Window(), CSystemSetup::kTimeZone);
        ASSERT_TRUE(server && zones);
        const std::size_t told = Operator().Messages().size();
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const QString before = Held(2631);
            QStringList expected;
            if (round == 0) {
                // The items end with the region's name, hence MatchEndsWith. findText gives -1
                // when nothing fits, and the check stops the test there.
                const int index = zones->findText(QStringLiteral("Osaka, Sapporo, Tokyo"), Qt::MatchEndsWith);
                ASSERT_GE(index, 0);
                ChooseZone(zones, index);
                // The zone has no daylight saving: a recorder's DST of 1 follows the operator's choice.
                if (OwnText(Document(before).At("DST")) == QStringLiteral("1"))
                    expected << QStringLiteral("DST/text()");
                // The zone's values are expected as added where the recorder had none, and as
                // changed texts where it had them. Both come in pairs, because choosing a zone
                // sets the offset and the region together.
                if (!Document(before).At("time_zone/GMT"))
                    expected << QStringLiteral("time_zone/GMT added") << QStringLiteral("time_zone/Region added");
                else
                    expected << QStringLiteral("time_zone/GMT/text()") << QStringLiteral("time_zone/Region/text()");
            } else {
                // The field is off where the recorder does not use a time server. The return ends
                // the work in the window and not the test with an error, so the first round's
                // checks still count.
                if (!server->isEnabled())
                    return;  // the recorder does not synchronise with a server
                Type(server, QStringLiteral("my.ntp"));
                expected = QStringList{QStringLiteral("NTP/server[1]/text()")};
            }
            // The number of writes so far. Waiting for one more than that makes sure that the
            // payload read below belongs to this apply and not to the previous round.
            const qsizetype sent = Recorder().Count(2632);
            Apply(setup);
            ASSERT_TRUE(Recorder().WaitForCommands(2632, sent + 1)) << Told(told);
            // The write has arrived at this point, but the page may still be reading the values
            // back. The next round may edit the page once it is done.
            ASSERT_TRUE(WaitUntil([&] { return !page->IsBusy(); }, kStateWait + kStateWait));
            ASSERT_TRUE(Settled(program));
            EXPECT_TRUE(NeverRefused(told));
            const QString payload = UnescapedPayload(Recorder().LastPayload(2632));
            const QStringList changes = TimeChanges(before, payload);
            EXPECT_EQ(changes, expected) << Joined(changes) << "\nheld: " << before.toStdString()
                                         << "\nsent: " << payload.toStdString();
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Replies, TimeVariantFlows, ::testing::Range<std::size_t>(0, TimeVariants().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(TimeVariants()[info.param].name);
                         });

// The time zone chosen and applied, then another one chosen and applied.
TEST_F(RemoteSetupHunt, TheTimeZoneChosenTwiceInOneSession)
{
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        CSystemSetup* page = ShowSystem(setup);
        ASSERT_NE(page, nullptr);
        auto* zones = Child<QComboBox>(page->Page().Window(), CSystemSetup::kTimeZone);
        ASSERT_NE(zones, nullptr);
        const std::size_t told = Operator().Messages().size();
        // Two different zones in turn, so the second write starts from a zone this same window has
        // set and not from the recorder's original one.
        for (const char* zone : {"Osaka, Sapporo, Tokyo", "Beijing, Hong Kong, Singapore"}) {
            SCOPED_TRACE(zone);
            const QString before = Held(2631);
            const int index = zones->findText(QString::fromUtf8(zone), Qt::MatchEndsWith);
            ASSERT_GE(index, 0);
            ChooseZone(zones, index);
            const qsizetype sent = Recorder().Count(2632);
            Apply(setup);
            ASSERT_TRUE(Recorder().WaitForCommands(2632, sent + 1)) << Told(told);
            ASSERT_TRUE(WaitUntil([&] { return !page->IsBusy(); }, kStateWait + kStateWait));
            ASSERT_TRUE(Settled(program));
            EXPECT_TRUE(NeverRefused(told));
            const QString payload = UnescapedPayload(Recorder().LastPayload(2632));
            EXPECT_TRUE(payload.contains(QStringLiteral("<Region>%1</Region>").arg(QString::fromUtf8(zone))))
                << payload.toStdString();
            const QStringList changes = TimeChanges(before, payload);
            // Daylight saving is not among the expected paths. The shipped reply has it at 0, and
            // neither choice of zone may turn it on.
            EXPECT_EQ(changes, (QStringList{QStringLiteral("time_zone/GMT/text()"), QStringLiteral("time_zone/Region/text()")}))
                << Joined(changes) << "\nsent: " << payload.toStdString();
            // Checks the recorder's side too: the region it now holds has to be the chosen one,
            // and the next round takes its baseline from it.
            EXPECT_TRUE(Held(2631).contains(QStringLiteral("<Region>%1</Region>").arg(QString::fromUtf8(zone))));
        }
    });
}

// ---- Serial -------------------------------------------------------------------------------------------

// Manager setup's serial page: the Lobby set to RS-422/485 and applied, then
// the Yard too and applied. Each servers configuration changes that camera's
// serial port alone.
TEST_F(RemoteSetupHunt, ACamerasSerialPortSetTwiceSendsItAlone)
{
    InSetup(cmd::kManagerSetup, [&](Program& program, CSetupDlg& setup) {
        ASSERT_TRUE(setup.ShowGroup(setuppages::kSerialPorts));
        auto* page = dynamic_cast<CSerialSetup*>(setup.Pages().serial.get());
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->Grid(), nullptr);
        const std::size_t told = Operator().Messages().size();
        // Row 1 is the Lobby and row 2 the Yard. The second round starts from a list in which the
        // Lobby is already changed, so sending the Lobby back to its old port would show as a
        // difference.
        for (int row : {1, 2}) {
            SCOPED_TRACE(row);
            const QString before = Held(2608);
            ASSERT_TRUE(page->Grid()->Grid().SetCurrentRow(row));
            const platform::Variant value(1);
            page->Grid()->SetValue(row, CSerialSetup::kSerialPortColumn, value);
            // The grid does not report a value set by the program, so its listener is called as
            // for an edit by the operator, with the column set first. The page would otherwise not
            // count the cell as changed.
            CGridCtrl::CListener* listener = page->Grid()->GetListener();
            ASSERT_NE(listener, nullptr);
            listener->m_column = CSerialSetup::kSerialPortColumn;
            listener->OnModified(CSerialSetup::IDC_GRID, CSerialSetup::kSerialPortColumn, value);
            ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
            EXPECT_TRUE(NeverRefused(told));
            const QStringList changes = ServerListChanges(before);
            EXPECT_EQ(changes, QStringList{QStringLiteral("server_list/server[%1]/rs_port[1]/text()").arg(row + 1)})
                << Joined(changes);
            const Document held(Held(2608));
            int k = 0;
            for (pugi::xml_node server : held.At("server_list").children("server"))
                if (++k == row + 1) {
                    // The cell's value 1 is written to the recorder as 2. The grid's choices and
                    // the recorder's numbers are not the same scale, and this pins the number
                    // down.
                    EXPECT_EQ(OwnText(server.child("rs_port")), QStringLiteral("2"));
                }
        }
    });
}

// ---- Two operators, restarts, outages ----------------------------------------------------------------

// The other operator's client writes the servers configuration: the
// recorder's list as it holds it, with `edit` made.
void OtherWritesCameras(OtherClient& other, const std::function<void(QString&)>& edit)
{
    // A read that fails gives an empty text, and the check on the next line stops there, before an
    // empty list could be written over the recorder's.
    QString list = other.Read(2608).value_or(QString());
    ASSERT_TRUE(list.contains(QStringLiteral("</server_list>")));
    const QString before = list;
    edit(list);
    // An edit whose pattern is not found leaves the text as it was. The test would then run
    // without a second operator's change, so this has to fail.
    ASSERT_NE(list, before);
    // Cuts off what stands ahead of the root element and adds the mask as its first child. The
    // value 1 goes with a write of the cameras; the write of destinations further below uses 256.
    list = list.mid(list.indexOf(QStringLiteral("<srv_config")));
    list.replace(QStringLiteral("<srv_config>"), QStringLiteral("<srv_config><apply_mask>1</apply_mask>"));
    ASSERT_TRUE(other.Write(2609, list));
}

// The operator changes the Lobby's third user text in the Modify camera
// dialog; before he applies, the other operator changes the Lobby's first
// user text. Both stay. Then the operator changes the third text again and
// the other operator changes that same text before the apply: refused and
// told, the recorder keeps the other's.
TEST_F(RemoteSetupHunt, TwoOperatorsChangingTextsOfOneCamera)
{
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        OtherClient other(Recorder().Port());
        ASSERT_TRUE(other.LoggedIn());
        QTreeWidget* cameras = CameraList(setup);
        ASSERT_NE(cameras, nullptr);
        const int lobby = RowOf(cameras, QStringLiteral("Lobby"));
        // The order makes the case: this edit is made in the window, the other client writes after
        // it, and the apply comes last. The window's copy of the list is out of date by then.
        ModifyCamera(setup, cameras, lobby, [&](CAddCamera& dialog) {
            Type(Child<QLineEdit>(&dialog, AddCameraId::UserInfo3), QStringLiteral("Back office"));
        });
        OtherWritesCameras(other, [](QString& list) {
            ReplaceIn(list, QStringLiteral("<name>Lobby</name>"), QStringLiteral("<user_info1>Reception desk</user_info1>"),
                      QStringLiteral("<user_info1>Front desk</user_info1>"));
        });
        const std::size_t told = Operator().Messages().size();
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
        EXPECT_TRUE(NeverRefused(told));
        QString lobbyHeld = ConfiguredCamera(Held(2608), QStringLiteral("Lobby"));
        // Two texts of one camera, one from each operator. Sending the whole camera as the window
        // knew it would bring back "Reception desk" and lose the other operator's change.
        EXPECT_TRUE(lobbyHeld.contains(QStringLiteral("<user_info1>Front desk</user_info1>"))) << lobbyHeld.toStdString();
        EXPECT_TRUE(lobbyHeld.contains(QStringLiteral("<user_info3>Back office</user_info3>"))) << lobbyHeld.toStdString();

        ModifyCamera(setup, cameras, lobby, [&](CAddCamera& dialog) {
            Type(Child<QLineEdit>(&dialog, AddCameraId::UserInfo3), QStringLiteral("Mine"));
        });
        // This time both change the same text, which stood at "Back office" for both of them.
        // There is no way to keep both, so the later apply has to be turned down.
        OtherWritesCameras(other, [](QString& list) {
            ReplaceIn(list, QStringLiteral("<name>Lobby</name>"), QStringLiteral("<user_info3>Back office</user_info3>"),
                      QStringLiteral("<user_info3>Theirs</user_info3>"));
        });
        const std::size_t told2 = Operator().Messages().size();
        const qsizetype sent = Recorder().Count(2609);
        // Apply by itself and not ApplyAndSettle, as no write is expected to reach the recorder.
        // The test waits for the message to the operator instead.
        Apply(setup);
        ASSERT_TRUE(WaitUntil([&] { return Operator().Messages().size() > told2; }, kStateWait))
            << "the refusal was never told";
        // The page stays marked as changed, so the operator's edit is still waiting there and has
        // not been dropped together with the refusal.
        EXPECT_TRUE(WaitUntil([&] { return setup.IsSlotMarked(setupdlg::Slot::Cameras); }, kQuickWait));
        lobbyHeld = ConfiguredCamera(Held(2608), QStringLiteral("Lobby"));
        EXPECT_TRUE(lobbyHeld.contains(QStringLiteral("<user_info3>Theirs</user_info3>"))) << lobbyHeld.toStdString();
        for (const LoggedCommand& command : Recorder().Commands(2609))
            EXPECT_FALSE(command.text.contains(QStringLiteral("<user_info3>Mine</user_info3>")));
        (void)sent;
    });
}

// The operator renames "Control room"; before he applies, the other operator
// renames the same destination: refused and told, the recorder keeps the
// other's name.
TEST_F(RemoteSetupHunt, TwoOperatorsRenamingOneDestination)
{
    InRemoteSetup([&](Program&, CSetupDlg& setup) {
        OtherClient other(Recorder().Port());
        ASSERT_TRUE(other.LoggedIn());
        QAbstractButton* configure = ShowStreaming(setup);
        ASSERT_NE(configure, nullptr);
        RenameDestination(Operator(), configure, QStringLiteral("Control room"), QStringLiteral("Desk"));
        // The other client builds its write from the list it reads itself, and changes the one
        // name in it. An empty read would leave nothing to replace.
        QString theirs = other.Read(2668).value_or(QString());
        ReplaceIn(theirs, QString(), QStringLiteral("<name>Control room</name>"), QStringLiteral("<name>Theirs</name>"));
        ASSERT_TRUE(other.Write(2609, QStringLiteral("<srv_config><apply_mask>256</apply_mask>%1</srv_config>")
                                          .arg(theirs.mid(theirs.indexOf(QStringLiteral("<mpeg_ts_receiver_list"))))));
        // Taken after the other client's write and ahead of the apply, so the refusal looked for
        // below can come from this apply alone.
        const std::size_t told = Operator().Messages().size();
        Apply(setup);
        ASSERT_TRUE(WaitUntil([&] { return ToldSince(told, kRefusedOnTheNvr).has_value(); }, kStateWait)) << Told(told);
        EXPECT_TRUE(Held(2668).contains(QStringLiteral("<name>Theirs</name>"))) << Held(2668).toStdString();
        // The destinations belong to the Network page's slot, and it has to stay marked, since its
        // edit did not reach the recorder.
        EXPECT_TRUE(setup.IsSlotMarked(setupdlg::Slot::Network));
    });
}

// The operator renames "Control room" and applies, the program is closed and
// started again, and he renames it again and applies: both go, nothing is
// refused. The same with the Lobby's user text.
TEST_F(RemoteSetupHunt, AppliesOnEitherSideOfARestart)
{
    // Written once ahead of both runs, so the second start finds what the first one left behind.
    // The test runs the program itself instead of using InRemoteSetup, because it needs two starts
    // within one test.
    WriteConnectedInstallation();
    const char* names[] = {"Desk", "Desk 2"};
    const char* texts[] = {"Back office", "Front office"};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const int code = RunProgram([&](Program& program) {
            ASSERT_TRUE(WaitConnected(program));
            ASSERT_TRUE(WaitForStorageStatus(program));
            ASSERT_TRUE(Settled(program));
            EXPECT_TRUE(OperateDialog<CSetupDlg>(
                QStringLiteral("setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
                [&](CSetupDlg& setup) {
                    const std::size_t told = Operator().Messages().size();
                    QAbstractButton* configure = ShowStreaming(setup);
                    ASSERT_NE(configure, nullptr);
                    // The first run looks for "Control room" and the second for "Desk", the name
                    // the first run left at the recorder. Finding it also shows that the restarted
                    // program reads the list anew.
                    RenameDestination(Operator(), configure, run == 0 ? QStringLiteral("Control room") : QString::fromUtf8(names[0]),
                                      QString::fromUtf8(names[run]));
                    // The destination and the camera text are applied one after the other. Both go
                    // by the command 2609, so the second write of a run must not undo what the
                    // first one brought.
                    ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
                    QTreeWidget* cameras = CameraList(setup);
                    ASSERT_NE(cameras, nullptr);
                    ModifyCamera(setup, cameras, RowOf(cameras, QStringLiteral("Lobby")), [&](CAddCamera& dialog) {
                        Type(Child<QLineEdit>(&dialog, AddCameraId::UserInfo3), QString::fromUtf8(texts[run]));
                    });
                    ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
                    EXPECT_TRUE(NeverRefused(told));
                    EXPECT_TRUE(Held(2668).contains(QStringLiteral("<name>%1</name>").arg(QString::fromUtf8(names[run]))));
                    EXPECT_TRUE(ConfiguredCamera(Held(2608), QStringLiteral("Lobby"))
                                    .contains(QStringLiteral("<user_info3>%1</user_info3>").arg(QString::fromUtf8(texts[run]))));
                },
                platform::IDCANCEL));
        });
        EXPECT_EQ(code, 1);
    }
    EXPECT_TRUE(Held(2668).contains(QStringLiteral("<name>Video wall</name>")));
}

// "Control room" renamed and applied while the recorder is away; it comes
// back; the operator renames it again and applies. Nothing is lost, the
// second apply is not refused, and the recorder holds the last name with its
// other destination as it was.
TEST_F(RemoteSetupHunt, ADestinationRenamedWhileAwayThenAgainWhenBack)
{
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        QAbstractButton* configure = ShowStreaming(setup);
        ASSERT_NE(configure, nullptr);
        const QString original = Held(2668);
        ASSERT_TRUE(Recorder().Control("away 600"));
        // The edit is made once the program itself shows that the recorder cannot be reached.
        // Otherwise the apply could still go out over the old link.
        ASSERT_TRUE(program.WaitForStatus(kUnreachable)) << program.Status().toStdString();
        RenameDestination(Operator(), configure, QStringLiteral("Control room"), QStringLiteral("Desk"));
        const std::size_t told = Operator().Messages().size();
        Apply(setup);
        ASSERT_TRUE(Recorder().Control("away 0"));
        ASSERT_TRUE(Settled(program));
        // Two ways are open here: the edit went out when the link came back, or it is still marked
        // on the page and the operator applies it again. Both are accepted, and the wait below
        // asks for the result.
        if (setup.IsSlotMarked(setupdlg::Slot::Network)) {
            ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
        }
        ASSERT_TRUE(WaitUntil([&] { return Held(2668).contains(QStringLiteral("<name>Desk</name>")); }, kStateWait))
            << Told(told);
        // A new starting point for messages. What the operator was told during the outage is
        // expected and must not count against the second apply.
        const std::size_t told2 = Operator().Messages().size();
        RenameDestination(Operator(), configure, QStringLiteral("Desk"), QStringLiteral("Desk 2"));
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told2);
        EXPECT_TRUE(NeverRefused(told2));
        // Compared with the list from before the outage: after two renames the one difference is
        // the name, now "Desk 2", and the other destination is as it was.
        const QStringList changes = Differences(Document(original).Root(), Document(Held(2668)).Root());
        EXPECT_EQ(changes, QStringList{QStringLiteral("mpeg_ts_receiver_list/ts_receiver[1]/name[1]/text()")})
            << Joined(changes);
    });
}

// The Lobby's user text changed and applied while the recorder is connected
// but does not answer; it answers again; the operator changes the text again
// and applies. Both go, the second is not refused.
TEST_F(RemoteSetupHunt, ACameraTextAppliedWhileTheRecorderIsSilentThenAgain)
{
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        QTreeWidget* cameras = CameraList(setup);
        ASSERT_NE(cameras, nullptr);
        const int lobby = RowOf(cameras, QStringLiteral("Lobby"));
        ModifyCamera(setup, cameras, lobby, [&](CAddCamera& dialog) {
            Type(Child<QLineEdit>(&dialog, AddCameraId::UserInfo3), QStringLiteral("Back office"));
        });
        // The link stays up while the recorder keeps silent, so the program cannot tell from its
        // status. It has to notice that no answer comes, which is why the wait below is twice as
        // long.
        ASSERT_TRUE(Recorder().Control("answer off"));
        const std::size_t told = Operator().Messages().size();
        Apply(setup);
        ASSERT_TRUE(WaitUntil([&] { return Operator().Messages().size() > told; }, kStateWait + kStateWait))
            << "nothing told";
        ASSERT_TRUE(Recorder().Control("answer on"));
        // The edit may have stayed on the page or may already be on its way, so the second apply
        // depends on the mark.
        if (setup.IsSlotMarked(setupdlg::Slot::Cameras))
            Apply(setup);
        // Looks at the recorder's list and not at the number of writes, as the text may arrive
        // with the first apply or with the second.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return ConfiguredCamera(Held(2608), QStringLiteral("Lobby"))
                    .contains(QStringLiteral("<user_info3>Back office</user_info3>"));
            },
            kStateWait + kStateWait))
            << Told(told);
        ASSERT_TRUE(Settled(program));
        // Starts the count of messages anew, since the message about the silence came before it
        // and is no refusal of the next edit.
        const std::size_t told2 = Operator().Messages().size();
        ModifyCamera(setup, cameras, lobby, [&](CAddCamera& dialog) {
            Type(Child<QLineEdit>(&dialog, AddCameraId::UserInfo3), QStringLiteral("Front office"));
        });
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told2);
        EXPECT_TRUE(NeverRefused(told2));
        EXPECT_TRUE(ConfiguredCamera(Held(2608), QStringLiteral("Lobby"))
                        .contains(QStringLiteral("<user_info3>Front office</user_info3>")));
    });
}

// The HTTP port applied (the link drops for it), then at once an NTP server
// on the System page applied: the page waits for the link and sends it;
// both reach the recorder, nothing is refused.
TEST_F(RemoteSetupHunt, TheSystemPageAppliedWhileTheNetworkChangeDropsTheLink)
{
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        CSystemSetup* system = ShowSystem(setup);
        ASSERT_NE(system, nullptr);
        auto* server = Child<QLineEdit>(system->Page().Window(), CSystemSetup::kNtpServer);
        ASSERT_NE(server, nullptr);
        // The server is typed on the System page first, and the page is left without an apply. Its
        // edit has to wait there while the Network page is shown, so that one Apply sends both.
        Type(server, QStringLiteral("my.ntp"));
        Click(Child<QToolButton>(&setup, kNetworkGroupButton));
        auto* http = Child<QLineEdit>(setup.Pages().network->Page().Window(), CNetworkSetup::kPortHttp);
        ASSERT_NE(http, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return http->text() == QStringLiteral("80"); }, kStateWait));
        Type(http, QStringLiteral("8080"));
        const std::size_t told = Operator().Messages().size();
        // The count of time settings writes before the apply. Comparing with it further down tells
        // whether the write went out with this apply or was put off.
        const qsizetype times = Recorder().Count(2632);
        Apply(setup);  // both pages
        ASSERT_TRUE(Recorder().WaitForCommands(2628, 1)) << Told(told);
        // The time settings go with this apply, or the operator is told to
        // apply them again once the link is back, and does.
        ASSERT_TRUE(WaitUntil([&] { return Recorder().Count(2632) > times || !system->IsBusy(); },
                              kStateWait + kStateWait));
        if (Recorder().Count(2632) == times) {
            EXPECT_TRUE(ToldSince(told, QStringLiteral("apply them then"))) << Told(told);
            ASSERT_TRUE(Settled(program));
            // The page reads the recorder's values again after the reconnect. The edit must live
            // through that, so the mark and the typed text are checked after the reading is done
            // and before the second apply.
            ASSERT_TRUE(WaitUntil([&] { return system->IsVersionKnown() && !system->IsBusy(); }, kStateWait));
            EXPECT_TRUE(setup.IsSlotMarked(setupdlg::Slot::System)) << "the time settings wait on the page";
            EXPECT_EQ(server->text(), QStringLiteral("my.ntp"));
            Apply(setup);
        }
        // Counts one write more than at the start in both cases, whether it came from the first
        // apply or from the second.
        ASSERT_TRUE(Recorder().WaitForCommands(2632, times + 1, kStateWait + kStateWait)) << Told(told);
        ASSERT_TRUE(WaitUntil([&] { return !system->IsBusy(); }, kStateWait + kStateWait));
        ASSERT_TRUE(Settled(program));
        EXPECT_TRUE(NeverRefused(told));
        EXPECT_TRUE(Held(2631).contains(QStringLiteral("<server>my.ntp</server>"))) << Held(2631).toStdString();
        EXPECT_TRUE(Held(2627).contains(QStringLiteral("http=\"8080\""))) << Held(2627).toStdString();
        // Both marks have to be gone. A mark left behind would mean that the page still takes its
        // edit for unsent although the recorder holds it.
        EXPECT_FALSE(setup.IsSlotMarked(setupdlg::Slot::System));
        EXPECT_FALSE(setup.IsSlotMarked(setupdlg::Slot::Network));
    });
}

// With "Get settings whenever Record setup is opened" the record page fetches
// the cameras' values as it opens (the Front door reports another bitrate);
// a rename of an MPEG-TS destination applied from the Network page sends the
// recorder's bitrate, not the fetched one.
TEST_F(RemoteSetupHunt, FetchedValuesDoNotGoWithTheNetworkPage)
{
    // Changes the values fetched from the camera, known by 2613, and not the recorder's
    // configuration, 2608. The two then disagree on the Front door: 1536 against 4096.
    EditReply(2613, [](QString& text) {
        ReplaceIn(text, QString(), QStringLiteral("<bitrate>4096</bitrate>"), QStringLiteral("<bitrate>1536</bitrate>"));
    });
    WriteConnectedInstallation();
    // The setup is opened twice in one run: the first time to turn the option on, the second time
    // to have the record page fetch as it opens.
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ASSERT_TRUE(WaitForStorageStatus(program));
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
            [&](CSetupDlg& setup) {
                CRecorgSetup* page = ShowRecordingPage(setup);
                ASSERT_NE(page, nullptr);
                auto* option = Child<QCheckBox>(page->Page().Window(), CRecorgSetup::IDC_GET_SETTINGS);
                ASSERT_NE(option, nullptr);
                Click(option);
                Apply(setup);
            },
            platform::IDCANCEL));
        // The wait window comes up by itself while the record page opens, so its handler is set
        // before the setup is chosen again. It is known by its object name, and exec() lets it run
        // until it closes without a button being pressed.
        Operator().Expect(
            QStringLiteral("record wait"), [](QDialog& d) { return d.objectName() == QStringLiteral("RecordWait"); },
            [](QDialog& d) { return d.exec(); });
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("setup again"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
            [&](CSetupDlg& setup) {
                ASSERT_NE(ShowRecordingPage(setup), nullptr);
                // Makes sure that the fetch really took place. Without it the check on the bitrate
                // would pass without having tried anything.
                ASSERT_TRUE(WaitUntil([&] { return Recorder().Count(2613) > 0; }, kStateWait)) << "fetched";
                Operator().Withdraw(QStringLiteral("record wait"));
                QAbstractButton* configure = ShowStreaming(setup);
                ASSERT_NE(configure, nullptr);
                const QString before = Held(2608);
                RenameDestination(Operator(), configure, QStringLiteral("Control room"), QStringLiteral("Desk"));
                ASSERT_TRUE(ApplyAndSettle(setup, program, 2609));
                const Document sent(UnescapedPayload(Recorder().LastPayload(2609)));
                // If the write carries the cameras at all, they must be the recorder's own. The
                // fetched bitrate would show as
                // "server_list/server[1]/rec_cfg[1]/bitrate[1]/text()".
                if (sent.At("server_list")) {
                    const QStringList changes = Differences(Document(before).At("server_list"), sent.At("server_list"));
                    EXPECT_TRUE(changes.isEmpty()) << Joined(changes);
                }
                EXPECT_TRUE(ConfiguredCamera(Held(2608), QStringLiteral("Front door"))
                                .contains(QStringLiteral("<bitrate>4096</bitrate>")));
            },
            platform::IDCANCEL));
    });
    EXPECT_EQ(code, 1);
}

// Disk 2 unticked by the operator; before he applies, the other operator
// changes Disk 2's reserve: both stay. Then he ticks it again, and the other
// operator changes its reserve once more: both stay again.
TEST_F(RemoteSetupHunt, TwoOperatorsOnOneDisk)
{
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        OtherClient other(Recorder().Port());
        ASSERT_TRUE(other.LoggedIn());
        StoragePage page = ShowStorage(setup, 2);
        ASSERT_NE(page.drives, nullptr);
        page.drives->item(1)->setCheckState(Qt::Unchecked);
        // The other client writes the enable as the recorder still holds it, 1, and changes the
        // reserve. The operator's unticking exists in the window alone at this moment, so the two
        // edits touch different values of one disk.
        ASSERT_TRUE(other.Write(2643, QStringLiteral("<storage_tab><force_create>0</force_create>"
                                                     "<delete_old_files days=\"30\"/><disk id=\"2\"><name>Disk 2</name>"
                                                     "<enable>1</enable><reserved>40960</reserved><hash_size>0</hash_size>"
                                                     "<force_change>0</force_change><is_recycle>1</is_recycle></disk>"
                                                     "</storage_tab>")));
        const std::size_t told = Operator().Messages().size();
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2643)) << Told(told);
        EXPECT_TRUE(NeverRefused(told));
        QString held = Held(2642);
        // The text from Disk 2's name onwards. Disk 2 is the last disk, so the checks below cannot
        // be met by the values of Disk 1.
        QString disk2 = held.mid(held.indexOf(QStringLiteral("<name>Disk 2</name>")));
        EXPECT_TRUE(disk2.contains(QStringLiteral("<enable>0</enable>"))) << held.toStdString();
        EXPECT_TRUE(disk2.contains(QStringLiteral("<reserved>40960</reserved>"))) << held.toStdString();

        page.drives->item(1)->setCheckState(Qt::Checked);
        // The same the other way round: the recorder now holds enable 0, the other client repeats
        // it with a new reserve of 20480, and the operator's tick has to turn the enable to 1
        // without bringing 40960 back.
        ASSERT_TRUE(other.Write(2643, QStringLiteral("<storage_tab><force_create>0</force_create>"
                                                     "<delete_old_files days=\"30\"/><disk id=\"2\"><name>Disk 2</name>"
                                                     "<enable>0</enable><reserved>20480</reserved><hash_size>0</hash_size>"
                                                     "<force_change>0</force_change><is_recycle>1</is_recycle></disk>"
                                                     "</storage_tab>")));
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2643)) << Told(told);
        EXPECT_TRUE(NeverRefused(told));
        held = Held(2642);
        disk2 = held.mid(held.indexOf(QStringLiteral("<name>Disk 2</name>")));
        EXPECT_TRUE(disk2.contains(QStringLiteral("<enable>1</enable>"))) << held.toStdString();
        EXPECT_TRUE(disk2.contains(QStringLiteral("<reserved>20480</reserved>"))) << held.toStdString();
    });
}

// The other operator adds a recording mode to the Front door ("Theirs", the
// door contact alone) while this operator adds his own ("Door or motion")
// and applies: both stay, his after the recorder's.
TEST_F(RemoteSetupHunt, TwoOperatorsAddingARecordingModeToOneCamera)
{
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        OtherClient other(Recorder().Port());
        ASSERT_TRUE(other.LoggedIn());
        CRecorgSetup* page = ShowRecordingPage(setup);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->Grid()->Grid().SetCurrentRow(kFrontDoorRow));
        Operator().Expect<CEditRecModes>(QStringLiteral("modes"), std::function<int(CEditRecModes&)>([&](CEditRecModes& dialog) {
                                             Show(&dialog);
                                             auto* events = Child<QTreeWidget>(&dialog, CEditRecModes::IDC_EVENT_LIST);
                                             // The handler returns a value, so an ASSERT cannot be
                                             // used in it. The loop's condition tests `events`
                                             // instead and passes over the rows if the list was
                                             // not found.
                                             for (int i = 0; events && i < events->topLevelItemCount(); ++i) {
                                                 QTreeWidgetItem* item = events->topLevelItem(i);
                                                 const bool wanted = item->text(0) == QStringLiteral("Door contact") ||
                                                                     item->text(0) == QStringLiteral("Motion");
                                                 item->setCheckState(0, wanted ? Qt::Checked : Qt::Unchecked);
                                             }
                                             Type(Child<QLineEdit>(&dialog, CEditRecModes::IDC_MODE_NAME),
                                                  QStringLiteral("Door or motion"));
                                             Click(Child<QAbstractButton>(&dialog, CEditRecModes::IDC_ADD));
                                             Click(Child<QAbstractButton>(&dialog, platform::IDOK));
                                             return dialog.result();
                                         }));
        Click(Child<QAbstractButton>(page->Page().Window(), CRecorgSetup::IDC_EDIT_REC_MODES));
        Operator().Withdraw(QStringLiteral("modes"));
        // The other mode gets id 4, the place this operator's new mode would have taken in the
        // list he started from. His mode must be added behind it and must not replace it.
        OtherWritesCameras(other, [](QString& list) {
            ReplaceIn(list, QStringLiteral("<name>Front door</name>"), QStringLiteral("</legend_list>"),
                      QStringLiteral("<legend id=\"4\"><events_mask>0x8</events_mask><name>Theirs</name><color>6</color>"
                                     "</legend></legend_list>"));
        });
        const std::size_t told = Operator().Messages().size();
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
        EXPECT_TRUE(NeverRefused(told));
        const Document held(Held(2608));
        QStringList legends;
        // The path leads to the first camera, which is the Front door. The names are collected in
        // the order of the list, since the order is part of what is checked.
        for (pugi::xml_node legend : held.At("server_list/server/rec_cfg/legend_list").children("legend"))
            legends << OwnText(legend.child("name"));
        // Six modes: the four shipped ones, then "Theirs" and then this operator's own. A client
        // that sent its own copy of the list would lose "Theirs".
        EXPECT_EQ(legends, (QStringList{QStringLiteral("Off"), QStringLiteral("Continuous"), QStringLiteral("Sensor(Any)"),
                                        QStringLiteral("Motion"), QStringLiteral("Theirs"), QStringLiteral("Door or motion")}))
            << legends.join(u", ").toStdString();
    });
}

// Manager setup's serial page with a recorder whose Lobby has no serial port
// value: the Yard set to RS-422/485 and applied leaves the Lobby without one.
TEST_F(RemoteSetupHunt, ASerialPortSetWhereAnotherCameraHasNone)
{
    // The Lobby has no <rs_port> in this reply, and the grid still has a row for it. What the page
    // shows in that row must not be sent as if it had been chosen.
    EditReply(2608, [](QString& text) { LeaveOutOfLobby(text, QStringLiteral("<rs_port>"), QStringLiteral("</rs_port>")); });
    InSetup(cmd::kManagerSetup, [&](Program& program, CSetupDlg& setup) {
        ASSERT_TRUE(setup.ShowGroup(setuppages::kSerialPorts));
        auto* page = dynamic_cast<CSerialSetup*>(setup.Pages().serial.get());
        ASSERT_NE(page, nullptr);
        const QString before = Held(2608);
        ASSERT_TRUE(page->Grid()->Grid().SetCurrentRow(kYardRow));
        const platform::Variant value(1);
        page->Grid()->SetValue(kYardRow, CSerialSetup::kSerialPortColumn, value);
        CGridCtrl::CListener* listener = page->Grid()->GetListener();
        listener->m_column = CSerialSetup::kSerialPortColumn;
        listener->OnModified(CSerialSetup::IDC_GRID, CSerialSetup::kSerialPortColumn, value);
        const std::size_t told = Operator().Messages().size();
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
        const QStringList changes = ServerListChanges(before);
        // Row 2 of the grid is server[3], the Yard. A port written for the Lobby as well would add
        // "server_list/server[2]/rs_port[1]" to the list and fail the comparison.
        EXPECT_EQ(changes, QStringList{QStringLiteral("server_list/server[3]/rs_port[1]/text()")}) << Joined(changes);
    });
}

}  // namespace
}  // namespace setuphunt
}  // namespace flows
