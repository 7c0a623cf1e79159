-- AUTOLOG database: the framework keeps a connection to it beside the facility database and
-- nothing reads it yet, so it holds one action-log table shaped like the facility database's
-- LOG, ready for logs moved out of the facility database.
--
-- Run on a connection to a new, empty database; the caller creates the database.

CREATE TABLE [dbo].[LOG] (
    LOGID INT IDENTITY(1,1) NOT NULL,
    TARIH DATETIME NULL,
    SAAT NVARCHAR(20) NULL,
    [TABLE] NVARCHAR(50) NULL,
    [USER] NVARCHAR(50) NULL,
    ISLEM NVARCHAR(25) NULL,
    KAYITNO NVARCHAR(50) NULL,
    DEGISIKLIK NVARCHAR(100) NULL,
    ICERIK1 NVARCHAR(MAX) NULL,
    CONSTRAINT PK_LOG PRIMARY KEY CLUSTERED (LOGID)
)
CREATE INDEX IX_LOG_TARIH ON [dbo].[LOG] (TARIH)
GO
