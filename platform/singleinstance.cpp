#include "platform/singleinstance.h"

#include "platform/guarded.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tdw {

namespace {

constexpr char kRequest[] = "ACTIVATE\n";
constexpr char kShown[] = "SHOWN";
constexpr char kNotReady[] = "NOTREADY";
constexpr qint64 kMaxLine = 64;

// True when the process at the other end of the connected socket runs as the same user as we do.
bool peerIsSameUser(qintptr fd) {
  if (fd < 0) return false;
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

}  // namespace

SingleInstance::SingleInstance(QString baseName, QString folder, QObject* parent)
    : QObject(parent),
      name_(baseName + QString::number(::geteuid())),
      folder_(folder.isEmpty() ? defaultFolder() : std::move(folder)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();  // removes the socket file while we still hold the lock
  if (lockFd_ >= 0) ::close(lockFd_);
}

QString SingleInstance::defaultFolder() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  return dir;
}

bool SingleInstance::acquire() {
  if (primary_) return true;
  QDir().mkpath(folder_);
  const QByteArray lock = QFile::encodeName(lockPath());
  // Close-on-exec: programs we start (the launcher) must not inherit the lock and keep it after we end.
  const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  lockFd_ = fd;

  // We hold the lock, so a socket file that exists is left over from an instance that crashed.
  QLocalServer::removeServer(socketPath());
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(socketPath())) {
    delete server_;
    server_ = nullptr;
    ::close(lockFd_);
    lockFd_ = -1;
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
  primary_ = true;
  return true;
}

void SingleInstance::onNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsSameUser(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
    if (socket->bytesAvailable() > 0) serve(socket);
  }
}

void SingleInstance::serve(QLocalSocket* socket) {
  if (!socket->canReadLine()) {
    if (socket->bytesAvailable() > kMaxLine) socket->abort();
    return;
  }
  const QByteArray line = socket->readLine(kMaxLine).trimmed();
  socket->disconnect(this);  // one request a connection
  bool shown = false;
  if (line == QByteArrayLiteral("ACTIVATE") && handler_) {
    // A failing handler means there is no window to show.
    tdw::swallowed("single instance: showing the window", [&] { shown = handler_(); });
  }
  socket->write(shown ? kShown : kNotReady);
  socket->write("\n");
  socket->disconnectFromServer();  // sends what is pending first
}

SingleInstance::Activation SingleInstance::requestActivation(int timeoutMs) const {
  QDeadlineTimer deadline(timeoutMs);
  QLocalSocket socket;
  socket.connectToServer(socketPath());
  if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) return Activation::NoAnswer;
  socket.write(kRequest);
  if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return Activation::NoAnswer;
  while (!socket.canReadLine()) {
    if (socket.bytesAvailable() > kMaxLine || deadline.hasExpired()) return Activation::NoAnswer;
    if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      // The server may have closed right after answering; what it sent is still readable.
      if (socket.canReadLine()) break;
      return Activation::NoAnswer;
    }
  }
  const QByteArray reply = socket.readLine(kMaxLine).trimmed();
  if (reply == kShown) return Activation::Shown;
  if (reply == kNotReady) return Activation::NotReady;
  return Activation::NoAnswer;
}

}  // namespace tdw
