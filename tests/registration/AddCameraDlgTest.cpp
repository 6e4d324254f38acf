// The add/modify camera dialog, offscreen: run through the prompt service as
// the camera page runs it, driven by objectName, with the camera live
// control stand-in and the ONVIF responder on 127.0.0.1.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <functional>

#include "DiscoveryTestSupport.h"
#include "common/Language.h"
#include "platform/Files.h"
#include "platform/Prompt.h"
#include "registration/AddCameraDlg.h"
#include "registration/CameraAddressForms.h"
#include "registration/CameraPreviewCtrl.h"
#include "registration/OnvifGetProfileDlg.h"
#include "siblings/lumo/LumoStandIn.h"
#include "support/OnvifTestDevice.h"
#include "support/TestEnv.h"

namespace {

using namespace AddCameraId;
using platform::IDCANCEL;
using platform::IDOK;
using platform::ScriptedPromptService;
using testsupport::OnvifTestDevice;

using discoverytest::Item;

QLineEdit* EditOf(QWidget* d, int id) { return Item<QLineEdit>(d, id); }
QComboBox* ComboOf(QWidget* d, int id) { return Item<QComboBox>(d, id); }
QPushButton* ButtonOf(QWidget* d, int id) { return Item<QPushButton>(d, id); }
QCheckBox* CheckOf(QWidget* d, int id) { return Item<QCheckBox>(d, id); }

// A choice in a list as the user makes it.
void Choose(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so a handler
    // connected to it would otherwise not run.
    emit combo->activated(index);
}

QStringList Entries(QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Shown as the dialog would show it (its own window need not be visible).
bool Shown(QWidget* d, int id) { return !Item<QWidget>(d, id)->isHidden(); }

// Gives the scripting side of the live control inside the dialog's preview, through which tests
// set outcomes and read the recorded calls.
platform::ComPtr<ILumoStandIn> LumoOf(CAddCamera& d)
{
    return lumostandin::Of(static_cast<IUnknown*>(d.Preview().LiveControl().Get()));
}

// A folder with a link to each named library of the program folder.
QString FolderWith(QTemporaryDir& dir, std::initializer_list<const char*> libraries)
{
    for (const char* name : libraries) {
        const QString file = QString::fromLatin1(name);
        // Links instead of copies let a test leave a library out, or remove it later, without
        // touching the program folder itself.
        EXPECT_TRUE(QFile::link(QDir(platform::ProgramFolder()).filePath(file), dir.filePath(file))) << name;
    }
    return dir.path();
}

// Gives each test a scripted prompt service in place of the real one, and lists with two groups,
// two relays and one camera. A test makes a dialog, fills its Record as the caller would, and
// hands Run a handler that acts as the user while the dialog is up. Values are mostly read inside
// the handler and compared after it, and messages are collected by the prompt service.
class AddCameraDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The raw pointer is kept for scripting only. Ownership passes to the platform in the next
        // line, so prompts_ is valid until TearDown puts the previous service back.
        prompts_ = new ScriptedPromptService;
        previous_ = platform::SetPromptService(std::unique_ptr<platform::PromptService>(prompts_));
        groups_.push_back(std::make_unique<CGroupInfo>(u"Outside"));
        groups_.push_back(std::make_unique<CGroupInfo>(u"Hall"));
        // Relay10 stands before Relay1 on purpose of the order: a search by prefix for "Relay1"
        // would stop at the wrong entry.
        auto relay10 = std::make_unique<CRelayInfo>(u"Relay10");
        relay10->SetAddress(u"10.0.0.10");
        relay10->SetPort(u"8010");
        relays_.push_back(std::move(relay10));
        auto relay1 = std::make_unique<CRelayInfo>(u"Relay1");
        relay1->SetAddress(u"10.0.0.5");
        relay1->SetPort(u"8000");
        relay1->SetLogin(u"relay");
        relay1->SetPassword(u"rpw");
        relays_.push_back(std::move(relay1));
        // The only registered camera, at index 0. Its port 2222 and channel 1 equal the values a
        // new dialog starts with, so typing its address is enough to make a duplicate.
        auto camera = std::make_unique<CCameraInfo>();
        camera->SetAddress(u"10.0.0.1");
        camera->SetPort(u"2222");
        camera->SetChannel(u"1");
        cameras_.push_back(std::move(camera));
    }
    void TearDown() override
    {
        // Look-ups may outlive their dialog. They have to end, and their queued events be
        // delivered, before the prompt service and the language they might still use are taken
        // away.
        EXPECT_TRUE(WaitForOnvifCalls(30000));
        QCoreApplication::processEvents();
        // The service returned by this call is the scripted one; the result is not kept, so it is
        // destroyed here.
        platform::SetPromptService(std::move(previous_));
        // Undoes the CreateLanguage of a test, so that its translated texts do not reach the next
        // one.
        DestroyLanguage();
    }

    std::unique_ptr<CAddCamera> Dialog()
    {
        auto d = std::make_unique<CAddCamera>(groups_, relays_, cameras_);
        return d;
    }

    // Runs the dialog with the handler inside; the handler's answer (or the
    // dialog's result) is what DoModal gives.
    int Run(CAddCamera& d, const std::function<void(CAddCamera&)>& handler)
    {
        // The handler is captured by value, so the queued function does not depend on the caller's
        // object. It returns the dialog's result, which is IDOK or IDCANCEL once a button has
        // closed the dialog and 0 while it is still open.
        prompts_->QueueDialog([handler](QDialog& dialog) {
            auto& add = static_cast<CAddCamera&>(dialog);
            handler(add);
            return add.result();
        });
        return d.DoModal();
    }

    // The texts of the messages in the order they were shown, so that one comparison covers both
    // their number and their content.
    std::vector<QString> Texts() const
    {
        std::vector<QString> out;
        for (const auto& m : prompts_->Messages())
            out.push_back(m.text);
        return out;
    }

    // Not owned; see SetUp for its lifetime.
    ScriptedPromptService* prompts_ = nullptr;
    std::unique_ptr<platform::PromptService> previous_;
    GroupList groups_;
    RelayList relays_;
    CameraList cameras_;
};

