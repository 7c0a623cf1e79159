// The parameter store: settings as text rows of the table CONFIG under (program code,
// section, key), each read naming its default (a missing key is created with it), every
// value read kept in a process-wide cache; and the workstation's own ini files in the
// program folder (Database.Ini, Tnm/*.Tnm).
//
// Thread affinity: UI thread only.
#pragma once

#include <QHash>
#include <QString>
#include <optional>

//! The value of `key` in `section` for this program: from the cache, else from CONFIG
//! (inserting `defaultValue` when the key is missing). An unreachable database gives an
//! empty value, which is cached too. Without the shared data module: empty.
QString ReadParam(const QString& section, const QString& key, const QString& defaultValue);
//! Replaces every row of the key by one row holding `value` (in one transaction) and
//! refreshes the cache. A failure is shown in an information box and leaves the table and the
//! cache as they were.
void WriteParam(const QString& section, const QString& key, const QString& value);
//! The values stored in CONFIG under `section` for this program, by key (a key stored twice
//! gives its first row), read past the cache; nothing is created. Empty when the database
//! cannot be read or without the shared data module.
QHash<QString, QString> StoredParams(const QString& section);
//! ReadParam / WriteParam on the section "<computer name>-<section>".
QString ReadStationParam(const QString& section, const QString& key, const QString& defaultValue);
void WriteStationParam(const QString& section, const QString& key, const QString& value);

//! Adds an entry only when the key is absent.
void ParamCacheAdd(const QString& section, const QString& key, const QString& value);
void ParamCacheRemove(const QString& section, const QString& key);
//! The cached value, only while parameters are kept in memory.
std::optional<QString> ParamCacheLookup(const QString& section, const QString& key);
//! Empties the cache; true when it existed.
bool ParamCacheClear();

//! "Sistem" / "Parametreleri Hafızada Tut": whether ini values are cached too.
void SetKeepParamsInMemory(bool keep);

//! The value of `key` in "<base>.Ini" of the program folder; a missing key is written with
//! `defaultValue`. Never fails: every error gives the default.
QString ReadIniValue(const QString& base, const QString& section, const QString& key,
                     const QString& defaultValue);
void WriteIniValue(const QString& base, const QString& section, const QString& key,
                   const QString& value);
QString ReadDatabaseIni(const QString& section, const QString& key, const QString& defaultValue);
void WriteDatabaseIni(const QString& section, const QString& key, const QString& value);
//! The value of `key` in "Tnm/<name>.Tnm"; an empty value counts as missing and is replaced
//! by `defaultValue`.
QString ReadTnmValue(const QString& name, const QString& section, const QString& key,
                     const QString& defaultValue);

//! The workstation's name (at most 50 characters).
QString ComputerName();
//! Replaces the workstation's name (tests); an empty text restores the host's name.
void SetComputerName(const QString& name);
