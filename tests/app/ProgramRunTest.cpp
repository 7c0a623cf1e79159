// Runs the built program as a process: the command-line sign-in and its refusals, the
// headless run ending cleanly on SIGTERM and SIGINT, and --screenshot writing a picture of
// the main window.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

//! A listening socket on loopback that never accepts: the kernel takes up to `queue` + 1
//! connections for it, and the peers of any further ones wait for an answer that never comes.
class SilentListener {
public:
    // Binds to loopback with the port left at 0 by the value-initialised address, so the kernel
    // picks a free port, and getsockname then reads that port back into the same struct. The
    // socket is made non-blocking last so that waiting() can drain the queue with accept and stop
    // when it returns -1 instead of blocking. Failures are only reported with EXPECT; construction
    // still finishes.
    explicit SilentListener(int queue) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::listen(fd_, queue), 0);
        EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port_ = ntohs(address.sin_port);
        ::fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    // Closes every peer opened by fill() and every connection taken by waiting() before the
    // listening socket; until then the peers keep their places in the queue.
    ~SilentListener() {
        for (const int peer : peers_)
            ::close(peer);
        ::close(fd_);
    }
    // Copying is deleted because two copies would close the same descriptors twice.
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    quint16 port() const { return port_; }
    //! Fills the queue from this process, so that a connect of another one is never answered.
    void fill(int connections) {
        // The peers are non-blocking, so connect returns at once and its result is ignored while
        // the handshake finishes in the kernel. Each peer stays in peers_ so it stays open and
        // keeps holding its queue slot. The 100 ms pause after the loop gives the handshakes time
        // to land before the caller goes on. Example: with queue 0 the kernel completes one
        // connection, so fill(2) leaves one peer queued and one unanswered, and any later connect
        // is unanswered too.
        for (int k = 0; k < connections; ++k) {
            const int peer = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port_);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address);
            peers_ << peer;
        }
        ::usleep(100000);
    }
    //! How many connections are waiting to be accepted.
    int waiting() {
        // Accepts queued connections until the non-blocking socket reports none left. Each
        // accepted one is kept in peers_ for the destructor to close, so a second call counts only
        // connections that arrived since the first.
        int count = 0;
        for (int peer; (peer = ::accept(fd_, nullptr, nullptr)) >= 0; ++count)
            peers_ << peer;
        return count;
    }

private:
    // The listening descriptor, owned by this object and closed in the destructor.
    int fd_;
    // Stays 0 until the constructor reads back the port the kernel chose.
    quint16 port_ = 0;
    // Descriptors from fill() and waiting(), held open until destruction.
    QList<int> peers_;
};

// Environment for the program's runs. The offscreen platform lets windows and screenshots work
// without a display, and LC_ALL=C keeps locale-dependent output in the C locale's form, which the
// expected texts assume.
QProcessEnvironment offscreen() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return environment;
}

