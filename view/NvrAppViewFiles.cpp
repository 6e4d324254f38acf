// CNvrAppView: the client settings files of the four monitors, the server
// file and the presets file.
//
// Not built yet: until the files' load and save are added here, nothing is
// read or written, and every operation says so by its result (1: not read,
// not saved). The sections these operations write and read are in
// NvrAppViewSettings.cpp and SettingsSection.h.

#include "view/NvrAppView.h"

int CNvrAppView::LoadLocalXMLFile(int, EdgeRect*, int*)
{
    return 1;
}

int CNvrAppView::SaveLocalXMLFile(int)
{
    return 1;
}

int CNvrAppView::SaveServerXMLFile()
{
    return 1;
}

int CNvrAppView::SavePresetsFile()
{
    return 1;
}

void CNvrAppView::LoadLiveControlSections(int, const XmlDocument&) {}
