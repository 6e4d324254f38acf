#include "common/TimeUtils.h"

#include <QDateTime>
#include <QTimeZone>

int LocalTimeZoneBias()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid())
        return 0;
    return -zone.standardTimeOffset(QDateTime::currentDateTimeUtc()) / 60;
}
