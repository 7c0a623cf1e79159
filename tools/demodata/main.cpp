// turnike-demodata: fills the facility and SPA databases named by a program folder's
// Database.Ini with a generated facility and writes the list of example cards.

#include "data/ConnectionSettings.h"
#include "data/Globals.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "demodata/DemoOperator.h"
#include "demodata/DemoRefresh.h"
#include "demodata/FacilityGenerator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <stdexcept>

namespace {

// Large tables report every tenth of their rows.
demodata::Progress printedProgress(QTextStream& out) {
    // The lambda holds `out` by reference, so the Progress must not outlive that stream; main's
    // `out` lives for the whole run. Tables under 10000 rows print nothing.
    return [&out](const QString& table, qint64 done, qint64 total) {
        if (total < 10000)
            return;
        // total is at least 10000 here, so step is never 0. For total 25000, step is 2500; a line
        // prints when done and done minus one statement's rows fall into different tenths, i.e. on
        // the call whose batch crossed a multiple of 2500, and always on the last call.
        const qint64 step = total / 10;
        if (done == total ||
            done / step != (done - demodata::BatchInserter::RowsPerStatement) / step)
            out << table << ": " << done << " / " << total << " rows" << Qt::endl;
    };
}

db::Connection openDatabase(const QString& home, const QString& database) {
    // An empty connection string is turned into an error here, before any connection is tried.
    const QString connectionString = BuildConnectionString(database);
    if (connectionString.isEmpty())
        throw std::runtime_error("Database.Ini names no server, login or database");
    db::Connection connection;
    connection.open(connectionString, home, CurrentConnectionSettings().odbcDriver);
    // Set right after opening, before any statement runs on this connection.
    connection.setCommandTimeout(0);
    return connection;
}

demodata::GeneratorOptions optionsFrom(const QCommandLineParser& args, QTextStream& out) {
    demodata::GeneratorOptions options;
    // Without --scale the parser supplies the default "small".
    options.scale = demodata::scaleNamed(args.value(QStringLiteral("scale")));
    // Text that is not yyyy-MM-dd yields an invalid QDate, which the check below turns into an
    // error.
    options.workingDate = args.isSet(QStringLiteral("date"))
                              ? QDate::fromString(args.value(QStringLiteral("date")), Qt::ISODate)
                              : QDate::currentDate();
    if (!options.workingDate.isValid())
        throw std::invalid_argument("--date takes yyyy-MM-dd");
    // toUInt gives 0 for text that is not a number, with no error; without --seed the default in
    // GeneratorOptions stays.
    if (args.isSet(QStringLiteral("seed")))
        options.seed = args.value(QStringLiteral("seed")).toUInt();
    // Without --spa the parser supplies the default "SPA".
    options.spaDatabase = args.value(QStringLiteral("spa"));
    // The progress printer writes to the same stream as the summary lines.
    options.progress = printedProgress(out);
    return options;
}

void writeCards(const QString& path, const QString& list) {
    // Truncate makes a second run replace the old list rather than append to it.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("cannot write " + path).toStdString());
    file.write(list.toUtf8());
}

// The demo operator's password goes into a file only its owner reads, for --password-file.
void addDemoOperator(db::Connection& facility, const QString& home, QTextStream& out) {
    const QString path = QDir(home).filePath(QStringLiteral("DemoPassword.txt"));
    QFile file(path);
    // Permissions are set once the file exists and before the password is written; a failure of
    // either throws with nothing written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error(("cannot write " + path).toStdString());
    // The text returned by demodata::addDemoOperator is written with a trailing newline.
    file.write(demodata::addDemoOperator(facility).toUtf8() + '\n');
    out << "Demo operator " << demodata::DemoOperatorCode << ", password in " << path << '\n';
}

struct Setting {
    QString section;
    QString key;
    QString value;
};

// --setting SECTION/KEY=VALUE: the section ends at the first "/", the key at the next "=".
QList<Setting> settingsFrom(const QCommandLineParser& args) {
    QList<Setting> settings;
    for (const QString& text : args.values(QStringLiteral("setting"))) {
        // The "=" is searched only after the slash, so the section cannot contain "=" but the
        // value may. For "Gate/Mode=on": slash 4, equals 9, giving section "Gate", key "Mode",
        // value "on".
        const qsizetype slash = text.indexOf(QLatin1Char('/'));
        const qsizetype equals = text.indexOf(QLatin1Char('='), slash + 1);
        // slash < 1 rejects a missing slash (-1) or an empty section; equals < slash + 2 rejects a
        // missing "=" or an empty key. An empty value passes.
        if (slash < 1 || equals < slash + 2)
            throw std::invalid_argument(
                ("--setting takes SECTION/KEY=VALUE, not " + text).toStdString());
        settings.append(
            {text.left(slash), text.mid(slash + 1, equals - slash - 1), text.mid(equals + 1)});
    }
    return settings;
}

void storeSettings(db::Connection& facility, const QList<Setting>& settings) {
    // All settings are stored inside one inTransaction call rather than one call per setting.
    demodata::inTransaction(facility, [&] {
        for (const Setting& s : settings)
            demodata::storeSetting(facility, QStringLiteral("TURNIKE"), s.section, s.key, s.value);
    });
}

QString cardsPathOf(const QCommandLineParser& args, const QString& home) {
    // The default list lands in the program folder next to Database.Ini.
    return args.isSet(QStringLiteral("cards"))
               ? args.value(QStringLiteral("cards"))
               : QDir(home).filePath(QStringLiteral("DemoCards.txt"));
}

void generate(db::Connection& facility, const QCommandLineParser& args, const QString& home,
              QTextStream& out) {
    // Options are read and checked before the SPA connection is opened, so a bad --date fails
    // without touching that database.
    const demodata::GeneratorOptions options = optionsFrom(args, out);
    db::Connection spa = openDatabase(home, options.spaDatabase);
    QElapsedTimer clock;
    clock.start();
    // The timer covers only generateFacility, not the connection or the writing of the card list.
    const demodata::GeneratedFacility made = demodata::generateFacility(facility, spa, options);
    out << made.reservations << " reservations, " << made.persons << " persons, "
        << made.folioPostings << " folio postings, " << made.barcodes << " ticket barcodes, "
        << made.members << " SPA members, " << made.visits << " visits in "
        << clock.elapsed() / 1000.0 << " s\n\n";
    // The same text goes to the file and to standard output.
    const QString list = demodata::formatExampleCards(made.examples);
    const QString cardsPath = cardsPathOf(args, home);
    writeCards(cardsPath, list);
    out << list << "Written to " << cardsPath << '\n';
}

// The refresh plans the facility from the options the database records.
void requireNoGeneratorOptions(const QCommandLineParser& args) {
    // Any generator option given with --refresh stops the run before a database is opened.
    for (const char* option : {"scale", "date", "seed", "spa"})
        if (args.isSet(QString::fromLatin1(option)))
            throw std::invalid_argument(std::string("--refresh reads the options the facility "
                                                    "was generated with; leave out --") +
                                        option);
}

void refresh(db::Connection& facility, const QCommandLineParser& args, const QString& home,
             QTextStream& out) {
    // The SPA database name also comes from the recorded options, not from the command line.
    const demodata::GeneratorOptions options = demodata::recordedOptions(facility);
    db::Connection spa = openDatabase(home, options.spaDatabase);
    const demodata::RefreshedFacility done =
        demodata::refreshFacility(facility, spa, options, QDate::currentDate());
    const QString cardsPath = cardsPathOf(args, home);
    writeCards(cardsPath, demodata::formatExampleCards(done.examples));
    out << "Demo data refreshed (set back: tickets " << done.tickets << ", entries and exits "
        << done.persons << ", balances " << done.balances << ", minute allowances "
        << done.allowances << "; SPA memberships started again " << done.memberships
        << "); example cards in " << cardsPath << '\n';
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral(
        "Fills the facility and SPA databases named by DIR/Database.Ini with a generated "
        "facility and lists example cards for each kind of pass decision."));
    args.addHelpOption();
    args.addOptions(
        {{QStringLiteral("home"), QStringLiteral("Program folder."), QStringLiteral("DIR")},
         {QStringLiteral("scale"), QStringLiteral("small, bench or a person count."),
          QStringLiteral("SCALE"), QStringLiteral("small")},
         {QStringLiteral("date"), QStringLiteral("Working date (default today)."),
          QStringLiteral("yyyy-MM-dd")},
         {QStringLiteral("seed"), QStringLiteral("Random seed."), QStringLiteral("N")},
         {QStringLiteral("spa"), QStringLiteral("SPA database name."), QStringLiteral("NAME"),
          QStringLiteral("SPA")},
         {QStringLiteral("cards"),
          QStringLiteral("Where to write the example cards (default DIR/DemoCards.txt)."),
          QStringLiteral("FILE")},
         {QStringLiteral("operator-only"),
          QStringLiteral("Only (re)create the demo operator and its password file.")},
         {QStringLiteral("setting"),
          QStringLiteral("Also store this setting of the program TURNIKE (repeatable)."),
          QStringLiteral("SECTION/KEY=VALUE")},
         {QStringLiteral("refresh"),
          QStringLiteral("Set the generated facility back to its generated state (tickets, "
                         "balances, entries, allowances, SPA visits left, settings), leaving "
                         "rows others added alone.")}});
    args.process(app);
    // Exit code 2 means a missing --home; errors thrown later give exit code 1.
    if (!args.isSet(QStringLiteral("home"))) {
        err << "turnike-demodata: --home DIR is required\n";
        return 2;
    }
    try {
        const QString home = QDir(args.value(QStringLiteral("home"))).absolutePath();
        // Checked first, so a conflicting option fails before settings are loaded or a connection
        // opened.
        if (args.isSet(QStringLiteral("refresh")))
            requireNoGeneratorOptions(args);
        // Parsed before connecting, so a malformed --setting fails with no database change.
        const QList<Setting> settings = settingsFrom(args);
        // The program folder is set before the connection settings are loaded, and both before
        // openDatabase, which reads CurrentConnectionSettings().
        SetProgramFolder(home);
        LoadConnectionSettings();
        // An empty database name is passed for the facility connection; the SPA connection is
        // opened later by its own name.
        db::Connection facility = openDatabase(home, QString());
        // The demo operator and its password file are recreated on every run: generate, refresh
        // and --operator-only alike.
        addDemoOperator(facility, home, out);
        if (args.isSet(QStringLiteral("refresh")))
            refresh(facility, args, home, out);
        else if (!args.isSet(QStringLiteral("operator-only")))
            generate(facility, args, home, out);
        // Stored last, so these writes come after anything generation or refresh wrote.
        storeSettings(facility, settings);
        return 0;
    } catch (const std::exception& e) {
        err << "turnike-demodata: " << e.what() << '\n';
        return 1;
    }
}
