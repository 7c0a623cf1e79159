/*
 * Prepares the facility database before the turnstile service starts. It makes sure the turnstile
 * room has a reservation number. Then, with the trigger that blocks dropping objects disabled, it
 * installs the tables, function, procedures and view that the configured connection type needs.
 * The trigger is enabled again whether the install succeeds or throws.
 */
#include "app/StartupPreparation.h"

#include "data/Installer.h"
#include "data/Messages.h"
#include "data/SqlHelpers.h"
#include "data/SqlText.h"
#include "data/TFSDM.h"
#include "decision/TurnstileSettings.h"
#include "sql/PassObjects.h"

#include <QLoggingCategory>

// Messages below info are off by default, so the debug line in PrepareStartupDatabase shows only
// when the category is enabled.
Q_LOGGING_CATEGORY(lcApp, "turnike.app", QtInfoMsg)

namespace {

const QString kDisableDropGuard =
    QStringLiteral("DISABLE TRIGGER [DBTRG_VIEW_FUNC_SP_DONT_DROP] ON DATABASE ");
const QString kEnableDropGuard =
    QStringLiteral("ENABLE TRIGGER [DBTRG_VIEW_FUNC_SP_DONT_DROP] ON DATABASE ");

const QString kBalanceFunction = QStringLiteral("FN_TURNIKE_KART_BAKIYE");
const QString kPassProcedure = QStringLiteral("SP_TURNIKE_KART_GECIS");
const QString kMemberView = QStringLiteral("VW_UYEKART_KONTROL");

void createTurnstileReservation(TurnstileSettings& settings) {
    // The new number comes from the RES counter and stays in the settings for the rest of the run.
    settings.TurnstileRoomKno = QString::number(NextCounter(QStringLiteral("RES")));
    const QString workingDate = SqlProgramDate();
    // The stay runs from the program's working date to 365 days later, with zero in every guest
    // count.
    RunSql(QStringLiteral("INSERT INTO RES (DURUM,KONAKLAMA,KNO,ODANO,ODA,KISI,EK,COCUK,COCUK2,"
                          "UCCK,FCCK,CITARIHI,COUTTARIHI,MADI1,ODEMESEKLI,ACENTAID,FIYATKODU)  "
                          "VALUES ('I','SOLD',") +
           settings.TurnstileRoomKno + QLatin1Char(',') + SqlQuote(settings.TurnstileRoomNo) +
           QStringLiteral(",0,0,0,0,0,0,0,") + workingDate + QStringLiteral(",DATEADD(DAY,365,") +
           workingDate + QStringLiteral("),'TURNIKE Islemleri','KREDI',-1,'MANUAL')"));
}

void installBalanceAndPass(const QString& functionVersion, const QString& procedureVersion) {
    InstallFunction(functionVersion, kBalanceFunction, sql::cardBalanceFunction(functionVersion));
    InstallProcedure(procedureVersion, kPassProcedure, sql::passProcedure(procedureVersion));
}

// Controller gets balance function 6 and pass procedure 4. Udp gets the pass and card-queue
// tables, function 8, procedure 10 and the day-close procedure. Any other type gets version 1 of
// both.
void installPassObjects(const QString& connectionType) {
    if (connectionType == ConnectionTypes::Controller) {
        installBalanceAndPass(QStringLiteral("6"), QStringLiteral("4"));
    } else if (connectionType == ConnectionTypes::Udp) {
        EnsureTable(QStringLiteral("TurnikeResGecis"), QStringLiteral("ID"),
                    sql::passTableColumns());
        EnsureTable(QStringLiteral("TurnikeKartKuyruk"), QStringLiteral("ID"),
                    sql::cardQueueTableColumns());
        installBalanceAndPass(QStringLiteral("8"), QStringLiteral("10"));
        InstallProcedure(QStringLiteral("1"), QStringLiteral("SP_TURNIKE_GUNU_KAPAT"),
                         sql::dayCloseProcedure(QStringLiteral("1")));
    } else {
        installBalanceAndPass(QStringLiteral("1"), QStringLiteral("1"));
    }
}

// The view's text names the SPA database, so it is built (and the name checked) only when
// this version is still to be installed.
void installMemberView(const QString& spaDatabaseName) {
    const QString version = QStringLiteral("6");
    if (!VersionInstalled(kMemberView, version))
        InstallView(version, kMemberView, sql::memberCardView(version, spaDatabaseName));
}

void installObjects(const TurnstileSettings& settings) {
    installPassObjects(settings.ConnectionType);
    if (settings.SpaCheckActive)
        installMemberView(settings.SpaDatabaseName);
}

// The guard keeps other programs from dropping the pass logic's objects, so a failed install
// must not leave it off. The install's own error is the one the operator sees; a second error
// while enabling would only hide it.
void enableDropGuardAfterFailure() {
    try {
        FSDM->DB->Execute(kEnableDropGuard);
    } catch (const std::exception& error) {
        qCWarning(lcApp) << "the drop guard stays off:" << error.what();
    }
    HideProgress();
}

} // namespace

void LookUpTurnstileRoom(TurnstileSettings& settings) {
    // PrepareStartupDatabase creates a reservation when this leaves the number empty.
    settings.TurnstileRoomKno = SqlLookup(QStringLiteral("SELECT KNO FROM CIN WHERE ODANO=") +
                                          SqlQuote(settings.TurnstileRoomNo));
}

void PrepareStartupDatabase(TurnstileSettings& settings) {
    if (settings.TurnstileRoomKno.isEmpty())
        createTurnstileReservation(settings);
    qCDebug(lcApp) << "turnstile room reservation" << settings.TurnstileRoomKno
                   << "; pass logic for connection type" << settings.ConnectionType;
    // The trigger is disabled only after the reservation exists, so a failure there leaves it
    // untouched.
    FSDM->DB->Execute(kDisableDropGuard);
    try {
        installObjects(settings);
    } catch (...) {
        enableDropGuardAfterFailure();
        throw;
    }
    FSDM->DB->Execute(kEnableDropGuard);
    HideProgress();
}