TEST_F(AddCameraDialog, OpensWithItsTextsAndOkDisabledUntilAFieldChanges)
{
    for (int modify : {0, 1}) {
        SCOPED_TRACE(modify);
        auto d = Dialog();
        d->SetModifyMode(modify);
        if (modify) {
            d->Record().name = QStringLiteral("Gate");
            d->Record().group = QStringLiteral("Hall");
            d->Record().address = QStringLiteral("10.0.0.3");
            d->Record().transport = QStringLiteral("Multicast");
            // Index 0 is the fixture's camera, the one taken as being edited.
            d->SetEditedIndex(0);
        }
        // okAtFirst starts with the opposite of the expected value, so the test also fails if the
        // handler never runs.
        bool okAtFirst = true, okAfterChange = false;
        QString title, view, box, none, selectedGroup, protocol;
        QStringList types, protocols, groups, relays, pictures;
        QString nameLabel, okText, cancelText, pictureLabel;
        EXPECT_EQ(Run(*d,
                      [&](CAddCamera& dlg) {
                          title = dlg.windowTitle();
                          okAtFirst = ButtonOf(&dlg, Ok)->isEnabled();
                          view = ButtonOf(&dlg, ViewCamera)->text();
                          box = Item<QGroupBox>(&dlg, PreviewBox)->title();
                          types = Entries(ComboOf(&dlg, Type));
                          protocols = Entries(ComboOf(&dlg, Protocol));
                          protocol = ComboOf(&dlg, Protocol)->currentText();
                          groups = Entries(ComboOf(&dlg, Group));
                          selectedGroup = ComboOf(&dlg, Group)->currentText();
                          relays = Entries(ComboOf(&dlg, RelayName));
                          none = ComboOf(&dlg, RelayName)->currentText();
                          pictures = Entries(ComboOf(&dlg, PictureType));
                          nameLabel = Item<QLabel>(&dlg, NameLabel)->text();
                          pictureLabel = Item<QLabel>(&dlg, PictureTypeLabel)->text();
                          okText = ButtonOf(&dlg, Ok)->text();
                          cancelText = ButtonOf(&dlg, Cancel)->text();
                          // The user info is not a required field. In modify mode the change alone
                          // enables OK, while in add mode OK stays off because required fields are
                          // still empty.
                          EditOf(&dlg, UserInfo1)->setText(QStringLiteral("x"));
                          okAfterChange = ButtonOf(&dlg, Ok)->isEnabled();
                          ButtonOf(&dlg, Cancel)->click();
                      }),
                  IDCANCEL);
        EXPECT_EQ(title, modify ? QStringLiteral("Modify camera") : QStringLiteral("Add camera"));
        EXPECT_FALSE(okAtFirst);
        EXPECT_EQ(okAfterChange, modify == 1) << "a new camera still lacks its name";
        EXPECT_EQ(view, QStringLiteral("View camera"));
        EXPECT_EQ(box, QStringLiteral("Preview camera"));
        EXPECT_EQ(types, (QStringList{"Ocula/Ostra", "Generic RTSP", "Onvif"}));
        EXPECT_EQ(protocols, (QStringList{"TCP", "UDP", "Multicast"}));
        EXPECT_EQ(protocol, modify ? QStringLiteral("Multicast") : QStringLiteral("TCP"));
        EXPECT_EQ(groups, (QStringList{"Outside", "Hall"}));
        EXPECT_EQ(selectedGroup, modify ? QStringLiteral("Hall") : QStringLiteral("Outside"));
        // The "None" entry comes first and the relays follow in the order of the list, unsorted.
        // Other tests rely on these positions: 0 is no relay, 1 is Relay10 and 2 is Relay1.
        EXPECT_EQ(relays, (QStringList{"None", "Relay10", "Relay1"}));
        EXPECT_EQ(none, QStringLiteral("None"));
        EXPECT_EQ(pictures.size(), 6);
        EXPECT_EQ(nameLabel, QStringLiteral("Name"));
        EXPECT_EQ(pictureLabel, QStringLiteral("Picture type"));
        EXPECT_EQ(okText, QStringLiteral("OK"));
        EXPECT_EQ(cancelText, QStringLiteral("Cancel"));
        // The preview belongs to the dialog object and can still be asked after DoModal has
        // returned, as long as that object lives.
        EXPECT_EQ(d->Preview().CurrentStatusText(), QStringLiteral("Disconnected"));
    }
}

TEST_F(AddCameraDialog, TextsFromTheLanguageFile)
{
    // The language must be filled before the dialog is made, as its texts are read from it. The
    // file has both COMMON and common: "ok" is found in the first and "none" in the second, so the
    // two spellings are kept apart.
    CreateLanguage()->InitXML(
        u"<l><CAMERA_REGISTRATION><dlg_add_caption>Kamera hinzufuegen</dlg_add_caption><txt_name>Name:</txt_name>"
        u"<view_camera>Ansehen</view_camera><msg_connecting>Verbinde...</msg_connecting>"
        u"<picture_types><txt_dome_camera>Kuppel</txt_dome_camera></picture_types></CAMERA_REGISTRATION>"
        u"<COMMON><ok>Gut</ok></COMMON><common><none>Keiner</none></common></l>");
    auto d = Dialog();
    QString title, label, view, ok, dome, none;
    Run(*d, [&](CAddCamera& dlg) {
        title = dlg.windowTitle();
        label = Item<QLabel>(&dlg, NameLabel)->text();
        view = ButtonOf(&dlg, ViewCamera)->text();
        ok = ButtonOf(&dlg, Ok)->text();
        // Entry 2 of the picture types is the one named by txt_dome_camera; the file translates no
        // other picture type.
        dome = ComboOf(&dlg, PictureType)->itemText(2);
        none = ComboOf(&dlg, RelayName)->itemText(0);
        // The translated "no relay" entry comes back as no relay.
        EditOf(&dlg, Name)->setText(QStringLiteral("Gate"));
        EditOf(&dlg, Address)->setText(QStringLiteral("10.0.0.3"));
        Choose(ComboOf(&dlg, RelayName), 0);
        ButtonOf(&dlg, Ok)->click();
    });
    EXPECT_EQ(title, QStringLiteral("Kamera hinzufuegen"));
    EXPECT_EQ(label, QStringLiteral("Name:"));
    EXPECT_EQ(view, QStringLiteral("Ansehen"));
    EXPECT_EQ(ok, QStringLiteral("Gut"));
    EXPECT_EQ(dome, QStringLiteral("Kuppel"));
    EXPECT_EQ(none, QStringLiteral("Keiner"));
    EXPECT_EQ(d->result(), IDOK);
    // The record holds an empty name and not "Keiner". Stored as text, the translated entry would
    // look like a relay of that name.
    EXPECT_TRUE(d->Record().relayName.isEmpty());
    // The preview has its own table of status texts, so this shows that the language reaches it
    // too.
    EXPECT_EQ(d->Preview().StatusTexts().at(PreviewText::Connecting), QStringLiteral("Verbinde..."));
}

