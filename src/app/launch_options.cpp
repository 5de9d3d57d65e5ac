/*
 * Parses the command line in place: each option it recognises is removed together with its value,
 * so that only plain parameters stay for the start-up checks. The settings storage is chosen first
 * by SettingsView, then a single pass goes through the list, skipping entries that do not start
 * with "--" and accepting "--name VALUE" and "--name=VALUE" for options with values. Once the pass
 * ends, checks reject options that do not belong together. Each failure returns false, with a
 * message in error when error is not null; options may already be partly filled by then.
 */
#include "app/launch_options.h"

#include "platform/settings_view.h"

namespace {

// "--name VALUE" or "--name=VALUE" at index i; removes what it used. False when the value is
// missing.
bool takeValue(QStringList& parameters, qsizetype i, const QString& name, QString& value) {
    // p refers into the list, so it is read only before the removal.
    const QString& p = parameters[i];
    if (p.startsWith(name + QLatin1Char('='))) {
        value = p.mid(name.size() + 1);
        parameters.removeAt(i);
        // "--trace=" is removed but fails, as an empty value.
        return !value.isEmpty();
    }
    parameters.removeAt(i);
    // After the removal, i points at the entry that followed the name; an entry that starts with
    // "--" is taken as the value all the same, so "--port --help" sets the port to "--help".
    if (i >= parameters.size() || parameters[i].isEmpty())
        return false;
    value = parameters.takeAt(i);
    return true;
}

bool isOption(const QString& p, const QString& name) {
    // An exact name or name plus '=' only, so "--portx" does not match "--port".
    return p == name || p.startsWith(name + QLatin1Char('='));
}

const QStringList& analyseOptionNames() {
    // The order must match the fields in analyseValue, which picks its field by index in this
    // list.
    static const QStringList names{"--channel", "--method",    "--average",  "--rmax",
                                   "--bulk",    "--conc-unit", "--blank",    "--plot",
                                   "--json",    "--conc",      "--injection"};
    return names;
}

// The field of an option of the analysis, nothing for any other name.
QString* analyseValue(LaunchOptions& o, const QString& name) {
    // For example "--rmax" has index 3 in the names and so selects analyseRmax.
    QString* fields[] = {&o.analyseChannel, &o.analyseMethod,   &o.analyseAverage,  &o.analyseRmax,
                         &o.analyseBulk,    &o.analyseConcUnit, &o.analyseBlank,    &o.analysePlot,
                         &o.analyseJson,    &o.analyseConc,     &o.analyseInjection};
    // indexOf needs the exact name, so callers cut a parameter at '=' before asking.
    const qsizetype i = analyseOptionNames().indexOf(name);
    return i < 0 ? nullptr : fields[i];
}

} // namespace

