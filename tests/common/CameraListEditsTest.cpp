// A window's copy of the camera list handed back: only what its user changed,
// taken into the list as it is at the apply, or nothing when an edit meets a
// change made meanwhile.

#include <gtest/gtest.h>

#include <functional>

#include "common/CameraList.h"

namespace {

// Port and channel are the same for each camera made here, so the address alone tells two of them
// apart. Two calls with one address give the same camera to the merge even when the names differ,
// which the "Gate" and "Dock" case relies on.
std::unique_ptr<CCameraInfo> ListedCamera(const QString& address, const QString& name)
{
    auto c = std::make_unique<CCameraInfo>();
    c->SetAddress(address);
    c->SetPort(u"2220");
    c->SetChannel(u"1");
    c->SetName(name);
    return c;
}

// The four cameras a recorder gave.
CameraList RecorderList()
{
    // The list owns its records through unique_ptr and cannot be copied, so it is filled by
    // push_back and duplicated elsewhere with CopiesOfCameraList.
    CameraList list;
    list.push_back(ListedCamera(QStringLiteral("10.0.0.1"), QStringLiteral("Front door")));
    list.push_back(ListedCamera(QStringLiteral("10.0.0.2"), QStringLiteral("Lobby")));
    list.push_back(ListedCamera(QStringLiteral("10.0.0.3"), QStringLiteral("Yard")));
    list.push_back(ListedCamera(QStringLiteral("10.0.0.4"), QStringLiteral("Loading bay")));
    return list;
}

// Keeps the list's order, so comparing the result checks the order of the cameras as well as which
// ones are there.
QStringList Names(const CameraList& list)
{
    QStringList names;
    for (const auto& c : list)
        names << c->GetName();
    return names;
}

// Gives the first record of that name, or null when there is none. The list still owns it, so the
// pointer ends with the record.
CCameraInfo* Named(const CameraList& list, const QString& name)
{
    for (const auto& c : list)
        if (c->GetName() == name)
            return c.get();
    return nullptr;
}

// One merge scenario: what the window does, what happens to the view's list before the apply, and
// the outcome. The initializers below name the members and must keep this order of declaration.
struct Case {
    const char* what;
    // The window is handed copies of `handedOver` (the view's list then).
    bool handedEmpty = false;
    // Must be set in each case: the loop calls it without a test, and an empty std::function
    // throws. The two other functions may stay empty and are then skipped.
    std::function<void(CameraList& window)> edit;
    std::function<void(CameraList& view)> meanwhile;
    // Handed to TakeCameraListEdits as it is. False stands for a view that now shows another
    // recorder's list, where a window without edits passes but one with an edit is refused.
    bool sameOwner = true;
    bool refused = false;
    QStringList names;  // the view's list afterwards
    std::function<void(const CameraList& view)> check;
};

}  // namespace