TEST_F(AddCameraDialog, OkFollowsNameGroupAndGetFromCamera)
{
    auto d = Dialog();
    // Collects the state of the OK button after each step; the expected list further down follows
    // the order of the okNow calls.
    std::vector<bool> ok;
    Run(*d, [&](CAddCamera& dlg) {
        auto okNow = [&] { ok.push_back(ButtonOf(&dlg, Ok)->isEnabled()); };
        EditOf(&dlg, Address)->setText(QStringLiteral("10.0.0.3"));
        okNow();  // no name
        // click is used rather than setChecked so that the box's clicked signal is emitted, as it
        // is for a user.
        CheckOf(&dlg, GetFromCamera)->click();
        okNow();  // the name comes from the address
        EXPECT_FALSE(EditOf(&dlg, Name)->isEnabled());
        // setEditText changes only the text of the box and not its list, which is how a user types
        // a new group.
        ComboOf(&dlg, Group)->setEditText(QString());
        okNow();  // no group
        ComboOf(&dlg, Group)->setEditText(QStringLiteral("New group"));
        okNow();
        EditOf(&dlg, Port)->clear();
        okNow();  // no port
        EditOf(&dlg, Port)->setText(QStringLiteral("2222"));
        // The name is not in the list, so its address and port cannot be looked up and have to be
        // typed before OK is allowed.
        ComboOf(&dlg, RelayName)->setEditText(QStringLiteral("Relay new"));
        okNow();  // a new relay without address and port
        EditOf(&dlg, RelayAddress)->setText(QStringLiteral("10.0.0.6"));
        EditOf(&dlg, RelayPort)->setText(QStringLiteral("9000"));
        okNow();
        ButtonOf(&dlg, Ok)->click();
    });
    // Read in step with the handler: no name, name from the address, empty group, typed group,
    // empty port, new relay without its data, new relay complete. The port is restored just before
    // the relay is typed, so the sixth value is false because of the relay alone.
    EXPECT_EQ(ok, (std::vector<bool>{false, true, false, true, false, false, true}));
    ASSERT_EQ(d->result(), IDOK);
    const CameraDialogRecord& r = d->Record();
    // With the name taken from the camera and no connection made, the record gets the address as
    // the name.
    EXPECT_EQ(r.name, QStringLiteral("10.0.0.3"));
    EXPECT_EQ(r.group, QStringLiteral("New group"));
    EXPECT_EQ(r.relayName, QStringLiteral("Relay new"));
    EXPECT_EQ(r.relayAddress, QStringLiteral("10.0.0.6"));
    EXPECT_EQ(r.port, QStringLiteral("2222"));
    // Neither the channel nor the password was touched, so both show what a new camera starts
    // with.
    EXPECT_EQ(r.channel, QStringLiteral("1"));
    EXPECT_EQ(r.password, QStringLiteral("6083"));
    EXPECT_EQ(r.type, kCameraTypeNative);
}

TEST_F(AddCameraDialog, TypeSwitches)
{
    auto d = Dialog();
    d->Record().type = kCameraTypeOnvif;
    // The transport is stored twice, in the scheme of the address and in the transport field, and
    // the two agree here.
    d->Record().address = QStringLiteral("onvif-http://10.0.0.9/onvif/device_service");
    d->Record().transport = QStringLiteral("HTTP");
    // Stored as off, so that the switch to the native type has something to change.
    d->Record().useBackAudio = 0;
    d->SetModifyMode(1);
    // One snapshot of the fields that depend on the camera type. look fills it by position, so the
    // order of the members and of its values must stay the same.
    struct Seen {
        QString protocol;
        QStringList protocols;
        bool backAudio, getFromCameraEnabled, channelShown, profileShown, deviceShown, audioShown;
    };
    std::vector<Seen> seen;
    Run(*d, [&](CAddCamera& dlg) {
        auto look = [&] {
            seen.push_back({ComboOf(&dlg, Protocol)->currentText(), Entries(ComboOf(&dlg, Protocol)),
                            CheckOf(&dlg, UseBackAudio)->isChecked(), CheckOf(&dlg, GetFromCamera)->isEnabled(),
                            Shown(&dlg, Channel), Shown(&dlg, PrimaryProfile), Shown(&dlg, DeviceInfoBox),
                            Shown(&dlg, UseAudio)});
        };
        look();  // ONVIF over HTTP, as stored
        // Each switch starts from the state the previous one left, so the order of the steps
        // matters: the UDP seen at the end comes from the RTSP step.
        Choose(ComboOf(&dlg, Type), kCameraTypeNative);
        look();
        Choose(ComboOf(&dlg, Type), kCameraTypeRtsp);
        look();
        Choose(ComboOf(&dlg, Type), kCameraTypeOnvif);
        look();
        ButtonOf(&dlg, Cancel)->click();
    });
    ASSERT_EQ(seen.size(), 4u);
    // HTTP is offered for ONVIF only, which is why leaving ONVIF must also replace a selected
    // HTTP.
    const QStringList four{"TCP", "UDP", "Multicast", "HTTP"}, three{"TCP", "UDP", "Multicast"};
    EXPECT_EQ(seen[0].protocol, QStringLiteral("HTTP"));
    EXPECT_EQ(seen[0].protocols, four);
    EXPECT_FALSE(seen[0].backAudio);
    EXPECT_FALSE(seen[0].getFromCameraEnabled);
    EXPECT_TRUE(seen[0].profileShown);
    EXPECT_TRUE(seen[0].deviceShown);
    EXPECT_FALSE(seen[0].channelShown);
    EXPECT_FALSE(seen[0].audioShown);
    // To native: HTTP goes, TCP is taken; backward audio set.
    EXPECT_EQ(seen[1].protocol, QStringLiteral("TCP"));
    EXPECT_EQ(seen[1].protocols, three);
    // The record had it off, so the switch itself turned it on.
    EXPECT_TRUE(seen[1].backAudio);
    EXPECT_TRUE(seen[1].getFromCameraEnabled);
    EXPECT_TRUE(seen[1].channelShown);
    EXPECT_TRUE(seen[1].audioShown);
    EXPECT_FALSE(seen[1].profileShown);
    EXPECT_FALSE(seen[1].deviceShown);
    // To RTSP: UDP; backward audio unchanged; no channel row.
    EXPECT_EQ(seen[2].protocol, QStringLiteral("UDP"));
    EXPECT_EQ(seen[2].protocols, three);
    // Still set from the native step, as the switch to RTSP does not write it.
    EXPECT_TRUE(seen[2].backAudio);
    EXPECT_FALSE(seen[2].channelShown);
    EXPECT_FALSE(seen[2].audioShown);
    // Back to ONVIF: HTTP offered again, UDP taken, backward audio cleared.
    EXPECT_EQ(seen[3].protocol, QStringLiteral("UDP"));
    EXPECT_EQ(seen[3].protocols, four);
    // Cleared by the switch back, not restored from the record: the box was on until then.
    EXPECT_FALSE(seen[3].backAudio);
}

