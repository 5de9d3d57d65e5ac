#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

namespace platform {

// The program's view of its settings storage, shaped like the Windows registry.
// A section is a full key path with backslashes ("Software\Norvik\Norvik09\Device"); key path
// components and value names are matched without regard to case, and a write to a value that
// exists keeps the spelling already stored. Every read takes the default to return when the value
// is missing.
//
// Storage: the current user's registry under Windows (HKEY_CURRENT_USER), elsewhere an INI file
// in the user's config folder ("Norvik/Norvik09.ini"); `--settings FILE` or KORVANE_SETTINGS
// choose an INI file instead.
class SettingsView {
public:
    // Opens the storage chosen by useFile() (or the environment, or the default).
    SettingsView();
    // Opens the given INI file, whatever storage is chosen.
    explicit SettingsView(const QString& iniFile);
    ~SettingsView();
    SettingsView(const SettingsView&) = delete;
    SettingsView& operator=(const SettingsView&) = delete;

    QString readString(const QString& section, const QString& name, const QString& def);
    qint32 readInteger(const QString& section, const QString& name, qint32 def);
    // Stored as an integer; any non-zero value is true.
    bool readBool(const QString& section, const QString& name, bool def);

    void writeString(const QString& section, const QString& name, const QString& value);
    void writeInteger(const QString& section, const QString& name, qint32 value);
    void writeBool(const QString& section, const QString& name, bool value);

    bool valueExists(const QString& section, const QString& name) const;

    // True when the storage exists but could not be read, or a stored value could not be taken
    // as the type asked for (the read then gave its default). Stays set once set.
    bool readFailed() const { return readFailed_; }
    // How many reads have failed so far (the storage's own failure counts as one).
    int failureCount() const { return failures_; }
    // Writes pending changes out; false when they could not be written.
    bool sync();
    // What went wrong, for the diagnostic log.
    QString errorText() const { return errorText_; }

    // Chooses an INI file as the storage for views opened from now on; an empty path goes back
    // to the platform's default storage (the environment variable is not consulted again).
    static void useFile(const QString& path);
    // The INI file chosen by useFile() or KORVANE_SETTINGS; empty for the default storage.
    static QString activeFile();
    // Where views opened now read and write: the INI file path or the registry key.
    static QString location();
    // Removes "--settings FILE" and "--settings=FILE" from args (the last one wins) and returns
    // FILE, empty when the option is absent. An option without a file name is removed and
    // reported through error.
    static QString takeSettingsOption(QStringList& args, QString* error = nullptr);
    // Takes the option out of args and chooses the storage: the option, else KORVANE_SETTINGS,
    // else the default. False (with error set) when the option has no file name.
    static bool chooseStorage(QStringList& args, QString* error = nullptr);

private:
    QString groupOf(const QString& section) const;
    std::optional<QString> storedKey(const QString& section, const QString& name) const;
    QString keyOf(const QString& section, const QString& name) const;
    void noteOpenStatus();
    void fail(const QString& text);

    std::unique_ptr<QSettings> settings_;
    bool readFailed_ = false;
    int failures_ = 0;
    QString errorText_;
};

// Reads a run of values. A value that cannot be taken as its type gives the fallback its read
// names (its default unless told otherwise) and is noted as unread; the reads after it go on. A
// storage that could not be read at all gives every read its fallback.
class SettingsReader {
public:
    explicit SettingsReader(SettingsView& view)
        : view_(view), storageFailed_(view.readFailed()), failed_(storageFailed_) {}

    // The key path the following reads are taken from.
    void setSection(const QString& section) { section_ = section; }
    // Some value (or the whole storage) could not be read.
    bool failed() const { return failed_; }
    // The values that gave their fallback for a failure, as section and name.
    const QList<QPair<QString, QString>>& unread() const { return unread_; }

    QString readString(const QString& name, const QString& def) {
        return readString(name, def, def);
    }
    QString readString(const QString& name, const QString& def, const QString& onFailure);
    qint32 readInteger(const QString& name, qint32 def) { return readInteger(name, def, def); }
    qint32 readInteger(const QString& name, qint32 def, qint32 onFailure);
    bool readBool(const QString& name, bool def) { return readBool(name, def, def); }
    bool readBool(const QString& name, bool def, bool onFailure);

private:
    // True when the value just read (with view_'s failure count before it) was taken.
    bool taken(int failuresBefore, const QString& name);

    SettingsView& view_;
    QString section_;
    bool storageFailed_;
    bool failed_;
    QList<QPair<QString, QString>> unread_;
};

// Writes values back, except those that could not be read at start and still hold what the
// program gave them then: a malformed stored value stays as it is rather than being replaced by a
// default nobody chose. A value the program has changed since is written as usual.
class SettingsWriter {
public:
    // Records, for each value of unread, what the program holds right after reading: the next
    // run of writes through a recording writer fills this in instead of writing.
    struct Unread {
        QHash<QString, QVariant> given; // by lower-case "section\name"
        bool isEmpty() const { return given.isEmpty(); }
    };
    static Unread unreadFrom(const QList<QPair<QString, QString>>& keys);

    // A writer into view that leaves out the unchanged unread values.
    SettingsWriter(SettingsView& view, const Unread& unread) : view_(&view), unread_(&unread) {}
    // A writer that writes nothing and records into unread what each unread value holds.
    explicit SettingsWriter(Unread& recording) : recording_(&recording) {}

    void writeString(const QString& section, const QString& name, const QString& value);
    void writeInteger(const QString& section, const QString& name, qint32 value);
    void writeBool(const QString& section, const QString& name, bool value);

private:
    // False when the value is to be left out (or is only being recorded).
    bool passes(const QString& section, const QString& name, const QVariant& value);

    SettingsView* view_ = nullptr;
    const Unread* unread_ = nullptr;
    Unread* recording_ = nullptr;
};

} // namespace platform
