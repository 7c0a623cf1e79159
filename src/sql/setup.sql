-- Setup database RORARARAVU, shared by every company of the installation: the language codes
-- and the dictionary, the companies with their connection strings, and the transaction log.
-- The database also gets the action-log table of action_log.sql (see SchemaScripts.h).
--
-- Run on a connection to a new, empty database; the caller creates the database.

CREATE TABLE [dbo].[LANGCODE] (
    LANGCODE NVARCHAR(5) NOT NULL,
    LANGNAME NVARCHAR(50) NULL,
    CONSTRAINT PK_LANGCODE PRIMARY KEY CLUSTERED (LANGCODE)
)
GO

-- Dictionary: TR holds the folded Turkish source text; TYPE 0 interface texts, 1 messages.
-- One NVARCHAR(500) column per language code (EN, DE, ...) is added the first time a user
-- signs in with that language. The key (APPNAME, TYPE, TR) stays within SQL Server's 900
-- byte index key, and duplicates are skipped so that two workstations registering the same
-- text keep one row.
CREATE TABLE [dbo].[LANGDICT] (
    LANGDICTID INT IDENTITY(1,1) NOT NULL,
    APPNAME NVARCHAR(30) NULL,
    [TYPE] INT NULL,
    TR NVARCHAR(400) NULL,
    CONSTRAINT PK_LANGDICT PRIMARY KEY CLUSTERED (LANGDICTID)
)
CREATE UNIQUE INDEX LANGDICT_IDX ON [dbo].[LANGDICT] (APPNAME, [TYPE], TR)
    WITH (IGNORE_DUP_KEY = ON)
GO

-- Companies of the installation, each with the OLE DB connection string of its database.
 CREATE TABLE [dbo].[SIRKETLER] ( 	[SIRKETID] [int] IDENTITY(1,1) NOT NULL,	[SIRKETADI] [nvarchar](50) NULL,        	[SIRKETCS] [nvarchar](500) NULL,         ) ON [PRIMARY] 
GO

-- A new company is registered with its version and module; the table above is what the
-- company dialog creates when the table is missing, so these come separately.
ALTER TABLE [dbo].[SIRKETLER] ADD
    KVDVERSION NVARCHAR(20) NULL,
    MODUL NVARCHAR(50) NULL
GO

ALTER TABLE [dbo].[SIRKETLER] ADD CONSTRAINT PK_SIRKETLER PRIMARY KEY CLUSTERED (SIRKETID)
GO

-- Transactions of the facility database (when the transaction log is on): one row per
-- transaction, and one row per statement run inside it. UUID is the transaction's GUID,
-- without braces in TRANSACTION_LOG and with braces in TRANSACTION_SQLS.
CREATE TABLE [dbo].[TRANSACTION_LOG] (
    TRANSACTION_LOGID INT IDENTITY(1,1) NOT NULL,
    UUID NVARCHAR(38) NOT NULL,
    PROGRAM NVARCHAR(100) NULL,
    KULLANICI NVARCHAR(50) NULL,
    BILGISAYAR NVARCHAR(50) NULL,
    BASLANGIC DATETIME NULL CONSTRAINT DF_TRANSACTION_LOG_BASLANGIC DEFAULT (GETDATE()),
    BITIS DATETIME NULL,
    SONUC NVARCHAR(10) NULL,
    SONUC_LOG NVARCHAR(MAX) NULL,
    CONSTRAINT PK_TRANSACTION_LOG PRIMARY KEY CLUSTERED (TRANSACTION_LOGID)
)
CREATE INDEX IX_TRANSACTION_LOG_UUID ON [dbo].[TRANSACTION_LOG] (UUID)
GO

CREATE TABLE [dbo].[TRANSACTION_SQLS] (
    TRANSACTION_SQLSID INT IDENTITY(1,1) NOT NULL,
    UUID NVARCHAR(38) NOT NULL,
    [SQL] NVARCHAR(MAX) NULL,
    CONSTRAINT PK_TRANSACTION_SQLS PRIMARY KEY CLUSTERED (TRANSACTION_SQLSID)
)
CREATE INDEX IX_TRANSACTION_SQLS_UUID ON [dbo].[TRANSACTION_SQLS] (UUID)
GO

-- Error and status sentences of the framework (upper case) and their translations per
-- language.
CREATE TABLE [dbo].[LANGSENT] (
    LANGSENTID INT IDENTITY(1,1) NOT NULL,
    LANGSENT NVARCHAR(450) NULL,
    FORMNAME NVARCHAR(100) NULL,
    COMPNAME NVARCHAR(100) NULL,
    CONSTRAINT PK_LANGSENT PRIMARY KEY CLUSTERED (LANGSENTID)
)
CREATE INDEX IX_LANGSENT_LANGSENT ON [dbo].[LANGSENT] (LANGSENT)
GO

CREATE TABLE [dbo].[LANGSENTD] (
    LANGSENTDID INT IDENTITY(1,1) NOT NULL,
    LANGSENTID INT NOT NULL,
    LANGCODE NVARCHAR(5) NOT NULL,
    TRANSLATION NVARCHAR(1000) NULL,
    CONSTRAINT PK_LANGSENTD PRIMARY KEY CLUSTERED (LANGSENTDID)
)
CREATE INDEX IX_LANGSENTD_SENTENCE ON [dbo].[LANGSENTD] (LANGSENTID, LANGCODE)
GO