TEST_F(AddCameraDialog, RelaysAreChosenExactly)
{
    auto d = Dialog();
    d->SetModifyMode(1);
    d->Record().name = QStringLiteral("Gate");
    d->Record().address = QStringLiteral("10.0.0.3");
    d->Record().relayName = QStringLiteral("Relay1");
    QString chosen;
    QStringList filled, emptied, unknown;
    Run(*d, [&](CAddCamera& dlg) {
        // Read before any choice is made, so the entry was selected by opening the dialog with the
        // record's relay name.
        chosen = ComboOf(&dlg, RelayName)->currentText();
        auto fields = [&] {
            return QStringList{EditOf(&dlg, RelayAddress)->text(), EditOf(&dlg, RelayPort)->text(),
                               EditOf(&dlg, RelayLogin)->text(), EditOf(&dlg, RelayPassword)->text()};
        };
        filled = fields();
        Choose(ComboOf(&dlg, RelayName), 0);
        emptied = fields();
        // A name that is not in the list empties the four fields.
        ComboOf(&dlg, RelayName)->addItem(QStringLiteral("Gone"));
        // Index 3 is the entry just added behind None, Relay10 and Relay1. It exists only in the
        // box and not in the relay list, so the look-up by name finds nothing.
        Choose(ComboOf(&dlg, RelayName), 3);
        unknown = fields();
        ButtonOf(&dlg, Cancel)->click();
    });
    EXPECT_EQ(chosen, QStringLiteral("Relay1")) << "not Relay10, the first entry it starts";
    EXPECT_EQ(filled, (QStringList{"10.0.0.5", "8000", "relay", "rpw"}));
    // Going from a filled relay to "None" must clear all four fields, or the old relay's data
    // would remain with a camera that has none.
    EXPECT_EQ(emptied, (QStringList{"", "", "", ""}));
    EXPECT_EQ(unknown, (QStringList{"", "", "", ""}));

    // A relay and a group missing from their lists stay as the boxes' texts.
    auto e = Dialog();
    e->SetModifyMode(1);
    e->Record().name = QStringLiteral("Gate");
    e->Record().address = QStringLiteral("10.0.0.3");
    e->Record().group = QStringLiteral("Cellar");
    e->Record().relayName = QStringLiteral("Relay9");
    // The data of the missing relay has to come from the record, since there is no list entry to
    // take it from.
    e->Record().relayAddress = QStringLiteral("10.0.0.9");
    e->Record().relayPort = QStringLiteral("9");
    QString relay, group, address;
    Run(*e, [&](CAddCamera& dlg) {
        relay = ComboOf(&dlg, RelayName)->currentText();
        group = ComboOf(&dlg, Group)->currentText();
        address = EditOf(&dlg, RelayAddress)->text();
        // Opening alone does not enable OK, so some field has to change before the click has an
        // effect.
        EditOf(&dlg, UserInfo2)->setText(QStringLiteral("note"));
        ButtonOf(&dlg, Ok)->click();
    });
    EXPECT_EQ(relay, QStringLiteral("Relay9"));
    EXPECT_EQ(group, QStringLiteral("Cellar"));
    EXPECT_EQ(address, QStringLiteral("10.0.0.9"));
    ASSERT_EQ(e->result(), IDOK);
    // Pressing OK keeps the unknown relay and group instead of replacing them with the first
    // entries of the lists.
    EXPECT_EQ(e->Record().relayName, QStringLiteral("Relay9"));
    EXPECT_EQ(e->Record().group, QStringLiteral("Cellar"));
    // userInfo counts from 0, so the field UserInfo2 is found at index 1.
    EXPECT_EQ(e->Record().userInfo[1], QStringLiteral("note"));
}

