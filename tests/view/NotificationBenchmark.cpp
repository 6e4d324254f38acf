// Camera events per second, two ways, over 64 cameras with handlers:
//  - NotificationIntakeVsParse: without the socket, from intake to the
//    handlers' plan (queue, parse, camera lookup, event text, handler match).
//    Next to it, pugixml parsing the same texts alone; the run reports
//    "vs_parse", its rate divided by the parse-only rate measured in the same
//    run.
//  - SocketToLogLine: the recorder simulator on 127.0.0.1 sends 2832
//    notifications to a connected view; the time runs until the last event
//    line reached the events window on the GUI thread ("per_s").

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/CameraInfo.h"
#include "common/Language.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"
#include "view/EventActions.h"
#include "view/NotificationEvents.h"
#include "view/NotificationQueue.h"
#include "view/NvrAppView.h"

namespace {

constexpr int kCameras = 64;
constexpr int kTexts = 1024;
constexpr int kBurst = 2832;  // notifications per run of SocketToLogLine

// The 64 cameras, each with a handler on motion.
std::vector<std::unique_ptr<CCameraInfo>> MakeCameras()
{
    std::vector<std::unique_ptr<CCameraInfo>> cameras;
    for (int i = 0; i < kCameras; ++i) {
        auto camera = std::make_unique<CCameraInfo>(u"G", QStringLiteral("Camera %1").arg(i),
                                                     QStringLiteral("10.0.%1.%2").arg(i / 200).arg(i % 200 + 1),
                                                     u"2220", QString::number(i % 16 + 1), 0, u"TCP", u"", u"");
        auto handler = std::make_shared<EventHandlerRecord>(QStringLiteral("h"));
        handler->events.emplace_back(kEventMotion, 1, QString());
        handler->actions.emplace_back(kActionScreen1x1);
        camera->GetEventHandlers().push_back(handler);
        cameras.push_back(std::move(camera));
    }
    return cameras;
}

struct Setup {
    std::vector<std::unique_ptr<CCameraInfo>> cameras = MakeCameras();
    std::vector<QString> texts;
    std::vector<QByteArray> utf8;
    Setup()
    {
        for (int i = 0; i < kTexts; ++i) {
            const CCameraInfo& c = *cameras[static_cast<std::size_t>((i * 7) % kCameras)];
            texts.push_back(QStringLiteral("<e><addr>%1</addr><event_id>1000</event_id><time>1700000000</time>"
                                           "<state>%2</state><server_id>1f</server_id></e>")
                                .arg(CameraEventAddress(c))
                                .arg(i % 2));
            utf8.push_back(texts.back().toUtf8());
        }
    }
};

Setup& Data()
{
    static Setup setup;
    return setup;
}

void ParseOnly(benchmark::State& state)
{
    Setup& d = Data();
    std::size_t i = 0;
    for (auto _ : state) {
        pugi::xml_document document;
        const QByteArray& bytes = d.utf8[i++ % d.utf8.size()];
        benchmark::DoNotOptimize(document.load_buffer(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    state.SetItemsProcessed(state.iterations());
}

// One text from intake to the handlers' plan, as an event worker takes it.
struct IntakeRig {
    explicit IntakeRig(Setup& setup) : d(setup)
    {
        context.texts = &texts;
        context.warnings = &warnings;
        context.cameraEvents = events;
        context.now = QDateTime::currentDateTime();
        context.lookup = [this](const QString& address) -> std::optional<EventCamera> {
            std::lock_guard lock(cameraLock);
            for (const auto& camera : d.cameras) {
                if (IsCameraEventAddress(*camera, address))
                    return EventCamera{camera->GetName(), camera->GetUniqueId(), camera->GetConfigId(),
                                       camera->ChannelNumber(), camera->GetEventHandlers()};
            }
            return std::nullopt;
        };
    }
    void One(const QString& source)
    {
        queue.Push(std::make_unique<QString>(source));
        std::unique_ptr<QString> text = queue.Pop();
        pugi::xml_document document;
        const NotificationOutcome out = ProcessServerEvent(NotificationRoot(document, *text), context);
        if (out.log)
            ++logged;
        if (out.camera) {
            std::lock_guard lock(cameraLock);
            actions += PlanEventActions(out.camera->handlers, {}, {},
                                        HandlerEvent{true, out.camera->key, out.mask, out.state, context.now})
                           .size();
        }
    }

    Setup& d;
    std::recursive_mutex cameraLock;
    const ViewTexts texts;
    const WarningTexts warnings = WarningTexts::Defaults();
    const std::vector<EventTypeInfo> events = DefaultCameraEventTable();
    NotificationQueue queue{"bench"};
    NotificationContext context;
    std::size_t logged = 0;
    std::size_t actions = 0;
};

}  // namespace

// Both in one run, so the ratio compares rates of the same machine and moment:
// each iteration parses the 1024 texts alone and then takes them through the
// intake. The rates are those of the fastest pass of each (the least disturbed
// by other work on a shared machine); vs_parse_total compares all passes.
static void NotificationIntakeVsParse(benchmark::State& state)
{
    Setup& d = Data();
    IntakeRig rig(d);
    using Clock = std::chrono::steady_clock;
    double parseBest = 1e9, intakeBest = 1e9, parseTotal = 0, intakeTotal = 0;
    std::size_t parsed = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const QByteArray& bytes : d.utf8) {
            pugi::xml_document document;
            const pugi::xml_parse_result result =
                document.load_buffer(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            if (result.status == pugi::status_ok)
                ++parsed;
        }
        const auto t1 = Clock::now();
        for (const QString& text : d.texts)
            rig.One(text);
        const auto t2 = Clock::now();
        const double parseSeconds = std::chrono::duration<double>(t1 - t0).count();
        const double intakeSeconds = std::chrono::duration<double>(t2 - t1).count();
        parseBest = std::min(parseBest, parseSeconds);
        intakeBest = std::min(intakeBest, intakeSeconds);
        parseTotal += parseSeconds;
        intakeTotal += intakeSeconds;
    }
    benchmark::DoNotOptimize(parsed);
    benchmark::DoNotOptimize(rig.actions);
    const double n = static_cast<double>(d.texts.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.texts.size()));
    state.counters["parsed_ok"] = static_cast<double>(parsed);
    state.counters["logged"] = static_cast<double>(rig.logged);
    state.counters["parse_per_s"] = n / parseBest;
    state.counters["intake_per_s"] = n / intakeBest;
    state.counters["vs_parse"] = parseBest / intakeBest;
    state.counters["vs_parse_total"] = parseTotal / intakeTotal;
}

namespace {

// The events window: counts the lines it gets.
class CountingEvents final : public IEventsWindow {
public:
    std::atomic<std::size_t> lines{0};
    bool Exists() const override { return true; }
    void AddEvent(const QString&, const QString&, std::uint64_t, std::uint64_t, std::uint32_t) override
    {
        lines.fetch_add(1, std::memory_order_relaxed);
    }
    void SetNetworkManager(CNetworkMngr*) override {}
    void SetLogFilter(std::uint64_t, std::uint64_t, const QString&) override {}
};

bool WaitWithEvents(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace

// From the simulator's socket to the events window: a view connected to the
// simulator on 127.0.0.1 as the frame connects it, its 64 cameras with handlers.
static void SocketToLogLine(benchmark::State& state)
{
    Setup& d = Data();
    if (!GetLanguage())
        CreateLanguage();
    QTemporaryDir dir;
    tools::RecorderOptions options;
    options.replyDir = dir.path().toStdString();
    options.logPath = dir.filePath(QStringLiteral("sim.log")).toStdString();
    tools::RecorderSim sim(options);
    std::string error;
    if (!sim.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto frame = std::make_unique<QWidget>();
    auto* view = new CNvrAppView(frame.get());
    ViewWindows windows;
    auto counting = std::make_unique<CountingEvents>();
    CountingEvents* events = counting.get();
    windows.events = std::move(counting);
    view->SetWindows(std::move(windows));
    NetworkMngrOptions managerOptions = NetworkMngrOptions::Client();
    managerOptions.localService.clear();
    view->SetNetworkManagerOptions(managerOptions);
    if (!view->Create(frame.get())) {
        state.SkipWithError("the view was not created");
        return;
    }
    {
        std::lock_guard lock(view->State().cameraLock);
        for (auto& camera : MakeCameras())
            view->State().cameras.push_back(std::move(camera));
    }
    view->CreateNetworkManager();
    view->SetCurrentUser(QStringLiteral("admin"), QStringLiteral("pw"));
    if (view->NetworkManager()->ConnectTo(QStringLiteral("127.0.0.1"), sim.Port(), QStringLiteral("admin"),
                                          QStringLiteral("pw")) <= 0 ||
        !WaitWithEvents([&] { return view->IsRecorderConnected(0); }, std::chrono::seconds(30))) {
        state.SkipWithError("not connected to the simulator");
        return;
    }
    std::vector<std::string> texts;
    for (const QByteArray& bytes : d.utf8)
        texts.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));

    double seconds = 0;
    double sendSeconds = 0;
    for (auto _ : state) {
        const std::size_t target = events->lines.load() + kBurst;
        const auto t0 = std::chrono::steady_clock::now();
        std::thread sender([&] {
            for (int i = 0; i < kBurst; ++i)
                sim.Notify(2832, texts[static_cast<std::size_t>(i) % texts.size()]);
            sendSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        });
        const bool all = WaitWithEvents([&] { return events->lines.load() >= target; }, std::chrono::seconds(120));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        sender.join();
        if (!all) {
            state.SkipWithError("not every notification reached the events window");
            break;
        }
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
    if (seconds > 0) {
        state.counters["per_s"] = static_cast<double>(state.iterations()) * kBurst / seconds;
        // The simulator's own sending rate: the bound of this measurement.
        state.counters["sent_per_s"] = static_cast<double>(state.iterations()) * kBurst / sendSeconds;
    }
    frame.reset();  // the view stops its workers and the manager with it
    sim.Stop();
}

BENCHMARK(ParseOnly);
BENCHMARK(NotificationIntakeVsParse)->Iterations(60);
BENCHMARK(SocketToLogLine)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    testsupport::PrepareEnvironment();  // a temporary home and data folder
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halden"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
