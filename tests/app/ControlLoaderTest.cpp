// The frame's control loader: the four controls created from their libraries
// in the program folder, attached to the view's placeholders, given their
// first values in order, failing with 1, and let go in order.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>
#include <thread>

#include "app/ControlLoader.h"
#include "platform/Files.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelMonitorControl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "platform/controls/RavelSearchCtl.h"
#include "siblings/controls/StandIn.h"
#include "support/TestEnv.h"

using namespace platform;

namespace {

// The tests compare this text word for word with what the controls received, so it has to reach
// them unaltered.
const QString kLanguage = QStringLiteral("<language><COMMON><ok>OK</ok></COMMON></language>");

// A stand-in built with the program, or a test control of this suite.
QString StandInFile(const char* name)
{
    return ProgramFolder() + QStringLiteral("/lib") + QString::fromLatin1(name) + QStringLiteral(".so");
}
QString TestControlFile(const char* name)
{
    return QStringLiteral(APP_TEST_PLUGIN_DIR "/lib") + QString::fromLatin1(name) + QStringLiteral(".so");
}

// Each test works on its own temporary folder, playing the program folder, and on a view with four
// empty placeholders. The folder starts without libraries, so a test must provide the ones it
// needs before it calls a creator.
class ControlLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        view_ = std::make_unique<QWidget>();
        // The id goes into the object name as decimal text, because that is how placeholders are
        // looked up. The view owns the widgets through their parent.
        for (int id : {1000, 1069, 1744, 1070})
            (new QWidget(view_.get()))->setObjectName(QString::number(id));
    }

    QString Folder() const { return folder_.path(); }
    // Puts target into the program folder under the library file name of dll.
    void Provide(const char* dll, const QString& target)
    {
        const QString link = Folder() + QStringLiteral("/") + SharedLibraryFileName(QString::fromLatin1(dll));
        // QFile::link does not replace an existing file, so an earlier link has to go first. A
        // symbolic link can also be made to a missing target; that would show only when the
        // library is loaded.
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
    }
    // The three stand-ins and the test monitor control.
    void ProvideAll()
    {
        Provide("RAVELCTL.dll", StandInFile("RAVELCTL"));
        Provide("RavelLive.dll", StandInFile("RavelLive"));
        Provide("RavelSearch.dll", StandInFile("RavelSearch"));
        Provide("RavelMonitor.dll", TestControlFile("TestMONITOR"));
    }
    QWidget* PlaceholderWidget(int id) const { return view_->findChild<QWidget*>(QString::number(id)); }

    // The osdMode field keeps its default here; tests that depend on it set it themselves or
    // supply a settings file.
    CControlLoader::StartValues Values() const
    {
        CControlLoader::StartValues v;
        v.languageXml = kLanguage;
        v.clientSettingsPath = Folder() + QStringLiteral("/ravelmclient.ncf");
        v.dateFormat = 2;
        v.timeFormat = 0;
        v.disableLackMsg = 1;
        return v;
    }

    // Creates every control; true when all four answered 0.
    bool CreateAll(CControlLoader& loader, CControlLoader::StartValues& values)
    {
        // The chain stops at the first creator that does not answer 0, so later controls are then
        // not created. The values go in by reference because creating the live control can change
        // osdMode.
        return loader.CreateRecordCtl(values) == 0 && loader.CreateLiveCtl(values) == 0 &&
               loader.CreateSearchCtl() == 0 && loader.CreateMonitorCtl(values) == 0;
    }

    // Declared before view_ and therefore destroyed after it: the links stay on disk until the
    // view and its widgets are gone.
    QTemporaryDir folder_;
    std::unique_ptr<QWidget> view_;
};

// The calls a control received: slot and arguments as texts.
std::vector<std::pair<int, QStringList>> CallsOf(IUnknown* control)
{
    std::vector<std::pair<int, QStringList>> out;
    // Without a probe the failure is recorded and an empty list returned, so the caller's
    // comparison fails too instead of the test crashing on a null pointer.
    auto probe = standin::Of(control);
    EXPECT_TRUE(probe);
    if (!probe)
        return out;
    for (const auto& c : probe->Calls()) {
        QStringList args;
        // Numbers and strings are both turned into text, so a call with the number 6 and the
        // number 2 is expected as {"6", "2"}.
        for (std::size_t i = 0; i < c.args.size(); ++i)
            args << c.Text(i);
        out.emplace_back(c.slot, args);
    }
    return out;
}

}  // namespace

