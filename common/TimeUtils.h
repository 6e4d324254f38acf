#pragma once
// Time forms the client meets and the conversions between them.

// The standard bias of the computer's time zone in minutes (UTC = local time +
// bias, daylight saving time not included), as a new camera record takes it.
int LocalTimeZoneBias();
