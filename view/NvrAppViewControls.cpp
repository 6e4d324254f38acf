// CNvrAppView: the event sinks of the hosted controls and the documents the
// view feeds them.
//
// Not built yet: no sink is advised, so the controls' events reach nobody,
// and the search control's settings are not saved.

#include "view/NvrAppView.h"

void CNvrAppView::AdviseSinks() {}

void CNvrAppView::UnadviseSinks() {}

void CNvrAppView::SaveSearchSettings() {}
