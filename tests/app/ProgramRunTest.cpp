// Runs the built program as a process: the headless run ends cleanly on SIGTERM and SIGINT,
// and --screenshot writes a picture of the main window.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

QProcessEnvironment offscreen() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

TEST(ProgramRun, HeadlessRunStopsCleanlyOnSignals) {
    for (const int signal : {SIGTERM, SIGINT}) {
        QTemporaryDir home;
        QProcess program;
        program.setProcessEnvironment(offscreen());
        program.start(QStringLiteral(TURNIKE_EXECUTABLE),
                      {QStringLiteral("--headless"), QStringLiteral("--home"), home.path()});
        ASSERT_TRUE(program.waitForStarted());
        EXPECT_FALSE(program.waitForFinished(500)) << "runs until stopped";
        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(program.exitCode(), 0) << signal;
    }
}

TEST(ProgramRun, ScreenshotShowsTheMainWindow) {
    QTemporaryDir home;
    QFile ini(home.filePath(QStringLiteral("Database.Ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[SQL Server Params]\r\nServer Name=embedded:Data\r\n");
    ini.close();
    QProcess creation;
    creation.start(QStringLiteral(TURNIKE_EXECUTABLE),
                   {QStringLiteral("--home"), home.path(), QStringLiteral("--create-database"),
                    QStringLiteral("OTEL")});
    ASSERT_TRUE(creation.waitForFinished(30000));
    ASSERT_EQ(creation.exitCode(), 0);

    const QString file = home.filePath(QStringLiteral("main.png"));
    QProcess program;
    program.setProcessEnvironment(offscreen());
    program.start(QStringLiteral(TURNIKE_EXECUTABLE),
                  {QStringLiteral("--home"), home.path(), QStringLiteral("--screenshot"), file});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
    const QImage picture(file);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 300);
    EXPECT_GT(picture.height(), 200);
}

TEST(ProgramRun, VersionAndHelpNeedNoWindowSystem) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    for (const char* option : {"--version", "--help"}) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TURNIKE_EXECUTABLE), {QString::fromLatin1(option)});
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitCode(), 0) << option;
        const QByteArray out = program.readAllStandardOutput();
        EXPECT_TRUE(out.contains("turnike")) << option << ": " << out.constData();
    }
}

// Creates a facility database with the program's --create-database, then starts the service
// headless against it until the settings of section "Turnike" are in CONFIG, and reads them
// back with turnike-sqlcmd. (That a second start inserts nothing is shown in-process, where
// the statements can be counted.)
class ProgramDatabaseRun : public ::testing::Test {
protected:
    ProgramDatabaseRun() {
        QFile ini(home.filePath(QStringLiteral("Database.Ini")));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[SQL Server Params]\r\nServer Name=embedded:Data\r\n");
    }

    int run(const QString& program, const QStringList& arguments, QByteArray* out = nullptr) {
        QProcess process;
        process.setProcessEnvironment(offscreen());
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(30000)) << qPrintable(program);
        if (out)
            *out = process.readAllStandardOutput();
        return process.exitCode();
    }
    QStringList turnstileKeys() {
        QByteArray out;
        run(QStringLiteral(SQLCMD_EXECUTABLE),
            {QStringLiteral("-S"),
             QStringLiteral("embedded:") + home.filePath(QStringLiteral("Data")),
             QStringLiteral("-d"), QStringLiteral("OTEL"), QStringLiteral("-h"),
             QStringLiteral("-1"), QStringLiteral("-W"), QStringLiteral("-Q"),
             QStringLiteral("SET NOCOUNT ON SELECT KEYNAME FROM CONFIG WHERE SECTIONSTR='Turnike' "
                            "ORDER BY CONFIGID")},
            &out);
        return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Runs the service headless until `expectedKeys` keys are stored, then stops it.
    void startHeadlessUntil(qsizetype expectedKeys) {
        QProcess program;
        program.setProcessEnvironment(offscreen());
        program.start(QStringLiteral(TURNIKE_EXECUTABLE),
                      {QStringLiteral("--headless"), QStringLiteral("--home"), home.path()});
        ASSERT_TRUE(program.waitForStarted());
        for (int attempt = 0; attempt < 100 && turnstileKeys().size() < expectedKeys; ++attempt)
            program.waitForFinished(100);
        ::kill(pid_t(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
    }

    QTemporaryDir home;
};

TEST_F(ProgramDatabaseRun, CreatedDatabaseGetsEveryTurnstileSettingOnce) {
    QByteArray out;
    ASSERT_EQ(run(QStringLiteral(TURNIKE_EXECUTABLE),
                  {QStringLiteral("--home"), home.path(), QStringLiteral("--create-database"),
                   QStringLiteral("OTEL")},
                  &out),
              0);
    EXPECT_EQ(QString::fromUtf8(out).trimmed(), QStringLiteral("Veritabanı oluşturuldu: OTEL"));
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("Data/OTEL.sqlite"))));

    // The run-wide keys, the reconnect delay and three keys per turnstile of the roster.
    startHeadlessUntil(40);
    const QStringList keys = turnstileKeys();
    EXPECT_EQ(keys.size(), 40);
    EXPECT_TRUE(
        keys.contains(QStringLiteral("Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)")));
    EXPECT_TRUE(keys.contains(QStringLiteral("Tarama Suresi sn")));
    EXPECT_FALSE(keys.contains(QStringLiteral("Kapi Sinyal Suresi"))) << "type 3 only";

    EXPECT_NE(run(QStringLiteral(TURNIKE_EXECUTABLE),
                  {QStringLiteral("--home"), home.path(), QStringLiteral("--create-database"),
                   QStringLiteral("OTEL")}),
              0)
        << "an existing database is refused";
}

} // namespace
