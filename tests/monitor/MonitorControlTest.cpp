// The monitor control as a component and as a widget: its interfaces, calls
// by dispatch id, the connection point, the grids under the offscreen
// platform, and OnReady from a double-click.

#include "EventSink.h"
#include "MonitorTestSupport.h"
#include "monitor/MonitorControl.h"
#include "monitor/MonitorTexts.h"
#include "monitor/MonitorWidget.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTest>

using namespace monitortest;
using platform::ComPtr;
using platform::Variant;
using testsupport::WaitUntil;

namespace {

using monitortest::DoubleClick;

// Each test gets a fresh control whose recorder links come from a fake factory, so no test reaches
// a network. A test calls Show for a window, Configure for a list and Advise for an event sink, in
// the order its case needs.
class MonitorControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The texts are shared by the whole process and SetLocalization changes them, so they are
        // reset on both sides of a test; otherwise a title such as "Nr." would turn up in the next
        // one.
        RestoreDefaultMonitorTexts();
        MonitorTiming timing = FastTiming();
        timing.timerMs = 20;
        // A new control starts with one reference, which the fixture holds until TearDown.
        control = new CCRavelMonitorControl(factory.Factory(), timing);
    }
    void TearDown() override
    {
        // Null when the test has already given the reference away.
        if (control)
            control->Release();
        host.reset();
        // No event loop runs between tests, so widgets marked with deleteLater go only when these
        // events are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RestoreDefaultMonitorTexts();
    }

    // Puts the control's widget into a new host window, which starts the monitor thread. The
    // returned pointer is good only while both the host and the widget live; a second call
    // replaces the host.
    MonitorWidget* Show()
    {
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        auto* widget = qobject_cast<MonitorWidget*>(control->GetWidget(host.get()));
        widget->setGeometry(0, 0, 1000, 700);
        host->show();
        return widget;
    }

    // Connects a new sink to the control's events. Attach takes over the reference that new gave,
    // so the returned pointer and the connection hold the sink between them. The cookie is
    // dropped, so a test cannot undo the connection.
    ComPtr<EventSink> Advise()
    {
        ComPtr<EventSink> sink = ComPtr<EventSink>::Attach(new EventSink);
        ComPtr<IConnectionPoint> point;
        EXPECT_EQ(control->FindConnectionPoint(DIID__ICRavelMonitorControlEvents, point.Put()), S_OK);
        DWORD cookie = 0;
        EXPECT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
        return sink;
    }

    // A list, and its managers made.
    HRESULT Configure(const QString& xml)
    {
        const HRESULT hr = control->SetNvrConfigXML(xml, 1);
        // The call returns before the managers are made; without this wait factory.Made() and
        // factory.Find() could still miss recorders.
        control->Core()->WaitForBackgroundWork();
        return hr;
    }

    static QString Header(QTableView* grid, int column)
    {
        return grid->model()->headerData(column, Qt::Horizontal).toString();
    }

    // Keeps the links it made, so a test can still count their shutdowns after the control is
    // gone.
    FakeFactory factory;
    // An owning raw pointer: a test that hands the reference on must set it to null, or TearDown
    // releases it twice.
    CCRavelMonitorControl* control = nullptr;
    std::unique_ptr<QWidget> host;
};

}  // namespace

