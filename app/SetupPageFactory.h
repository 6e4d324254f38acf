#pragma once
// The setup pages the program has, made for the setup dialog, and the
// dialog handed to the central view with what the view reads of it.
//
// MakeSetupPages is the one list of the pages: a page kind the program has
// is made here; a kind it has not leaves its slot empty (the dialog hides a
// group without pages).

#include <memory>

#include "view/SetupPages.h"

class CNvrAppView;
class CSetupDlg;
struct ViewWindows;

SetupPageSet MakeSetupPages();

// A setup dialog over the program's pages, put into the view's windows;
// returns it (the view owns it from SetWindows on).
CSetupDlg* AddSetupDialog(ViewWindows& windows);

// What the view's apply handlers read of the dialog: its change mask and
// changed flag, its camera list, the automatic control page's screen modes,
// the camera, video encoding and storage pages, the display options page's
// client settings and the search and playback page's options.
// Call after the view took its windows.
void WireSetupDialog(CNvrAppView& view, CSetupDlg& dialog);
