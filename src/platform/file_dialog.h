#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Every open and save dialog of the program goes through here, so that tests can answer them.
namespace platform {

struct FileDialogRequest {
    enum Kind { Open, Save, Folder }; // Folder: an existing folder (no filter, no extension)
    Kind kind = Open;
    QString title;
    QString fileName; // initial file name (may be a pattern such as "*.sp1")
    // Filters in the program's own notation: pairs of caption and pattern separated by '|',
    // e.g. "Script file (*.ssc)|*.ssc|All files|*.*".
    QString filter;
    int filterIndex = 1;      // 1-based, as the filter list counts
    QString defaultExtension; // without the dot, e.g. "ssc"; added when the name has none
};

struct FileDialogResult {
    bool accepted = false;
    QString fileName;
    int filterIndex = 1; // the filter chosen, 1-based
};

// Shows the dialog (or asks the installed responder) and returns what the operator chose.
FileDialogResult runFileDialog(const FileDialogRequest& request, QWidget* parent = nullptr);

// The filter in Qt's notation ("Script file (*.ssc);;All files (*.*)").
QStringList qtFilters(const QString& filter);

using FileDialogResponder = std::function<FileDialogResult(const FileDialogRequest&)>;

// For tests: answers every file dialog and keeps the requests; restores the previous responder
// when it goes out of scope.
class ScopedFileDialogResponder {
public:
    explicit ScopedFileDialogResponder(FileDialogResponder responder);
    ~ScopedFileDialogResponder();
    ScopedFileDialogResponder(const ScopedFileDialogResponder&) = delete;
    ScopedFileDialogResponder& operator=(const ScopedFileDialogResponder&) = delete;
    const QList<FileDialogRequest>& requests() const { return requests_; }

private:
    QList<FileDialogRequest> requests_;
    FileDialogResponder previous_;
};

} // namespace platform
