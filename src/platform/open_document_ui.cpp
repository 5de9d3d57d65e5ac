#include "platform/open_document_ui.h"

#include <QDesktopServices>

namespace platform {
namespace {

DocumentHandler& handler() {
    static DocumentHandler current;
    return current;
}

} // namespace

bool openDocument(const QUrl& url) {
    if (handler())
        return handler()(url);
    return QDesktopServices::openUrl(url);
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
