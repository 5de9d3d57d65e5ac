#include "platform/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace platform {
namespace {

const QByteArray kRaise = "raise\n";

QString userName() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        user = QStringLiteral("user");
    // Only characters that are safe in a file and socket name.
    for (QChar& c : user)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return user;
}

QString baseName(const QString& suffix) {
    QString name = QStringLiteral("korvane9-") + userName();
    if (!suffix.isEmpty())
        name += QLatin1Char('-') + suffix;
    return name;
}

} // namespace

SingleInstance::SingleInstance(const QString& suffix, QObject* parent)
    : QObject(parent), suffix_(suffix) {}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close();
}

QString SingleInstance::serverName(const QString& suffix) {
    return baseName(suffix);
}

QString SingleInstance::lockFilePath(const QString& suffix) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(baseName(suffix) + QStringLiteral(".lock"));
}

bool SingleInstance::tryLock() {
    if (isLocked())
        return true;
    auto lock = std::make_unique<QLockFile>(lockFilePath(suffix_));
    // No stale time: the program runs for days without touching its lock file, and a stale time
    // would let a second instance take the lock from it. A lock whose process is gone (a crash)
    // is still recognised as stale and taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    lock_ = std::move(lock);

    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(suffix_);
    // We own the lock, so a socket left behind by a crashed instance is ours to remove.
    QLocalServer::removeServer(name);
    server_->listen(name);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

bool SingleInstance::isLocked() const {
    return lock_ && lock_->isLocked();
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto readRequest = [this, socket] {
            // The request is one short line; wait until it is whole.
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == kRaise)
                emit raiseRequested();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequest);
        readRequest();
    }
}

bool SingleInstance::notifyRunning(const QString& suffix, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName(suffix));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRaise);
    const bool sent = socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return sent;
}

} // namespace platform
