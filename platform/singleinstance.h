// One running viewer per user.
//
// The first process of a user that takes the user's instance lock is "the one instance": it keeps the
// lock for the rest of its life (the kernel drops it on any exit, a crash included) and serves a local
// socket named after the user. A later start connects to that socket and asks the running instance to
// bring its main window to the front; the running instance answers whether it did.
//
// Both the lock file and the socket live in the user's private runtime folder (mode 0700), so no other
// user can take the name or talk to the running instance.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace tdw {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Activation {
    Shown,     // the running instance showed its main window
    NotReady,  // it runs but has no main window to show (still starting, or closing)
    NoAnswer,  // nothing answered: no instance, or one that has not opened its socket yet
  };

  // baseName plus the user id names the lock and the socket; folder empty means the user's runtime folder.
  explicit SingleInstance(QString baseName = QStringLiteral("TIDEWISE"), QString folder = {},
                          QObject* parent = nullptr);
  ~SingleInstance() override;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Try to become the one instance. True when this object now holds the lock and serves the socket.
  // False when another process holds the lock, or the lock or the socket cannot be set up.
  bool acquire();
  bool isPrimary() const { return primary_; }

  // Called on the thread of this object (the UI thread) when another start asks for the main window;
  // returns true when it showed the window. Without a handler every request is answered "not ready".
  void setActivateHandler(std::function<bool()> handler) { handler_ = std::move(handler); }

  // A later start: ask the running instance to show its main window; waits at most timeoutMs.
  Activation requestActivation(int timeoutMs = 5000) const;

  QString socketPath() const { return folder_ + QLatin1Char('/') + name_; }
  QString lockPath() const { return socketPath() + QStringLiteral(".lock"); }

  // The user's private runtime folder ($XDG_RUNTIME_DIR, else Qt's own per-user fallback).
  static QString defaultFolder();

 private:
  void onNewConnection();
  void serve(QLocalSocket* socket);

  QString name_;
  QString folder_;
  int lockFd_ = -1;
  bool primary_ = false;
  QLocalServer* server_ = nullptr;
  std::function<bool()> handler_;
};

}  // namespace tdw