TEST_F(ControlLoaderTest, CreatesTheFourControlsAndPutsEachIntoItsPlaceholder)
{
    ProvideAll();
    CControlLoader loader(view_.get(), Folder());
    auto values = Values();
    ASSERT_TRUE(CreateAll(loader, values));

    EXPECT_EQ(loader.PlaceholderMap(), (std::map<int, int>{{0, 1000}, {1, 1069}, {2, 1744}, {3, 1070}}));
    struct Case {
        int mode;
        int placeholder;
        const char* widget;
    } cases[] = {{0, 1000, "standin-record"}, {1, 1069, "standin-live"}, {2, 1744, "standin-search"},
                 {3, 1070, "standin-monitor"}};
    for (const Case& c : cases) {
        QWidget* placeholder = PlaceholderWidget(c.placeholder);
        EXPECT_EQ(loader.Placeholder(c.mode), placeholder);
        // Only direct children count, so a widget created elsewhere in the view or nested deeper
        // would not pass.
        auto* widget = placeholder->findChild<QWidget*>(QString::fromLatin1(c.widget), Qt::FindDirectChildrenOnly);
        ASSERT_NE(widget, nullptr) << c.widget;
        ASSERT_NE(placeholder->layout(), nullptr);
        EXPECT_GE(placeholder->layout()->indexOf(widget), 0) << "the widget fills its placeholder";
        // isHidden is asked instead of isVisible: the view itself is never shown, so isVisible
        // would be false even for a widget that was properly shown.
        EXPECT_FALSE(widget->isHidden());
    }
    EXPECT_TRUE(loader.Record() && loader.Live() && loader.Search() && loader.Monitor());
    // Modes run from 0 to 3; 4 is the first one outside and must give -1 and a null widget, not a
    // neighbour's placeholder.
    EXPECT_EQ(loader.PlaceholderId(4), -1);
    EXPECT_EQ(loader.Placeholder(4), nullptr);
}

TEST_F(ControlLoaderTest, GivesEachControlItsFirstValuesInOrder)
{
    ProvideAll();
    // The file has to exist before the live control is created, because that is when the OSD mode
    // is read from it.
    WriteFileAtomically(Folder() + QStringLiteral("/ravelmclient.ncf"),
                        "<xmldata><settings><osd_mode>0</osd_mode></settings></xmldata>");
    CControlLoader loader(view_.get(), Folder());
    auto values = Values();
    ASSERT_TRUE(CreateAll(loader, values));

    using Calls = std::vector<std::pair<int, QStringList>>;
    // Vectors compare in order, so a swapped, missing or extra call fails as well. The date format
    // 2 from Values() arrives here as {"6", "2"}.
    EXPECT_EQ(CallsOf(loader.Record().Get()),
              (Calls{{14, {kLanguage}}, {12, {"6", "2"}}, {12, {"5", "0"}}}));
    // The OSD mode 0 from the settings file arrives as {"5", "0"} in slot 11. The same slot is
    // called again after the language has been given, so its two calls are told apart by their
    // first argument.
    EXPECT_EQ(CallsOf(loader.Live().Get()),
              (Calls{{33, {"43", "Ravel Manager"}}, {11, {"5", "0"}}, {9, {"4", kLanguage}}, {11, {"8", "1"}}}));
    EXPECT_EQ(CallsOf(loader.Search().Get()), (Calls{{12, {"8", "Oriel Search"}}}));
    EXPECT_EQ(CallsOf(loader.Monitor().Get()), (Calls{{8, {kLanguage}}}));
    EXPECT_EQ(values.osdMode, 0) << "the OSD mode read from the settings file is kept";
}

