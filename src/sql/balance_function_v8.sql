(@TURNIKEID INT, @TURNIKETIP TINYINT, @KARTNO NVARCHAR(20))
RETURNS FLOAT
AS
BEGIN
    -- Remaining minutes of a time-limited guest, whose card number ends in the reservation
    -- number; 999 when the agency sets no limit or for an exit. A reservation not found in
    -- house with an agency answers NULL; an agency whose DEVRETATIL is NULL is held to the
    -- allowance like one with 1 (a comparison with NULL is not true).
    DECLARE @KNO INT, @KALAN INT, @DEVRETATIL TINYINT, @SHARENO INT
    SELECT @KNO = R.KNO, @KALAN = ISNULL(RO.OPSN1, 0) - ISNULL(RO.OPSN2, 0),
           @DEVRETATIL = A.DEVRETATIL, @SHARENO = ISNULL(R.SHARENO, 0)
      FROM RES R
     INNER JOIN ACENTA A ON A.ACENTAID = R.ACENTAID
      LEFT OUTER JOIN RESOPS RO ON RO.KNO = R.KNO
     WHERE R.DURUM = 'I' AND R.KNO = CAST(RIGHT(@KARTNO, 8) AS INT)
    -- A reservation sharing another's allowance answers the sharer's remaining minutes,
    -- when the sharer is in house.
    IF @SHARENO > 0 AND @SHARENO <> @KNO
        SELECT @KALAN = ISNULL(RO.OPSN1, 0) - ISNULL(RO.OPSN2, 0)
          FROM RES R
          LEFT OUTER JOIN RESOPS RO ON RO.KNO = R.KNO
         WHERE R.DURUM = 'I' AND R.KNO = @SHARENO
    IF (@KNO IS NOT NULL AND @DEVRETATIL <> 1) OR @TURNIKETIP = 2
        RETURN 999
    RETURN @KALAN
END