bool takeLaunchOptions(QStringList& parameters, LaunchOptions& options, QString* error) {
    QString settingsError;
    if (!platform::SettingsView::chooseStorage(parameters, &settingsError)) {
        if (error)
            *error = settingsError;
        return false;
    }
    const QString simulate = QStringLiteral("--simulate");
    const QString trace = QStringLiteral("--trace");
    const QString port = QStringLiteral("--port");
    // i advances only past plain parameters; a removal leaves it on the entry that moved up.
    qsizetype i = 0;
    while (i < parameters.size()) {
        const QString p = parameters[i];
        if (!p.startsWith(QLatin1String("--"))) {
            ++i;
            continue;
        }
        // Only the '=' form carries a scenario: in "--simulate demo" the word "demo" stays behind
        // as a plain parameter. "--simulate=" gives an empty scenario, the same as the plain
        // option.
        if (p == simulate) {
            options.simulate = true;
            parameters.removeAt(i);
        } else if (p.startsWith(simulate + QLatin1Char('='))) {
            options.simulate = true;
            options.scenario = p.mid(simulate.size() + 1);
            parameters.removeAt(i);
        } else if (isOption(p, trace)) {
            if (!takeValue(parameters, i, trace, options.traceFile)) {
                if (error)
                    *error = QStringLiteral("--trace needs a file name");
                return false;
            }
        } else if (isOption(p, port)) {
            if (!takeValue(parameters, i, port, options.portDevice)) {
                if (error)
                    *error = QStringLiteral("--port needs a device");
                return false;
            }
        } else if (isOption(p, QStringLiteral("--export")) || isOption(p, QStringLiteral("--to")) ||
                   isOption(p, QStringLiteral("--size"))) {
            // The part before '=', e.g. "--size" from "--size=800x600".
            const QString name = p.section(QLatin1Char('='), 0, 0);
            QString value;
            if (!takeValue(parameters, i, name, value)) {
                if (error)
                    *error = name + QStringLiteral(" needs a value");
                return false;
            }
            if (name == QLatin1String("--export")) {
                options.exportFile = value;
            } else if (name == QLatin1String("--to")) {
                options.exportTo = value;
            } else {
                // "1200X700" becomes "1200" and "700"; "1200x" fails because its empty second part
                // does not convert, and each side must lie between 16 and 20000.
                const QStringList wh = value.toLower().split(QLatin1Char('x'));
                bool okW = false, okH = false;
                const int w = wh.size() == 2 ? wh[0].toInt(&okW) : 0;
                const int h = wh.size() == 2 ? wh[1].toInt(&okH) : 0;
                if (!okW || !okH || w < 16 || h < 16 || w > 20000 || h > 20000) {
                    if (error)
                        *error = QStringLiteral("--size needs WIDTHxHEIGHT, e.g. 1200x700");
                    return false;
                }
                options.exportWidth = w;
                options.exportHeight = h;
            }
        } else if (isOption(p, QStringLiteral("--analyse"))) {
            // Every following parameter that is not an option is a FILE:CONC.
            options.analyse = true;
            // "--analyse=a.txt:10 b.txt:20 --channel 1" yields the inputs a.txt:10 and b.txt:20;
            // the collection stops at the next entry that starts with "--".
            if (p.contains(QLatin1Char('=')))
                options.analyseInputs << p.section(QLatin1Char('='), 1);
            parameters.removeAt(i);
            while (i < parameters.size() && !parameters[i].startsWith(QLatin1String("--")))
                options.analyseInputs << parameters.takeAt(i);
        } else if (QString* value = analyseValue(options, p.section(QLatin1Char('='), 0, 0))) {
            const QString name = p.section(QLatin1Char('='), 0, 0);
            if (!takeValue(parameters, i, name, *value)) {
                if (error)
                    *error = name + QStringLiteral(" needs a value");
                return false;
            }
        } else if (isOption(p, QStringLiteral("--series")) ||
                   isOption(p, QStringLiteral("--out")) ||
                   isOption(p, QStringLiteral("--sim-speed"))) {
            const QString name = p.section(QLatin1Char('='), 0, 0);
            QString value;
            if (!takeValue(parameters, i, name, value)) {
                if (error)
                    *error = name + QStringLiteral(" needs a value");
                return false;
            }
            if (name == QLatin1String("--series")) {
                options.seriesFile = value;
            } else if (name == QLatin1String("--out")) {
                options.seriesOut = value;
            } else if (value == QLatin1String("full")) {
                options.simFull = true;
            } else {
                bool ok = false;
                options.simSpeed = value.toDouble(&ok);
                if (!ok || !(options.simSpeed >= 1) || options.simSpeed > 10000) {
                    if (error)
                        *error = QStringLiteral("--sim-speed takes a factor from 1 to 10000, or "
                                                "full");
                    return false;
                }
            }
        } else if (p == QLatin1String("--lenient")) {
            options.exportLenient = true;
            parameters.removeAt(i);
        } else if (p == QLatin1String("--help")) {
            options.help = true;
            parameters.removeAt(i);
        } else {
            // Only entries starting with "--" reach here; single-dash entries were skipped as
            // plain parameters.
            if (error)
                *error = QStringLiteral("unknown option ") + p;
            return false;
        }
    }
    if (options.exportFile.isEmpty() != options.exportTo.isEmpty()) {
        if (error)
            *error = QStringLiteral("--export and --to go together");
        return false;
    }
    if (options.exportLenient && options.exportFile.isEmpty()) {
        if (error)
            *error = QStringLiteral("--lenient goes with --export");
        return false;
    }
    bool analyseOption = false;
    for (const QString& name : analyseOptionNames())
        analyseOption = analyseOption || !analyseValue(options, name)->isEmpty();
    if (analyseOption && !options.analyse) {
        if (error)
            *error = QStringLiteral("--channel, --conc, --blank and the other options of the "
                                    "analysis go with --analyse");
        return false;
    }
    if (options.analyse && !options.exportFile.isEmpty()) {
        if (error)
            *error = QStringLiteral("--analyse and --export cannot be combined");
        return false;
    }
    if (!options.seriesOut.isEmpty() && options.seriesFile.isEmpty()) {
        if (error)
            *error = QStringLiteral("--out goes with --series");
        return false;
    }
    if (!options.seriesFile.isEmpty() && (options.analyse || !options.exportFile.isEmpty())) {
        if (error)
            *error = QStringLiteral("--series cannot be combined with --analyse or --export");
        return false;
    }
    // The check compares with the default, so "--sim-speed 1" without --simulate passes.
    if ((options.simSpeed != 1.0 || options.simFull) && !options.simulate) {
        if (error)
            *error = QStringLiteral("--sim-speed works only with --simulate");
        return false;
    }
    if (!options.traceFile.isEmpty() && !options.simulate) {
        if (error)
            *error = QStringLiteral("--trace works only with --simulate");
        return false;
    }
    return true;
}