TEST_F(MonitorControlTest, InterfacesAndModuleLock)
{
    // The fixture's own control already counts as a lock, so the checks compare with this starting
    // value and not with zero.
    const long locks = MonitorModuleLockCount();
    auto* second = new CCRavelMonitorControl(factory.Factory(), FastTiming());
    EXPECT_EQ(MonitorModuleLockCount(), locks + 1);

    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID_ICRavelMonitorControl, &IID_IConnectionPointContainer,
                           &IID_IControlWidget}) {
        void* p = nullptr;
        EXPECT_EQ(second->QueryInterface(*iid, &p), S_OK);
        ASSERT_NE(p, nullptr);
        // Every successful query adds a reference. One left over here would keep the control alive
        // past the Release below, and the lock count would not fall back.
        static_cast<IUnknown*>(p)->Release();
    }
    // Starts non-null, so that the null check below shows the failed query cleared it.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(second->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    ComPtr<IConnectionPoint> none;
    // The object itself answers to IDispatch, but that is not an event interface it has a
    // connection point for.
    EXPECT_EQ(second->FindConnectionPoint(IID_IDispatch, none.Put()), CONNECT_E_NOCONNECTION);

    second->Release();
    EXPECT_EQ(MonitorModuleLockCount(), locks);

    // the factory: no aggregation, and its locks count
    IClassFactory* classFactory = MonitorClassFactory();
    IUnknown* made = nullptr;
    // Any non-null outer object asks for aggregation; the fixture's control serves as one here.
    EXPECT_EQ(classFactory->CreateInstance(static_cast<ICRavelMonitorControl*>(control), IID_IUnknown,
                                           reinterpret_cast<void**>(&made)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(made, nullptr);
    // Server locks and living controls go into the same counter.
    classFactory->LockServer(TRUE);
    EXPECT_EQ(MonitorModuleLockCount(), locks + 1);
    classFactory->LockServer(FALSE);
    EXPECT_EQ(MonitorModuleLockCount(), locks);
}

TEST_F(MonitorControlTest, CallsByDispatchId)
{
    // Spelled with other capitals than the method, as the lookup ignores case.
    const char16_t* names[] = {u"setNvrConfigXml"};
    DISPID id = 0;
    EXPECT_EQ(control->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, DISPID_MONITOR_SETNVRCONFIGXML);
    // An event the control sends, not a method it offers: its name is not found here, and invoking
    // its id fails in the table below.
    const char16_t* unknown[] = {u"OnReady"};
    EXPECT_EQ(control->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);

    struct Case {
        DISPID id;
        std::vector<Variant> args;
        HRESULT result;
    };
    // The cases run in order on one control. Arguments stand in declared order, the list before
    // the number, and not reversed as in the DISPPARAMS of Windows.
    const Case cases[] = {
        {DISPID_MONITOR_SETNVRCONFIGXML, {Variant(ListXml({{"A"}})), Variant(1)}, S_OK},
        {DISPID_MONITOR_SETNVRCONFIGXML, {Variant(QStringLiteral("<broken")), Variant(0)}, E_FAIL},
        {DISPID_MONITOR_SETNVRCONFIGXML, {Variant(ListXml({{"A"}}))}, DISP_E_BADPARAMCOUNT},
        {DISPID_MONITOR_SETNVRCONFIGXML, {Variant(ListXml({{"A"}})), Variant(QStringLiteral("x"))}, DISP_E_TYPEMISMATCH},
        {DISPID_MONITOR_SETLOCALIZATION, {Variant(QStringLiteral("<l/>"))}, S_OK},
        {DISPID_MONITOR_SETLOCALIZATION, {Variant(QStringLiteral("not xml"))}, S_OK},
        {DISPID_MONITOR_STARTMONITORING, {}, S_OK},
        {DISPID_MONITOR_STOPMONITORING, {}, S_OK},
        {DISPID_MONITOR_STOPMONITORING, {Variant(1)}, DISP_E_BADPARAMCOUNT},
        {DISPID_MONITOR_ONREADY, {}, DISP_E_MEMBERNOTFOUND},
    };
    for (const Case& c : cases) {
        // DISPPARAMS points to variants that may be written to, so each call gets a copy of the
        // constant case.
        std::vector<Variant> args = c.args;
        DISPPARAMS params{args.data(), static_cast<UINT>(args.size())};
        Variant result;
        EXPECT_EQ(control->Invoke(c.id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), c.result)
            << "dispatch id " << c.id;
    }
    control->Core()->WaitForBackgroundWork();
    // Of the four list calls only the first succeeds. One record and one manager show that the
    // three failed ones neither cleared the list nor made anything.
    EXPECT_EQ(control->Core()->Records().size(), 1u);
    EXPECT_EQ(factory.Made().size(), 1u);
}

TEST_F(MonitorControlTest, StartAndStopMonitoringChangeNothing)
{
    EXPECT_EQ(control->StartMonitoring(), S_OK);
    EXPECT_EQ(control->StopMonitoring(), S_OK);
    // Without a window the monitor thread does not run, whatever StartMonitoring returns.
    EXPECT_FALSE(control->Core()->IsRunning());
    Show();
    ASSERT_EQ(Configure(ListXml({{"A"}})), S_OK);
    EXPECT_EQ(control->StopMonitoring(), S_OK);
    EXPECT_TRUE(control->Core()->IsRunning());
    EXPECT_EQ(control->StartMonitoring(), S_OK);
    EXPECT_EQ(factory.Made().size(), 1u);
    // StopMonitoring left the recorder's link open.
    EXPECT_EQ(factory.Made()[0]->shutdowns.load(), 0);
}

TEST_F(MonitorControlTest, GridsTitlesAndLocalization)
{
    MonitorWidget* widget = Show();
    EXPECT_EQ(widget->objectName(), "104");
    // The grids are found by object name, and the benchmark looks up "202" the same way, so a
    // renamed grid breaks both.
    auto* status = widget->findChild<QTableView*>(QStringLiteral("202"));
    auto* log = widget->findChild<QTableView*>(QStringLiteral("203"));
    ASSERT_NE(status, nullptr);
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(control->Core()->IsRunning()) << "the window starts the monitor thread";
    EXPECT_EQ(status->model()->rowCount(), 0);
    EXPECT_EQ(status->model()->columnCount(), 12);
    EXPECT_EQ(log->model()->columnCount(), 6);
    const char* statusTitles[] = {"No",     "NVR name",   "Address",  "Port",  "Connect status", "Record status",
                                  "Start time", "Duration", "Total", "Used",  "Free",           "Recycle"};
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(Header(status, c), QLatin1String(statusTitles[c]));
    const char* logTitles[] = {"No", "Event", "NVR name", "Address", "Time", "Description"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(Header(log, c), QLatin1String(logTitles[c]));
    EXPECT_EQ(status->columnWidth(kColStatus), 255);
    EXPECT_EQ(log->columnWidth(kLogEvent), 550);
    // In a window 700 high, a strip of 30 lies above each grid: 30 + 400 + 30 + 240 = 700.
    EXPECT_EQ(status->geometry(), QRect(0, 30, 1000, 400));
    EXPECT_EQ(log->geometry(), QRect(0, 460, 1000, 240));

    // Applied while the window is shown, so the headers must change in place. The one number
    // element titles the first column of both grids.
    EXPECT_EQ(control->SetLocalization(QStringLiteral("<l><MON_GRID><number>Nr.</number><log_name>Ereignis</log_name>"
                                                      "<nvr_title>Status</nvr_title></MON_GRID></l>")),
              S_OK);
    EXPECT_EQ(Header(status, 0), "Nr.");
    EXPECT_EQ(Header(log, 0), "Nr.");
    EXPECT_EQ(Header(log, 1), "Ereignis");
    // a document without the grid section leaves the titles as they are
    EXPECT_EQ(control->SetLocalization(QStringLiteral("<l><MONSTATES/></l>")), S_OK);
    EXPECT_EQ(Header(status, 0), "Nr.");
    // Grabbing runs the painting code once; the picture itself is not compared.
    EXPECT_FALSE(widget->grab().isNull());
}

TEST_F(MonitorControlTest, RowsFillAndTheTimerRefreshes)
{
    MonitorWidget* widget = Show();
    ASSERT_EQ(Configure(ListXml({{"A", "10.0.0.1"}, {"B", "10.0.0.2"}})), S_OK);
    QAbstractItemModel* model = widget->StatusGrid()->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, kColStatus).data().toString(), "Disconnected");
    EXPECT_EQ(model->index(1, kColFree).data().toString(), "-");
    // Only the first recorder comes up; the second stays down for comparison and adds no log row.
    factory.Find("10.0.0.1", 2220)->up = true;
    factory.Find("10.0.0.1", 2220)->SetReply(QStringLiteral("<s><storage_state>0</storage_state></s>"));
    // the connection and the storage reply may reach the grid at different ticks
    ASSERT_TRUE(WaitUntil([&] {
        return widget->LogGrid()->model()->rowCount() == 1 &&
               model->index(0, kColRecordStatus).data().toString() == QLatin1String("Recording");
    }));
    EXPECT_EQ(model->index(0, kColStatus).data().toString(), "Connected");
    EXPECT_EQ(model->index(0, kColStatus).data(kStatusIconRole).toInt(), 0);
    EXPECT_EQ(model->index(1, kColStatus).data(kStatusIconRole).toInt(), 3);
    // the newest log row has the focus, not the selection
    EXPECT_EQ(widget->LogGrid()->currentIndex().row(), 0);
    EXPECT_TRUE(widget->LogGrid()->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(widget->grab().isNull());
}

TEST_F(MonitorControlTest, DoubleClickReportsTheSelectedRecorder)
{
    MonitorWidget* widget = Show();
    ComPtr<EventSink> sink = Advise();
    // The last field is the identifier: a small one, a negative one that needs all 64 bits, and an
    // empty one.
    ASSERT_EQ(Configure(ListXml({{"A", "10.0.0.1", "1", "", "", "5"},
                                 {"B", "10.0.0.2", "1", "", "", "-8069529253914279131"},
                                 {"C", "10.0.0.3", "1", "", "", ""}})),
              S_OK);
    QTableView* grid = widget->StatusGrid();
    QWidget* viewport = grid->viewport();

    // below the rows with nothing selected: nothing
    DoubleClick(viewport, Qt::LeftButton, {}, QPoint(10, viewport->height() - 5));
    EXPECT_TRUE(sink->Calls().empty());

    // visualRect gives viewport coordinates, which is why the clicks go to the viewport and not to
    // the grid.
    auto center = [&](int row) { return grid->visualRect(grid->model()->index(row, 1)).center(); };
    DoubleClick(viewport, Qt::LeftButton, {}, center(1));
    ASSERT_EQ(sink->Calls().size(), 1u);
    const auto call = sink->Calls()[0];
    EXPECT_EQ(call.id, DISPID_MONITOR_ONREADY);
    ASSERT_EQ(call.args.size(), 3u);
    // The identifier is reported as two signed 32-bit halves, high one first. Here they are
    // -1878833691 and -741276891; as both are negative, a half that lost or spread its sign would
    // show.
    const std::uint64_t bits = static_cast<std::uint64_t>(-8069529253914279131LL);
    EXPECT_EQ(call.args[0], Variant(4));
    EXPECT_EQ(call.args[1], Variant(static_cast<std::int32_t>(bits >> 32)));
    EXPECT_EQ(call.args[2], Variant(static_cast<std::int32_t>(bits & 0xFFFFFFFFu)));

    // an empty identifier: -1, -1
    DoubleClick(viewport, Qt::LeftButton, {}, center(2));
    ASSERT_EQ(sink->Calls().size(), 2u);
    // The same pair that an identifier of -1 would split into.
    EXPECT_EQ(sink->Calls()[1].args[1], Variant(-1));
    EXPECT_EQ(sink->Calls()[1].args[2], Variant(-1));

    // double-clicks on the log grid are not reported
    DoubleClick(widget->LogGrid()->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(sink->Calls().size(), 2u);
}

TEST_F(MonitorControlTest, ASinkMayReleaseTheControl)
{
    MonitorWidget* widget = Show();
    ComPtr<EventSink> sink = Advise();
    ASSERT_EQ(Configure(ListXml({{"A"}})), S_OK);
    CCRavelMonitorControl* released = control;
    // TearDown then finds null and leaves the control alone.
    control = nullptr;  // the sink holds the last reference now
    // Runs inside the double-click, while the widget's handler is still on the stack. The control
    // may go at once, but the widget has to outlast the handler, so its deletion is deferred.
    sink->onEvent = [&] {
        if (released) {
            released->Release();
            released = nullptr;
        }
    };
    // Turns null when the widget is destroyed, which a raw pointer could not tell.
    QPointer<MonitorWidget> watch(widget);
    QTableView* grid = widget->StatusGrid();
    DoubleClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
    EXPECT_EQ(sink->Calls().size(), 1u);
    EXPECT_EQ(released, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull()) << "the window goes once its event is handled";
    EXPECT_EQ(factory.Made()[0]->shutdowns.load(), 1);
}

TEST_F(MonitorControlTest, TheWindowsEndStopsTheMonitoring)
{
    Show();
    ASSERT_EQ(Configure(ListXml({{"A"}, {"B", "10.0.0.2"}})), S_OK);
    EXPECT_TRUE(control->Core()->IsRunning());
    // Only the window ends; the fixture still holds the control, so its core can be asked
    // afterwards.
    host.reset();  // the host's window takes the control's with it
    EXPECT_FALSE(control->Core()->IsRunning());
    for (const auto& link : factory.Made())
        EXPECT_EQ(link->shutdowns.load(), 1);
    EXPECT_EQ(control->Core()->Status()->rowCount(), 0);

    // a new window starts over
    Show();
    EXPECT_TRUE(control->Core()->IsRunning());
    ASSERT_EQ(Configure(ListXml({{"A"}})), S_OK);
    // The factory's list keeps growing: two links from the first window and one from the second.
    EXPECT_EQ(factory.Made().size(), 3u);
}
