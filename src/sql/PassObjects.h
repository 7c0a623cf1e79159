// The texts of the database objects the service installs in the facility database for its
// pass logic: the card balance function, the pass procedure, the day close, the two tables of
// timed guests and the SPA member view. Each text is what the object installer takes: a
// function or procedure text starts at its parameter list (the installer writes the CREATE
// head), a view text is the SELECT after AS, a table text is everything after the opening
// parenthesis of CREATE TABLE. The same texts run on SQL Server and on the embedded engine.
#pragma once

#include <QString>

namespace sql {

//! FN_TURNIKE_KART_BAKIYE(@TURNIKEID INT, @TURNIKETIP, @KARTNO NVARCHAR(20)) RETURNS FLOAT.
//! Version "1": @TURNIKETIP TINYINT, 0 = exit; money balance of a prepaid turnstile card,
//! 1000 for an exit, an instant card or a re-entry in the window, 0 for an unknown card or
//! a person who checked out (CO = 1).
//! Version "6": @TURNIKETIP NVARCHAR(20), 'CIKIS' = exit; as "1" but without the CO test.
//! Version "8": @TURNIKETIP TINYINT, 2 = exit; remaining minutes of a time-limited guest
//! (shared allowance followed), 999 when no limit applies or for an exit, NULL when the
//! reservation is not found in house with an agency.
//! Throws std::invalid_argument for any other version.
QString cardBalanceFunction(const QString& version);

//! SP_TURNIKE_KART_GECIS @TURNIKEID, @TURNIKETIP, @KARTNO, @URUNKODU, @DEPT, @GG.
//! Version "1" (@TURNIKETIP TINYINT, 1 = entry) and "4" (NVARCHAR(20), 'GIRIS' = entry; no CO
//! test): on entry one charge row on the turnstile reservation's folio, free with
//! " ANLIK GECIS" for an instant card or " TEKRAR GECIS" for a re-entry in the window.
//! Version "10" (TINYINT, 1 = entry, 2 = exit): an entry opens a TurnikeResGecis row; an exit
//! closes the card's open entry of today and adds its minutes to the reservation's (or the
//! sharer's) used minutes. An exit without an open entry of today books nothing.
//! Throws std::invalid_argument for any other version.
QString passProcedure(const QString& version);

//! SP_TURNIKE_GUNU_KAPAT, version "1": closes the working date's open entries at the closing
//! time ("Kapanis Saati" of section "Turnike") and books their minutes. Without a valid
//! closing time it changes nothing, so the entries stay open and no minutes are lost.
//! Throws std::invalid_argument for any other version.
QString dayCloseProcedure(const QString& version);

//! Column list of the table TurnikeResGecis (entries and exits of timed guests), key "ID".
QString passTableColumns();
//! Column list of the table TurnikeKartKuyruk (queue of card reads), key "ID".
QString cardQueueTableColumns();

//! VW_UYEKART_KONTROL, version "6": member cards of the SPA database named spaDatabase with
//! their memberships, the days with an entry in each, and the visits each allows. The name
//! comes from a setting: it is trimmed and written bracket-quoted ("]" doubled), so no name
//! changes what the view does. Throws std::invalid_argument for a blank name or another
//! version.
QString memberCardView(const QString& version, const QString& spaDatabase);

} // namespace sql