TEST_F(ControlLoaderTest, ReadsTheOsdModeOfTheSettingsFileWhenItHasOne)
{
    struct Case {
        const char* what;
        const char* content;  // null: no file
        // No file in the table holds 7, so a result of 7 proves that the starting value was kept.
        // Text without a number still counts as a value: "on" gives 0, while a missing element or
        // a damaged file leaves 7.
        int expected;         // the OSD mode after creation, starting from 7
    } cases[] = {
        {"no file", nullptr, 7},
        {"the element", "<xmldata><settings><osd_mode>1</osd_mode></settings></xmldata>", 1},
        {"anywhere in the file", "<xmldata><other><osd_mode>0</osd_mode></other></xmldata>", 0},
        {"a number followed by other text", "<xmldata><osd_mode>2x</osd_mode></xmldata>", 2},
        {"no number", "<xmldata><osd_mode>on</osd_mode></xmldata>", 0},
        {"no element", "<xmldata><settings/></xmldata>", 7},
        {"a damaged file", "<xmldata><settings><osd_mode>0</osd", 7},
    };
    Provide("RavelLive.dll", StandInFile("RavelLive"));
    const QString path = Folder() + QStringLiteral("/ravelmclient.ncf");
    for (const Case& c : cases) {
        // The file of the round before must go, or the case with no content would read it.
        QFile::remove(path);
        if (c.content) {
            ASSERT_TRUE(WriteFileAtomically(path, c.content));
        }
        CControlLoader loader(view_.get(), Folder());
        auto values = Values();
        values.osdMode = 7;
        ASSERT_EQ(loader.CreateLiveCtl(values), 0) << c.what;
        EXPECT_EQ(values.osdMode, c.expected) << c.what;
        // Slot 11 is called more than once during creation; the first call is the one that carries
        // the OSD mode.
        auto osd = standin::CallsOf(standin::Of(loader.Live().Get()).Get(), 11).at(0);
        EXPECT_EQ(osd.Int(0), 5);
        EXPECT_EQ(osd.Int(1), c.expected) << c.what << ": the live control gets the mode kept";
    }
    EXPECT_EQ(CControlLoader::ReadOsdMode(QString()), std::nullopt);
}

TEST_F(ControlLoaderTest, ACreatorThatFailsAnswersOneAndKeepsNoControl)
{
    // Every row must end in the same answer, 1, although creation breaks off at different points:
    // finding the library, loading it, getting its class, interface or widget, or finding the
    // placeholder. The last row has a good library, so only the placeholder can be the cause.
    struct Case {
        const char* what;
        QString library;  // what stands as libRAVELCTL.so; empty: nothing
        bool placeholder = true;
    } cases[] = {
        {"no library", QString()},
        {"a file that is no library", QStringLiteral("garbage")},
        {"a library of another class", StandInFile("RavelLive")},
        {"a control without a widget", TestControlFile("TestNOWIDGET")},
        {"a control whose widget never comes", TestControlFile("TestNULLWIDGET")},
        {"a control without its interface", TestControlFile("TestNOINTERFACE")},
        {"no placeholder in the view", StandInFile("RAVELCTL"), false},
    };
    const QString link = Folder() + QStringLiteral("/libRAVELCTL.so");
    for (const Case& c : cases) {
        QFile::remove(link);
        // "garbage" is a marker and not a path: it asks for a plain text file under the library's
        // name, while other non-empty entries are linked.
        if (c.library == QStringLiteral("garbage")) {
            ASSERT_TRUE(WriteFileAtomically(link, "not a library"));
        } else if (!c.library.isEmpty()) {
            ASSERT_TRUE(QFile::link(c.library, link));
        }
        // A new view for each round, so that nothing left by one failed creation is counted in the
        // next. It is declared before the loader and so outlives it.
        QWidget view;
        if (c.placeholder)
            (new QWidget(&view))->setObjectName(QStringLiteral("1000"));

        CControlLoader loader(&view, Folder());
        auto values = Values();
        EXPECT_EQ(loader.CreateRecordCtl(values), 1) << c.what;
        EXPECT_FALSE(loader.Record()) << c.what;
        EXPECT_EQ(loader.PlaceholderId(CControlLoader::kRecordMode), 1000) << c.what << ": recorded before creating";
        // In the row without a placeholder this is null and there is nothing to inspect, although
        // the id 1000 was still recorded.
        if (QWidget* placeholder = loader.Placeholder(CControlLoader::kRecordMode)) {
            // Widgets given to deleteLater go only when their deferred delete event is delivered.
            // No event loop runs here, so the events are sent by hand before the children are
            // checked.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (QWidget* child : placeholder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                EXPECT_TRUE(child->isHidden()) << c.what << ": nothing of the control is left shown";
            if (QLayout* layout = placeholder->layout()) {
                EXPECT_EQ(layout->count(), 0) << c.what;
            }
        }
    }
}

