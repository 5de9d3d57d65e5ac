/*
 * Runs open, save and folder dialogs from the program's pipe-separated filter notation.
 * parseFilter splits that notation into caption and pattern pairs, and qtFilters rewrites them for
 * QFileDialog. runFileDialog either asks the responder held in a function-local static or shows a
 * non-native dialog. After an accepted open or save, a name without a suffix gets the extension of
 * the chosen filter, or the default extension. ScopedFileDialogResponder swaps its own responder
 * in for its lifetime and records each request.
 */
#include "platform/file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace platform {
namespace {

FileDialogResponder& responder() {
    static FileDialogResponder current;
    return current;
}

// The filter in pairs of caption and pattern list ("*.sp1;*.spr").
struct FilterEntry {
    QString caption;
    QStringList patterns;
};

QList<FilterEntry> parseFilter(const QString& filter) {
    QList<FilterEntry> out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // A trailing caption without a pattern list is dropped: "A|*.a;*.b|B" splits into three parts
    // and yields one entry, caption A with patterns *.a and *.b.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << p.trimmed();
        out.append({parts[i].trimmed(), patterns});
    }
    return out;
}

// The extension a pattern names, when it names exactly one ("*.sp1" -> "sp1", "*.*" -> none).
QString concreteExtension(const QString& pattern) {
    if (!pattern.startsWith(QLatin1String("*.")))
        return {};
    const QString ext = pattern.mid(2);
    if (ext.isEmpty() || ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')))
        return {};
    return ext;
}

// The extension a name typed without one gets: the chosen filter's, so that a picture saved
// under the metafile filter is not named ".bmp"; filters such as "All files" fall back to the
// dialog's default extension.
QString extensionFor(const QList<FilterEntry>& filters, int index,
                     const QString& defaultExtension) {
    QString ext;
    // The index is 1-based. Index 0, or one past the end (indexOf's -1 plus 1), falls through to
    // the default extension. Only the first pattern counts, so "*.sp1;*.spr" gives "sp1".
    if (index >= 1 && index <= filters.size() && !filters[index - 1].patterns.isEmpty())
        ext = concreteExtension(filters[index - 1].patterns.first());
    if (ext.isEmpty())
        ext = defaultExtension;
    // A leading dot is stripped, so a default extension of ".ssc" and one of "ssc" give the same
    // result.
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return ext;
}

QString withExtension(const QString& fileName, const QList<FilterEntry>& filters, int index,
                      const QString& defaultExtension) {
    // Empty names and names that already have a suffix are returned unchanged.
    if (fileName.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    const QString ext = extensionFor(filters, index, defaultExtension);
    if (ext.isEmpty())
        return fileName;
    // QFileInfo sees no suffix in "data.", so it becomes "data.ssc" rather than "data..ssc".
    if (fileName.endsWith(QLatin1Char('.')))
        return fileName + ext;
    return fileName + QLatin1Char('.') + ext;
}

bool isPattern(const QString& name) {
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

FileDialogResult showDialog(const FileDialogRequest& request, QWidget* parent) {
    const QStringList filters = qtFilters(request.filter);
    const QList<FilterEntry> entries = parseFilter(request.filter);
    QFileDialog dialog(parent, request.title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const bool save = request.kind == FileDialogRequest::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (request.kind == FileDialogRequest::Folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // The requested index is clamped into the list: 0 becomes 1, and 9 with three filters
        // becomes 3.
        const int index = qBound(1, request.filterIndex, int(filters.size()));
        dialog.selectNameFilter(filters[index - 1]);
        // The overwrite question must name the file that will really be written.
        dialog.setDefaultSuffix(extensionFor(entries, index, request.defaultExtension));
        // Keeps the default suffix in step with whichever filter the operator picks. The lambda
        // captures locals by reference, which stay alive until exec() returns.
        QObject::connect(
            &dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
                const int i = int(filters.indexOf(chosen)) + 1;
                dialog.setDefaultSuffix(extensionFor(entries, i, request.defaultExtension));
            });
    } else {
        dialog.setDefaultSuffix(request.defaultExtension);
    }
    if (request.kind == FileDialogRequest::Folder && !request.fileName.isEmpty()) {
        dialog.setDirectory(request.fileName);
    } else if (!request.fileName.isEmpty()) {
        const QFileInfo initial(request.fileName);
        // A bare name leaves the dialog's own start directory in place; a name with a folder moves
        // the dialog to that folder.
        if (initial.isAbsolute() || request.fileName.contains(QLatin1Char('/')))
            dialog.setDirectory(initial.absolutePath());
        // A pattern such as "*.sp1" is not offered as a file name to select.
        if (!isPattern(initial.fileName()))
            dialog.selectFile(initial.fileName());
    }
    FileDialogResult result;
    result.filterIndex = request.filterIndex;
    // On cancel, accepted stays false and the requested filter index is returned unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return result;
    result.accepted = true;
    result.fileName = dialog.selectedFiles().first();
    // Maps the chosen Qt filter string back to its 1-based index; if it is not found, the
    // requested index stays.
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0)
        result.filterIndex = int(chosen) + 1;
    return result;
}

} // namespace

QStringList qtFilters(const QString& filter) {
    QStringList out;
    for (const FilterEntry& entry : parseFilter(filter)) {
        // Qt's notation separates patterns with spaces: "*.sp1;*.spr" becomes "(*.sp1 *.spr)".
        const QString patterns = entry.patterns.join(QLatin1Char(' '));
        const QString details = QLatin1Char('(') + patterns + QLatin1Char(')');
        // Qt reads the patterns from the last parentheses, so a caption that ends in anything
        // else ("(*.spd - last data only)", "(*.sp1)" for "*.sp1;*.spr") gets them appended.
        if (entry.caption.endsWith(details))
            out << entry.caption;
        else if (entry.caption.isEmpty())
            out << details;
        else
            out << entry.caption + QLatin1Char(' ') + details;
    }
    return out;
}

FileDialogResult runFileDialog(const FileDialogRequest& request, QWidget* parent) {
    // An installed responder takes precedence, and then no dialog is shown at all.
    FileDialogResult result = responder() ? responder()(request) : showDialog(request, parent);
    if (!result.accepted || request.kind == FileDialogRequest::Folder)
        return result;
    // An existing file opened by its bare name stays as named.
    const bool keepName =
        request.kind == FileDialogRequest::Open && QFileInfo::exists(result.fileName);
    // Folder results and existing files opened by name skip this step; every other accepted name
    // gets the extension rule.
    if (!keepName)
        result.fileName = withExtension(result.fileName, parseFilter(request.filter),
                                        result.filterIndex, request.defaultExtension);
    return result;
}

ScopedFileDialogResponder::ScopedFileDialogResponder(FileDialogResponder answer) {
    previous_ = std::move(responder());
    // The installed lambda captures this, so the object must stay at its address while installed.
    // Each request is recorded before the answer is asked for.
    responder() = [this, answer = std::move(answer)](const FileDialogRequest& request) {
        requests_.append(request);
        return answer(request);
    };
}

// Restores the responder found at construction, so nested scopes must end in reverse order of
// creation.
ScopedFileDialogResponder::~ScopedFileDialogResponder() {
    responder() = std::move(previous_);
}

} // namespace platform