// Removes both the platform choice and DISPLAY. If --version or --help needed a window system, the
// run would fail to set up a platform instead of exiting with 0. Each option must also print the
// program name.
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
    // Every test starts with a Database.Ini that names only the embedded server in the folder Data
    // under the temporary home. The database file itself appears later as Data/OTEL.sqlite.
    ProgramDatabaseRun() {
        QFile ini(home.filePath(QStringLiteral("Database.Ini")));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[SQL Server Params]\r\nServer Name=embedded:Data\r\n");
    }

    // The exit code stays -1 unless a run fills it in; out and err hold the whole standard output
    // and error.
    struct Run {
        int exitCode = -1;
        QByteArray out, err;
    };
    // Writes `input` to standard input and then closes it, so a program that reads a password
    // there gets end-of-file instead of waiting for more. A run that exceeds 30 s is only marked
    // as a failed expectation; whatever was gathered is still returned.
    Run run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
        QProcess process;
        process.setProcessEnvironment(offscreen());
        process.start(program, arguments);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000)) << qPrintable(program);
        return {process.exitCode(), process.readAllStandardOutput(),
                process.readAllStandardError()};
    }
    // Appends --home so every run works inside the temporary folder; `arguments` is a copy, so the
    // caller's list is untouched. Both streams are added to `outputs` so tests can check
    // afterwards that no password reached them.
    Run turnike(QStringList arguments, const QByteArray& input = {}) {
        arguments << QStringLiteral("--home") << home.path();
        Run result = run(QStringLiteral(TURNIKE_EXECUTABLE), arguments, input);
        outputs += result.out + result.err;
        return result;
    }
    //! turnike-sqlcmd with `options` running `statement` on the program folder's OTEL.
    Run sqlcmd(const QStringList& options, const QString& statement) {
        // Addresses the same embedded Data folder the program uses, by its full path. The options
        // go between the database and -Q so that -Q and the statement always come last.
        const QStringList database{QStringLiteral("-S"),
                                   QStringLiteral("embedded:") +
                                       home.filePath(QStringLiteral("Data")),
                                   QStringLiteral("-d"), QStringLiteral("OTEL")};
        return run(QStringLiteral(SQLCMD_EXECUTABLE),
                   database + options + QStringList{QStringLiteral("-Q"), statement});
    }
    // Output and exit code are ignored; a failed statement shows up later in the rows a test
    // reads.
    void sql(const QString& statement) { sqlcmd({}, statement); }
    //! The texts of a query's rows (one column), without headers or counts.
    QStringList rows(const QString& query) {
        // -h -1 drops column headers, -W trims trailing blanks and SET NOCOUNT ON suppresses the
        // row-count line, so only the values remain. The split drops empty lines.
        const QByteArray out =
            sqlcmd({QStringLiteral("-h"), QStringLiteral("-1"), QStringLiteral("-W")},
                   QStringLiteral("SET NOCOUNT ON ") + query)
                .out;
        return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // ASSERT needs a void function. A failed create returns from this helper with a fatal failure
    // recorded, but the calling test carries on.
    void createDatabase() {
        ASSERT_EQ(turnike({QStringLiteral("--create-database"), QStringLiteral("OTEL")}).exitCode,
                  0);
    }
    //! A database whose supervisor S has the password kPassword.
    void createDatabaseWithOperator() {
        createDatabase();
        giveTheSupervisorAPassword();
    }
    // The first headless sign-in of S on a new database adds S as the first user and is refused
    // for lack of a password, so its non-zero exit is ignored here. Only after that can
    // --set-password S store kPassword from the file.
    void giveTheSupervisorAPassword() {
        turnike({QStringLiteral("--headless"), QStringLiteral("--user"), QStringLiteral("S")});
        ASSERT_EQ(turnike({QStringLiteral("--set-password"), QStringLiteral("S"),
                           QStringLiteral("--password-file"), passwordFile()})
                      .exitCode,
                  0);
    }
    // Rewrites the file on every call with the password and a newline, and returns its path.
    QString passwordFile() {
        const QString path = home.filePath(QStringLiteral("password.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(kPassword) + "\n");
        return path;
    }
    // Sign-in arguments for S that take the password from the file rather than standard input.
    QStringList signedIn() {
        return {QStringLiteral("--user"), QStringLiteral("S"), QStringLiteral("--password-file"),
                passwordFile()};
    }
    static constexpr const char* kPassword = "GIZLI-7319";
    //! The keys of section "Turnike" a first start of the service stores.
    static constexpr qsizetype kTurnstileKeys = 42;
    //! Everything the program wrote, to show that the password is never in it.
    QByteArray outputs;
    // Ordered by CONFIGID, so the list follows the order in which the keys were stored.
    QStringList turnstileKeys() {
        return rows(QStringLiteral(
            "SELECT KEYNAME FROM CONFIG WHERE SECTIONSTR='Turnike' ORDER BY CONFIGID"));
    }
    // Only starts the process; callers wait for it and stop it themselves.
    void startSignedInHeadless(QProcess& program) {
        program.setProcessEnvironment(offscreen());
        program.start(
            QStringLiteral(TURNIKE_EXECUTABLE),
            QStringList{QStringLiteral("--headless"), QStringLiteral("--home"), home.path()} +
                signedIn());
    }
    // Runs the service headless until `expectedKeys` keys are stored, then stops it.
    void startHeadlessUntil(qsizetype expectedKeys) {
        // Polls the key count up to 100 times. waitForFinished(100) serves as a 100 ms pause that
        // ends early if the program exits, so the wait lasts about ten seconds plus query time.
        // The program is then stopped with SIGTERM and must exit with 0 whether or not the keys
        // arrived; the caller checks the count.
        QProcess program;
        startSignedInHeadless(program);
        ASSERT_TRUE(program.waitForStarted());
        for (int attempt = 0; attempt < 100 && turnstileKeys().size() < expectedKeys; ++attempt)
            program.waitForFinished(100);
        ::kill(pid_t(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
    }

    // Deleted with its contents when the fixture is destroyed. The constructor body can use it
    // because members are initialised before the body runs.
    QTemporaryDir home;
};

TEST_F(ProgramDatabaseRun, CreatedDatabaseGetsEveryTurnstileSettingOnce) {
    // On success the confirmation on standard output names the created database.
    const Run created = turnike({QStringLiteral("--create-database"), QStringLiteral("OTEL")});
    ASSERT_EQ(created.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(created.out).trimmed(),
              QStringLiteral("Veritabanı oluşturuldu: OTEL"));
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("Data/OTEL.sqlite"))));
    giveTheSupervisorAPassword();

    // The run-wide keys, the repeated-read window, the decision's time-out, the reconnect delay
    // and three keys per turnstile of the roster.
    startHeadlessUntil(kTurnstileKeys);
    const QStringList keys = turnstileKeys();
    // 42 = 23 keys stored for every connection type, the 4 listed above, and 3 keys for each of 5
    // turnstiles. A start with no stored type uses type 2, which does not create the door-signal
    // key.
    EXPECT_EQ(keys.size(), kTurnstileKeys);
    EXPECT_TRUE(
        keys.contains(QStringLiteral("Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)")));
    EXPECT_TRUE(keys.contains(QStringLiteral("Tarama Suresi sn")));
    EXPECT_TRUE(keys.contains(QStringLiteral("Karar Zaman Asimi sn")));
    EXPECT_FALSE(keys.contains(QStringLiteral("Kapi Sinyal Suresi"))) << "type 3 only";

    EXPECT_NE(turnike({QStringLiteral("--create-database"), QStringLiteral("OTEL")}).exitCode, 0)
        << "an existing database is refused";
}

TEST_F(ProgramDatabaseRun, HeadlessSignInRefusalsEndTheProgramBeforeAnyTurnstile) {
    createDatabase();
    // Snapshot taken before any sign-in. Every refusal below must leave CONFIG exactly as it is,
    // which shows the service never started.
    const QStringList keysBefore = turnstileKeys();
    // No password is given and S has none yet, so the program adds S as the first user, refuses,
    // and says how to set a password.
    const Run first =
        turnike({QStringLiteral("--headless"), QStringLiteral("--user"), QStringLiteral("S")});
    EXPECT_NE(first.exitCode, 0);
    EXPECT_TRUE(first.err.contains("As the first User Code \"S\" Added!")) << first.err.constData();
    EXPECT_TRUE(first.err.contains("--set-password S --password-file")) << first.err.constData();
    EXPECT_EQ(turnstileKeys(), keysBefore) << "no setting of the service was read";

    const Run stored = turnike({QStringLiteral("--set-password"), QStringLiteral("S"),
                                QStringLiteral("--password-file"), passwordFile()});
    EXPECT_EQ(stored.exitCode, 0) << stored.err.constData();
    EXPECT_EQ(QString::fromUtf8(stored.out).trimmed(), QStringLiteral("Şifre kaydedildi: S"));

    // A passive user (PASIF=1) gets a password of its own, read from standard input because no
    // --password-file is given. Its refusal below is then for the closed account, not for a wrong
    // password.
    sql(QStringLiteral("INSERT INTO [USER] (KODU,ADI,YGRUBU,GRUBU,PASIF) VALUES "
                       "('KAPALI','Kapali',0,'GENEL',1)"));
    ASSERT_EQ(turnike({QStringLiteral("--set-password"), QStringLiteral("KAPALI")}, "kapali-1\n")
                  .exitCode,
              0);
    // Each case runs headless with its arguments and standard input and must fail with its message
    // on standard error. The cases are: a wrong password for S, a code that is not a user, the
    // passive user with its right password, a password file that does not exist, and no --user at
    // all.
    struct {
        QStringList arguments;
        QByteArray input;
        const char* message;
    } refused[] = {
        {{QStringLiteral("--user"), QStringLiteral("S")}, "YANLIS\n", "Wrong User Password !"},
        {{QStringLiteral("--user"), QStringLiteral("GENEL")}, "", "Wrong User Code !"},
        {{QStringLiteral("--user"), QStringLiteral("KAPALI")},
         "kapali-1\n",
         "Kullanıcının Sisteme Girişi Kapatılmış"},
        {{QStringLiteral("--user"), QStringLiteral("S"), QStringLiteral("--password-file"),
          home.filePath(QStringLiteral("yok.txt"))},
         "",
         "cannot read the password file"},
        {{}, "", "--headless needs --user CODE"},
    };
    for (const auto& c : refused) {
        const Run result =
            turnike(QStringList{QStringLiteral("--headless")} + c.arguments, c.input);
        EXPECT_NE(result.exitCode, 0) << c.message;
        EXPECT_TRUE(result.err.contains(c.message)) << c.message << ": " << result.err.constData();
    }
    // No run gathered in outputs, successful or not, may have printed any password that was given.
    EXPECT_EQ(turnstileKeys(), keysBefore) << "no setting of the service was read";
    EXPECT_FALSE(outputs.contains(kPassword));
    EXPECT_FALSE(outputs.contains("YANLIS"));
    EXPECT_FALSE(outputs.contains("kapali-1"));
}

TEST_F(ProgramDatabaseRun, SignedInHeadlessRunStopsCleanlyOnSignals) {
    createDatabaseWithOperator();
    // Both stop signals must end the run the same way.
    for (const int signal : {SIGTERM, SIGINT}) {
        QProcess program;
        startSignedInHeadless(program);
        ASSERT_TRUE(program.waitForStarted());
        // A signal before the handler is installed would end the program like any other;
        // the line on stderr comes after it, once the sign-in is through.
        program.setReadChannel(QProcess::StandardError);
        QByteArray err;
        // Reads standard error until the running line appears or 30 s pass with no new data. The
        // sign-in line must have come before it.
        while (!err.contains("the service runs until SIGINT or SIGTERM") &&
               program.waitForReadyRead(30000))
            err += program.readAllStandardError();
        ASSERT_TRUE(err.contains("S signed in")) << err.constData();
        // waitForFinished returning false after 1.5 s shows the program is still running after the
        // sign-in.
        EXPECT_FALSE(program.waitForFinished(1500)) << "runs until stopped";
        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(10000));
        // QProcess reports a death by signal as CrashExit. NormalExit with code 0 shows the signal
        // was caught and the program returned normally.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(program.exitCode(), 0) << signal;
        const QByteArray output =
            err + program.readAllStandardOutput() + program.readAllStandardError();
        EXPECT_FALSE(output.contains(kPassword)) << signal;
    }
    // After two signed-in runs the 42 keys exist once each, and S has exactly one ERISIM row, with
    // STATU A.
    EXPECT_EQ(turnstileKeys().size(), kTurnstileKeys) << "the service started after the sign-in";
    EXPECT_EQ(rows(QStringLiteral("SELECT STATU FROM ERISIM E JOIN [USER] U ON "
                                  "U.USERID=E.USERID WHERE U.KODU='S'")),
              QStringList({"A"}));
}

