/*
 * Decides whether a camera list read from the recorder may take the place of the one held.
 * Reported changes are counted, and a read carries the count at its start, so comparing two
 * numbers tells which is newer. A caller takes ReadStarts before reading, turns the reply into
 * text with CameraListText and offers both to Take; KeepRunValues then carries this run's values
 * over to the new list. One mutex guards the counters and the text.
 */
#include "view/CameraRenewal.h"

#include <algorithm>
#include <vector>

#include "platform/Log.h"

void CameraListFreshness::Reset()
{
    std::lock_guard lock(lock_);
    placed_ = false;
    marks_ = 0;
    heldMark_ = 0;
    heldText_.clear();
}

void CameraListFreshness::Placed(std::uint64_t mark, const QString& text)
{
    std::lock_guard lock(lock_);
    placed_ = true;
    heldMark_ = mark;
    heldText_ = text;
}

bool CameraListFreshness::IsPlaced() const
{
    std::lock_guard lock(lock_);
    return placed_;
}

void CameraListFreshness::Mark()
{
    std::lock_guard lock(lock_);
    ++marks_;
}

std::uint64_t CameraListFreshness::ReadStarts() const
{
    std::lock_guard lock(lock_);
    return marks_;
}

// With marks_ at 4 and a list read from mark 3 the list is stale; a read that started at 4 and is
// taken makes it fresh.
bool CameraListFreshness::Stale() const
{
    std::lock_guard lock(lock_);
    return placed_ && marks_ > heldMark_;
}

bool CameraListFreshness::Differs(const QString& text) const
{
    std::lock_guard lock(lock_);
    return placed_ && text != heldText_;
}

// With marks_ at 5, a read from mark 5 raises it to 6 and answers to 6, so taking it leaves
// nothing stale. Had another change made it 6 already, the read keeps 5 and the list stays stale
// after it.
std::uint64_t CameraListFreshness::ChangeSeen(std::uint64_t readMark)
{
    std::lock_guard lock(lock_);
    if (marks_ != readMark)
        return readMark;
    return ++marks_;
}

CameraListFreshness::Outcome CameraListFreshness::Take(std::uint64_t mark, const QString& text, bool canReplace)
{
    std::lock_guard lock(lock_);
    // An equal mark passes: only a read that started before the held one is refused.
    if (!placed_ || mark < heldMark_)
        return Outcome::Dropped;
    // No camera where cameras were held (a recorder restarting): not taken,
    // the list stays stale and is read again.
    if (text.isEmpty() && !heldText_.isEmpty()) {
        qCInfo(lcView) << "The recorder's cameras were read without a camera where cameras are held: not taken, "
                          "read again";
        return Outcome::Dropped;
    }
    if (text == heldText_) {
        heldMark_ = mark;
        return Outcome::Same;
    }
    // The held mark stays too, so a stale list remains stale until a read comes with its records.
    if (!canReplace)
        return Outcome::Dropped;
    heldMark_ = mark;
    heldText_ = text;
    return Outcome::Replaces;
}

// A document without servers, or a channel count of zero or less, gives an empty text, which Take
// refuses while cameras are held. With 16 servers and 4 channels the first 4 count.
QString CameraListText(const XmlNode& document, int channels)
{
    std::vector<XmlNode> servers;
    if (!document || SelectNodesToVector(document, u"//server", &servers) != S_OK)
        return {};
    const std::size_t count = std::min<std::size_t>(servers.size(), static_cast<std::size_t>(std::max(channels, 0)));
    QString text;
    for (std::size_t i = 0; i < count; ++i)
        text += servers[i].Xml();
    return text;
}

void KeepRunValues(const CameraList& held, CameraList& fresh)
{
    // A held camera gives its values once, so entries for the same camera pair off in list order.
    std::vector<bool> used(held.size(), false);
    for (auto& camera : fresh) {
        if (!camera)
            continue;
        for (std::size_t i = 0; i < held.size(); ++i) {
            // MergeSameCamera takes the client's values only from the same camera.
            if (used[i] || !held[i] || camera->MergeSameCamera(*held[i]) != 0)
                continue;
            used[i] = true;
            const CCameraInfo& before = *held[i];
            camera->SetRecordingStatus(before.GetRecordingStatus());
            camera->SetRecManual(before.GetRecManual());
            camera->SetBias(before.GetBias());
            camera->SetSensorCount(before.GetSensorCount());
            camera->SetAlarmCount(before.GetAlarmCount());
            camera->SetBuzzer(before.GetBuzzer());
            break;
        }
    }
}
