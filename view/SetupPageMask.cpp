/*
 * Translates a command's page bits through a fixed table into the setup dialog's page numbers and
 * picks the start page.
 */
#include "view/SetupPageMask.h"

#include <array>

namespace setuppages {

namespace {

// Command bit i (value 1 << i) -> page.
constexpr std::array<int, 9> kPageOfBit{kRecorderSystem, kCameras,  kRecording,      kSerialPorts, kNetwork,
                                        kDisplay,        kAudio,    kGeneral,        kSearchPlayback};

}  // namespace

// Mask 23 has bits 0, 1, 2 and 4, giving pages 8, 0, 1, 4 and pageMask 275. A key outside mask
// still sets startPage.
Choice FromCommandMask(int mask, int key)
{
    Choice choice;
    for (int i = 0; i < static_cast<int>(kPageOfBit.size()); ++i) {
        const int bit = 1 << i;
        if (mask & bit) {
            choice.pageMask |= 1 << kPageOfBit[i];
            choice.pages.push_back(kPageOfBit[i]);
        }
        if (key == bit)
            choice.startPage = kPageOfBit[i];
    }
    return choice;
}

}  // namespace setuppages