TEST_F(AddCameraDialog, DuplicatesAreRefusedButNotTheCameraItself)
{
    struct Case {
        const char* what;
        int modify;
        // The position of the edited camera in the camera list, which the duplicate check passes
        // over; -1 stands for none, as when adding.
        int editedIndex;
        const char* address;
        // The dialog's result right after the click on OK: IDOK when accepted, 0 when refused and
        // still open.
        int expected;
        const char* message = "Adding duplicate cameras prohibited";
    };
    const Case cases[] = {
        {"another camera's address", 0, -1, "10.0.0.1", 0},
        {"itself, modified", 1, 0, "10.0.0.1", IDOK},
        // A leading zero is no address at all (it reads as octal elsewhere).
        {"10.0.0.01 is refused", 0, -1, "10.0.0.01", 0,
         "Camera address: \"10.0.0.01\" is neither an IPv4 address (four numbers from 0 to 255 separated by dots) "
         "nor a host name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one prompt service, so without this the messages of an earlier case
        // would be counted again.
        prompts_->Clear();
        auto d = Dialog();
        d->SetModifyMode(c.modify);
        d->SetEditedIndex(c.editedIndex);
        int stillOpen = -1;
        Run(*d, [&](CAddCamera& dlg) {
            EditOf(&dlg, Name)->setText(QStringLiteral("Gate"));
            EditOf(&dlg, Address)->setText(QString::fromLatin1(c.address));
            ButtonOf(&dlg, Ok)->click();
            // Starting from -1, the value tells a refused OK (0) from a handler that never ran.
            stillOpen = dlg.result();
        });
        EXPECT_EQ(stillOpen, c.expected);
        // A refusal shows exactly one error box and leaves the dialog open; an accepted camera
        // shows none.
        if (c.expected == 0) {
            ASSERT_EQ(prompts_->Messages().size(), 1u);
            EXPECT_EQ(prompts_->Messages()[0].text, QString::fromLatin1(c.message));
            EXPECT_EQ(prompts_->Messages()[0].caption, QStringLiteral("Wardwell"));
            // The type may carry button flags as well, so it is masked before the comparison.
            EXPECT_EQ(prompts_->Messages()[0].type & platform::MB_ICONERROR, platform::MB_ICONERROR);
        } else {
            EXPECT_TRUE(prompts_->Messages().empty());
        }
    }
}

TEST_F(AddCameraDialog, RtspAndOnvifAddressesAreComposedOnOk)
{
    auto d = Dialog();
    Run(*d, [&](CAddCamera& dlg) {
        // Choosing RTSP also moves the protocol to UDP, which is where the "udp" in the composed
        // scheme comes from.
        Choose(ComboOf(&dlg, Type), kCameraTypeRtsp);
        EditOf(&dlg, Name)->setText(QStringLiteral("Yard"));
        EditOf(&dlg, Address)->setText(QStringLiteral("rtsp://10.0.0.7:8554/live"));
        ButtonOf(&dlg, Ok)->click();
    });
    ASSERT_EQ(d->result(), IDOK);
    EXPECT_EQ(d->Record().address, QStringLiteral("rtsp-udp://10.0.0.7:8554/live"));
    // The port is taken out of the typed address and replaces the default of the port field, while
    // the address keeps it too.
    EXPECT_EQ(d->Record().port, QStringLiteral("8554"));
    EXPECT_EQ(d->Record().channel, QStringLiteral("1"));
    EXPECT_EQ(d->Record().transport, QStringLiteral("UDP"));
    EXPECT_EQ(d->Record().type, kCameraTypeRtsp);
    // A new camera starts with backward audio on, and RTSP does not change it.
    EXPECT_EQ(d->Record().useBackAudio, 1);

    // An address that would grow past 255 characters is refused, not cut.
    auto e = Dialog();
    // Neither 0 nor a button id, so the later check fails if the handler is not run.
    int result = -1;
    Run(*e, [&](CAddCamera& dlg) {
        Choose(ComboOf(&dlg, Type), kCameraTypeRtsp);
        Choose(ComboOf(&dlg, Protocol), kProtocolMulticast);
        EditOf(&dlg, Name)->setText(QStringLiteral("Yard"));
        EditOf(&dlg, Address)->setText(QString(250, u'a'));
        ButtonOf(&dlg, Ok)->click();
        // Has to be read before Cancel, which replaces the 0 of a refused OK with its own result.
        result = dlg.result();
        ButtonOf(&dlg, Cancel)->click();
    });
    EXPECT_EQ(result, 0);
    // Nothing was cleared since the first dialog, so a single message also shows that the first
    // one raised none.
    ASSERT_EQ(prompts_->Messages().size(), 1u);
    EXPECT_TRUE(prompts_->Messages()[0].text.contains(QStringLiteral("Camera address")));
}

TEST_F(AddCameraDialog, ViewWithMissingDataListsIt)
{
    auto d = Dialog();
    Run(*d, [&](CAddCamera& dlg) {
        // The name stays empty as well but is not listed in the message, since viewing does not
        // need it.
        EditOf(&dlg, Address)->setText(QStringLiteral("10.0.0.3"));
        EditOf(&dlg, Port)->clear();
        EditOf(&dlg, Channel)->clear();
        ButtonOf(&dlg, ViewCamera)->click();
        // A view that was refused for missing data leaves the button usable for another try.
        EXPECT_TRUE(ButtonOf(&dlg, ViewCamera)->isEnabled());
        ButtonOf(&dlg, Cancel)->click();
    });
    ASSERT_EQ(prompts_->Messages().size(), 1u);
    EXPECT_EQ(prompts_->Messages()[0].text,
              QStringLiteral("Some essential data is missing:\n -Camera port;\n -Camera channel.\nPlease, enter the "
                             "correct values and try again."));
    EXPECT_EQ(prompts_->Messages()[0].caption, QStringLiteral("Add camera"));
    EXPECT_TRUE(lumostandin::CallsOf(LumoOf(*d).Get(), LumoSlot::Connect).empty()) << "no connection attempt";
}

TEST_F(AddCameraDialog, ViewShowsThePictureAndStopEndsIt)
{
    auto d = Dialog();
    // What the user sees at one moment: the button, the status line and whether the overlay covers
    // the picture.
    struct Step {
        QString button;
        bool enabled;
        QString status;
        bool overlay;
    };
    std::vector<Step> steps;
    QString address, login, password;
    LONG channel = 0;
    int frames = 0;
    Run(*d, [&](CAddCamera& dlg) {
        auto lumo = LumoOf(dlg);
        auto step = [&] {
            steps.push_back({ButtonOf(&dlg, ViewCamera)->text(), ButtonOf(&dlg, ViewCamera)->isEnabled(),
                             dlg.Preview().CurrentStatusText(), dlg.Preview().OverlayShown()});
        };
        EditOf(&dlg, Address)->setText(QStringLiteral("10.0.0.7"));
        // Typed but never stored with OK, so the connection has to read the field and not the
        // record.
        EditOf(&dlg, Password)->setText(QStringLiteral("typed"));
        ButtonOf(&dlg, ViewCamera)->click();
        // Taken directly after the click and before events are handled, to catch the state in
        // between: "Connecting..." with the button disabled.
        step();
        // The button comes back only when the attempt has ended, here with a picture.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return ButtonOf(&dlg, ViewCamera)->isEnabled(); }));
        step();
        channel = dlg.Preview().ChannelId();
        // More than one frame is awaited, so a single still picture would not pass as a running
        // stream.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return lumo->FramesShown(channel) > 2; }));
        frames = lumo->FramesShown(channel);
        ButtonOf(&dlg, ViewCamera)->click();
        // The status is already "Disconnected" here, before the control has reported the channel
        // closed.
        step();
        // The button turns back when the control reports the channel closed.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return ButtonOf(&dlg, ViewCamera)->text() == QStringLiteral("View camera"); }));
        step();
        const auto connects = lumostandin::CallsOf(lumo.Get(), LumoSlot::Connect);
        // One connection for the whole run: stopping must not start another.
        EXPECT_EQ(connects.size(), 1u);
        address = connects.at(0).Text(0);
        login = connects.at(0).Text(1);
        password = connects.at(0).Text(2);
        ButtonOf(&dlg, Cancel)->click();
    });
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].status, QStringLiteral("Connecting..."));
    EXPECT_FALSE(steps[0].enabled);
    EXPECT_EQ(steps[1].button, QStringLiteral("Stop viewing"));
    EXPECT_FALSE(steps[1].overlay) << "the picture shows";
    EXPECT_EQ(steps[2].status, QStringLiteral("Disconnected"));
    EXPECT_TRUE(steps[2].overlay);
    EXPECT_EQ(steps[3].button, QStringLiteral("View camera"));
    EXPECT_TRUE(steps[3].enabled);
    EXPECT_GT(frames, 2);
    // Composed from the address, the default port 2222 and channel 1, which is used for both the
    // video and the audio number.
    EXPECT_EQ(address, QStringLiteral("kelm://10.0.0.7:2222//video1+audio1"));
    EXPECT_EQ(login, QStringLiteral("admin"));
    EXPECT_EQ(password, lumostandin::PasswordMark(QStringLiteral("typed"))) << "what was typed, not the record's";
}

