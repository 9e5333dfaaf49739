#pragma once

#include <QStringView>

#include <span>

// Windows time-zone names as Outlook writes them in TZID, with the IANA zone each stands for.
struct ICWindowsZone
{
    const char *windows;
    const char *iana;
};

// The fixed rows, in their source order.
std::span<const ICWindowsZone> windowsZoneRows();
// Whether the text is exactly (case included) one of the Windows names.
bool isWindowsZoneName(QStringView name);