TEST_F(ControlLoaderTest, TakesTheLibrariesFromTheProgramFolderWhateverTheWorkingFolder)
{
    // The working folder belongs to the whole process, so it is remembered here and put back at
    // the end, before the temporary folder is removed.
    const QString previous = QDir::currentPath();
    // The working folder holds a broken RavelLive library and a good record
    // library; neither may be taken.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // The two files are chosen so that a wrong lookup changes the answer: the broken live library
    // would turn an expected 0 into 1, and the good record library an expected 1 into 0.
    ASSERT_TRUE(WriteFileAtomically(elsewhere.path() + QStringLiteral("/libRavelLive.so"), "not a library"));
    ASSERT_TRUE(QFile::link(StandInFile("RAVELCTL"), elsewhere.path() + QStringLiteral("/libRAVELCTL.so")));
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));

    {
        CControlLoader fromProgram(view_.get());  // the program folder, where the build put the stand-ins
        auto values = Values();
        EXPECT_EQ(fromProgram.CreateLiveCtl(values), 0) << "taken from the program folder";
    }
    {
        CControlLoader fromEmpty(view_.get(), Folder());  // a program folder without libraries
        auto values = Values();
        EXPECT_EQ(fromEmpty.CreateRecordCtl(values), 1) << "never taken from the working folder";
    }
    {
        // "." names the working folder, where a good record library lies. The answer 1 therefore
        // comes from refusing the relative path and not from a missing file.
        CControlLoader relative(view_.get(), QStringLiteral("."));
        auto values = Values();
        EXPECT_EQ(relative.CreateRecordCtl(values), 1) << "a relative program folder is refused";
    }
    ASSERT_TRUE(QDir::setCurrent(previous));
}

TEST_F(ControlLoaderTest, AWorkersCallLandsOnTheGuiThread)
{
    ProvideAll();
    CControlLoader loader(view_.get(), Folder());
    auto values = Values();
    ASSERT_TRUE(CreateAll(loader, values));
    auto live = standin::Of(loader.Live().Get());
    // Creation has already made calls on the live control; they are cleared so that the first call
    // found later is the worker's.
    live->ClearCalls();

    LiveControl handle = loader.Live();  // the worker's own copy
    HRESULT fromWorker = S_OK;
    std::thread worker([&] {
        fromWorker = handle.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::RecordState,
                                 QStringLiteral("<server_list/>"));
    });
    // Joining blocks the GUI thread without handling events. The worker's call must therefore
    // return at once with CONTROL_S_QUEUED; if it waited for the GUI thread, neither would go on.
    worker.join();
    EXPECT_EQ(fromWorker, CONTROL_S_QUEUED);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !live->Calls().empty(); }));
    const StandInCall call = live->Calls().front();
    EXPECT_EQ(call.slot, 9);
    EXPECT_EQ(call.Int(0), LiveXmlKind::RecordState);
    EXPECT_EQ(call.Text(1), QStringLiteral("<server_list/>"));
    EXPECT_TRUE(call.onGuiThread);
    EXPECT_EQ(call.thread, std::this_thread::get_id());
}