// SIGTERM while the first turnstile's connect waits for an answer that never comes: the
// program ends at once, trying no other turnstile and starting no mail about the abandoned
// one (its mail server would keep the program waiting for its greeting).
TEST_F(ProgramDatabaseRun, AStopSignalDuringTheStartUpEndsItWithinTwoSeconds) {
    // Both listeners live to the end of the test, so their queues stay as set up while the program
    // runs.
    createDatabaseWithOperator();
    // With backlog 0 the kernel completes one connection, and fill(2) takes it, so the program's
    // connect to this port is never answered.
    SilentListener turnstile(0);
    turnstile.fill(2);
    // Backlog 8 lets up to nine connections wait unaccepted. Any attempt by the program to reach
    // this mail server therefore shows up in waiting() at the end.
    SilentListener mailServer(8);
    // Stores one CONFIG row under PROGNAME TURNIKE, with N'' keeping the Unicode text. Values go
    // into the SQL as they are, so none may contain a quote.
    const auto setting = [this](const QString& section, const QString& key, const QString& value) {
        sql(QStringLiteral("INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) VALUES "
                           "('TURNIKE','%1',N'%2',N'%3')")
                .arg(section, key, value));
    };
    setting(QStringLiteral("Turnike"), QStringLiteral("Sistem Yoneticisi Mail Adresi"),
            QStringLiteral("bt@otel.example"));
    setting(QStringLiteral("CRMMailServer"), QStringLiteral("Mail Server Host"),
            QStringLiteral("127.0.0.1"));
    setting(QStringLiteral("CRMMailServer"), QStringLiteral("Mail Server Port"),
            QString::number(mailServer.port()));
    // All five turnstiles are active and point at the same silent port. If the program went on
    // past the first, it would print a line for the second.
    for (int i = 1; i <= 5; ++i) {
        const QString number = QString::number(i);
        setting(QStringLiteral("Turnike"), number + QStringLiteral(". Turnike Ip Adresi"),
                QStringLiteral("127.0.0.1"));
        setting(QStringLiteral("Turnike"), number + QStringLiteral(". Turnike Port Numarasi"),
                QString::number(turnstile.port()));
        setting(QStringLiteral("Turnike"), number + QStringLiteral(". Turnike Aktif"),
                QStringLiteral("1"));
    }

    QProcess program;
    startSignedInHeadless(program);
    ASSERT_TRUE(program.waitForStarted());
    QByteArray out;
    // Standard output is read until the first turnstile's connecting line, which means its connect
    // is under way.
    while (!out.contains("1. Turnike <127.0.0.1> Bağlantı kuruluyor") &&
           program.waitForReadyRead(30000))
        out += program.readAllStandardOutput();
    ASSERT_TRUE(out.contains("Bağlantı kuruluyor")) << out.constData();
    // Timed from the signal, not from the start, so only the stop counts toward the two seconds.
    QElapsedTimer stopping;
    stopping.start();
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_LT(stopping.elapsed(), 2000);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    out += program.readAllStandardOutput();
    // The checks require no second turnstile tried, no failure line for the first, and nothing
    // queued at the mail server.
    EXPECT_FALSE(out.contains("2. Turnike")) << out.constData();
    EXPECT_FALSE(out.contains("kurulamadı")) << "abandoned, not failed: " << out.constData();
    EXPECT_EQ(mailServer.waiting(), 0) << "no mail started";
}

