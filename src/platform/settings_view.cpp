/*
 * Reads and writes program settings through QSettings. The store is an INI file chosen by
 * command-line option or environment variable, or else the default store: the registry root on
 * Windows, one INI file elsewhere. Section path components and key names are matched
 * case-insensitively, and existing ones keep their stored spelling. Failed reads are counted, and
 * the first one's text is kept. SettingsReader reads one section and lists the keys that failed.
 * SettingsWriter can record the values of those keys and later skips rewriting them unchanged. The
 * storage must be chosen before the first default-constructed view, which settles it.
 */
#include "platform/settings_view.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <limits>
#include <optional>

namespace platform {
namespace {

const QString kSettingsOption = QStringLiteral("--settings");
const char kSettingsEnv[] = "KORVANE_SETTINGS";

// made turns true once the storage is decided; an empty file then means the default store.
struct StorageChoice {
    bool made = false;
    QString file;
};

StorageChoice& storageChoice() {
    static StorageChoice choice;
    return choice;
}

// An empty path stays empty and keeps its meaning of no file; a relative one is resolved against
// the current working directory.
QString absolute(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

std::unique_ptr<QSettings> openIni(const QString& file) {
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// The registry root under Windows, so that the section paths land exactly where the registry
// keeps them; elsewhere one INI file with the same section paths.
std::unique_ptr<QSettings> openDefault() {
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER"),
                                       QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Norvik"), QStringLiteral("Norvik09"));
#endif
}

// Returns the stored spelling of the first case-insensitive match, in the order QSettings lists
// them.
std::optional<QString> findNoCase(const QStringList& stored, const QString& name) {
    for (const QString& s : stored) {
        if (s.compare(name, Qt::CaseInsensitive) == 0)
            return s;
    }
    return std::nullopt;
}

QStringList childGroupsOf(QSettings& settings, const QString& group) {
    if (group.isEmpty())
        return settings.childGroups();
    settings.beginGroup(group);
    QStringList groups = settings.childGroups();
    settings.endGroup();
    return groups;
}

QStringList childKeysOf(QSettings& settings, const QString& group) {
    if (group.isEmpty())
        return settings.childKeys();
    settings.beginGroup(group);
    QStringList keys = settings.childKeys();
    settings.endGroup();
    return keys;
}

std::optional<qint32> toInt32(const QVariant& value) {
    qint64 wide = 0;
    switch (value.typeId()) {
    // Example: a stored 0xFFFFFFFF reads as -1.
    case QMetaType::UInt:
        // A registry DWORD is a bit pattern; the program's integers are signed.
        return static_cast<qint32>(value.toUInt());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        wide = value.toLongLong();
        break;
    case QMetaType::Bool:
        wide = value.toBool() ? 1 : 0;
        break;
    default: {
        bool ok = false;
        // Other types go through their text: " 42 " reads as 42, while "1.5" or "12abc" give
        // nothing.
        wide = value.toString().trimmed().toLongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
    }
    }
    // A value outside the 32-bit range, such as 3000000000, is refused rather than cut.
    if (wide < std::numeric_limits<qint32>::min() || wide > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(wide);
}

} // namespace

SettingsView::SettingsView() {
    const QString file = activeFile();
    settings_ = file.isEmpty() ? openDefault() : openIni(file);
    noteOpenStatus();
}

SettingsView::SettingsView(const QString& iniFile) : settings_(openIni(absolute(iniFile))) {
    noteOpenStatus();
}

SettingsView::~SettingsView() = default;

void SettingsView::noteOpenStatus() {
    // An unreadable or malformed store counts as a read failure, but the view is still built.
    switch (settings_->status()) {
    case QSettings::NoError:
        break;
    case QSettings::AccessError:
        fail(QStringLiteral("cannot read %1").arg(settings_->fileName()));
        break;
    case QSettings::FormatError:
        fail(QStringLiteral("malformed settings file %1").arg(settings_->fileName()));
        break;
    }
}

void SettingsView::fail(const QString& text) {
    // Later failures are only counted, and SettingsReader compares this count around each read.
    if (!readFailed_)
        errorText_ = text;
    readFailed_ = true;
    ++failures_;
}

// Walks the key path one component at a time, taking the stored spelling of each component that
// exists; components below the first missing one keep the spelling asked for.
QString SettingsView::groupOf(const QString& section) const {
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    QString group;
    bool existing = true;
    // Example: with "Chart/Axes" stored, "chart\\axes\\Extra" gives "Chart/Axes/Extra".
    for (const QString& part : section.split(separators, Qt::SkipEmptyParts)) {
        QString name = part;
        if (existing) {
            if (auto stored = findNoCase(childGroupsOf(*settings_, group), part))
                name = *stored;
            else
                existing = false;
        }
        group = group.isEmpty() ? name : group + QLatin1Char('/') + name;
    }
    return group;
}

std::optional<QString> SettingsView::storedKey(const QString& section, const QString& name) const {
    const QString group = groupOf(section);
    const auto stored = findNoCase(childKeysOf(*settings_, group), name);
    if (!stored)
        return std::nullopt;
    return group.isEmpty() ? *stored : group + QLatin1Char('/') + *stored;
}

// Used for writes: an existing key is overwritten under its stored spelling instead of gaining a
// twin that differs only in case.
QString SettingsView::keyOf(const QString& section, const QString& name) const {
    if (auto stored = storedKey(section, name))
        return *stored;
    const QString group = groupOf(section);
    return group.isEmpty() ? name : group + QLatin1Char('/') + name;
}

bool SettingsView::valueExists(const QString& section, const QString& name) const {
    return storedKey(section, name).has_value();
}

QString SettingsView::readString(const QString& section, const QString& name, const QString& def) {
    const auto key = storedKey(section, name);
    // A missing key gives def and is not a failure.
    if (!key)
        return def;
    const QVariant value = settings_->value(*key);
    // An INI line with unquoted commas comes back as a list; the text is what was meant.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

qint32 SettingsView::readInteger(const QString& section, const QString& name, qint32 def) {
    const auto key = storedKey(section, name);
    if (!key)
        return def;
    const auto number = toInt32(settings_->value(*key));
    // A present value that is not an integer is a failure and gives def.
    if (!number) {
        fail(QStringLiteral("value %1 is not a 32-bit integer").arg(*key));
        return def;
    }
    return *number;
}

bool SettingsView::readBool(const QString& section, const QString& name, bool def) {
    const auto key = storedKey(section, name);
    if (!key)
        return def;
    const QVariant value = settings_->value(*key);
    // What a generic settings writer leaves for a boolean is taken too.
    const QString text = value.toString().trimmed();
    // "true" and "false" in any case come first, then any integer, with non-zero meaning true;
    // text such as "yes" is a failure.
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    const auto number = toInt32(value);
    if (!number) {
        fail(QStringLiteral("value %1 is not a boolean").arg(*key));
        return def;
    }
    return *number != 0;
}

void SettingsView::writeString(const QString& section, const QString& name, const QString& value) {
    settings_->setValue(keyOf(section, name), value);
}

void SettingsView::writeInteger(const QString& section, const QString& name, qint32 value) {
    settings_->setValue(keyOf(section, name), value);
}

void SettingsView::writeBool(const QString& section, const QString& name, bool value) {
    // Stored as 1 or 0, which readBool reads back through toInt32.
    writeInteger(section, name, value ? 1 : 0);
}

bool SettingsView::sync() {
    settings_->sync();
    // A format error left from reading does not stop the write; only an access error does.
    if (settings_->status() == QSettings::AccessError) {
        // Only the text is replaced; the read-failure flag and count stay as they are.
        errorText_ = QStringLiteral("cannot write %1").arg(settings_->fileName());
        return false;
    }
    return true;
}

void SettingsView::useFile(const QString& path) {
    // Marks the choice as made, so the environment variable is no longer consulted; an empty path
    // selects the default store.
    storageChoice() = StorageChoice{true, absolute(path)};
}

QString SettingsView::activeFile() {
    StorageChoice& choice = storageChoice();
    // Without an earlier choice, the environment variable decides, once.
    if (!choice.made)
        choice = StorageChoice{true, absolute(qEnvironmentVariable(kSettingsEnv))};
    return choice.file;
}

QString SettingsView::location() {
    const QString file = activeFile();
    if (!file.isEmpty())
        return file;
#ifdef Q_OS_WIN
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Norvik\\Norvik09");
#else
    return openDefault()->fileName();
#endif
}

// Removes every occurrence from args, in the "--settings file" form or the "--settings=file" form,
// and returns the last value read. Example: x --settings a.ini --settings=b.ini returns b.ini and
// leaves x.
QString SettingsView::takeSettingsOption(QStringList& args, QString* error) {
    QString file;
    const QString prefix = kSettingsOption + QLatin1Char('=');
    for (qsizetype i = 0; i < args.size();) {
        const QString arg = args.at(i);
        if (arg == kSettingsOption) {
            const bool hasValue =
                i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1String("--"));
            if (hasValue) {
                file = args.at(i + 1);
                args.remove(i, 2);
                continue;
            }
            args.remove(i);
        } else if (arg.startsWith(prefix)) {
            file = arg.mid(prefix.size());
            args.remove(i);
            if (!file.isEmpty())
                continue;
        } else {
            ++i;
            continue;
        }
        // Reached only for an option without a file name; the scan goes on, so every occurrence is
        // still removed.
        if (error)
            *error = QStringLiteral("option %1 needs a file name").arg(kSettingsOption);
    }
    return file;
}

bool SettingsView::chooseStorage(QStringList& args, QString* error) {
    QString problem;
    const QString file = takeSettingsOption(args, &problem);
    // On an option error nothing is chosen; otherwise the option's file, or else the environment
    // variable, becomes the storage.
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    if (!file.isEmpty())
        useFile(file);
    else
        useFile(qEnvironmentVariable(kSettingsEnv));
    return true;
}

bool SettingsReader::taken(int failuresBefore, const QString& name) {
    // A read counts only when the storage was usable and the view's failure count did not grow
    // during it. Otherwise the key joins the unread list, and the caller gets onFailure.
    if (!storageFailed_ && view_.failureCount() == failuresBefore)
        return true;
    failed_ = true;
    unread_.append({section_, name});
    return false;
}

QString SettingsReader::readString(const QString& name, const QString& def,
                                   const QString& onFailure) {
    const int before = view_.failureCount();
    // With failed storage the view is not touched; the placeholder value is thrown away by taken.
    const QString value = storageFailed_ ? QString() : view_.readString(section_, name, def);
    return taken(before, name) ? value : onFailure;
}

qint32 SettingsReader::readInteger(const QString& name, qint32 def, qint32 onFailure) {
    const int before = view_.failureCount();
    const qint32 value = storageFailed_ ? 0 : view_.readInteger(section_, name, def);
    return taken(before, name) ? value : onFailure;
}

bool SettingsReader::readBool(const QString& name, bool def, bool onFailure) {
    const int before = view_.failureCount();
    const bool value = storageFailed_ ? false : view_.readBool(section_, name, def);
    return taken(before, name) ? value : onFailure;
}

namespace {

QString unreadKey(const QString& section, const QString& name) {
    // Lower-cased so unread keys match whatever their case, like the view's lookups.
    return (section + QLatin1Char('\\') + name).toLower();
}

} // namespace

SettingsWriter::Unread SettingsWriter::unreadFrom(const QList<QPair<QString, QString>>& keys) {
    Unread unread;
    for (const auto& [section, name] : keys)
        unread.given.insert(unreadKey(section, name), QVariant());
    return unread;
}

bool SettingsWriter::passes(const QString& section, const QString& name, const QVariant& value) {
    const QString key = unreadKey(section, name);
    // While recording, the values written for unread keys are stored and nothing reaches the view.
    // Afterwards, a write to an unread key passes only when its value differs from the recorded
    // one. Example: a key recorded as 5 keeps its stored text when 5 is written again, but 6 is
    // written.
    if (recording_) {
        auto it = recording_->given.find(key);
        if (it != recording_->given.end())
            *it = value;
        return false;
    }
    if (!unread_)
        return true;
    const auto it = unread_->given.constFind(key);
    return it == unread_->given.constEnd() || *it != value;
}

void SettingsWriter::writeString(const QString& section, const QString& name,
                                 const QString& value) {
    if (passes(section, name, value))
        view_->writeString(section, name, value);
}

void SettingsWriter::writeInteger(const QString& section, const QString& name, qint32 value) {
    if (passes(section, name, value))
        view_->writeInteger(section, name, value);
}

void SettingsWriter::writeBool(const QString& section, const QString& name, bool value) {
    // Goes through as an integer, so passes compares the same form that a recording pass stored.
    writeInteger(section, name, value ? 1 : 0);
}

} // namespace platform