TEST_F(AddCameraDialog, ViewRefusedOrFailingEnablesViewAgain)
{
    struct Case {
        const char* what;
        std::function<void(ILumoStandIn*)> script;
        const char* status;
    };
    // The two cases fail at different moments: the first connects and is then closed with code 12,
    // the second gets an error from the Connect call itself. E_FAIL is 0x80004005, which reads as
    // -2147467259 in a signed 32-bit number.
    const Case cases[] = {
        {"login refused", [](ILumoStandIn* l) { l->ScriptConnect(LumoConnectOutcome::Close(12)); },
         "Incorrect Login or Password"},
        {"connect fails at once", [](ILumoStandIn* l) { l->SetResult(LumoSlot::Connect, E_FAIL); },
         "General error(-2147467259)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = Dialog();
        QString status, button;
        bool enabled = false;
        Run(*d, [&](CAddCamera& dlg) {
            c.script(LumoOf(dlg).Get());
            EditOf(&dlg, Address)->setText(QStringLiteral("10.0.0.7"));
            ButtonOf(&dlg, ViewCamera)->click();
            // Covers both cases: the button may already be enabled when the call failed at once,
            // or come back later with the close event.
            EXPECT_TRUE(testsupport::WaitUntil([&] { return ButtonOf(&dlg, ViewCamera)->isEnabled(); }));
            status = dlg.Preview().CurrentStatusText();
            button = ButtonOf(&dlg, ViewCamera)->text();
            enabled = ButtonOf(&dlg, ViewCamera)->isEnabled();
            ButtonOf(&dlg, Cancel)->click();
        });
        EXPECT_EQ(status, QString::fromLatin1(c.status));
        EXPECT_EQ(button, QStringLiteral("View camera"));
        EXPECT_TRUE(enabled);
    }
}

TEST_F(AddCameraDialog, PictureFollowsThePictureType)
{
    auto d = Dialog();
    d->SetModifyMode(1);
    d->Record().name = QStringLiteral("Gate");
    d->Record().address = QStringLiteral("10.0.0.3");
    // Neither the first entry nor the one chosen later, so a default selection cannot pass for the
    // stored one.
    d->Record().pictureType = 3;
    int atFirst = -1;
    QImage before, after;
    bool ok = false;
    Run(*d, [&](CAddCamera& dlg) {
        atFirst = ComboOf(&dlg, PictureType)->currentIndex();
        // grab renders the widget into a pixmap, which works without a visible window.
        before = Item<QWidget>(&dlg, Picture)->grab().toImage();
        Choose(ComboOf(&dlg, PictureType), 5);
        after = Item<QWidget>(&dlg, Picture)->grab().toImage();
        // No other field was touched, so OK can only have been enabled by the picture type.
        ok = ButtonOf(&dlg, Ok)->isEnabled();
        ButtonOf(&dlg, Ok)->click();
    });
    EXPECT_EQ(atFirst, 3);
    EXPECT_NE(before, after);
    EXPECT_TRUE(ok) << "a change of picture type is a change";
    ASSERT_EQ(d->result(), IDOK);
    EXPECT_EQ(d->Record().pictureType, 5);
}

TEST_F(AddCameraDialog, RelayViewConnectsThroughTheRelay)
{
    auto d = Dialog();
    // The calls are copied out, as they are compared only after the handler has ended.
    std::vector<LumoCall> relayed;
    Run(*d, [&](CAddCamera& dlg) {
        EditOf(&dlg, Address)->setText(QStringLiteral("10.0.0.7"));
        // Entry 2 is Relay1, the one with a login and a password; choosing it fills the relay
        // fields.
        Choose(ComboOf(&dlg, RelayName), 2);
        ButtonOf(&dlg, ViewCamera)->click();
        // Read without waiting: the call to the control is made within the click.
        relayed = lumostandin::CallsOf(LumoOf(dlg).Get(), LumoSlot::ConnectRelay);
        ButtonOf(&dlg, Cancel)->click();
    });
    ASSERT_EQ(relayed.size(), 1u);
    // The relay's address and port are passed as one text, joined by a colon.
    EXPECT_EQ(relayed[0].Text(3), QStringLiteral("10.0.0.5:8000"));
    EXPECT_EQ(relayed[0].Text(4), QStringLiteral("relay"));
    EXPECT_EQ(relayed[0].Text(5), lumostandin::PasswordMark(QStringLiteral("rpw")));
}

// ONVIF cameras against the responder.
class AddOnvifCamera : public AddCameraDialog {
protected:
    static QString Stored(const OnvifTestDevice& device, const char* suffix)
    {
        return QStringLiteral("onvif://") + device.Address().mid(7) + QString::fromLatin1(suffix);
    }
};

TEST_F(AddOnvifCamera, OpeningShowsTheStoredProfiles)
{
    OnvifTestDevice device;
    auto d = Dialog();
    d->SetModifyMode(1);
    d->Record().type = kCameraTypeOnvif;
    d->Record().name = QStringLiteral("Porch");
    // The suffix gives primary profile 0, secondary profile 1 and audio switched on.
    d->Record().address = Stored(device, ";0;1+a");
    bool busyAtFirst = false, okWhileBusy = true;
    QString primaryWhileBusy, primary, secondary, manufacturer, address;
    bool okAfter = true;
    Run(*d, [&](CAddCamera& dlg) {
        // The look-up begins with the opening, so the dialog is busy before the handler has let
        // any event through.
        busyAtFirst = dlg.IsBusy();
        primaryWhileBusy = EditOf(&dlg, PrimaryProfile)->text();
        okWhileBusy = ButtonOf(&dlg, Ok)->isEnabled();
        // The wait handles events meanwhile, which the worker's answer needs to reach the dialog.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return !dlg.IsBusy(); }, std::chrono::seconds(20)));
        primary = EditOf(&dlg, PrimaryProfile)->text();
        secondary = EditOf(&dlg, SecondaryProfile)->text();
        manufacturer = EditOf(&dlg, Manufacturer)->text();
        address = EditOf(&dlg, Address)->text();
        // Checked between the camera's answer and the first change by the user, to tell filled
        // fields from edited ones.
        okAfter = ButtonOf(&dlg, Ok)->isEnabled();
        // An unrelated change, needed to enable OK so that the stored address can be composed
        // again.
        EditOf(&dlg, Name)->setText(QStringLiteral("Porch 2"));
        ButtonOf(&dlg, Ok)->click();
    });
    EXPECT_TRUE(busyAtFirst);
    EXPECT_EQ(primaryWhileBusy, QStringLiteral("..."));
    EXPECT_FALSE(okWhileBusy);
    EXPECT_EQ(primary, QStringLiteral("main"));
    EXPECT_EQ(secondary, QStringLiteral("sub"));
    EXPECT_EQ(manufacturer, QStringLiteral("Halden Optics"));
    // The field shows only the device part; scheme, profile indexes and audio mark are put back on
    // OK.
    EXPECT_EQ(address, device.Address().mid(7));
    EXPECT_FALSE(okAfter) << "filled by the camera, not changed by the user";
    ASSERT_EQ(d->result(), IDOK);
    EXPECT_EQ(d->PrimaryIndex(), 0);
    EXPECT_EQ(d->SecondaryIndex(), 1);
    EXPECT_EQ(d->Record().address, Stored(device, ";0;1+a")) << "the profiles and audio kept";
    EXPECT_EQ(d->Record().name, QStringLiteral("Porch 2"));
    EXPECT_EQ(d->Record().manufacturer, QStringLiteral("Halden Optics"));
}

TEST_F(AddOnvifCamera, UnreachableOrUnknownProfiles)
{
    OnvifTestDevice device;
    tools::OnvifDeviceOptions refusing;
    // This responder can be reached but refuses the login, unlike the closed port, which gives no
    // connection at all. The dialog shows the same text for both.
    refusing.faults = tools::kFaultWrongPassword;
    OnvifTestDevice wrong(refusing);
    struct Case {
        const char* what;
        QString address;
        const char* primary;
        const char* secondary;
    };
    // The port is one on which nothing listens, so the connection is refused quickly instead of
    // running into a time limit.
    const QString closed =
        QStringLiteral("onvif://127.0.0.1:%1/onvif/device_service;0").arg(testsupport::ClosedLoopbackPort());
    const Case cases[] = {
        {"nothing listens", closed, "<Unreachable>", "<Unreachable>"},
        {"login refused", Stored(wrong, ";0"), "<Unreachable>", "<Unreachable>"},
        {"index outside the list", Stored(device, ";7;2"), "", "tok<&\"3"},
    };
    // In the last case index 7 has no profile and leaves the field empty, while index 2 is found.
    // Its name holds characters that are special in XML, so it also shows that names arrive
    // unescaped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = Dialog();
        d->Record().type = kCameraTypeOnvif;
        d->Record().name = QStringLiteral("Porch");
        d->Record().address = c.address;
        QString primary, secondary;
        bool ok = true;
        Run(*d, [&](CAddCamera& dlg) {
            EXPECT_TRUE(testsupport::WaitUntil([&] { return !dlg.IsBusy(); }, std::chrono::seconds(20)));
            primary = EditOf(&dlg, PrimaryProfile)->text();
            secondary = EditOf(&dlg, SecondaryProfile)->text();
            // With a valid primary profile this change would enable OK, as the name is filled and
            // the dialog has changed.
            EditOf(&dlg, Name)->setText(QStringLiteral("Porch 2"));
            ok = ButtonOf(&dlg, Ok)->isEnabled();
            ButtonOf(&dlg, Cancel)->click();
        });
        EXPECT_EQ(primary, QString::fromLatin1(c.primary));
        EXPECT_EQ(secondary, QString::fromLatin1(c.secondary));
        EXPECT_FALSE(ok) << "a new primary choice is needed";
    }
}

