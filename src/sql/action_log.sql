-- The action-log table LOG, shaped like the facility database's. It is the whole AUTOLOG
-- database (the framework keeps a connection to it beside the facility database and nothing
-- reads it yet: ready for logs moved out of the facility database), and the setup database
-- logs its own slow statements into it when the long-statement log is on.
--
-- Run on a connection to the database that gets the table.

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
