// Runs the built program as a process: the headless run ends cleanly on SIGTERM and SIGINT,
// and --screenshot writes a picture of the main window.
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

} // namespace