TEST_F(ProgramDatabaseRun, ScreenshotShowsTheMainWindowAfterTheSignIn) {
    // Signed in through the password file, --screenshot saves the window shown after the sign-in
    // and exits. A picture larger than 300 × 200 is taken as the main window.
    createDatabaseWithOperator();
    const QString file = home.filePath(QStringLiteral("main.png"));
    const Run shot = turnike(QStringList{QStringLiteral("--screenshot"), file} + signedIn());
    EXPECT_EQ(shot.exitCode, 0) << shot.err.constData();
    const QImage picture(file);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 300);
    EXPECT_GT(picture.height(), 200);
}

TEST_F(ProgramDatabaseRun, ScreenshotOfTheLoginDialogEndsTheRun) {
    createDatabaseWithOperator();
    const QString file = home.filePath(QStringLiteral("login.png"));
    // Without sign-in arguments the program stops at the login dialog. Its shot, shorter than 300,
    // ends the run with code 0.
    const Run shot = turnike({QStringLiteral("--screenshot"), file});
    EXPECT_EQ(shot.exitCode, 0) << shot.err.constData();
    const QImage picture(file);
    ASSERT_FALSE(picture.isNull());
    EXPECT_LT(picture.height(), 300) << "the login dialog, not the main window";
}

// A program folder without database settings.
class FirstStart : public ::testing::Test {
protected:
    // A fresh empty folder with no Database.Ini.
    QTemporaryDir home;
    QProcess program;
    // Closes standard input so nothing waits for typed input, and waits up to 30 s. If the run
    // hangs, the ASSERT returns from this helper only.
    void start(const QStringList& arguments) {
        program.setProcessEnvironment(offscreen());
        program.start(QStringLiteral(TURNIKE_EXECUTABLE),
                      arguments + QStringList{QStringLiteral("--home"), home.path()});
        program.closeWriteChannel();
        ASSERT_TRUE(program.waitForFinished(30000));
    }
};

