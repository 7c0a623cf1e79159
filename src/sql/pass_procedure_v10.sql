@TURNIKEID INT, @TURNIKETIP TINYINT, @KARTNO NVARCHAR(20), @URUNKODU NVARCHAR(20),
@DEPT NVARCHAR(5), @GG NVARCHAR(5)
AS
BEGIN
    -- Time-limited guests, whose card number ends in the reservation number: an entry (1)
    -- opens a TurnikeResGecis row, an exit (2) closes the card's open entry of today and adds
    -- its minutes to the used minutes of the reservation, or of the one whose allowance it
    -- shares. The product, department and revenue group are not used.
    SET NOCOUNT ON
    DECLARE @SIMDI DATETIME, @KNO INT, @SHARENO INT, @GIRISID INT, @GIRIS DATETIME, @SURE INT
    SET @SIMDI = GETDATE()
    SELECT @KNO = R.KNO, @SHARENO = ISNULL(R.SHARENO, 0)
      FROM RES R
     INNER JOIN ACENTA A ON A.ACENTAID = R.ACENTAID
      LEFT OUTER JOIN RESOPS RO ON RO.KNO = R.KNO
     WHERE R.DURUM = 'I' AND R.KNO = CAST(RIGHT(@KARTNO, 8) AS INT)
    IF @TURNIKETIP = 1
    BEGIN
        INSERT INTO TurnikeResGecis (KNO, GIRIS, CIKIS, GTURNIKEID, SURE, KARTNO)
        VALUES (@KNO, @SIMDI, NULL, @TURNIKEID, 0, @KARTNO)
    END
    ELSE IF @TURNIKETIP = 2
    BEGIN
        -- The oldest open entry of the card today.
        SELECT TOP 1 @GIRISID = ID, @GIRIS = GIRIS
          FROM TurnikeResGecis
         WHERE KARTNO = @KARTNO AND CAST(GIRIS AS DATE) = CAST(@SIMDI AS DATE) AND CIKIS IS NULL
         ORDER BY GIRIS, ID
        -- Without an open entry of today (an entry before midnight, or none) nothing is
        -- closed and nothing is booked: adding an unknown duration would wipe the used
        -- minutes, and an earlier day's open entry is booked by that day's close.
        IF @GIRISID IS NULL
            RETURN
        SET @SURE = DATEDIFF(MINUTE, @GIRIS, @SIMDI)
        IF @SHARENO > 0 AND @SHARENO <> @KNO
            SET @KNO = @SHARENO
        UPDATE RESOPS SET OPSN2 = ISNULL(OPSN2, 0) + @SURE WHERE KNO = @KNO
        UPDATE TurnikeResGecis
           SET CIKIS = @SIMDI, CTURNIKEID = @TURNIKEID, SURE = @SURE
         WHERE ID = @GIRISID
    END
END