TEST(CameraListEdits, OnlyWhatTheWindowChangedIsTakenOntoTheListAsItIsNow)
{
    const QString front = QStringLiteral("Front door");
    const QStringList four{front, QStringLiteral("Lobby"), QStringLiteral("Yard"), QStringLiteral("Loading bay")};
    // The indices in the edits follow RecorderList: 0 is "Front door", 1 "Lobby", 2 "Yard" and 3
    // "Loading bay". An erase in the view shifts the later ones, so a case that erases there does
    // not index afterwards.
    const Case cases[] = {
        {.what = "a window opened before the cameras came, applied with nothing changed",
         .handedEmpty = true,
         .edit = [](CameraList&) {},
         .sameOwner = false,
         .names = four},
        {.what = "a window opened before the cameras came, a camera added there: another list now",
         .handedEmpty = true,
         .edit = [](CameraList& w) { w.push_back(ListedCamera(QStringLiteral("10.0.0.9"), QStringLiteral("New"))); },
         .sameOwner = false,
         .refused = true,
         .names = four},
        {.what = "a changed member is taken, the members changed meanwhile stay",
         .edit = [](CameraList& w) { w[0]->SetFtpFolder(u"/ftp/front"); },
         .meanwhile = [](CameraList& v) { v[0]->SetConnectState(1); },
         .names = four,
         .check =
             [](const CameraList& v) {
                 // Both sides changed the same record but different members, so both values must
                 // be there: the folder from the window and the connection state from the view.
                 EXPECT_EQ(v[0]->GetFtpFolder(), u"/ftp/front");
                 EXPECT_EQ(v[0]->GetConnectState(), 1);
             }},
        {.what = "a member changed here and meanwhile to other values",
         .edit = [](CameraList& w) { w[2]->SetName(u"Garden"); },
         .meanwhile = [](CameraList& v) { v[2]->SetName(u"Garage"); },
         .refused = true,
         .names = {QStringLiteral("Front door"), QStringLiteral("Lobby"), QStringLiteral("Garage"),
                   QStringLiteral("Loading bay")}},
        {.what = "a member changed here and meanwhile to the same value",
         .edit = [](CameraList& w) { w[2]->SetName(u"Garage"); },
         .meanwhile = [](CameraList& v) { v[2]->SetName(u"Garage"); },
         .names = {QStringLiteral("Front door"), QStringLiteral("Lobby"), QStringLiteral("Garage"),
                   QStringLiteral("Loading bay")}},
        {.what = "an edited camera the recorder removed meanwhile",
         .edit = [](CameraList& w) { w[1]->SetPtzSpeed(3); },
         .meanwhile = [](CameraList& v) { v.erase(v.begin() + 1); },
         .refused = true,
         .names = {QStringLiteral("Front door"), QStringLiteral("Yard"), QStringLiteral("Loading bay")}},
        {.what = "a camera removed, and one the recorder gained meanwhile stays",
         .edit = [](CameraList& w) { w.erase(w.begin() + 1); },
         .meanwhile = [](CameraList& v) { v.push_back(ListedCamera(QStringLiteral("10.0.0.5"), QStringLiteral("Dock"))); },
         .names = {QStringLiteral("Front door"), QStringLiteral("Yard"), QStringLiteral("Loading bay"),
                   QStringLiteral("Dock")}},
        {.what = "a camera removed that the recorder changed meanwhile",
         .edit = [](CameraList& w) { w.erase(w.begin() + 1); },
         .meanwhile = [](CameraList& v) { v[1]->SetName(u"Lobby west"); },
         .refused = true,
         .names = {QStringLiteral("Front door"), QStringLiteral("Lobby west"), QStringLiteral("Yard"),
                   QStringLiteral("Loading bay")}},
        {.what = "a camera removed whose connection the recorder reported meanwhile",
         .edit = [](CameraList& w) { w.erase(w.begin() + 1); },
         .meanwhile = [](CameraList& v) { v[1]->SetConnectState(1); },
         .names = {QStringLiteral("Front door"), QStringLiteral("Yard"), QStringLiteral("Loading bay")}},
        {.what = "a camera added and the list reordered: the window's order, the gained camera after it",
         .edit =
             [](CameraList& w) {
                 // Swapping exchanges the owning pointers and leaves the records' values alone, so
                 // this is a pure reorder. The window then reads Loading bay, Lobby, Yard, Front
                 // door, Gate, and Dock, which it does not know, follows at the end.
                 std::swap(w[0], w[3]);
                 w.push_back(ListedCamera(QStringLiteral("10.0.0.9"), QStringLiteral("Gate")));
             },
         .meanwhile = [](CameraList& v) { v.push_back(ListedCamera(QStringLiteral("10.0.0.5"), QStringLiteral("Dock"))); },
         .names = {QStringLiteral("Loading bay"), QStringLiteral("Lobby"), QStringLiteral("Yard"),
                   QStringLiteral("Front door"), QStringLiteral("Gate"), QStringLiteral("Dock")}},
        {.what = "a camera added that the list holds already",
         .edit = [](CameraList& w) { w.push_back(ListedCamera(QStringLiteral("10.0.0.5"), QStringLiteral("Gate"))); },
         .meanwhile = [](CameraList& v) { v.push_back(ListedCamera(QStringLiteral("10.0.0.5"), QStringLiteral("Dock"))); },
         .refused = true,
         .names = {QStringLiteral("Front door"), QStringLiteral("Lobby"), QStringLiteral("Yard"),
                   QStringLiteral("Loading bay"), QStringLiteral("Dock")}},
        {.what = "a camera's address changed: found by the one it had",
         .edit = [](CameraList& w) { w[3]->SetAddress(u"10.0.0.44"); },
         .meanwhile = [](CameraList& v) { v[3]->SetRecordingStatus(1); },
         .names = four,
         .check =
             [](const CameraList& v) {
                 EXPECT_EQ(v[3]->GetAddress(), u"10.0.0.44");
                 EXPECT_EQ(v[3]->GetRecordingStatus(), 1);
                 CCameraInfo same;
                 same.SetAddress(u"10.0.0.44");
                 same.SetPort(u"2220");
                 same.SetChannel(u"1");
                 EXPECT_EQ(v[3]->GetCameraKey(), same.GetCameraKey()) << "the key follows the new address";
             }},
        {.what = "an edit made on another recorder's list",
         .edit = [](CameraList& w) { w[0]->SetFtpFolder(u"/ftp/front"); },
         .sameOwner = false,
         .refused = true,
         .names = four},
        {.what = "a camera removed from another recorder's list",
         .edit = [](CameraList& w) { w.erase(w.begin()); },
         .sameOwner = false,
         .refused = true,
         .names = four},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraList view = c.handedEmpty ? CameraList{} : RecorderList();
        // The basis and the window's list are separate deep copies taken at the same moment. Edits
        // are found by comparing the two, so a shared record would hide them, and a copy taken
        // after the view is refilled would make its four cameras look deleted by the window.
        const CameraList given = CopiesOfCameraList(view);
        CameraList window = CopiesOfCameraList(view);
        if (c.handedEmpty)
            view = RecorderList();
        c.edit(window);
        if (c.meanwhile)
            c.meanwhile(view);
        // Taken after the meanwhile changes, so that a refused apply is measured against the list
        // as it stood right before the call, not as it was handed out.
        const CameraList before = CopiesOfCameraList(view);
        const CameraListEdits result = TakeCameraListEdits(given, window, view, c.sameOwner);
        EXPECT_EQ(result.Refused(), c.refused) << result.conflicts.join(u", ").toStdString();
        EXPECT_EQ(Names(view), c.names);
        if (c.refused) {
            // Ends the whole test on a different size, remaining cases included, because the loop
            // below would otherwise index past the end of the shorter list.
            ASSERT_EQ(view.size(), before.size());
            // Compares whole records, since a partly applied edit could leave the names checked
            // above unchanged.
            for (std::size_t i = 0; i < view.size(); ++i)
                EXPECT_FALSE(view[i]->DiffersFrom(*before[i])) << "nothing taken: " << i;
        }
        if (c.check)
            c.check(view);
    }
}

