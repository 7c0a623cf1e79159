-- The action-log table LOG: the framework's action log and audit trail in the facility
-- database, its slow-statement log in the setup database, and the whole AUTOLOG database (the
-- framework keeps a connection to it beside the facility database and nothing reads it yet:
-- ready for logs moved out of the facility database). One text for all three, so the three
-- tables stay alike.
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
