// The recorder's camera statistics reply turned into what the camera
// information windows show, and the camera set-up context replies (split at
// the first byte 0xFF) turned into a web page address: whatever comes back is
// a checked http address, and no text outgrows its field.

#include <cstdlib>

#include "events/StatsWindowRows.h"
#include "fuzz/FuzzSupport.h"

namespace {

void CheckUrl(const std::optional<QUrl>& url)
{
    if (!url)
        return;
    if (url->scheme() != QLatin1String("http") || !url->userInfo().isEmpty() || url->host().isEmpty() ||
        !statswindow::CheckedWebUrl(url->toString(QUrl::FullyEncoded)))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    QByteArray first;
    QByteArray second;
    fuzz::Split(data, size, &first, &second);
    const QString reply = QString::fromUtf8(first);

    if (const auto statistics = statswindow::ParseStatisticsReply(reply)) {
        statswindow::CameraDescriptor camera;
        camera.name = QStringLiteral("Door");
        for (const auto& [key, values] : *statistics) {
            if (values.model.size() >= statswindow::kLongText || values.audioCodec.size() >= statswindow::kShortText)
                std::abort();
            for (const statswindow::StreamStatistics& stream : values.streams) {
                if (stream.frameRate < 0 || stream.videoBitrate < 0 || stream.audioBitrate < 0 ||
                    stream.videoCodec.size() >= statswindow::kShortText)
                    std::abort();
                if (!values.connected && stream.present)
                    std::abort();
            }
            camera.key = key;
            statswindow::BuildInfoTexts(camera, values, statswindow::WindowWords{});
        }
    }

    const std::optional<QString> system =
        second.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromUtf8(second));
    CheckUrl(statswindow::CameraSetupUrl(reply, system));
    CheckUrl(statswindow::DirectSetupUrl(reply));
    return 0;
}
