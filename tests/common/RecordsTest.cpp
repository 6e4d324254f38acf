/*
 * Checks the copying, length and lifetime rules of small records and of the holder that carries
 * lists of them between a view and a dialog page. The list tests follow the path of an edit: a
 * view's list is copied into a holder, the holder's copies are changed, and they are copied back
 * over the view's list. Recorder data is dropped on the way in and restored on the way back by
 * matching identities. Reference counting is checked apart, with an object that reports its own
 * destruction. The tests share no state.
 */
#include <gtest/gtest.h>

#include "common/CameraList.h"
#include "common/Records.h"
#include "common/Unk.h"

namespace {

// Sets just these four texts and leaves the rest as the default constructor made it, so two
// cameras built from the same texts have the same identity. The round-trip test needs that for its
// duplicate pair.
std::unique_ptr<CCameraInfo> RecordsCamera(const char16_t* address, const char16_t* port, const char16_t* channel,
                                           const char16_t* name = u"cam")
{
    auto c = std::make_unique<CCameraInfo>();
    c->SetAddress(address);
    c->SetPort(port);
    c->SetChannel(channel);
    c->SetName(name);
    return c;
}

// Counts its destructions, to see that Release deletes through the virtual destructor.
class CountedUnk : public CUnk {
public:
    explicit CountedUnk(int* deleted) : deleted_(deleted) {}

protected:
    // Protected, so a test can neither delete the object directly nor put it on the stack; its
    // life ends through Release.
    ~CountedUnk() override { ++*deleted_; }

private:
    // Not owned. The counter must outlive the object, because the destructor writes through this
    // pointer.
    int* deleted_;
};

}  // namespace

TEST(GroupAndRelayRecords, CopiesAndEmptyTextRules)
{
    const CGroupInfo group(QString(300, u'g'));
    EXPECT_EQ(group.GetName(), QString(255, u'g'));
    EXPECT_EQ(CGroupInfo(&group).GetName(), group.GetName());
    // Copying from a null record gives an empty record instead of failing.
    EXPECT_TRUE(CGroupInfo(static_cast<const CGroupInfo*>(nullptr)).GetName().isEmpty());

    CRelayInfo relay(u"relay 1");
    EXPECT_TRUE(relay.GetAddress().isEmpty());
    relay.SetAddress(u"10.0.0.9");
    relay.SetPort(u"554");
    relay.SetLogin(u"admin");
    relay.SetPassword(QString(300, u'p'));
    using Set = void (CRelayInfo::*)(QStringView);
    // Going through member pointers puts all four setters under the same rule.
    for (Set set : {&CRelayInfo::SetAddress, &CRelayInfo::SetPort, &CRelayInfo::SetLogin, &CRelayInfo::SetPassword})
        (relay.*set)(u"");  // an empty text keeps the old value
    EXPECT_EQ(relay.GetAddress(), u"10.0.0.9");
    EXPECT_EQ(relay.GetPort(), u"554");
    EXPECT_EQ(relay.GetLogin(), u"admin");
    // The password keeps 254 characters, one less than the group name's 255. The empty text set
    // after it did not clear it.
    EXPECT_EQ(relay.GetPassword(), QString(254, u'p'));

    const CRelayInfo copy(&relay);
    EXPECT_EQ(copy.GetName(), u"relay 1");
    EXPECT_EQ(copy.GetAddress(), relay.GetAddress());
    EXPECT_EQ(copy.GetPort(), relay.GetPort());
    EXPECT_EQ(copy.GetLogin(), relay.GetLogin());
    EXPECT_EQ(copy.GetPassword(), relay.GetPassword());
    const CRelayInfo none(static_cast<const CRelayInfo*>(nullptr));
    EXPECT_TRUE(none.GetName().isEmpty());
    EXPECT_TRUE(none.GetPassword().isEmpty());
}

