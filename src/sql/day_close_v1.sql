AS
BEGIN
    -- Closes the working date's open entries of time-limited guests at the closing time
    -- ("Kapanis Saati", H:MM or HH:MM, seconds optional) and adds each entry's minutes to
    -- the used minutes of its reservation, or of the one whose allowance it shares. An entry
    -- made after the closing time gives negative minutes.
    SET NOCOUNT ON
    DECLARE @TARIH DATETIME, @SAAT NVARCHAR(10), @KAPANIS DATETIME
    DECLARE @ID INT, @KARTNO NVARCHAR(20), @KNO INT, @SHARENO INT, @SURE INT
    SELECT @TARIH = TARIH FROM PTARIH
    SET @SAAT = LTRIM(RTRIM(dbo.FN_READEXEINI('HOTEL', 'Turnike', 'Kapanis Saati')))
    IF LEN(@SAAT) IN (4, 7)
        SET @SAAT = '0' + @SAAT
    IF LEN(@SAAT) = 5
        SET @SAAT = @SAAT + ':00'
    -- Without a working date or a valid time of day nothing is closed: the entries stay
    -- open, keep their minutes for a later close and book nothing wrong now.
    IF @TARIH IS NULL
       OR (ISNULL(@SAAT, '') NOT LIKE '[01][0-9]:[0-5][0-9]:[0-5][0-9]'
           AND ISNULL(@SAAT, '') NOT LIKE '2[0-3]:[0-5][0-9]:[0-5][0-9]')
        RETURN
    SET @KAPANIS = CAST(CAST(@TARIH AS DATE) AS DATETIME) + CAST(@SAAT AS DATETIME)
    DECLARE GIRISLER CURSOR LOCAL FORWARD_ONLY FOR
        SELECT ID, KARTNO
          FROM TurnikeResGecis
         WHERE CIKIS IS NULL AND CAST(GIRIS AS DATE) = CAST(@TARIH AS DATE)
    OPEN GIRISLER
    FETCH NEXT FROM GIRISLER INTO @ID, @KARTNO
    WHILE @@FETCH_STATUS = 0
    BEGIN
        -- A card that finds no reservation with an agency books its minutes nowhere: the
        -- values of the previous entry must not carry over to it.
        SET @KNO = NULL
        SET @SHARENO = 0
        SELECT @KNO = R.KNO, @SHARENO = ISNULL(R.SHARENO, 0)
          FROM RES R
         INNER JOIN ACENTA A ON A.ACENTAID = R.ACENTAID
          LEFT OUTER JOIN RESOPS RO ON RO.KNO = R.KNO
         WHERE R.KNO = CAST(RIGHT(@KARTNO, 8) AS INT)
        SELECT @SURE = DATEDIFF(MINUTE, GIRIS, @KAPANIS) FROM TurnikeResGecis WHERE ID = @ID
        IF @SHARENO > 0 AND @SHARENO <> @KNO
            SET @KNO = @SHARENO
        UPDATE RESOPS SET OPSN2 = ISNULL(OPSN2, 0) + @SURE WHERE KNO = @KNO
        UPDATE TurnikeResGecis
           SET CIKIS = @KAPANIS, CTURNIKEID = GTURNIKEID, SURE = @SURE
         WHERE ID = @ID
        FETCH NEXT FROM GIRISLER INTO @ID, @KARTNO
    END
    CLOSE GIRISLER
    DEALLOCATE GIRISLER
END
