/*
 * Joins a camera's address, port and channel, hashes the text and folds the digest into a key that
 * the camera record computes on first request and reuses.
 */
#include "common/CameraKey.h"

#include <QCryptographicHash>
#include <mutex>

#include "common/CameraInfo.h"
#include "common/FixedText.h"
#include "platform/TextCodec.h"

namespace {

constexpr int kKeyTextWidth = 256;  // 255 characters

std::mutex& KeyLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

DWORD ComputeCameraKey(QStringView address, QStringView port, QStringView channel)
{
    QString joined;
    joined.reserve(address.size() + port.size() + channel.size() + 2);
    joined.append(address).append(u':').append(port).append(u'/').append(channel);
    const QString text = CutToWidth(joined, kKeyTextWidth);
    const QByteArray bytes = platform::ToAnsi(text);

    QByteArray digest;
    {
        std::lock_guard guard(KeyLock());
        digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    }
    if (digest.size() != 16)
        return kInvalidCameraKey;

    DWORD key = 0;
    // Shifts run 0-4, 8-12, then 16-20, so neighbouring bytes overlap; byte 7 moves by 7 + 3 = 10.
    for (int k = 0; k < 15; ++k)
        key ^= static_cast<DWORD>(static_cast<unsigned char>(digest[k])) << (k + 3 * (k / 5));
    // Fills bits 23 to 30; bit 31 stays clear, so no folded key equals kInvalidCameraKey.
    key ^= static_cast<DWORD>(static_cast<unsigned char>(digest[15])) << 23;
    return key;
}

DWORD CCameraInfo::GetUniqueId() const
{
    // Zero means not yet computed, so a key of zero is recomputed each call.
    if (cachedKey_ == 0)
        cachedKey_ = ComputeCameraKey(address_, port_, channel_);
    return cachedKey_;
}

QString CCameraInfo::GetKeyText() const { return QString::number(static_cast<LONG>(GetUniqueId())); }
