#pragma once
// SIGTERM and SIGINT (the session ending, a service manager, Ctrl+C in a terminal) end the
// application as its own quit does: the main loop returns, the shutdown work runs and every
// object is destroyed, so the process exits with status 0 instead of dying mid-work. Writes
// still queued for the sync server stay in their queue on disk; nothing asks first.
//
// catchTerminationSignals() is called first thing in main; a signal that comes before the main
// loop runs is kept and acted on as soon as it does. quitOnTerminationSignals() attaches the
// quitting to the application's main loop once it exists.
#include <QObject>

namespace lectio::qt {

void catchTerminationSignals();
// `parent` owns the watcher (the application object).
void quitOnTerminationSignals(QObject* parent);

}  // namespace lectio::qt