TEST(ModeRecords, ConstructorOrderAndDefaults)
{
    // Arguments: id, enabled, preference, resolution, frame rate, quality, bitrate, I-frame, stream.
    const CModeInfo mode(4, 2, 1, 17, 12.5, 6, 800, 40, 3);
    // The nine arguments all differ, so two constructor parameters in the wrong order would show
    // up here.
    EXPECT_EQ(mode.modeId, 4);
    EXPECT_EQ(mode.enabled, 2);
    EXPECT_EQ(mode.preference, 1);
    EXPECT_EQ(mode.resolution, 17);
    EXPECT_EQ(mode.frameRate, 12.5);
    EXPECT_EQ(mode.quality, 6);
    EXPECT_EQ(mode.bitrate, 800);
    EXPECT_EQ(mode.iframe, 40);
    EXPECT_EQ(mode.stream, 3);
    EXPECT_EQ(CModeInfo(mode), mode);

    const ModeList modes = DefaultModeList();
    // Stops the test on a wrong length, since the loop below indexes entries 0 to 10 without
    // checking.
    ASSERT_EQ(modes.size(), 11u);
    struct Row {
        int resolution;
        double frameRate;
        int bitrate;
    };
    // The index is the mode id: ids 0 to 6 share one row, 7 and 8 another, and 9 and 10 differ
    // from those two by frame rate alone (20 and 15).
    const std::vector<Row> rows{{0, 30, 1500}, {0, 30, 1500}, {0, 30, 1500}, {0, 30, 1500},
                                {0, 30, 1500}, {0, 30, 1500}, {0, 30, 1500}, {3, 30, 500},
                                {3, 30, 500},  {3, 20, 500},  {3, 15, 500}};
    for (int id = 0; id < 11; ++id) {
        const CModeInfo& m = *modes[static_cast<size_t>(id)];
        EXPECT_EQ(m, CModeInfo(id, 0, 1, rows[static_cast<size_t>(id)].resolution,
                               rows[static_cast<size_t>(id)].frameRate, 1, rows[static_cast<size_t>(id)].bitrate, 30,
                               0))
            << id;
    }
}

