// The program's entry: sets the program code, creates the shared and project data modules
// and the main window (or, with --headless, the service alone), and runs the event loop.
#include "access/PasswordChange.h"
#include "app/CommandLine.h"
#include "app/Screenshot.h"
#include "app/SignIn.h"
#include "app/StartupChecks.h"
#include "app/StopSignals.h"
#include "app/TFDM.h"
#include "app/TFMain.h"
#include "app/TurnstileService.h"
#include "data/ConnectionSettings.h"
#include "data/DatabaseCreation.h"
#include "data/Globals.h"
#include "data/HeadlessUiHost.h"
#include "data/Messages.h"
#include "data/TFSDM.h"
#include "data/TimeZone.h"
#include "data/UiHost.h"
#include "lang/ScreenTranslationFilter.h"
#include "lang/SessionTranslation.h"
#include "ui/QtUiHost.h"
#include "ui/TFConfig.h"
#include "ui/TFLangDict.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

int runCreateDatabase(const QString& name) {
    bool created = false;
    RunEvent([&] { created = CreateDatabase(name); });
    if (created)
        std::printf("%s\n", qUtf8Printable(QStringLiteral("Veritabanı oluşturuldu: ") + name));
    return created ? 0 : 1;
}

// The password of --user or --set-password, or nothing after saying why on standard error.
std::optional<QString> commandLinePassword(const CommandLine& options) {
    QString error;
    std::optional<QString> password = ReadCommandLinePassword(options.passwordFile, error);
    if (!password)
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
    return password;
}

int runSetPassword(const CommandLine& options) {
    const std::optional<QString> password = commandLinePassword(options);
    if (!password)
        return 1;
    bool stored = false;
    RunEvent([&] {
        SetUserPassword(options.setPassword, *password);
        stored = true;
    });
    if (stored)
        std::printf("%s\n",
                    qUtf8Printable(QStringLiteral("Şifre kaydedildi: ") + options.setPassword));
    return stored ? 0 : 1;
}

// The command-line sign-in; false (after saying why on standard error) when refused.
bool signInFromCommandLine(const CommandLine& options) {
    const std::optional<QString> password = commandLinePassword(options);
    return password && SignInAs(options.user, *password);
}

// A stop signal during the start-up ends it where it is: the turnstiles not yet connected
// are not tried, a connect under way is abandoned and no mail is started.
int runHeadless(TurnstileService& service, const CommandLine& options, StopSignals& stop) {
    if (options.user.isEmpty()) {
        std::fprintf(stderr, "--headless needs --user CODE (see --help)\n");
        return 2;
    }
    if (!signInFromCommandLine(options)) {
        std::fprintf(stderr, "%s\n",
                     qUtf8Printable(QStringLiteral("Giriş yapılamadı: ") + options.user));
        return 1;
    }
    if (StopSignals::requested())
        return 0;
    std::fprintf(stderr, "%s signed in; the service runs until SIGINT or SIGTERM.\n",
                 qUtf8Printable(options.user));
    service.log().setEchoToStdout(true);
    QObject::connect(&stop, &StopSignals::stopRequested, &service, &TurnstileService::stop);
    QTimer::singleShot(0, &service, [&service] {
        if (!StopSignals::requested())
            RunEvent([&service] { service.StartUp(); });
    });
    return QCoreApplication::exec();
}

int runWindowed(TurnstileService& service, const CommandLine& options, Screenshot* screenshot) {
    ScreenTranslationFilter translation;
    translation.setDictionaryEditor(&OpenLanguageDictionary);
    TFMain window(service);
    service.SessionScreens.prepend(&window);
    if (options.user.isEmpty())
        window.setSignIn(SignInWithDialog);
    else
        window.setSignIn([&options] { return signInFromCommandLine(options); });
    QObject::connect(&window, &TFMain::configurationRequested, &window,
                     [&window] { RunEvent([&window] { OpenConfigurationEditor(&window); }); });
    if (screenshot)
        screenshot->setMainWindow(&window);
    window.show();
    const int status = QApplication::exec();
    return screenshot ? screenshot->exitCode() : status;
}

// Says why the program cannot start (on standard error, and in a box when there are windows)
// and answers the exit status.
int stopWith(const QString& problem) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(problem));
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        UiHost::current().messageBox(MessageKind::Error, problem);
    return 1;
}

// The program folder and its Database.Ini, before anything reads or writes them.
std::optional<QString> folderProblem() {
    if (std::optional<QString> problem = ProgramFolderProblem())
        return problem;
    return DatabaseIniProblem();
}

// Installs the operator's host for the run and removes it at the end.
class InstalledHost {
public:
    explicit InstalledHost(bool windowless)
        : host_(windowless ? std::unique_ptr<UiHost>(std::make_unique<HeadlessUiHost>())
                           : std::unique_ptr<UiHost>(std::make_unique<QtUiHost>())) {
        UiHost::install(host_.get());
    }
    ~InstalledHost() { UiHost::install(nullptr); }
    InstalledHost(const InstalledHost&) = delete;
    InstalledHost& operator=(const InstalledHost&) = delete;

private:
    std::unique_ptr<UiHost> host_;
};

} // namespace

int main(int argc, char** argv) {
    PinLocalTimeZone();
    ProgramCode = QStringLiteral("TURNIKE");
    ApplicationTitle = QStringLiteral("Vestara Turnike Servis");
    const bool windowless = RunsWithoutWindows(argc, argv);
    std::unique_ptr<QCoreApplication> application =
        windowless ? std::make_unique<QCoreApplication>(argc, argv)
                   : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("turnike"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TURNIKE_VERSION));
    if (!windowless)
        QGuiApplication::setApplicationDisplayName(ApplicationTitle);

    const CommandLine options = ParseCommandLine(QCoreApplication::arguments());
    if (!options.home.isEmpty())
        SetProgramFolder(options.home);

    InstalledHost host(windowless);
    std::unique_ptr<StopSignals> stop;
    if (options.headless)
        stop = std::make_unique<StopSignals>();
    if (const std::optional<QString> problem = folderProblem())
        return stopWith(*problem);
    TFSDM sdm;
    InstallSessionTranslation();
    if (!options.createDatabase.isEmpty())
        return runCreateDatabase(options.createDatabase);
    // Without windows nobody can give the missing settings: said once, before any statement
    // fails for want of them.
    if (windowless && !DatabaseSettingsComplete())
        return stopWith(MissingDatabaseSettingsMessage());
    std::unique_ptr<Screenshot> screenshot;
    if (!windowless && !options.screenshot.isEmpty())
        screenshot = std::make_unique<Screenshot>(options.screenshot);
    if (DatabaseSettingsComplete())
        if (const std::optional<QString> problem = MainDatabaseProblem())
            return stopWith(*problem);
    RunEvent([&sdm] { sdm.DataModuleCreate(); });
    if (screenshot && screenshot->taken())
        return screenshot->exitCode();
    if (!DatabaseSettingsComplete())
        return stopWith(MissingDatabaseSettingsMessage());
    if (!options.setPassword.isEmpty())
        return runSetPassword(options);
    TFDM dm;
    TurnstileService service(dm.mail());
    service.SessionScreens = {&sdm, &dm};
    return options.headless ? runHeadless(service, options, *stop)
                            : runWindowed(service, options, screenshot.get());
}
