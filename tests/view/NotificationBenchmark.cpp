// Camera events per second from intake to the handlers' plan, without the
// socket: queue, parse, camera lookup over 64 cameras with handlers, event
// text and handler match. Next to it, pugixml parsing the same texts alone;
// the intake run reports "vs_parse", its rate divided by the parse-only rate
// measured in the same run.

#include <benchmark/benchmark.h>

#include <QString>
#include <atomic>
#include <mutex>
#include <vector>

#include "common/CameraInfo.h"
#include "view/EventActions.h"
#include "view/NotificationEvents.h"
#include "view/NotificationQueue.h"

namespace {

constexpr int kCameras = 64;
constexpr int kTexts = 1024;

struct Setup {
    std::vector<std::unique_ptr<CCameraInfo>> cameras;
    std::vector<QString> texts;
    std::vector<QByteArray> utf8;
    Setup()
    {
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

void Intake(benchmark::State& state)
{
    Setup& d = Data();
    std::recursive_mutex cameraLock;
    const ViewTexts texts;
    const WarningTexts warnings = WarningTexts::Defaults();
    const std::vector<EventTypeInfo> events = DefaultCameraEventTable();
    NotificationQueue queue("bench");
    NotificationContext context;
    context.texts = &texts;
    context.warnings = &warnings;
    context.cameraEvents = events;
    context.now = QDateTime::currentDateTime();
    context.lookup = [&](const QString& address) -> std::optional<EventCamera> {
        std::lock_guard lock(cameraLock);
        for (const auto& camera : d.cameras) {
            if (IsCameraEventAddress(*camera, address))
                return EventCamera{camera->GetName(), camera->GetUniqueId(), camera->GetConfigId(),
                                   camera->GetEventHandlers()};
        }
        return std::nullopt;
    };
    std::size_t i = 0;
    std::size_t actions = 0;
    for (auto _ : state) {
        queue.Push(std::make_unique<QString>(d.texts[i++ % d.texts.size()]));
        std::unique_ptr<QString> text = queue.Pop();
        pugi::xml_document document;
        const NotificationOutcome out = ProcessServerEvent(NotificationRoot(document, *text), context);
        if (out.camera) {
            std::lock_guard lock(cameraLock);
            actions += PlanEventActions(out.camera->handlers, {}, {},
                                        HandlerEvent{true, out.camera->key, out.mask, out.state, context.now})
                           .size();
        }
    }
    benchmark::DoNotOptimize(actions);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Both in one run, so the ratio compares rates of the same machine and moment.
static void NotificationIntakeVsParse(benchmark::State& state)
{
    Setup& d = Data();
    // Parse-only rate first, measured here for the ratio.
    const auto t0 = std::chrono::steady_clock::now();
    constexpr int kRounds = 20;
    std::size_t parsed = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const QByteArray& bytes : d.utf8) {
            pugi::xml_document document;
            const pugi::xml_parse_result result =
                document.load_buffer(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            if (result.status == pugi::status_ok)
                ++parsed;
        }
    }
    const double parseSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(parsed);
    const auto t1 = std::chrono::steady_clock::now();
    Intake(state);
    const double intakeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    const double parsePerSecond = static_cast<double>(kRounds) * static_cast<double>(d.utf8.size()) / parseSeconds;
    state.counters["parsed_ok"] = static_cast<double>(parsed);
    const double intakePerSecond = static_cast<double>(state.iterations()) / intakeSeconds;
    state.counters["parse_per_s"] = parsePerSecond;
    state.counters["intake_per_s"] = intakePerSecond;
    state.counters["vs_parse"] = intakePerSecond / parsePerSecond;
}
BENCHMARK(ParseOnly);
BENCHMARK(NotificationIntakeVsParse)->Iterations(2832 * 20);

BENCHMARK_MAIN();
