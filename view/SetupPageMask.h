#pragma once
// Which pages of the setup dialog a setup command opens. Widget-free.
//
// The commands name pages by bits of their own (1 recorder system, 2 cameras,
// 4 recording, 8 serial ports, 16 network, 32 display, 64 audio, 128 general,
// 256 search and playback); the dialog takes one bit per page number.

#include <vector>

namespace setuppages {

// Page numbers of the setup dialog.
inline constexpr int kCameras = 0;
inline constexpr int kRecording = 1;
inline constexpr int kDisplay = 2;
inline constexpr int kAudio = 3;
inline constexpr int kNetwork = 4;
inline constexpr int kSerialPorts = 5;
inline constexpr int kGeneral = 6;
inline constexpr int kVideoAnalytics = 7;
inline constexpr int kRecorderSystem = 8;
inline constexpr int kSearchPlayback = 9;

// The commands' masks: the recorder's remote setup (system, cameras,
// recording, network; needs the recorder) and the client's own setup.
inline constexpr int kRemoteSetupMask = 23;
inline constexpr int kManagerSetupMask = 504;

struct Choice {
    int pageMask = 0;   // bit n = page n
    int startPage = 0;  // the page of the command bit equal to key; 0 when none
    std::vector<int> pages;  // the pages in the order of the command's bits
};

// The pages of a command mask, and the start page for key.
Choice FromCommandMask(int mask, int key);

}  // namespace setuppages
