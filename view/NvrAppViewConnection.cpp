// CNvrAppView: connecting to a recorder, the reconnect routine and the client
// poll.
//
// Not built yet: the client poll does not run (the routines start through
// Threads() under viewthread::kClients and kReconnect when they are added).

#include "view/NvrAppView.h"

void CNvrAppView::StartClientsRoutine() {}