QString launchUsage() {
    // Printed after each parse error and for --help.
    return QStringLiteral(
        "usage: korvane9 [options] [debug | adjust | DATAFILE]\n"
        "  --settings FILE        keep the settings in this INI file\n"
        "  --simulate[=SCENARIO]  run on the built-in simulated instrument; SCENARIO is a\n"
        "                         scenario file or the name of a shipped one\n"
        "  --trace FILE           with --simulate: write a line per frame sent to the instrument\n"
        "  --port DEVICE          serial device of the instrument (e.g. /dev/ttyUSB0)\n"
        "  --export DATAFILE --to OUT.png|OUT.svg|OUT.csv [--size WxH] [--lenient]\n"
        "                         write the file's chart (default 1200x700) or values and exit;\n"
        "                         lines that cannot be read are listed and nothing is written,\n"
        "                         unless --lenient writes what could be read\n"
        "  --analyse FILE:CONC[:START:END] ... [--channel 1|2|1-2] [--blank FILE]\n"
        "  --analyse TABLE --conc C1[:START:END],C2,...   (a table of X/Y column pairs)\n"
        "            [--injection START:END] [--conc-unit nM|uM|M] [--rmax each|shared]\n"
        "            [--bulk on|off] [--average N] [--method auto] [--plot OUT.png|OUT.svg]\n"
        "            [--json OUT.json]\n"
        "                         binding constants of up to 8 sensorgrams, each at its\n"
        "                         concentration: the wizard's report, then a global 1:1 fit of\n"
        "                         the whole cycles; exit 0 ok, 4 unreliable, 3 failed\n"
        "  --series SERIES.json [--out FOLDER]\n"
        "                         run a concentration series without a window (on the simulated\n"
        "                         instrument with --simulate), save its cycles in FOLDER and\n"
        "                         print the global fit; exit 0 ok, 4 unreliable, 3 failed,\n"
        "                         5 stopped, 1 the set-up or the instrument cannot be used\n"
        "  --sim-speed F|full     with --simulate: run the simulated instrument and the\n"
        "                         measurements F times faster than real time, or as fast as\n"
        "                         they can go (full)\n"
        "  --help                 this text\n");
}
