#pragma once

#include <QList>
#include <QUrl>

#include <functional>

// Opening a document (the manual, a help file) in the desktop's viewer. Tests install a
// responder instead, so that no browser is ever started by a test.
namespace platform {

using DocumentHandler = std::function<bool(const QUrl& url)>;

// Hands the URL to the installed handler, or to the desktop when none is installed. `notOpened`
// is called when nothing could show it: at once when no viewer could be started, or later when
// the desktop's launcher reports that it found no viewer for it. On Linux and other Unix desktops
// that launcher is "xdg-open" from the PATH, whose start alone says nothing about the document
// being shown; without it Qt's own way is taken.
void openDocument(const QUrl& url, const std::function<void()>& notOpened);

// Installs the handler and returns the one it replaces.
DocumentHandler setDocumentHandler(DocumentHandler handler);

// For tests: records every URL and answers with a fixed result, restoring the previous handler
// when it goes out of scope.
class ScopedDocumentResponder {
public:
    explicit ScopedDocumentResponder(bool opened = true);
    ~ScopedDocumentResponder();
    ScopedDocumentResponder(const ScopedDocumentResponder&) = delete;
    ScopedDocumentResponder& operator=(const ScopedDocumentResponder&) = delete;

    const QList<QUrl>& urls() const { return urls_; }

private:
    QList<QUrl> urls_;
    DocumentHandler previous_;
};

} // namespace platform
