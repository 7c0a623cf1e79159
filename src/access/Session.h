// The session of the signed-in operator beyond the data module's user fields: the rights
// level, the login's own state, the web sign-on flags and what the login copied from the
// user's row, the branch and the settings.
//
// Thread affinity: the UI thread writes these at login; everyone reads.
#pragma once

#include <QString>

struct SessionValues {
    int UserLevel = 0; //!< rights level, 0 when nobody is signed in
    bool LoginDone = false;
    QString LastLoginUser;
    bool WebSignOnActive = false;
    bool WebSessionOpen = false;

    int UserIdNumber = 0;
    QString JobTitle;                   //!< GOREVI
    QString BranchCodes;                //!< SKODU
    QString CostCentres;                //!< MASRAFMERKEZLERI
    QString SpecialCodes;               //!< OZELKODLAR
    bool SendBackIndependently = false; //!< SABAGIMSIZGERIGONDER = 1
    bool SolarCalendar = false;

    QString BranchId; //!< SUBEID of the user's branch, empty when none
    QString BranchCode;
    QString BranchName;
    QString BranchFilter = QStringLiteral("1=1");
    //! The branch condition the list forms add: refreshed whenever a list form opens.
    QString ListBranchFilter = QStringLiteral(" 1=1 ");

    QString DatabaseName;  //!< default database of DB at login
    QString ReportFolders; //!< suffix of the report folders RPR, FR3, FRF ("" or "_en")
    QString UserFolder;    //!< Users/<code> in the program folder
};

//! The one session of the process.
SessionValues& Session();