TEST_F(ControlLoaderTest, DisconnectsLiveAndRecordThenReleasesInOrder)
{
    ProvideAll();
    auto loader = std::make_unique<CControlLoader>(view_.get(), Folder());
    auto values = Values();
    ASSERT_TRUE(CreateAll(*loader, values));

    loader->DisconnectControls();
    LiveControl live = loader->Live();
    RecordControl record = loader->Record();
    SearchControl search = loader->Search();
    HRESULT results[3] = {};
    // The calls come from a worker because disconnecting is felt only there: live and record
    // refuse it, while the same live call made from the GUI thread further down still succeeds.
    std::thread worker([&] {
        results[0] = live.Call(&IRavelLiveCtl::SetViewMode, 1);
        results[1] = record.Call(&IRavelRecordCtl::SetStorageState, QString());
        results[2] = search.Call(&IRavelSearchCtl::SetProperty, SearchProperty::Active, Variant(1));
    });
    worker.join();
    EXPECT_EQ(results[0], RPC_E_DISCONNECTED);
    EXPECT_EQ(results[1], RPC_E_DISCONNECTED);
    EXPECT_EQ(results[2], CONTROL_S_QUEUED) << "the search control stays connected";
    EXPECT_EQ(live.Call(&IRavelLiveCtl::SetViewMode, 1), S_OK) << "the GUI thread still reaches it";
    // These handles are references of their own and would keep the controls alive past the loader,
    // so the order of release could not be seen. The posted events are then sent to deliver the
    // search call still waiting.
    live.Reset();
    record.Reset();
    search.Reset();
    QCoreApplication::sendPostedEvents();

    std::vector<QString> released;
    for (const char* name : {"standin-record", "standin-live", "standin-search", "standin-monitor"}) {
        QWidget* w = view_->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr) << name;
        // The name is copied into the handler, but the list is captured by reference, so it must
        // still exist when the loader is reset below.
        QObject::connect(w, &QObject::destroyed, [&released, n = QString::fromLatin1(name)] { released.push_back(n); });
    }
    loader.reset();
    // The order is neither that of creation nor its reverse: search and monitor go first, then
    // live, and record last. The list is checked while the view still exists, so the view's own
    // destruction cannot have filled it.
    EXPECT_EQ(released, (std::vector<QString>{QStringLiteral("standin-search"), QStringLiteral("standin-monitor"),
                                              QStringLiteral("standin-live"), QStringLiteral("standin-record")}));
}

// The frame's destroy ends the monitor control's window (the control's
// monitoring ends with it) and nothing else: the control still answers, the
// others keep their windows, and a second end changes nothing.
TEST_F(ControlLoaderTest, EndMonitoringEndsTheMonitorWindowOnly)
{
    CControlLoader none(view_.get(), Folder());
    none.EndMonitoring();  // no monitor control: nothing to end

    ProvideAll();
    auto loader = std::make_unique<CControlLoader>(view_.get(), Folder());
    auto values = Values();
    ASSERT_TRUE(CreateAll(*loader, values));
    // QPointer turns null when its widget is destroyed, so the check after EndMonitoring does not
    // touch a dangling pointer.
    QPointer<QWidget> monitor = view_->findChild<QWidget*>(QStringLiteral("standin-monitor"));
    ASSERT_NE(monitor, nullptr);

    loader->EndMonitoring();
    EXPECT_EQ(monitor, nullptr) << "the monitor control's window is gone";
    for (const char* name : {"standin-record", "standin-live", "standin-search"})
        EXPECT_NE(view_->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    // The window is gone but the control object is not: its interface must still take calls and
    // answer S_OK.
    EXPECT_EQ(loader->Monitor().Call(&ICRavelMonitorControl::StopMonitoring), S_OK) << "the control stays";
    loader->EndMonitoring();
    loader.reset();  // the controls go as before
    EXPECT_EQ(view_->findChild<QWidget*>(QStringLiteral("standin-live")), nullptr);
}

TEST_F(ControlLoaderTest, ACreatorCalledAgainReplacesItsControl)
{
    ProvideAll();
    CControlLoader loader(view_.get(), Folder());
    ASSERT_EQ(loader.CreateSearchCtl(), 0);
    // Holding the first control keeps its object alive, so the new one cannot be given the same
    // address and the comparison below means something.
    SearchControl first = loader.Search();
    ASSERT_EQ(loader.CreateSearchCtl(), 0);
    EXPECT_FALSE(loader.Search() == first);
    // The last reference to the old control is dropped before counting, so that its widget has no
    // reason to remain in the placeholder.
    first.Reset();
    QWidget* placeholder = PlaceholderWidget(1744);
    EXPECT_EQ(placeholder->findChildren<QWidget*>(QStringLiteral("standin-search"), Qt::FindDirectChildrenOnly).size(),
              1);
    // The layout must hold one item as well: the replaced widget's entry has to go, or the new
    // widget would share the space with it.
    EXPECT_EQ(placeholder->layout()->count(), 1);
}