TEST_F(AddOnvifCamera, WithoutTheLibraryTheDialogDoesNotOpen)
{
    QTemporaryDir dir;
    // The ONVIF library is left out, while the live control's library is there, so only the first
    // can be the reason.
    const QString folder = FolderWith(dir, {"liblumo.so"});
    auto d = Dialog();
    d->SetLibraryFolder(folder);
    d->Record().type = kCameraTypeOnvif;
    d->Record().address = QStringLiteral("onvif://10.0.0.9/onvif/device_service;0");
    // DoModal is called directly and no handler is queued, because no dialog is expected to run; 0
    // is neither OK nor Cancel.
    EXPECT_EQ(d->DoModal(), 0);
    EXPECT_EQ(prompts_->DialogsRun(), 0);
    EXPECT_EQ(Texts(), (std::vector<QString>{QStringLiteral("Strand10.dll is not found. 2")}));
    EXPECT_EQ(prompts_->Messages()[0].caption, QStringLiteral("Wardwell. Warning!"));
}

TEST_F(AddOnvifCamera, ProfileButtonsAskTheCamera)
{
    OnvifTestDevice device;
    auto d = Dialog();
    d->Record().type = kCameraTypeOnvif;
    d->Record().address = device.Address().mid(7);  // no profile yet
    QString atFirst, primary, manufacturer;
    bool okBefore = true, okAfter = false, audio = false;
    // The dialog, then the profile dialog its primary button opens: the
    // third profile (it has audio) is chosen.
    prompts_->QueueDialog([&](QDialog& dialog) {
        auto& dlg = static_cast<CAddCamera&>(dialog);
        atFirst = EditOf(&dlg, PrimaryProfile)->text();
        EditOf(&dlg, Name)->setText(QStringLiteral("Porch"));
        okBefore = ButtonOf(&dlg, Ok)->isEnabled();
        // Unchecked first, so that the check mark seen later must come from the chosen profile.
        CheckOf(&dlg, UseAudio)->setChecked(false);
        // The click returns only after the profile dialog has closed, so the next lines already
        // see its choice.
        ButtonOf(&dlg, SelectPrimary)->click();
        primary = EditOf(&dlg, PrimaryProfile)->text();
        manufacturer = EditOf(&dlg, Manufacturer)->text();
        audio = CheckOf(&dlg, UseAudio)->isChecked();
        okAfter = ButtonOf(&dlg, Ok)->isEnabled();
        EditOf(&dlg, Address)->clear();
        ButtonOf(&dlg, SelectSecondary)->click();  // no address: a box, no dialog
        ButtonOf(&dlg, Cancel)->click();
        return dlg.result();
    });
    // Handlers are used in the order they were queued: this one answers the profile dialog, and
    // must be queued before DoModal starts the first.
    prompts_->QueueDialog([](QDialog& dialog) {
        auto& profiles = static_cast<COnvifGetProfileDlg&>(dialog);
        EXPECT_TRUE(testsupport::WaitUntil([&] { return !profiles.IsBusy(); }, std::chrono::seconds(20)));
        auto* list = profiles.findChild<QTreeWidget*>(QString::number(COnvifGetProfileDlg::IDC_PROFILE_LIST));
        // Both the current item and the selection are set, so the choice holds whichever of the
        // two the dialog reads.
        list->setCurrentItem(list->topLevelItem(2));
        list->topLevelItem(2)->setSelected(true);
        profiles.findChild<QPushButton*>(QString::number(IDOK))->click();
        return profiles.result();
    });
    EXPECT_EQ(d->DoModal(), IDCANCEL);
    // Two and not three: the secondary button stopped at the empty address.
    EXPECT_EQ(prompts_->DialogsRun(), 2);
    EXPECT_EQ(atFirst, QStringLiteral("<Please select>"));
    EXPECT_FALSE(okBefore);
    EXPECT_EQ(primary, QStringLiteral("tok<&\"3"));
    EXPECT_EQ(manufacturer, QStringLiteral("Halden Optics"));
    EXPECT_TRUE(audio) << "the chosen profile has an audio encoder";
    EXPECT_TRUE(okAfter);
    // Counted from 0, so this is the third entry of the list.
    EXPECT_EQ(d->PrimaryIndex(), 2);
    EXPECT_EQ(Texts(), (std::vector<QString>{QStringLiteral("Please enter the address.")}));
}

