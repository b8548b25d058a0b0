// How the UI thread waits for a blocking transfer (a query of the information script) without freezing
// its windows, while the query stays synchronous for whoever started it.
//
// WaitForTransfer runs the transfer on a worker thread of its own and, on the UI thread, spins a local
// event loop until the worker has finished. That loop lets the windows repaint (expose, resize, update
// and layout requests, the wait cursor) and holds back everything that could run a handler in the
// middle of the waiting one:
//  - user input and window close requests: the window system's input stays queued (ExcludeUserInputEvents);
//    input and close events that reach the application anyway are kept as copies and posted again, in
//    order, when the wait ends;
//  - timers: the loop neither fires them nor wakes for them; one that comes due fires after the wait;
//  - socket notifiers: not served; one that the dispatcher reports anyway rests until the wait ended;
//  - hub messages and the program's own queued calls (PostUiCall): a call whose turn comes during the
//    wait is kept and posted again when the wait ends, in the order the calls came. The program queues
//    its calls to the UI thread only that way. A call that Qt queues itself (a queued connection's
//    signal) cannot be kept: Qt gives no way to hold its event. The query clients do not rely on it:
//    an exchange started from such a call waits for the one in flight (core/protocols.cpp).
// So the message hub delivers inside nested loops (modal windows, processEvents) as always, except in
// this one: there its deliveries wait until the query ended, as they would behind a window that waits
// for the server without serving its message queue. Between events the loop sleeps.
//
// Threads: WaitForTransfer, UiCallsHeld and PostUiCall's deferral belong to the UI thread; PostUiCall
// may be called from any thread. The held calls and events are kept by the UI thread only (no lock).
// Off the UI thread, or without an application, WaitForTransfer runs the transfer on the calling
// thread.
#pragma once

#include <QObject>

#include <functional>

namespace tdw {

// Runs `transfer` to its end, as described above; an exception it throws is thrown again here. The
// transfer must end by itself (its time-outs) or by an abort from another thread.
void WaitForTransfer(const std::function<void()>& transfer);

// True on the application's thread (the UI thread); false without an application.
bool OnUiThread();

// True while the UI thread waits for a transfer.
bool UiCallsHeld();

// Queues `call` for the event loop of `context`'s thread (the UI thread for every window); it does not
// run when `context` is gone. A call whose turn comes while the UI thread waits for a transfer runs
// after the wait.
void PostUiCall(QObject* context, std::function<void()> call);

// For the UI thread's own queued calls: when a wait is on, keeps `call` to be posted again with
// `context` when it ends and returns true; otherwise returns false (the caller runs its call now).
bool DeferWhileHeld(QObject* context, std::function<void()> call);

}  // namespace tdw