TEST(UnknownBase, CountingAndInterfaces)
{
    int deleted = 0;
    auto* object = new CountedUnk(&deleted);
    // Starts as a non-null dummy so that the null seen after the refused query must have been
    // written by QueryInterface itself.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(object->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, static_cast<IUnknown*>(object));
    // The count goes 1 from new, 2 from the successful query, 3 from AddRef. The two refused
    // queries took no reference, so three Releases are needed to end the object.
    EXPECT_EQ(object->AddRef(), 3u);
    EXPECT_EQ(object->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(deleted, 1) << "the last Release deletes through the virtual destructor";

    deleted = 0;
    EXPECT_EQ((new CountedUnk(&deleted))->Release(), 0u) << "a fresh object holds one reference";
    EXPECT_EQ(deleted, 1);
}

TEST(CameraLists, CopyInAppendsOrReplaces)
{
    CameraList view;
    view.push_back(RecordsCamera(u"10.0.0.1", u"2220", u"1", u"a"));
    view.push_back(nullptr);  // skipped
    view.push_back(RecordsCamera(u"10.0.0.2", u"2220", u"1", u"b"));

    CCameraListHolder<CCameraInfo> dialog;
    dialog.CopyFromList(view, 1);
    // The view has three entries but one is null, so two copies arrive.
    EXPECT_EQ(dialog.GetList().size(), 2u);
    dialog.CopyFromList(view, 0);
    EXPECT_EQ(dialog.GetList().size(), 4u) << "without the flag the copies are appended";
    dialog.SetCameraList(view, 1);
    ASSERT_EQ(dialog.GetList().size(), 2u) << "with the flag the list is exactly the source's length";
    // Copy 1 comes from source entry 2, because the null between them leaves no gap in the holder.
    EXPECT_EQ(dialog.GetList()[1]->GetName(), u"b");

    // Deep copies: equal in what is copied, different objects, independent lifetimes.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_NE(dialog.GetList()[i].get(), view[i == 0 ? 0 : 2].get());
    view.clear();
    EXPECT_EQ(dialog.GetList()[0]->GetAddress(), u"10.0.0.1");

    CCameraListHolder<CCameraInfo>::ClearList(dialog.GetList());
    EXPECT_TRUE(dialog.GetList().empty());
}

TEST(CameraLists, CopyOutReplacesTheDestination)
{
    CCameraListHolder<CCameraInfo> dialog;
    dialog.GetList().push_back(RecordsCamera(u"10.0.0.1", u"2220", u"1", u"edited"));
    CameraList view;
    for (int i = 0; i < 5; ++i)
        view.push_back(RecordsCamera(u"10.0.0.9", u"2220", u"1"));
    // The view's five cameras give way to the holder's single one; nothing of the old list is
    // kept.
    dialog.CopyToList(view);
    ASSERT_EQ(view.size(), 1u);
    EXPECT_EQ(view[0]->GetName(), u"edited");
    EXPECT_NE(view[0].get(), dialog.GetList()[0].get());

    // Source and destination are the same list, so the copies must exist before the destination is
    // emptied, or the record would be lost.
    dialog.GetCameraList(dialog.GetList());  // the holder's own list as destination
    ASSERT_EQ(dialog.GetList().size(), 1u);
    EXPECT_EQ(dialog.GetList()[0]->GetName(), u"edited");
    // Appending a list to itself must take just the records it had at the start: 1 becomes 2.
    dialog.CopyFromList(dialog.GetList(), 0);
    EXPECT_EQ(dialog.GetList().size(), 2u);
}

// The copy rule drops the recorder-id text and the virtual events; the list
// transfers that replace records put them back, so that the next servers
// configuration and the recorder list still carry them.
TEST(CameraLists, RecorderDataSurvivesTheRoundTrip)
{
    CameraList view;
    view.push_back(RecordsCamera(u"10.0.0.1", u"2220", u"1"));
    view.push_back(RecordsCamera(u"10.0.0.2", u"2220", u"1"));
    view.push_back(RecordsCamera(u"10.0.0.2", u"2220", u"1"));  // the same identity twice
    view.push_back(RecordsCamera(u"10.0.0.3", u"2220", u"1"));
    // Each record gets its own id text, event slot and value, so a mix-up would be visible: record
    // 1 has "101" and 8 in slot 1, record 2 has "102" and 9 in slot 2.
    for (size_t i = 0; i < view.size(); ++i) {
        view[i]->SetRecorderUidText(QString::number(100 + i));
        view[i]->SetVirtualEvent(static_cast<int>(i % 4), static_cast<LONG>(7 + i));
    }

    CCameraListHolder<CCameraInfo> dialog;
    dialog.CopyFromList(view, 1);
    for (const auto& copy : dialog.GetList()) {
        EXPECT_TRUE(copy->GetRecorderUidText().isEmpty()) << "the pages work on plain copies";
        EXPECT_EQ(copy->GetVirtualEvent(0), 0);
    }
    // The page changes the first camera's channel and the last one's address.
    dialog.GetList()[0]->SetChannel(u"2");
    // One trailing blank is enough to make another identity, so this record's recorder data is not
    // put back.
    dialog.GetList()[3]->SetAddress(u"10.0.0.3 ");
    dialog.CopyToList(view);

    ASSERT_EQ(view.size(), 4u);
    EXPECT_TRUE(view[0]->GetRecorderUidText().isEmpty()) << "a changed identity keeps nothing";
    EXPECT_EQ(view[0]->GetVirtualEvent(0), 0);
    EXPECT_EQ(view[1]->GetRecorderUidText(), u"101");
    EXPECT_EQ(view[1]->GetVirtualEvent(1), 8);
    EXPECT_EQ(view[2]->GetRecorderUidText(), u"102") << "duplicates pair up in order";
    EXPECT_EQ(view[2]->GetVirtualEvent(2), 9);
    EXPECT_TRUE(view[3]->GetRecorderUidText().isEmpty());

    // The same holds when a holder's own list is replaced (recorder registration's copy back).
    CCameraListHolder<CCameraInfo> recorders;
    recorders.GetList().push_back(RecordsCamera(u"nvr", u"2220", u""));
    recorders.GetList()[0]->SetRecorderUidText(u"-5");
    CameraList edited;
    // The copy constructor drops the id text, so the "-5" found at the end can only have come from
    // the record being replaced.
    edited.push_back(std::make_unique<CCameraInfo>(recorders.GetList()[0].get()));
    // The login is not part of the identity: the edited record still matches its old one and gets
    // the id text back.
    edited[0]->SetLogin(u"new login");
    recorders.CopyFromList(edited, 1);
    EXPECT_EQ(recorders.GetList()[0]->GetRecorderUidText(), u"-5");
    EXPECT_EQ(recorders.GetList()[0]->GetLogin(), u"new login");
}

TEST(CameraLists, ModeListsAreCopiedWithTheCopyConstructor)
{
    CCameraListHolder<CModeInfo> page;
    const ModeList view = DefaultModeList();
    page.CopyFromList(view, 1);
    ASSERT_EQ(page.GetList().size(), 11u);
    // Mode 9 starts at 500. The edit must stay out of the view's list, yet arrive through
    // CopyToList, while the untouched mode 3 arrives equal.
    page.GetList()[9]->bitrate = 64;
    EXPECT_EQ(view[9]->bitrate, 500) << "the page's records are its own";
    ModeList back;
    page.CopyToList(back);
    EXPECT_EQ(back[9]->bitrate, 64);
    EXPECT_EQ(*back[3], *view[3]);
}