TEST_F(AddOnvifCamera, ViewResolvesTheStreamAddressOnAWorker)
{
    OnvifTestDevice device;
    auto d = Dialog();
    d->SetModifyMode(1);
    d->Record().type = kCameraTypeOnvif;
    d->Record().name = QStringLiteral("Porch");
    d->Record().address = Stored(device, ";0");
    d->Record().transport = QStringLiteral("UDP");
    QString connected, field;
    bool up = false;
    Run(*d, [&](CAddCamera& dlg) {
        // The look-up started by the opening has to end first, so that it cannot fill the address
        // field over the typed text.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return !dlg.IsBusy(); }, std::chrono::seconds(20)));
        // Typed with the http scheme and without the path.
        EditOf(&dlg, Address)->setText(QStringLiteral("http://") + device.Address().mid(7).section(u'/', 0, 0));
        ButtonOf(&dlg, ViewCamera)->click();
        // Read right after the click, so the address was composed before the worker's answer.
        field = EditOf(&dlg, Address)->text();
        // The preview connects only when the worker has delivered the stream address, hence the
        // long limit.
        up = testsupport::WaitUntil([&] { return dlg.Preview().GetState() == PreviewState::Connected; },
                                    std::chrono::seconds(20));
        const auto connects = lumostandin::CallsOf(LumoOf(dlg).Get(), LumoSlot::Connect);
        // After a failed wait there may be no call, and indexing an empty vector would be
        // undefined.
        if (!connects.empty())
            connected = connects[0].Text(0);
        ButtonOf(&dlg, Cancel)->click();
    });
    EXPECT_TRUE(up);
    EXPECT_EQ(field, device.Address().mid(7)) << "the address field shows the composed device part";
    // The stream address came from the camera for profile 0; the scheme was changed to carry the
    // chosen transport.
    EXPECT_EQ(connected, QStringLiteral("rtsp-udp://127.0.0.1:8554/profile0/unicast/udp"));
}

TEST_F(AddOnvifCamera, AFailedLookUpOrAMissingLibraryEnablesViewAgain)
{
    tools::OnvifDeviceOptions refusing;
    refusing.faults = tools::kFaultWrongPassword;
    OnvifTestDevice wrong(refusing);
    {
        auto d = Dialog();
        d->Record().type = kCameraTypeOnvif;
        d->Record().name = QStringLiteral("Porch");
        d->Record().address = wrong.Address().mid(7);
        QString status;
        bool enabled = false;
        Run(*d, [&](CAddCamera& dlg) {
            ButtonOf(&dlg, ViewCamera)->click();
            // Disabled while the worker runs, so a second look-up cannot be started by another
            // click.
            EXPECT_FALSE(ButtonOf(&dlg, ViewCamera)->isEnabled());
            enabled = testsupport::WaitUntil([&] { return ButtonOf(&dlg, ViewCamera)->isEnabled(); },
                                             std::chrono::seconds(20));
            status = dlg.Preview().CurrentStatusText();
            ButtonOf(&dlg, Cancel)->click();
        });
        EXPECT_TRUE(enabled);
        // The preview shows the failed look-up as its status, and no connection state follows it.
        EXPECT_EQ(status, QStringLiteral("General error(1)"));
        EXPECT_TRUE(prompts_->Messages().empty()) << "the library's failure shows no box";
    }
    {
        // The library went away after the dialog opened.
        QTemporaryDir dir;
        // Both libraries are present at first, so the check made on opening passes and the failure
        // is left to the click on View.
        const QString folder = FolderWith(dir, {"liblumo.so", "libStrand10.so"});
        auto d = Dialog();
        d->SetLibraryFolder(folder);
        d->Record().type = kCameraTypeOnvif;
        d->Record().address = QStringLiteral("10.0.0.9");
        QString status;
        bool enabled = false;
        Run(*d, [&](CAddCamera& dlg) {
            QFile::remove(dir.filePath(QStringLiteral("libStrand10.so")));
            ButtonOf(&dlg, ViewCamera)->click();
            // Read without waiting: the missing library is noticed within the click, before any
            // worker could answer.
            enabled = ButtonOf(&dlg, ViewCamera)->isEnabled();
            status = dlg.Preview().CurrentStatusText();
            ButtonOf(&dlg, Cancel)->click();
        });
        EXPECT_TRUE(enabled);
        EXPECT_EQ(status, QStringLiteral("General error(2)"));
        // Unlike a failed look-up, a missing library is told in a box as well as in the status.
        EXPECT_EQ(Texts(), (std::vector<QString>{QStringLiteral("Strand10.dll is not found. 2")}));
        EXPECT_EQ(prompts_->Messages().at(0).caption, QStringLiteral("Oriel. Warning!"));
    }
}

TEST_F(AddOnvifCamera, ClosingDropsALateAnswer)
{
    tools::OnvifDeviceOptions silent;
    // The responder keeps its answer back, so the look-up is still running when the dialog is
    // closed.
    silent.faults = tools::kFaultSilent;
    OnvifTestDevice device(silent);
    auto d = Dialog();
    d->Record().type = kCameraTypeOnvif;
    d->Record().address = Stored(device, ";0");
    Run(*d, [&](CAddCamera& dlg) {
        // Makes sure that there is a pending call; without it the rest of the test would prove
        // nothing.
        EXPECT_TRUE(dlg.IsBusy());
        ButtonOf(&dlg, Cancel)->click();
    });
    EXPECT_EQ(d->result(), IDCANCEL);
    d.reset();  // gone before the camera's answer
    // The worker ends while no dialog exists, and the events it queued are then handled. An answer
    // sent to the destroyed dialog would show up here as a crash or a sanitizer report, not as a
    // failed comparison.
    EXPECT_TRUE(WaitForOnvifCalls(30000));
    QCoreApplication::processEvents();
}

}  // namespace