// The window's whole record is compared, arrays element by element: an edit
// of one stream's bitrate does not meet the recorder's refresh of another's.
TEST(CameraListEdits, StreamValuesMergeStreamByStream)
{
    CameraList view = RecorderList();
    const CameraList given = CopiesOfCameraList(view);
    CameraList window = CopiesOfCameraList(view);
    // Window and view change neighbouring elements of one array in the same record: stream 0
    // becomes 4096 here and stream 1 becomes 512 there. If the array were compared as one value,
    // this would be a conflict.
    window[0]->SetBitrate(0, 0, 4096);
    window[0]->SetModified(1);
    view[0]->SetBitrate(0, 1, 512);
    const CameraListEdits result = TakeCameraListEdits(given, window, view, true);
    ASSERT_FALSE(result.Refused());
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(view[0]->GetBitrate(0, 0), 4096);
    EXPECT_EQ(view[0]->GetBitrate(0, 1), 512);
    EXPECT_EQ(view[0]->GetModified(), 1) << "an edited camera is flagged for the controls";

    // Taken once: handed the window's list as the new basis, nothing more is taken.
    const CameraList basis = CopiesOfCameraList(window);
    // The view now has 1024 where basis and window both have 4096. An edit is a difference between
    // basis and window, not between window and view, so there is none and 1024 stays.
    view[0]->SetBitrate(0, 0, 1024);
    const CameraListEdits again = TakeCameraListEdits(basis, window, view, true);
    EXPECT_FALSE(again.edited);
    EXPECT_EQ(view[0]->GetBitrate(0, 0), 1024);
    EXPECT_NE(Named(view, QStringLiteral("Lobby")), nullptr);
}

// With the edits decided already (the recorder's document merged them): a
// member changed on both sides takes the window's value, a camera the window
// deleted goes although the list changed it, and a camera the window added
// that the list holds meanwhile is not added twice.
TEST(CameraListEdits, EditsDecidedElsewhereAreTakenOverTheListsChanges)
{
    CameraList view = RecorderList();
    const CameraList given = CopiesOfCameraList(view);
    CameraList window = CopiesOfCameraList(view);
    // Sets up three conflicts at once: a member changed on both sides, a deleted camera that the
    // list changed, and an added camera that the list holds already.
    window[0]->SetUserInfo1(u"Mine");
    window.erase(window.begin() + 1);
    window.push_back(ListedCamera(QStringLiteral("10.0.0.9"), QStringLiteral("Gate")));
    view[0]->SetUserInfo1(u"Theirs");
    view[1]->SetUserInfo2(u"Changed there");
    view.push_back(ListedCamera(QStringLiteral("10.0.0.9"), QStringLiteral("Gate")));
    EXPECT_TRUE(TakeCameraListEdits(given, window, view, true).Refused()) << "the rule refuses these edits by itself";
    // Builds the view anew with the same changes, so the second call does not depend on what the
    // first one left. The basis and the window's list are used again as they are.
    view = RecorderList();
    view[0]->SetUserInfo1(u"Theirs");
    view[1]->SetUserInfo2(u"Changed there");
    view.push_back(ListedCamera(QStringLiteral("10.0.0.9"), QStringLiteral("Gate")));
    // The last argument marks the edits as decided. The same input that was refused above now goes
    // through: "Mine" replaces "Theirs", Lobby goes in spite of its change, and Gate is listed
    // once.
    const CameraListEdits result = TakeCameraListEdits(given, window, view, true, true);
    EXPECT_FALSE(result.Refused());
    EXPECT_EQ(Names(view), (QStringList{QStringLiteral("Front door"), QStringLiteral("Yard"),
                                        QStringLiteral("Loading bay"), QStringLiteral("Gate")}));
    EXPECT_EQ(view[0]->GetUserInfo1(), QStringLiteral("Mine"));
}
