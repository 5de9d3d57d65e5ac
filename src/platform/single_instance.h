#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

// One running program per user: the first instance holds a lock file and listens on a local
// socket; a second one asks it to bring its main window to the front and then quits.
namespace platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The suffix separates the lock and socket of tests from those of a running program.
    explicit SingleInstance(const QString& suffix = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the first instance: the lock is taken (a lock left by a crashed
    // instance is taken over) and the server listens.
    bool tryLock();
    bool isLocked() const;

    // For a second instance: asks the running one to raise its window. False when none answers.
    static bool notifyRunning(const QString& suffix = {}, int timeoutMs = 1000);

    // The per-user names both sides use.
    static QString serverName(const QString& suffix = {});
    static QString lockFilePath(const QString& suffix = {});

signals:
    void raiseRequested();

private:
    void acceptConnections();

    QString suffix_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

} // namespace platform