TEST_F(FirstStart, OpensTheDatabaseDialog) {
    const QString file = home.filePath(QStringLiteral("first.png"));
    // With no database settings the first window is the database dialog, whose shot must be
    // shorter than 450.
    start({QStringLiteral("--screenshot"), file});
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
    const QImage picture(file);
    ASSERT_FALSE(picture.isNull());
    EXPECT_LT(picture.height(), 450) << "the database dialog, not the main window";
}

// A start-up that cannot go on says what failed and why, naming the folder, the file or the
// database, and never gets as far as refusing the sign-in.
TEST_F(FirstStart, AStartThatCannotGoOnNamesWhatFailed) {
    // Creates an empty regular file where the program folder should be; the temporary QFile closes
    // it when destroyed.
    const QString file = home.filePath(QStringLiteral("not-a-folder"));
    QFile(file).open(QIODevice::WriteOnly);
    // The literal is split after \x81 because a hex escape takes every following hex digit, and
    // the E would otherwise join it. The byte sits in the third line, which is the line the
    // expected message names.
    const QByteArray brokenIni = "[SQL Server Params]\r\nServer Name=embedded:Data\r\n"
                                 "Database Name=OT\x81"
                                 "EL\r\n";
    // Each case gives a home folder, the Database.Ini to write there, and the text standard error
    // must start with.
    const struct {
        const char* what;
        QString folder;
        QByteArray databaseIni; //!< empty: none written
        QString message;
    } cases[] = {
        {"the program folder is a file",
         file,
         {},
         QStringLiteral("Program klasörüne yazılamıyor: ") + file +
             QStringLiteral(" (Not a directory)")},
        {"the program folder is missing",
         home.filePath(QStringLiteral("yok")),
         {},
         QStringLiteral("Program klasörüne yazılamıyor: ") + home.filePath(QStringLiteral("yok")) +
             QStringLiteral(" (No such file or directory)")},
        {"the database does not exist", home.filePath(QStringLiteral("a")),
         "[SQL Server Params]\r\nServer Name=embedded:Data\r\nDatabase Name=NOPE\r\n",
         QStringLiteral("Veritabanı açılamıyor: NOPE (sunucu: embedded:Data): Cannot open "
                        "database \"NOPE\" requested by the login. The login failed.")},
        {"no database name", home.filePath(QStringLiteral("b")),
         "[SQL Server Params]\r\nServer Name=embedded:Data\r\n",
         QStringLiteral("Veritabanı bağlantı bilgileri eksik: ") +
             home.filePath(QStringLiteral("b/Database.Ini")) +
             QStringLiteral(" dosyasının [SQL Server Params] bölümüne")},
        {"Database.Ini is no text", home.filePath(QStringLiteral("c")), brokenIni,
         QStringLiteral("\"") + home.filePath(QStringLiteral("c/Database.Ini")) +
             QStringLiteral("\" okunamıyor: 3. satırı ne UTF-8 ne Windows-1254 metni. Dosya "
                            "değiştirilmedi.")},
    };
    // Cases with an ini each get their own subfolder a, b or c, created first. The two cases
    // without one use the plain file and the missing folder as they are.
    for (const auto& c : cases) {
        if (!c.databaseIni.isEmpty()) {
            QDir().mkpath(c.folder);
            QFile ini(QDir(c.folder).filePath(QStringLiteral("Database.Ini")));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(c.databaseIni);
        }
        QProcess run;
        run.setProcessEnvironment(offscreen());
        // Each run asks for a headless sign-in as S. An error that only turned up at the sign-in
        // would therefore show as a sign-in refusal.
        run.start(QStringLiteral(TURNIKE_EXECUTABLE),
                  {QStringLiteral("--headless"), QStringLiteral("--user"), QStringLiteral("S"),
                   QStringLiteral("--home"), c.folder});
        run.closeWriteChannel();
        ASSERT_TRUE(run.waitForFinished(30000)) << c.what;
        // The exit code must be exactly 1, and the message must open standard error, with nothing
        // about the user code or a failed query anywhere in it.
        EXPECT_EQ(run.exitCode(), 1) << c.what;
        const QString err = QString::fromUtf8(run.readAllStandardError());
        EXPECT_TRUE(err.startsWith(c.message)) << c.what << ": " << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("Wrong User Code"))) << c.what;
        EXPECT_FALSE(err.contains(QStringLiteral("Query Calismadi"))) << c.what;
        // The unreadable ini must be left byte for byte as written.
        if (c.databaseIni == brokenIni) {
            QFile ini(QDir(c.folder).filePath(QStringLiteral("Database.Ini")));
            ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
            EXPECT_EQ(ini.readAll(), brokenIni) << "never rewritten";
        }
    }
}

TEST_F(FirstStart, HeadlessSaysWhichSettingsToWriteAndHowToCreateADatabase) {
    // Without a Database.Ini the headless start fails and must name the keys to write and the
    // --create-database option.
    start({QStringLiteral("--headless"), QStringLiteral("--user"), QStringLiteral("S")});
    EXPECT_NE(program.exitCode(), 0);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Database.Ini dosyasının [SQL Server Params] "
                                            "bölümüne \"Server Name\"")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("\"Login Name\" ve \"Database Name\"")));
    EXPECT_TRUE(err.contains(QStringLiteral("--create-database")));
}

} // namespace
