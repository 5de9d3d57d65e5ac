#include "platform/open_document_ui.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace platform {
namespace {

DocumentHandler& handler() {
    static DocumentHandler current;
    return current;
}

QString launcher() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
#else
    return {};
#endif
}

// The launcher runs in the background of a small shell, which waits up to five seconds for it:
// a launcher that ends by then reports by its exit status whether a viewer took the document; one
// still running then is the viewer itself (or waits for it), which is taken as shown. The shell
// ends either way; the launcher and its viewer live on without the program.
const char* const WaitScript = R"(
"$1" "$2" </dev/null >/dev/null 2>&1 &
pid=$!
n=0
while kill -0 "$pid" 2>/dev/null; do
    n=$((n + 1))
    [ "$n" -ge 50 ] && exit 0
    sleep 0.1
done
wait "$pid"
)";

void launchChecked(const QString& program, const QUrl& url,
                   const std::function<void()>& notOpened) {
    auto* process = new QProcess(QCoreApplication::instance());
    QObject::connect(process, &QProcess::finished, process,
                     [process, notOpened](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if ((status != QProcess::NormalExit || code != 0) && notOpened)
                             notOpened();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, notOpened](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         if (notOpened)
                             notOpened();
                     });
    process->start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QString::fromLatin1(WaitScript), QStringLiteral("sh"),
                    program, url.toString()});
}

} // namespace

void openDocument(const QUrl& url, const std::function<void()>& notOpened) {
    if (handler()) {
        if (!handler()(url) && notOpened)
            notOpened();
        return;
    }
    const QString program = launcher();
    if (!program.isEmpty()) {
        launchChecked(program, url, notOpened);
        return;
    }
    if (!QDesktopServices::openUrl(url) && notOpened)
        notOpened();
}

DocumentHandler setDocumentHandler(DocumentHandler next) {
    DocumentHandler previous = std::move(handler());
    handler() = std::move(next);
    return previous;
}

ScopedDocumentResponder::ScopedDocumentResponder(bool opened) {
    previous_ = setDocumentHandler([this, opened](const QUrl& url) {
        urls_.append(url);
        return opened;
    });
}

ScopedDocumentResponder::~ScopedDocumentResponder() {
    setDocumentHandler(std::move(previous_));
}

} // namespace platform
